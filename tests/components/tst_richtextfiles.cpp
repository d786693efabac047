#include "components/RichTextControl.h"
#include "components/LazyDocumentLayout.h"
#include "components/rtf/Rtf.h"
#include "platform/Modal.h"
#include "LongRtf.h"
#include "ScriptedAnswerer.h"

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTextDocument>

// The control's own RTF files: what its members report survives a save and a load.
class tst_richtextfiles : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // An empty optional equals only another empty one, so a member that reports no value before
    // the save must report none after the load as well.
    struct CharState {
        std::optional<QString> font;
        std::optional<double> size;
        std::optional<bool> bold, italic, underline, strike, bullet;
        std::optional<int> alignment;
        std::optional<quint32> color;
        bool operator==(const CharState &) const = default;
    };

    static CharState stateAt(RichTextControl &c, qsizetype pos)
    {
        c.setSelStart(pos);
        c.setSelLength(1);
        return {c.SelFontName(), c.SelFontSize(), c.SelBold(), c.SelItalic(), c.SelUnderline(), c.SelStrikeThru(),
            c.SelBullet(), c.SelAlignment(), c.SelColor()};
    }

    static void format(RichTextControl &c, qsizetype start, qsizetype length, const std::function<void()> &apply)
    {
        c.setSelStart(start);
        c.setSelLength(length);
        apply();
    }

    // Files from `bytes` bytes on are read in parts, until the scope ends.
    static auto readInPartsFrom(qsizetype bytes)
    {
        const qsizetype before = RichTextControl::progressiveRtfBytes();
        RichTextControl::setProgressiveRtfBytes(bytes);
        return qScopeGuard([before] { RichTextControl::setProgressiveRtfBytes(before); });
    }

private slots:
    void membersSurviveSaveAndLoad()
    {
        RichTextControl a;
        a.setText(
            QString::fromUtf8("Plain bold italic\r\nCentred Ünïcödé €\r\nright, 日本語 😀\r\nbullet one\r\nbullet two"));
        format(a, 6, 4, [&] { a.setSelBold(true); });
        format(a, 11, 6, [&] {
            a.setSelItalic(true);
            a.setSelColor(0x0000FF);
        });
        format(a, 19, 7, [&] {
            a.setSelAlignment(2);
            a.setSelUnderline(true);
            a.setSelFontSize(18);
        });
        format(a, 38, 5, [&] {
            a.setSelAlignment(1);
            a.setSelStrikeThru(true);
            a.setSelFontName("DejaVu Serif");
        });
        format(a, 55, 21, [&] {
            a.setSelBullet(true);
            a.setSelColor(0x00A05010);
        });
        const QString file = m_dir.filePath("members.rtf");
        QVERIFY(a.SaveFile(file, 0).ok());

        RichTextControl b;
        b.setText("to be replaced");
        QVERIFY(b.LoadFile(file));
        QCOMPARE(b.Text(), a.Text());
        for (qsizetype i = 0; i < a.TextLength(); ++i)
            QVERIFY2(stateAt(a, i) == stateAt(b, i), qPrintable(QString("character %1").arg(i)));
    }

    void notRtfLeavesTheContents()
    {
        const QString file = m_dir.filePath("plain.rtf");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The RTF header is present but not at the start, so a load that merely searched for it
        // would accept this file.
        f.write("just text {\\rtf1 later}");
        f.close();
        RichTextControl c;
        c.setText("kept");
        QVERIFY(!c.LoadFile(file));
        QVERIFY(!c.LoadFile(m_dir.filePath("missing.rtf")));
        QCOMPARE(c.Text(), QString("kept"));
    }

    void failedSaveSaysWhyAndKeepsTheOldFile()
    {
        RichTextControl c;
        c.setText("new");
        const RichTextControl::FileResult missing = c.SaveFile(m_dir.filePath("no/such/folder/x.rtf"), 0);
        QVERIFY(!missing.ok());
        QVERIFY(!missing.text.isEmpty());

        // A file that exists and cannot be replaced: the target is a folder.
        QDir(m_dir.path()).mkdir("folder.rtf");
        const RichTextControl::FileResult folder = c.SaveFile(m_dir.filePath("folder.rtf"), 0);
        QVERIFY(!folder.ok());
        QVERIFY(QFileInfo(m_dir.filePath("folder.rtf")).isDir());
    }

    // Positions inside tables and pictures: every cell starts a line, the table's end is a
    // line break, a picture is one character; selecting by position gets the cell's text.
    void tablesAndPicturesInText()
    {
        const QString file = m_dir.filePath("table.rtf");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\\rtf1\\ansi intro\\par\\trowd\\cellx2000\\cellx4000\\pard\\intbl one\\cell\\pard\\intbl two\\par"
                " lines\\cell\\row\\pard pic {\\pict\\wmetafile8\\picw100\\pich100 0100} end}");
        f.close();
        RichTextControl c;
        QVERIFY(c.LoadFile(file));
        const QString text = QString::fromUtf16(u"intro\r\none\r\ntwo\r\nlines\r\npic \uFFFC end");
        QCOMPARE(c.Text(), text);
        QCOMPARE(c.TextLength(), text.size());
        // "two" is at 12, "lines" at 17 and the picture's character at 28. The paragraph break
        // inside the second cell reads as the same CR LF as the end of a cell.
        for (const QString &word : {QString("two"), QString("lines"), QString::fromUtf16(u"\uFFFC end")}) {
            const qsizetype at = text.indexOf(word);
            c.setSelStart(at);
            c.setSelLength(word.size());
            QCOMPARE(c.SelText(), word);
            QCOMPARE(c.SelStart(), at);
            QCOMPARE(c.SelLength(), word.size());
        }
    }

    // A file with parts an RTF save cannot write back: the save asks first; Cancel leaves the
    // file on disk as it was, OK writes without them.
    // A numbered list longer than a piece of the reader's: shown by the layout that numbers
    // on across the pieces, item 2500 marked "2500.".
    void longNumberedListShowsItsNumbers()
    {
        QByteArray rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}}"
            "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}";
        for (int i = 1; i <= 3000; ++i)
            rtf += "\\pard\\ls1 item " + QByteArray::number(i) + "\\par\n";
        RichTextControl c;
        QVERIFY(c.loadRtf(rtf + "}"));
        QVERIFY(qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout()));
        const QTextBlock block = c.document()->findBlockByNumber(2499);
        QCOMPARE(block.text(), "item 2500");
        QCOMPARE(rtf::listItemText(block), "2500.");

        // A short one keeps the usual layout.
        QVERIFY(
            c.loadRtf("{\\rtf1\\ansi{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}}"
                      "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}\\pard\\ls1 a\\par\\pard\\ls1 b\\par}"));
        QVERIFY(!qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout()));
    }

    // On screen, each item's mark is its own number, after a table as without one (both
    // take the layout for big documents, which numbers on across the pieces): the mark of item 17, the first of the second
    // piece, is as wide as item 11's and wider than item 1's, and item 33's differs from
    // item 17's.
    void longNumberedListMarksOnScreen_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("lazy");
        QTest::newRow("list only") << QByteArray() << true;
        QTest::newRow("after a table") << QByteArray(
            "\\trowd\\cellx2000\\cellx4000 \\pard\\intbl a\\cell b\\cell\\row\n")
                                       << true;
    }
    void longNumberedListMarksOnScreen()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, lazy);
        QCOMPARE(rtf::NumberedListChunk, 16); // items 17 and 33 start pieces
        QByteArray rtf =
            "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\*\\listtable{\\list{\\listlevel\\levelnfc0}\\listid4}}"
            "{\\*\\listoverridetable{\\listoverride\\listid4\\ls1}}"
            + before;
        for (int i = 1; i <= 40; ++i)
            rtf += "\\pard\\ls1\\fs20 item " + QByteArray::number(i) + "\\par\n";
        RichTextControl c;
        c.resize(500, 2000);
        QVERIFY(c.loadRtf(rtf + "}"));
        QCOMPARE(qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout()) != nullptr, lazy);
        c.show();
        QVERIFY(QTest::qWaitForWindowExposed(&c));
        const QImage image = c.viewport()->grab().toImage();
        // The dark pixels left of an item's text, on its first line: their columns.
        const auto mark = [&](int item) {
            QTextBlock block = c.document()->begin();
            while (block.isValid() && block.text() != QStringLiteral("item %1").arg(item))
                block = block.next();
            QTextCursor at(block);
            c.setTextCursor(at);
            const QRect caret = c.cursorRect();
            return image.copy(QRect(0, caret.top(), caret.left() - 1, caret.height()));
        };
        const auto width = [](const QImage &m) {
            int left = m.width(), right = -1;
            for (int y = 0; y < m.height(); ++y)
                for (int x = 0; x < m.width(); ++x)
                    if (qGray(m.pixel(x, y)) < 128) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            return right - left + 1;
        };
        const int one = width(mark(1)), eleven = width(mark(11)), seventeen = width(mark(17));
        QVERIFY2(one > 0 && seventeen > one, qPrintable(QStringLiteral("%1 %2").arg(one).arg(seventeen)));
        QVERIFY2(std::abs(seventeen - eleven) <= 2, qPrintable(QStringLiteral("%1 %2").arg(eleven).arg(seventeen)));
        QVERIFY(mark(17) != mark(33));
        QVERIFY(mark(33) != mark(1));
    }

    // A long RTF file read in parts: the first paragraphs at once, the whole file on another
    // thread, and then in their place.
    void rtfInPartsGivesTheSameDocument_data();
    void rtfInPartsGivesTheSameDocument();
    void rtfInPartsStopped_data();
    void rtfInPartsStopped();
    void rtfInPartsOnlyWhenLong_data();
    void rtfInPartsOnlyWhenLong();

    void saveAsksBeforeDroppingParts()
    {
        const QString file = m_dir.filePath("hidden.rtf");
        const QByteArray original = "{\\rtf1\\ansi visible {\\v hidden} text}";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
        f.close();
        RichTextControl c;
        QVERIFY(c.LoadFile(file));

        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::Cancel);
        const RichTextControl::FileResult cancelled = c.SaveFile(file, 0);
        QCOMPARE(cancelled.number, 32755);
        QCOMPARE(answers.questions().size(), 1);
        const platform::ModalQuestion q = answers.lastQuestion();
        QCOMPARE(q.title, QString("Quillane"));
        QCOMPARE(q.style, platform::MsgStyle::OkCancel | platform::MsgStyle::Exclamation);
        QVERIFY2(q.text.contains("hidden text"), qPrintable(q.text));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), original);
        f.close();

        answers.queueButton(platform::MsgAnswer::Ok);
        QVERIFY(c.SaveFile(file, 0).ok());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() != original);
        f.close();
        // Saved without them: a later save has nothing to ask.
        QVERIFY(c.SaveFile(file, 0).ok());
        // One question came from the cancelled save and one from the confirmed one; the third save
        // adds none, and no answer is queued for it.
        QCOMPARE(answers.questions().size(), 2);
    }
};

void tst_richtextfiles::rtfInPartsGivesTheSameDocument_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("atOnce"); // finished by a command that needs all of it
    QTest::newRow("paragraphs of runs") << longrtf::make(3000, false) << false;
    QTest::newRow("lists, picture, link, kept groups") << longrtf::make(3000, true) << false;
    QTest::newRow("a table") << longrtf::make(3000, true, true) << false;
    QTest::newRow("finished by Text()") << longrtf::make(3000, true) << true;
}

void tst_richtextfiles::rtfInPartsGivesTheSameDocument()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, atOnce);
    RichTextControl whole;
    QVERIFY(whole.loadRtf(bytes));
    const auto threshold = readInPartsFrom(1024);
    RichTextControl c;
    QSignalSpy finished(&c, &RichTextControl::loadFinished);
    QVERIFY(c.loadRtfProgressively(bytes));
    QVERIFY(c.isLoading());
    QVERIFY(c.isReadOnly());
    // The first part holds the whole document's first paragraphs (the last one maybe cut).
    const int firstBlocks = c.document()->blockCount();
    QVERIFY2(
        firstBlocks > 10 && firstBlocks < whole.document()->blockCount() / 4, qPrintable(QString::number(firstBlocks)));
    QTextBlock a = c.document()->begin(), b = whole.document()->begin();
    for (int i = 0; i + 1 < firstBlocks; ++i, a = a.next(), b = b.next())
        QCOMPARE(a.text(), b.text());

    if (atOnce) {
        QVERIFY(c.Text() == whole.Text());
        QVERIFY(!c.isLoading());
        QCOMPARE(finished.size(), 1);
    } else {
        QTRY_COMPARE(finished.size(), 1);
        QVERIFY(!c.isLoading());
    }
    QVERIFY(!c.isReadOnly());
    QVERIFY(!c.document()->isModified());
    QVERIFY(!c.document()->isUndoAvailable());
    QCOMPARE(c.document()->blockCount(), whole.document()->blockCount());
    QVERIFY(c.Text() == whole.Text());
    QCOMPARE(c.TextLength(), whole.TextLength());
    const int end = c.document()->characterCount() - 1;
    for (int d : {0, 7, 999, end / 3, end / 2, end - 1, end})
        QCOMPARE(c.textPositionFromDocument(d), whole.textPositionFromDocument(d));
    QCOMPARE(rtf::writeRtf(c.document()), rtf::writeRtf(whole.document()));
    for (const char *property : {rtf::PrologueProperty, rtf::EpilogueProperty, rtf::FontsProperty, rtf::ColorsProperty,
             rtf::DeffProperty, rtf::LongListsProperty, rtf::UnkeptProperty})
        QCOMPARE(c.document()->property(property), whole.document()->property(property));
    QCOMPARE(c.document()->resource(QTextDocument::ImageResource, QUrl("rtfpict-data:1")),
        whole.document()->resource(QTextDocument::ImageResource, QUrl("rtfpict-data:1")));
    QCOMPARE(bool(qobject_cast<LazyDocumentLayout *>(c.document()->documentLayout())),
        bool(qobject_cast<LazyDocumentLayout *>(whole.document()->documentLayout())));
    QCOMPARE(c.document()->documentLayout()->documentSize(), whole.document()->documentLayout()->documentSize());
    // The whole document is the control's own now: edits and undo work as after loadRtf, and
    // its layout counts the line separators an edit adds.
    for (RichTextControl *control : {&c, &whole}) {
        QTextCursor edit(control->document());
        edit.setPosition(end / 2);
        edit.insertText(QStringLiteral("new") + QString(40, QChar::LineSeparator));
    }
    QVERIFY(c.Text() == whole.Text());
    QCOMPARE(c.document()->documentLayout()->documentSize(), whole.document()->documentLayout()->documentSize());
    QVERIFY(c.document()->isUndoAvailable());
}

void tst_richtextfiles::rtfInPartsStopped_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("cancelLoading") << "cancel";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("control deleted") << "delete";
}

void tst_richtextfiles::rtfInPartsStopped()
{
    QFETCH(QString, how);
    // Long enough that the other thread is still reading when the load is stopped.
    const QByteArray bytes = longrtf::make(40000, true);
    const auto threshold = readInPartsFrom(1024);
    auto c = std::make_unique<RichTextControl>();
    c->setSelStart(0);
    QSignalSpy cancelled(c.get(), &RichTextControl::loadCancelled);
    QSignalSpy finished(c.get(), &RichTextControl::loadFinished);
    QVERIFY(c->loadRtfProgressively(bytes));
    QVERIFY(c->isLoading());
    const QString first = c->document()->toRawText();
    if (how == QLatin1String("delete")) {
        c.reset(); // the reading thread is stopped and joined; nothing it sends arrives
        QCoreApplication::processEvents();
        return;
    }
    if (how == QLatin1String("Esc"))
        QTest::keyClick(c.get(), Qt::Key_Escape);
    else
        c->cancelLoading();
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(!c->isLoading());
    QVERIFY(!c->isReadOnly());
    // What was in stays; nothing of the stopped read arrives later.
    QCoreApplication::processEvents();
    QCOMPARE(finished.size(), 0);
    QCOMPARE(c->document()->toRawText(), first);
    QVERIFY(c->TextLength() < bytes.size() / 20);
}

void tst_richtextfiles::rtfInPartsOnlyWhenLong_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qsizetype>("threshold");
    QTest::addColumn<bool>("isRtf");
    QTest::newRow("shorter than the threshold") << longrtf::make(3000, true) << (qsizetype(1) << 30) << true;
    QTest::newRow("all of it in the first part") << longrtf::make(20, true) << qsizetype(1024) << true;
    QTest::newRow("not RTF") << QByteArray(8000, 'x') << qsizetype(1024) << false;
}

void tst_richtextfiles::rtfInPartsOnlyWhenLong()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, threshold);
    QFETCH(bool, isRtf);
    const auto from = readInPartsFrom(threshold);
    RichTextControl whole;
    whole.loadRtf(bytes);
    RichTextControl c;
    c.setText(QStringLiteral("before"));
    QCOMPARE(c.loadRtfProgressively(bytes), isRtf);
    QVERIFY(!c.isLoading());
    QVERIFY(!c.isReadOnly());
    if (isRtf)
        QVERIFY(c.Text() == whole.Text());
    else
        QCOMPARE(c.Text(), QStringLiteral("before"));
}

QTEST_MAIN(tst_richtextfiles)
#include "tst_richtextfiles.moc"
