// Opening a long plain-text or RTF file shows its first screen at once and takes the rest
// from the event loop: what the window holds at the end, what commands do meanwhile, and an
// open stopped half-way.
#include "FrameFixture.h"
#include "LongRtf.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "components/rtf/Rtf.h"
#include "document/DocumentState.h"
#include "document/FileCommands.h"
#include "document/PlainText.h"
#include "platform/IndexedStatusBar.h"
#include "platform/StatusBarPanel.h"
#include "search/Search.h"

#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

namespace {

// About 12 MB of numbered lines, long enough to arrive in many slices.
QByteArray longFile(const QByteArray &lineEnd = "\n")
{
    QByteArray bytes;
    for (int i = 0; bytes.size() < (12 << 20); ++i)
        bytes += "line " + QByteArray::number(i) + (i % 5 ? " with some words on it" : "") + lineEnd;
    bytes += "the last line" + lineEnd;
    return bytes;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_progressiveopen : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_name;
    QByteArray m_bytes;
    QString m_rtfName;
    QByteArray m_rtf;
    qsizetype m_rtfThreshold = 0;

    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return QString();
        return path;
    }

private slots:
    void initTestCase()
    {
        m_bytes = longFile();
        m_name = write(QStringLiteral("long.txt"), m_bytes);
        QVERIFY(!m_name.isEmpty());
        // An RTF file of a few MB, read in parts from 64 KiB on.
        m_rtf = longrtf::make(30000, true);
        m_rtfName = write(QStringLiteral("long.rtf"), m_rtf);
        QVERIFY(!m_rtfName.isEmpty());
        m_rtfThreshold = RichTextControl::progressiveRtfBytes();
        RichTextControl::setProgressiveRtfBytes(64 << 10);
    }
    void cleanupTestCase() { RichTextControl::setProgressiveRtfBytes(m_rtfThreshold); }

    void fullOpenGivesTheSameDocument_data();
    void fullOpenGivesTheSameDocument();
    void midSizeTextGivesTheSameDocument_data();
    void midSizeTextGivesTheSameDocument();
    void wholeFileDecidesTheText_data();
    void wholeFileDecidesTheText();
    void fullRtfOpenGivesTheSameDocument();
    void rtfInPartsKeepsThePlace_data();
    void rtfInPartsKeepsThePlace();
    void stoppedOpenLeavesNoWindow_data();
    void stoppedOpenLeavesNoWindow();
    void commandsDuringTheOpen_data();
    void commandsDuringTheOpen();

private:
    void commandsDuringTheRtfOpen(const QString &command);
};

void tst_progressiveopen::fullOpenGivesTheSameDocument_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void tst_progressiveopen::fullOpenGivesTheSameDocument()
{
    QFETCH(QByteArray, lineEnd);
    const QByteArray bytes = longFile(lineEnd);
    const QString name = m_dir.filePath(QStringLiteral("ends.txt"));
    QFile file(name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    FrameFixture f;
    OpenDocumentFile(*f.frame, name);
    frmNotePad *w = f.active();
    QVERIFY(w);
    RichTextControl *c = w->Text1;
    QSignalSpy progress(c, &RichTextControl::loadProgress);
    QSignalSpy finished(c, &RichTextControl::loadFinished);
    // The first screen is in, the rest arriving; the window says so and cannot be edited.
    QVERIFY(c->isLoading());
    QVERIFY(c->isReadOnly());
    QVERIFY(c->document()->characterCount() > 1000);
    QCOMPARE(w->caption(), name.toUpper());
    QTRY_VERIFY(!progress.isEmpty());
    // The status text panel, hidden in a frame without browser windows, says how far it is.
    platform::StatusBarPanel *panel = f.frame->statusBar()->panel(f.frame->statusPanel());
    QVERIFY(panel->text().startsWith(QStringLiteral("Opening: ")));
    QVERIFY(panel->text().endsWith(QStringLiteral("% (Esc stops)")));
    QVERIFY(panel->toolTip().startsWith(name + QStringLiteral(" is still being read.")));
    QVERIFY(panel->isPanelVisible());
    QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) < panel->panelWidth());
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!c->isLoading());
    QVERIFY(!c->isReadOnly());
    QVERIFY(!panel->text().startsWith(QStringLiteral("Opening")));
    QVERIFY(!panel->isPanelVisible());
    QCOMPARE(w->state()->Modified, VbFalse);

    // The same paragraphs, text and positions as the whole text put in at once.
    RichTextControl whole;
    plaintext::Reader reader(bytes);
    whole.setTextInGroups([&reader] { return reader.next(); }, 32);
    QCOMPARE(c->document()->blockCount(), whole.document()->blockCount());
    QVERIFY(c->document()->toRawText() == whole.document()->toRawText());
    QVERIFY(c->Text() == whole.Text());
    QCOMPARE(c->TextLength(), whole.TextLength());
    for (int d : {0, 5, 77777, 1 << 20, c->document()->characterCount() / 2, c->document()->characterCount() - 1})
        QCOMPARE(c->textPositionFromDocument(d), whole.textPositionFromDocument(d));
    const qsizetype at = c->Text().indexOf(QLatin1String("line 123456 "));
    c->setSelStart(at);
    c->setSelLength(11);
    QCOMPARE(c->SelText(), QStringLiteral("line 123456"));
    QVERIFY(SaveTextFile(w, name));
    // The line ends a save writes are the plain-text writer's business: the lines compared.
    const auto lines = [](QByteArray b) { return b.replace("\r\n", "\n").replace('\r', '\n'); };
    QCOMPARE(lines(readAll(name)), lines(bytes));
}

// A text of a few MB arrives in slices too, into the document of one line to a paragraph
// that putting it in at once gives.
void tst_progressiveopen::midSizeTextGivesTheSameDocument_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<QByteArray>("late"); // a line near the end
    QTest::newRow("LF") << QByteArray("\n") << QByteArray("caf\xc3\xa9\n");
    QTest::newRow("CR LF, code page 1252") << QByteArray("\r\n") << QByteArray("caf\xe9\r\n");
    QTest::newRow("line and paragraph separators") << QByteArray("\n")
                                                   << QByteArray("a\xe2\x80\xa8"
                                                                 "b\xe2\x80\xa9"
                                                                 "c\n");
}

void tst_progressiveopen::midSizeTextGivesTheSameDocument()
{
    QFETCH(QByteArray, lineEnd);
    QFETCH(QByteArray, late);
    QByteArray bytes;
    for (int i = 0; bytes.size() < (3 << 20); ++i)
        bytes += "line " + QByteArray::number(i) + " with some words" + lineEnd;
    bytes += late + "the end" + lineEnd;
    const QString name = write(QStringLiteral("mid.txt"), bytes);
    QVERIFY(!name.isEmpty());
    FrameFixture f;
    OpenDocumentFile(*f.frame, name);
    frmNotePad *w = f.active();
    QVERIFY(w);
    RichTextControl *c = w->Text1;
    QVERIFY(c->isLoading());
    QVERIFY(c->isReadOnly());
    QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading(), 30000);
    QVERIFY(!c->isReadOnly());
    QCOMPARE(w->state()->Modified, VbFalse);
    RichTextControl whole;
    plaintext::Reader reader(bytes);
    QCOMPARE(w->textEncoding, reader.encoding());
    whole.setText(reader.next(bytes.size()));
    QCOMPARE(c->document()->blockCount(), whole.document()->blockCount());
    QVERIFY(c->document()->toRawText() == whole.document()->toRawText());
    QVERIFY(c->Text() == whole.Text());
    for (int d : {0, 5, 77777, c->document()->characterCount() / 2, c->document()->characterCount() - 1})
        QCOMPARE(c->textPositionFromDocument(d), whole.textPositionFromDocument(d));
}

// The window shows a long text's first lines before the rest of the file is read, while
// the encoding is the whole file's: what it shows first must be how the whole text begins.
void tst_progressiveopen::wholeFileDecidesTheText_data()
{
    QTest::addColumn<QByteArray>("start"); // the file's first line
    QTest::addColumn<QByteArray>("late");  // a line near its end
    QTest::addColumn<int>("encoding");
    const int utf8 = int(plaintext::Encoding::Utf8), cp1252 = int(plaintext::Encoding::Cp1252);
    QTest::newRow("ASCII start, code page 1252 later")
        << QByteArray("plain start\n") << QByteArray("caf\xe9 \x80\n") << cp1252;
    QTest::newRow("UTF-8 start and end") << QByteArray("caf\xc3\xa9 start\n") << QByteArray("\xe2\x82\xac\n") << utf8;
    QTest::newRow("UTF-8 start, code page 1252 later")
        << QByteArray("caf\xc3\xa9 start\n") << QByteArray("caf\xe9\n") << cp1252;
    QTest::newRow("byte-order mark, code page 1252 later")
        << QByteArray("\xEF\xBB\xBFplain start\r\n") << QByteArray("caf\xe9\r\n") << cp1252;
}

void tst_progressiveopen::wholeFileDecidesTheText()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, late);
    QFETCH(int, encoding);
    const QByteArray bytes = start + m_bytes + late + "the end\n";
    const QString name = write(QStringLiteral("encoded.txt"), bytes);
    QVERIFY(!name.isEmpty());
    FrameFixture f;
    OpenDocumentFile(*f.frame, name);
    frmNotePad *w = f.active();
    QVERIFY(w);
    RichTextControl *c = w->Text1;
    QVERIFY(c->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading(), 30000);
    QCOMPARE(int(w->textEncoding), encoding);
    QCOMPARE(w->state()->Modified, VbFalse);
    RichTextControl whole;
    plaintext::Reader reader(bytes);
    whole.setTextInGroups([&reader] { return reader.next(); }, 32);
    QCOMPARE(c->document()->blockCount(), whole.document()->blockCount());
    QVERIFY(c->Text() == whole.Text());
    QVERIFY(c->Text().endsWith(QStringLiteral("\r\nthe end")));
}

void tst_progressiveopen::stoppedOpenLeavesNoWindow_data()
{
    QTest::addColumn<bool>("escape");
    QTest::addColumn<bool>("rtf");
    QTest::newRow("Esc") << true << false;
    QTest::newRow("window closed") << false << false;
    QTest::newRow("RTF, Esc") << true << true;
    QTest::newRow("RTF, window closed") << false << true;
}

void tst_progressiveopen::stoppedOpenLeavesNoWindow()
{
    QFETCH(bool, escape);
    QFETCH(bool, rtf);
    FrameFixture f;
    const qsizetype windowsBefore = f.frame->documentWindows().size();
    OpenDocumentFile(*f.frame, rtf ? m_rtfName : m_name);
    QPointer<frmNotePad> w = f.active();
    QVERIFY(w && w->Text1->isLoading());
    const QString tag = w->tag();
    if (escape)
        QTest::keyClick(w->Text1, Qt::Key_Escape);
    else
        w->close();
    QTRY_VERIFY(!w);
    FrameFixture::settle();
    QCOMPARE(f.frame->documentWindows().size(), windowsBefore);
    QVERIFY(!f.frame->statusBar()->panel(f.frame->statusPanel())->text().startsWith(QStringLiteral("Opening")));
    QVERIFY(!f.frame->statusBar()->panel(f.frame->statusPanel())->isPanelVisible());
    // Its slot is free again: the next window takes it.
    const QString small = m_dir.filePath(QStringLiteral("small.txt"));
    QFile file(small);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("short\n");
    file.close();
    OpenDocumentFile(*f.frame, small);
    QCOMPARE(f.active()->tag(), tag);
    QCOMPARE(f.active()->Text1->Text(), QStringLiteral("short"));
}

void tst_progressiveopen::commandsDuringTheOpen_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("rtf");
    for (const bool rtf : {false, true}) {
        const char *const kind = rtf ? "RTF: " : "text: ";
        QTest::addRow("%styping is refused", kind) << "type" << rtf;
        QTest::addRow("%ssave waits for all of it", kind) << "save" << rtf;
        QTest::addRow("%sfind searches all of it", kind) << "find" << rtf;
        QTest::addRow("%sselect all takes all of it", kind) << "select all" << rtf;
    }
}

void tst_progressiveopen::commandsDuringTheOpen()
{
    QFETCH(QString, command);
    QFETCH(bool, rtf);
    if (rtf) {
        commandsDuringTheRtfOpen(command);
        return;
    }
    FrameFixture f;
    OpenDocumentFile(*f.frame, m_name);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    QVERIFY(c->isLoading());
    const QString whole = QString::fromLatin1(m_bytes.chopped(1)).replace(QLatin1String("\n"), QLatin1String("\r\n"));
    if (command == QLatin1String("type")) {
        QTest::keyClicks(c, QStringLiteral("abc"));
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading(), 30000);
        QVERIFY(c->Text() == whole);
        QCOMPARE(w->state()->Modified, VbFalse);
    } else if (command == QLatin1String("save")) {
        const QString copy = m_dir.filePath(QStringLiteral("copy.txt"));
        QVERIFY(SaveTextFile(w, copy));
        QVERIFY(!c->isLoading());
        QCOMPARE(readAll(copy).replace("\r\n", "\n"), m_bytes);
    } else if (command == QLatin1String("find")) {
        FindText = QStringLiteral("the last line");
        MatchCase = 0;
        SearchDirection = 1;
        FreshSearch = true;
        FindNextMatch(*f.frame);
        QVERIFY(!c->isLoading());
        QCOMPARE(c->SelStart(), whole.size() - 13);
        QCOMPARE(c->SelText(), QStringLiteral("the last line"));
    } else {
        f.trigger(QStringLiteral("mnuESelectAll"), w);
        QVERIFY(!c->isLoading());
        QCOMPARE(c->SelLength(), whole.size());
        QVERIFY(c->SelText() == whole);
    }
}

void tst_progressiveopen::fullRtfOpenGivesTheSameDocument()
{
    FrameFixture f;
    OpenDocumentFile(*f.frame, m_rtfName);
    frmNotePad *w = f.active();
    QVERIFY(w);
    RichTextControl *c = w->Text1;
    QSignalSpy progress(c, &RichTextControl::loadProgress);
    QSignalSpy finished(c, &RichTextControl::loadFinished);
    // The first paragraphs are in, the rest arriving; the window says so and cannot be edited.
    QVERIFY(c->isLoading());
    QVERIFY(c->isReadOnly());
    QVERIFY(c->document()->toPlainText().contains(QStringLiteral("paragraph 7\n")));
    QCOMPARE(w->caption(), m_rtfName.toUpper());
    platform::StatusBarPanel *panel = f.frame->statusBar()->panel(f.frame->statusPanel());
    QTRY_VERIFY(!progress.isEmpty() || !finished.isEmpty());
    if (finished.isEmpty()) {
        QCOMPARE(progress.last().at(1).toLongLong(), m_rtf.size());
        QVERIFY(panel->text().startsWith(QStringLiteral("Opening: ")));
        QVERIFY(panel->isPanelVisible());
    }
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
    QVERIFY(!c->isLoading());
    QVERIFY(!c->isReadOnly());
    QVERIFY(!panel->text().startsWith(QStringLiteral("Opening")));
    QVERIFY(!panel->isPanelVisible());
    QCOMPARE(w->state()->Modified, VbFalse);
    QVERIFY(!w->readAsPlainText);

    // The document, text and positions of the file read at once.
    RichTextControl whole;
    whole.document()->setDefaultFont(c->document()->defaultFont());
    QVERIFY(whole.loadRtf(m_rtf));
    QCOMPARE(c->document()->blockCount(), whole.document()->blockCount());
    QVERIFY(c->Text() == whole.Text());
    for (int d : {0, 5, 77777, c->document()->characterCount() / 2, c->document()->characterCount() - 1})
        QCOMPARE(c->textPositionFromDocument(d), whole.textPositionFromDocument(d));
    QVERIFY(SaveTextFile(w, m_rtfName));
    QVERIFY(readAll(m_rtfName) == rtf::writeRtf(whole.document()));
    QVERIFY(write(QStringLiteral("long.rtf"), m_rtf) == m_rtfName);
}

void tst_progressiveopen::commandsDuringTheRtfOpen(const QString &command)
{
    FrameFixture f;
    OpenDocumentFile(*f.frame, m_rtfName);
    frmNotePad *w = f.active();
    RichTextControl *c = w->Text1;
    QVERIFY(c->isLoading());
    // The file read at once, into a document with the window's default font (which the
    // writer names for runs without a font of their own).
    RichTextControl reference;
    reference.document()->setDefaultFont(c->document()->defaultFont());
    QVERIFY(reference.loadRtf(m_rtf));
    const QString whole = reference.Text();
    if (command == QLatin1String("type")) {
        QTest::keyClicks(c, QStringLiteral("abc"));
        QTRY_VERIFY_WITH_TIMEOUT(!c->isLoading(), 30000);
        QVERIFY(c->Text() == whole);
        QCOMPARE(w->state()->Modified, VbFalse);
    } else if (command == QLatin1String("save")) {
        const QString copy = m_dir.filePath(QStringLiteral("copy.rtf"));
        QVERIFY(SaveTextFile(w, copy));
        QVERIFY(!c->isLoading());
        QVERIFY(readAll(copy) == rtf::writeRtf(reference.document()));
    } else if (command == QLatin1String("find")) {
        FindText = QStringLiteral("the last paragraph");
        MatchCase = 0;
        SearchDirection = 1;
        FreshSearch = true;
        FindNextMatch(*f.frame);
        QVERIFY(!c->isLoading());
        // A text of many short paragraphs is searched far from the caret from the event loop.
        QTRY_COMPARE(c->SelStart(), whole.size() - 18);
        QCOMPARE(c->SelText(), QStringLiteral("the last paragraph"));
    } else {
        f.trigger(QStringLiteral("mnuESelectAll"), w);
        QVERIFY(!c->isLoading());
        QCOMPARE(c->SelLength(), whole.size());
        QVERIFY(c->SelText() == whole);
    }
}

// The whole document takes the first part's place with the caret, the selection and the
// view where they were; a first part with a table is laid out as the whole will be.
void tst_progressiveopen::rtfInPartsKeepsThePlace_data()
{
    QTest::addColumn<bool>("table");
    QTest::newRow("paragraphs") << false;
    QTest::newRow("a table first") << true;
}

void tst_progressiveopen::rtfInPartsKeepsThePlace()
{
    QFETCH(bool, table);
    const QByteArray bytes = longrtf::make(3000, false, table);
    RichTextControl c;
    c.resize(500, 300);
    c.show();
    QVERIFY(QTest::qWaitForWindowExposed(&c));
    QSignalSpy finished(&c, &RichTextControl::loadFinished);
    QVERIFY(c.loadRtfProgressively(bytes));
    // A selection and a view further down, made while the rest is still being read (it
    // only arrives from the event loop).
    c.setSelStart(300);
    c.setSelLength(25);
    const QString selected = c.textCursor().selectedText();
    c.verticalScrollBar()->setValue(c.verticalScrollBar()->maximum() / 2);
    const int top = c.cursorForPosition(QPoint(0, 0)).block().blockNumber();
    QVERIFY(top > 5);
    QVERIFY(c.isLoading());
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(c.SelStart(), 300);
    QCOMPARE(c.SelLength(), 25);
    QCOMPARE(c.textCursor().selectedText(), selected);
    QCOMPARE(c.cursorForPosition(QPoint(0, 0)).block().blockNumber(), top);
}

QTEST_MAIN(tst_progressiveopen)
#include "tst_progressiveopen.moc"
