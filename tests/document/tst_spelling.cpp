// Spelling as you type in a document window: real Debian dictionaries, the real context
// menu, the real file and a real PDF printout.
#include "FrameFixture.h"

#include "components/RichTextControl.h"
#include "components/SpellChecker.h"
#include "document/Printing.h"
#include "platform/IndexedStatusBar.h"
#include "platform/Printer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QPaintEvent>
#include <QPrinter>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

// The window's dictionary is loaded and the text in view checked.
void waitForChecker(RichTextControl *t)
{
    SpellChecker *c = t->spellChecker();
    QVERIFY(c);
    QTRY_VERIFY_WITH_TIMEOUT(c->state() != SpellChecker::State::Loading, 10000);
    settle();
}

QStringList marked(RichTextControl *t)
{
    QStringList out;
    const QString text = t->Text();
    for (const auto &[start, length] : t->misspeltWords())
        out << text.mid(start, length);
    return out;
}

// Opens the context menu at a character of the text, as the right mouse button does.
QMenu *contextMenuAt(RichTextControl *t, qsizetype textPosition)
{
    QTextCursor c(t->document());
    c.setPosition(t->documentPositionFromText(textPosition) + 1);
    const QPoint at = t->cursorRect(c).center();
    QContextMenuEvent e(QContextMenuEvent::Mouse, at, t->viewport()->mapToGlobal(at));
    QApplication::sendEvent(t->viewport(), &e);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void click(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
            return;
        }
    }
    QFAIL(qPrintable("no menu item " + text));
}

QStringList itemTexts(QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out << a->text();
    return out;
}

QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return p.readAllStandardOutput();
}

int redPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                ++n;
        }
    return n;
}

// The regions the viewport is painted in, while it is watched.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget *w) { w->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(e)->region();
        return false;
    }
};

} // namespace

class tst_spelling : public QObject {
    Q_OBJECT

    QTemporaryDir m_data;

private slots:
    void initTestCase() { qputenv("XDG_DATA_HOME", QFile::encodeName(m_data.path())); }

    void cleanup()
    {
        SpellChecker::discardAll();
        SpellChecker::setDictionaryFolders({QStringLiteral("/usr/share/hunspell")});
        FrameFixture::settle();
    }

    // The word being typed is left alone; once the next character ends it, it is marked.
    void typingMarksAWordOnceItIsDone()
    {
        FrameFixture f;
        RichTextControl *t = f.active()->Text1;
        QCOMPARE(t->spellingDictionary(), SpellChecker::dictionaryForLanguage(0));
        waitForChecker(t);
        t->setFocus();
        QTest::keyClicks(t, "I sawe");
        settle();
        QCOMPARE(marked(t), QStringList());
        QTest::keyClicks(t, " a housse");
        QTRY_COMPARE(marked(t), QStringList{"sawe"});
        QTest::keyClick(t, Qt::Key_Home);
        QTRY_COMPARE(marked(t), (QStringList{"sawe", "housse"}));
        // Fixing a word takes its mark away.
        t->setSelStart(5);
        t->setSelLength(1);
        QTest::keyClick(t, Qt::Key_Delete);
        QTRY_COMPARE(marked(t), QStringList{"housse"});
        QCOMPARE(t->Text(), QString("I saw a housse"));
    }

    // The window's language is the dictionary's: French words are marked in English and
    // not in French, and switching re-checks what is there.
    void languageSwitchChecksAgain()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        RichTextControl *t = w->Text1;
        t->setText("Nous sommes dans la maison, the house");
        waitForChecker(t);
        QTRY_VERIFY(marked(t).contains("maison"));
        QVERIFY(!marked(t).contains("house"));
        f.trigger("mnuLanguagesItem1");
        QCOMPARE(w->language(), qint16(1));
        QCOMPARE(t->spellingDictionary(), QString("fr_FR"));
        waitForChecker(t);
        QTRY_VERIFY(!marked(t).contains("maison"));
        QVERIFY(marked(t).contains("the"));
        QVERIFY(!marked(t).contains("sommes"));
    }

    // Up to seven suggestions; one clicked replaces the word, as an edit of the user's.
    void suggestionReplacesTheWord()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        RichTextControl *t = w->Text1;
        t->setText("My freind came");
        waitForChecker(t);
        QTRY_COMPARE(marked(t), QStringList{"freind"});
        QMenu *menu = contextMenuAt(t, 4);
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QString("spellingMenu"));
        const QStringList items = itemTexts(menu);
        const qsizetype ignoreAt = items.indexOf("Ignore");
        QVERIFY(ignoreAt > 0 && ignoreAt <= 8); // suggestions, a separator, then Ignore
        QCOMPARE(items.at(ignoreAt + 1), QString("Add to dictionary"));
        QVERIFY2(items.mid(0, ignoreAt).contains("friend"), qPrintable(items.join('|')));
        click(menu, "friend");
        QCOMPARE(t->Text(), QString("My friend came"));
        QCOMPARE(w->state()->Modified, VbTrue);
        QTRY_COMPARE(marked(t), QStringList());
    }

    // Ignore holds for every window of the language, for this run; Add to dictionary
    // writes the word list.
    void ignoreAndAddFromTheMenu()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        RichTextControl *t = w->Text1;
        t->setText("Zorblax and Quibbleton");
        waitForChecker(t);
        QTRY_COMPARE(marked(t), (QStringList{"Zorblax", "Quibbleton"}));
        QMenu *menu = contextMenuAt(t, 1);
        QVERIFY(menu);
        click(menu, "Ignore");
        QTRY_COMPARE(marked(t), QStringList{"Quibbleton"});

        f.trigger("mnuFNew", w);
        QTRY_VERIFY(f.active() && f.active() != w);
        RichTextControl *other = f.active()->Text1;
        QVERIFY(other != t);
        other->setText("Zorblax again");
        waitForChecker(other);
        QCOMPARE(marked(other), QStringList());

        menu = contextMenuAt(t, 14);
        QVERIFY(menu);
        click(menu, "Add to dictionary");
        QTRY_COMPARE(marked(t), QStringList());
        QFile list(SpellChecker::personalWordListPath("en_US"));
        QVERIFY(list.open(QIODevice::ReadOnly));
        QCOMPARE(list.readAll(), QByteArray("Quibbleton\n"));
        QFile::remove(list.fileName());
    }

    // No dictionary for the language: a status text, no marks, and no question asked (the
    // fixture fails on any).
    void missingDictionaryIsAStatusText()
    {
        QTemporaryDir folder;
        for (const char *ext : {".aff", ".dic"})
            QVERIFY(QFile::link(QString("/usr/share/hunspell/en_US") + ext, folder.filePath(QString("en_US") + ext)));
        SpellChecker::setDictionaryFolders({folder.path()});
        FrameFixture f;
        frmNotePad *w = f.active();
        RichTextControl *t = w->Text1;
        t->setText("Una casa bianca, a housse");
        waitForChecker(t);
        QTRY_VERIFY(marked(t).contains("housse"));
        const QStringList english = marked(t);
        QVERIFY(english.contains("bianca"));
        f.trigger("mnuLanguagesItem4");
        waitForChecker(t);
        QCOMPARE(t->spellChecker()->state(), SpellChecker::State::Missing);
        QTRY_COMPARE(f.frame->StatusBar1->panelText(f.frame->StatusPanel),
            QString("No Italian spelling dictionary (it_IT) is installed: spelling is not checked."));
        QCOMPARE(marked(t), QStringList());
        // Back in English the check is on again.
        f.trigger("mnuIOLanguaItem0");
        waitForChecker(t);
        QTRY_COMPARE(marked(t), english);
    }

    // In a paragraph long enough to be laid out in pieces the wavy line is drawn too.
    void longParagraphGetsItsWavyLine()
    {
        FrameFixture f;
        RichTextControl *t = f.active()->Text1;
        QString text = QStringLiteral("A wronng word");
        while (text.size() < 40000)
            text += QStringLiteral(" and a word");
        t->setText(text);
        waitForChecker(t);
        QTRY_VERIFY(marked(t).contains(QStringLiteral("wronng")));
        QVERIFY(redPixels(t->viewport()->grab().toImage()) > 5);
        t->setSpellingEnabled(false);
        QCOMPARE(redPixels(t->viewport()->grab().toImage()), 0);
    }

    // The wavy line is on the screen only: Text, Modified, the saved file and the printed
    // page are as without it.
    void underlineIsDrawnNeverStored()
    {
        QTemporaryDir dir;
        FrameFixture f;
        frmNotePad *w = f.active();
        RichTextControl *t = w->Text1;
        t->setText("A wronng word");
        waitForChecker(t);
        QTRY_COMPARE(marked(t), QStringList{"wronng"});
        QVERIFY(redPixels(t->viewport()->grab().toImage()) > 5);
        QCOMPARE(t->Text(), QString("A wronng word"));
        QCOMPARE(w->state()->Modified, VbFalse);

        const QString marks = dir.filePath("marks.rtf");
        QVERIFY(t->SaveFile(marks).ok());
        t->setSpellingEnabled(false);
        QCOMPARE(redPixels(t->viewport()->grab().toImage()), 0);
        const QString plain = dir.filePath("plain.rtf");
        QVERIFY(t->SaveFile(plain).ok());
        QFile a(marks), b(plain);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        const QByteArray bytes = a.readAll();
        QCOMPARE(bytes, b.readAll());
        QVERIFY(!bytes.contains("\\ul"));
        t->setSpellingEnabled(true);
        QTRY_COMPARE(marked(t), QStringList{"wronng"});

        const QString pdf = dir.filePath("out.pdf");
        platform::Printer &printer = platform::Printer::instance();
        printer.reset();
        printer.device()->setOutputFormat(QPrinter::PdfFormat);
        printer.device()->setOutputFileName(pdf);
        PrintDocument(t, printing::PageMargin, printing::PageMargin, printing::PageMargin, printing::PageMargin);
        QVERIFY(QString::fromUtf8(run("pdftotext", {pdf, "-"})).contains("A wronng word"));
        run("pdftoppm", {"-r", "60", "-png", "-singlefile", pdf, dir.filePath("page")});
        const QImage page(dir.filePath("page.png"));
        QVERIFY(!page.isNull());
        QCOMPARE(redPixels(page), 0);
        QCOMPARE(w->state()->Modified, VbFalse);
    }

    // A key checks its paragraph again and paints that one again, not the whole view; a
    // mark that comes or goes is painted where it is.
    void aKeyRepaintsOnlyItsParagraph()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        w->showMaximized();
        RichTextControl *t = w->Text1;
        const QString lineText = QStringLiteral("Line with a wrongg word");
        t->setText(QStringList(200, lineText).join("\r\n"));
        waitForChecker(t);
        QTRY_VERIFY(marked(t).size() > 10);
        QVERIFY(QTest::qWaitForWindowExposed(w->window()));
        settle();
        const int line = t->cursorRect().height();
        const int viewHeight = t->viewport()->height();
        QVERIFY(viewHeight > 8 * line);
        const qsizetype marksBefore = marked(t).size();

        t->setFocus();
        PaintWatch watch(t->viewport());
        t->setSelStart((lineText.size() + 2) * 3);
        QTest::keyClick(t, Qt::Key_X);
        QTest::keyClick(t, Qt::Key_Space);
        settle();
        QVERIFY(!watch.painted.isEmpty());
        QVERIFY2(watch.painted.boundingRect().height() <= viewHeight / 3,
            qPrintable(QStringLiteral("%1 of %2").arg(watch.painted.boundingRect().height()).arg(viewHeight)));
        QCOMPARE(marked(t).size(), marksBefore);

        // The first line's word is mended: its mark goes and its line is painted again.
        watch.painted = QRegion();
        t->setSelStart(12);
        t->setSelLength(6);
        QTest::keyClicks(t, "wrong");
        QTest::keyClick(t, Qt::Key_End);
        QTRY_COMPARE(marked(t).size(), marksBefore - 1);
        settle();
        const QRect firstLine(0, t->cursorRect().top(), t->viewport()->width(), line);
        QVERIFY(watch.painted.intersects(firstLine));
        QVERIFY(watch.painted.boundingRect().height() <= viewHeight / 3);
        // A new wrong word at the end of the view's last paragraph shown is painted there.
        watch.painted = QRegion();
        QTest::keyClicks(t, " zzqx ");
        QTRY_COMPARE(marked(t).size(), marksBefore);
        settle();
        QVERIFY(watch.painted.intersects(firstLine));
        QVERIFY(watch.painted.boundingRect().height() <= viewHeight / 3);
    }

    // Only the text in view and near it is checked; scrolling brings the check along.
    void onlyTheTextNearTheViewIsChecked()
    {
        FrameFixture f;
        RichTextControl *t = f.active()->Text1;
        QStringList lines;
        for (int i = 0; i < 5000; ++i)
            lines << QStringLiteral("Line with a wrongg word");
        t->setText(lines.join("\r\n"));
        waitForChecker(t);
        QTRY_VERIFY(marked(t).size() > 5);
        settle();
        const qsizetype nearTop = t->misspeltWords().size();
        QVERIFY2(nearTop < 500, qPrintable(QString::number(nearTop)));
        QVERIFY(t->misspeltWords().constLast().first < t->TextLength() / 5);
        t->verticalScrollBar()->setValue(t->verticalScrollBar()->maximum());
        QTRY_VERIFY(t->misspeltWords().constLast().first > t->TextLength() - 100);
    }
};

QTEST_MAIN(tst_spelling)
#include "tst_spelling.moc"
