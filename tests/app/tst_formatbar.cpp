#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "app/DocumentTable.h"
#include "app/FormatBar.h"
#include "components/RichTextControl.h"
#include "components/SelectionFormats.h"
#include "document/FileCommands.h"
#include "platform/IndexedToolBar.h"
#include "search/frmFind.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

namespace {

// Six paragraphs, in Text() positions:
//   0 "Plain bold text"   left, DejaVu Sans 10, "bold" bold
//  17 "Centred serif"     centred, DejaVu Serif 14
//  32 "Bullet one"        left, bullet
//  44 "Bullet two"        left, bullet
//  56 "Plain words"       left, italic and underlined
//  69 "Justified"         justified
const char Fixture[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss DejaVu Sans;}{\\f1\\froman DejaVu Serif;}}\n"
    "\\pard\\ql\\f0\\fs20 Plain {\\b bold} text\\par\n"
    "\\pard\\qc\\f1\\fs28 Centred serif\\par\n"
    "\\pard\\ql\\f0\\fs20{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 Bullet one\\par\n"
    "{\\*\\pn\\pnlvlblt\\pnf0\\pnindent360{\\pntxtb\\'b7}}\\fi-360\\li720 Bullet two\\par\n"
    "\\pard\\ql\\f0\\fs20{\\i\\ul Plain words}\\par\n"
    "\\pard\\qj\\f0\\fs20 Justified\\par}";

// Button values as the toolbar reports them: 0 up, 1 pressed, 2 mixed. A partly bold, italic or
// underlined selection reads 0, while mixed bullets or alignments read 2. Empty font or size text
// stands for a selection with more than one.
struct Expected {
    int bold, italic, underline, bullet, left, centre, right;
    QString font, size;
};

QString valuesOf(platform::IndexedToolBar *bar, QComboBox *name, QComboBox *size)
{
    return QStringLiteral("B%1 I%2 U%3 bullet%4 L%5 C%6 R%7 font'%8' size'%9'")
        .arg(bar->value(15))
        .arg(bar->value(16))
        .arg(bar->value(17))
        .arg(bar->value(19))
        .arg(bar->value(21))
        .arg(bar->value(22))
        .arg(bar->value(23))
        .arg(name->currentText(), size->currentText());
}

QString valuesOf(const Expected &e)
{
    return QStringLiteral("B%1 I%2 U%3 bullet%4 L%5 C%6 R%7 font'%8' size'%9'")
        .arg(e.bold)
        .arg(e.italic)
        .arg(e.underline)
        .arg(e.bullet)
        .arg(e.left)
        .arg(e.centre)
        .arg(e.right)
        .arg(e.font, e.size);
}

// The start goes first because the length is counted from it.
void select(RichTextControl *text, qsizetype start, qsizetype length)
{
    text->setSelStart(start);
    text->setSelLength(length);
}

} // namespace

// Lets Expected be a column of a test table. The macro specialises a Qt template, so it has to
// stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Expected)

class tst_formatbar : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The fixture in the active window, its buttons and boxes in a known state.
    static RichTextControl *loadFixture(FrameFixture &f)
    {
        RichTextControl *text = f.active()->Text1;
        // QVERIFY returns without a value when it fails, which does not compile in a function that
        // returns a pointer. The lambda takes that return, so a failed load is recorded and the
        // caller still gets the control.
        [&] { QVERIFY(text->loadRtf(QByteArray(Fixture))); }();
        return text;
    }

private slots:
    void selectionSync_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<Expected>("expected");
        // Before each row: Center pressed, the boxes reading "x".
        QTest::newRow("partly bold") << 0 << 10 << Expected{0, 0, 0, 0, 1, 0, 0, "DejaVu Sans", "10"};
        QTest::newRow("all bold") << 6 << 4 << Expected{1, 0, 0, 0, 1, 0, 0, "DejaVu Sans", "10"};
        QTest::newRow("caret after bold") << 8 << 0 << Expected{1, 0, 0, 0, 1, 0, 0, "DejaVu Sans", "10"};
        QTest::newRow("two fonts, two sizes, left and centred") << 11 << 10 << Expected{0, 0, 0, 0, 2, 2, 2, "", ""};
        QTest::newRow("uniform centred") << 17 << 13 << Expected{0, 0, 0, 0, 0, 1, 0, "DejaVu Serif", "14"};
        QTest::newRow("ends where the bullets start")
            << 17 << 15 << Expected{0, 0, 0, 0, 0, 1, 0, "DejaVu Serif", "14"};
        QTest::newRow("bullets") << 32 << 22 << Expected{0, 0, 0, 1, 1, 0, 0, "DejaVu Sans", "10"};
        QTest::newRow("bullet and plain") << 50 << 10 << Expected{0, 0, 0, 2, 1, 0, 0, "DejaVu Sans", "10"};
        QTest::newRow("italic underlined") << 56 << 11 << Expected{0, 1, 1, 0, 1, 0, 0, "DejaVu Sans", "10"};
        // Justified is none of the three buttons: they stay as they were.
        QTest::newRow("justified") << 69 << 9 << Expected{0, 0, 0, 0, 0, 1, 0, "DejaVu Sans", "10"};
        QTest::newRow("everything") << 0 << 78 << Expected{0, 0, 0, 2, 2, 2, 2, "", ""};
    }

    void selectionSync()
    {
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(Expected, expected);
        FrameFixture f;
        RichTextControl *text = loadFixture(f);
        // The rows use fixed positions, so the length is pinned first: "Justified" starts at 69
        // and has 9 characters, which makes 78. The closing \par adds no line break to the text.
        QCOMPARE(text->Text().size(), 78);
        platform::IndexedToolBar *bar = f.frame->Toolbar1;
        // Somewhere else first, so that the row's selection is a change.
        select(text, 78, 0);
        bar->setValue(22, 1);
        // "x" is neither a font nor a size, so a box that still shows it was not updated by the
        // selection change.
        f.frame->Combo1->setEditText("x");
        f.frame->Combo2->setEditText("x");

        select(text, start, length);
        QCOMPARE(valuesOf(bar, f.frame->Combo1, f.frame->Combo2), valuesOf(expected));

        // The one pass agrees with the control's own readers.
        const SelectionFormats scan = ScanSelectionFormats(text->textCursor());
        QCOMPARE(scan.bold, text->SelBold());
        QCOMPARE(scan.italic, text->SelItalic());
        QCOMPARE(scan.underline, text->SelUnderline());
        QCOMPARE(scan.strikeThru, text->SelStrikeThru());
        QCOMPARE(scan.fontName, text->SelFontName());
        QCOMPARE(scan.fontSize, text->SelFontSize());
        QCOMPARE(scan.bullet, text->SelBullet());
        QCOMPARE(scan.alignment, text->SelAlignment());
    }

    // The kept summaries of runs of paragraphs follow every kind of change: after each random
    // edit, random selections read the same through the one pass as through the control's
    // own readers, which look at every run.
    void scanFollowsEdits()
    {
        // With 4 paragraphs to a run, the 120 paragraphs spread over about 30 summaries. At 512
        // they would all fit into one, and edits across a border between runs would not be tried.
        SetSelectionScanChunkBlocks(4);
        // The run length is a global setting. The guard puts 512 back even when a check below
        // returns early, so the other tests scan with the usual length.
        auto restore = qScopeGuard([] { SetSelectionScanChunkBlocks(512); });
        RichTextControl text;
        QString start;
        for (int i = 0; i < 120; ++i)
            start += QStringLiteral("paragraph %1 of words\r\n").arg(i);
        text.setText(start);
        // A fixed seed gives the same edits in each run, so the round and range in a failure
        // message can be reproduced.
        QRandomGenerator rng(42);
        // bounded(n) gives 0 to n - 1, hence the + 1: the start may be the very end of the text
        // and the length may be 0. The length is cut to what is left, so with 100 characters and a
        // start of 30 it is at most 70. The limit of 900 is about 39 of the starting paragraphs,
        // enough to span several runs.
        auto randomRange = [&](qsizetype *from, qsizetype *length) {
            const qsizetype total = text.TextLength();
            *from = rng.bounded(int(total + 1));
            *length = rng.bounded(int(qMin<qsizetype>(total - *from, 900) + 1));
        };
        for (int round = 0; round < 150; ++round) {
            qsizetype from, length;
            randomRange(&from, &length);
            select(&text, from, length);
            switch (rng.bounded(10)) {
            case 0: text.setSelBold(rng.bounded(2)); break;
            case 1: text.setSelItalic(rng.bounded(2)); break;
            case 2: text.setSelUnderline(rng.bounded(2)); break;
            case 3: text.setSelFontName(rng.bounded(2) ? "DejaVu Serif" : "DejaVu Sans"); break;
            case 4: text.setSelFontSize(double(8 + rng.bounded(3) * 2)); break;
            // 0, 1 and 2 are the alignments of the three buttons; 3 is one that has no button.
            case 5: text.setSelAlignment(rng.bounded(4)); break;
            case 6: text.setSelBullet(rng.bounded(2)); break;
            // Replacing a selection can add paragraphs or join them, which shifts the borders
            // between runs. The format setters leave the number of paragraphs alone, so cases 7
            // and 8 are the ones that test the regrouping.
            case 7: text.setSelText(rng.bounded(2) ? "new\r\nlines\r\n" : "words"); break;
            case 8: text.setSelText(QString()); break;
            case 9: text.setSelStrikeThru(rng.bounded(2)); break;
            }
            // Several ranges are read after each edit, so a summary that went stale away from the
            // edited place has a chance to be hit too.
            for (int probe = 0; probe < 6; ++probe) {
                randomRange(&from, &length);
                select(&text, from, length);
                const SelectionFormats scan = ScanSelectionFormats(text.textCursor());
                const QString where = QStringLiteral("round %1 at %2+%3").arg(round).arg(from).arg(length);
                QVERIFY2(scan.bold == text.SelBold(), qPrintable(where));
                QVERIFY2(scan.italic == text.SelItalic(), qPrintable(where));
                QVERIFY2(scan.underline == text.SelUnderline(), qPrintable(where));
                QVERIFY2(scan.strikeThru == text.SelStrikeThru(), qPrintable(where));
                QVERIFY2(scan.fontName == text.SelFontName(), qPrintable(where));
                QVERIFY2(scan.fontSize == text.SelFontSize(), qPrintable(where));
                QVERIFY2(scan.bullet == text.SelBullet(), qPrintable(where));
                QVERIFY2(scan.alignment == text.SelAlignment(), qPrintable(where));
            }
        }
    }

    // Typing in one font leaves the font boxes as they are: no repaint of them (or of the
    // toolbar behind them) per key; a caret moving into another font changes them at once.
    void typingLeavesUnchangedBoxesAlone()
    {
        FrameFixture f;
        f.frame->showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(f.frame.get()));
        RichTextControl *t = f.active()->Text1;
        t->setText("plain words ");
        t->setSelStart(6);
        t->setSelLength(5);
        t->setSelFontName("DejaVu Serif");
        t->setSelFontSize(14);
        t->setSelStart(0);
        t->setFocus();
        FrameFixture::settle();
        int paints = 0;
        struct Count : QObject {
            int *n;
            explicit Count(int *n) : n(n) { }
            bool eventFilter(QObject *, QEvent *e) override
            {
                *n += e->type() == QEvent::Paint;
                return false;
            }
        } count(&paints);
        for (QComboBox *box : {f.frame->Combo1, f.frame->Combo2}) {
            box->installEventFilter(&count);
            box->lineEdit()->installEventFilter(&count);
        }
        QTest::keyClicks(t, "abc");
        QTest::keyClick(t, Qt::Key_Right);
        FrameFixture::settle();
        QCOMPARE(paints, 0);
        const QString name = f.frame->Combo1->currentText();
        t->setSelStart(10); // inside the serif word
        FrameFixture::settle();
        QCOMPARE(f.frame->Combo1->currentText(), QString("DejaVu Serif"));
        QCOMPARE(f.frame->Combo2->currentText(), QString("14"));
        QVERIFY(paints > 0);
        t->setSelStart(1);
        FrameFixture::settle();
        QCOMPARE(f.frame->Combo1->currentText(), name);
    }

    // Family names as other programs know them, in the boxes and in saved files.
    void fontNamesWithoutFoundryTag()
    {
        FrameFixture f;
        RichTextControl *text = f.active()->Text1;
        text->setText("urw");
        select(text, 0, 3);
        text->setSelFontName("C059 [UKWN]"); // as the font database may name it
        QCOMPARE(text->SelFontName(), std::optional<QString>("C059"));
        select(text, 1, 1);
        QCOMPARE(f.frame->Combo1->currentText(), QString("C059"));
        const QString file = m_dir.filePath("urw.rtf");
        QVERIFY(text->SaveFile(file, 0).ok());
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY2(bytes.contains(" C059;"), bytes.left(200).constData());
        QVERIFY2(!bytes.contains("UKWN"), bytes.left(200).constData());
    }

    void boldOnPartlyBoldMakesAllBold()
    {
        FrameFixture f;
        RichTextControl *text = loadFixture(f);
        select(text, 0, 10);
        QCOMPARE(f.frame->Toolbar1->value(15), 0);
        // The button reads 0 for the mixed range, so the click turns it to 1 and all ten
        // characters become bold. Had the range shown as pressed, the same click would have
        // cleared the four that were bold already.
        f.frame->Toolbar1->click(15);
        QCOMPARE(f.frame->Toolbar1->value(15), 1);
        QCOMPARE(text->SelBold(), std::optional<bool>(true));
        QCOMPARE(DocumentStates[1].Modified, VbTrue);

        // The saved bytes say so: "Plain bold" all bold, " text" not.
        const QString file = m_dir.filePath("bold.rtf");
        QVERIFY(text->SaveFile(file, 0).ok());
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        RichTextControl back;
        QVERIFY(back.loadRtf(saved.readAll()));
        select(&back, 0, 10);
        QCOMPARE(back.SelBold(), std::optional<bool>(true));
        // " text" starts at 10, right behind the range that was clicked, so this catches bold
        // running on past the selection in the saved file.
        select(&back, 10, 5);
        QCOMPARE(back.SelBold(), std::optional<bool>(false));
    }

    // What each kind of use of the size box applies to a selection at 10 points.
    void sizeBox_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<double>("applied"); // 0: nothing
        QTest::newRow("pick 14 with the mouse") << "click 14" << 14.0;
        QTest::newRow("pick 14 with Return in the list") << "list return 14" << 14.0;
        QTest::newRow("type 11, Return") << "type 11" << 0.0;
        QTest::newRow("type 12, Return") << "type 12" << 0.0;
        QTest::newRow("type 12, leave the box") << "type 12 leave" << 0.0;
        QTest::newRow("arrow down on the closed box") << "down from 12" << 14.0;
        QTest::newRow("arrow up on the closed box") << "up from 12" << 10.0;
    }

    void sizeBox()
    {
        QFETCH(QString, how);
        QFETCH(double, applied);
        FrameFixture f;
        frmNotePad *w = f.active();
        RichTextControl *text = w->Text1;
        QApplication::setActiveWindow(f.frame.get());
        text->setFocus();
        QTest::keyClicks(text, "sized text");
        text->setSelStart(0);
        text->setSelLength(5);
        QCOMPARE(text->SelFontSize(), std::optional<double>(10));
        QComboBox *box = f.frame->Combo2;
        const int i14 = box->findText("14");
        const int i12 = box->findText("12");

        if (how == "click 14" || how == "list return 14") {
            box->showPopup();
            QAbstractItemView *list = box->view();
            QTRY_VERIFY(list->isVisible());
            if (how == "click 14") {
                const QPoint at = list->visualRect(box->model()->index(i14, 0)).center();
                QTest::mouseMove(list->viewport(), at);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            } else {
                list->setCurrentIndex(box->model()->index(i14, 0));
                QTest::keyClick(list, Qt::Key_Return);
            }
            QTRY_VERIFY(!list->isVisible());
        } else if (how.startsWith("type")) {
            box->setFocus();
            box->lineEdit()->selectAll();
            QTest::keyClicks(box, how.section(' ', 1, 1));
            if (how.endsWith("leave"))
                text->setFocus();
            else
                QTest::keyClick(box, Qt::Key_Return);
        } else {
            box->setCurrentIndex(i12); // from code: no pick
            QCOMPARE(text->SelFontSize(), std::optional<double>(10));
            box->setFocus();
            QTest::keyClick(box, how.startsWith("down") ? Qt::Key_Down : Qt::Key_Up);
        }

        text->setSelStart(0);
        text->setSelLength(5);
        QCOMPARE(text->SelFontSize(), std::optional<double>(applied > 0 ? applied : 10));
        text->setSelStart(6);
        text->setSelLength(4);
        QCOMPARE(text->SelFontSize(), std::optional<double>(10));
        if (applied > 0)
            QCOMPARE(QApplication::focusWidget(), text);
    }

    void fontBoxPickAppliesTheFamily()
    {
        FrameFixture f;
        RichTextControl *text = f.active()->Text1;
        QTest::keyClicks(text, "serif");
        text->setSelStart(0);
        text->setSelLength(5);
        QComboBox *box = f.frame->Combo1;
        const int serif = box->findText("DejaVu Serif");
        QVERIFY(serif >= 0);
        box->showPopup();
        QAbstractItemView *list = box->view();
        QTRY_VERIFY(list->isVisible());
        // The list is wide enough for its longest name.
        int widest = 0;
        for (int i = 0; i < box->count(); ++i)
            widest = qMax(widest, list->fontMetrics().horizontalAdvance(box->itemText(i)));
        QVERIFY2(list->width() > widest, qPrintable(QString("%1 <= %2").arg(list->width()).arg(widest)));
        list->setCurrentIndex(box->model()->index(serif, 0));
        QTest::keyClick(list, Qt::Key_Return);
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(text->SelFontName(), std::optional<QString>("DejaVu Serif"));
        // A bracket would be the foundry tag, as in "C059 [UKWN]", which the list must leave out.
        for (int i = 0; i < box->count(); ++i)
            QVERIFY2(!box->itemText(i).contains('['), qPrintable(box->itemText(i)));
    }

    // Each button of Toolbar1 and what it does on the active window; afterwards the keyboard
    // is in the window's text.
    void toolbarButtons_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("3 new document") << 3;
        QTest::newRow("4 open") << 4;
        QTest::newRow("5 save") << 5;
        QTest::newRow("7 find") << 7;
        QTest::newRow("11 cut") << 11;
        QTest::newRow("12 copy") << 12;
        QTest::newRow("13 paste") << 13;
        QTest::newRow("15 bold") << 15;
        QTest::newRow("16 italic") << 16;
        QTest::newRow("17 underline") << 17;
        QTest::newRow("19 bullet") << 19;
        QTest::newRow("21 left") << 21;
        QTest::newRow("22 center") << 22;
        QTest::newRow("23 right") << 23;
        QTest::newRow("25 colors") << 25;
    }

    void toolbarButtons()
    {
        QFETCH(int, index);
        FrameFixture f;
        ScriptedAnswerer answers;
        QApplication::setActiveWindow(f.frame.get());
        RichTextControl *text = f.active()->Text1;
        text->setText("one two\r\nthree");
        select(text, 4, 3); // "two"
        QApplication::clipboard()->setText("pasted");
        const QString saved = m_dir.filePath("toolbar.rtf");
        QFile::remove(saved);
        if (index == 4)
            answers.queueCancel();
        if (index == 5)
            answers.queueFile(saved);
        if (index == 25) {
            answers.queue(platform::ModalAnswer::colorChosen(QColor(255, 0, 0)));
        }
        f.frame->Toolbar1->setValue(22, 1); // so that Left shows a change too

        f.frame->Toolbar1->click(index);

        frmNotePad *active = f.active();
        RichTextControl *now = active->Text1;
        switch (index) {
        case 3:
            QCOMPARE(f.frame->documentWindows().size(), 2);
            QCOMPARE(active->caption(), QString("Untitled:2"));
            break;
        case 4:
            QCOMPARE(answers.questions().size(), 1);
            QCOMPARE(answers.lastQuestion().kind, platform::ModalQuestion::OpenFile);
            break;
        case 5: QVERIFY(QFile::exists(saved)); break;
        case 7:
            QVERIFY(frmFind::load()->isVisible());
            QCOMPARE(frmFind::load()->Text1->text(), QString()); // not filled from the selection
            break;
        case 11:
            QCOMPARE(QApplication::clipboard()->text(), QString("two"));
            QCOMPARE(text->Text(), QString("one \r\nthree"));
            break;
        case 12:
            QCOMPARE(QApplication::clipboard()->text(), QString("two"));
            QCOMPARE(text->Text(), QString("one two\r\nthree"));
            break;
        case 13: QCOMPARE(text->Text(), QString("one pasted\r\nthree")); break;
        case 15: QCOMPARE(text->SelBold(), std::optional<bool>(true)); break;
        case 16: QCOMPARE(text->SelItalic(), std::optional<bool>(true)); break;
        case 17: QCOMPARE(text->SelUnderline(), std::optional<bool>(true)); break;
        case 19: QCOMPARE(text->SelBullet(), std::optional<bool>(true)); break;
        case 21:
        case 22:
        case 23:
            QCOMPARE(text->SelAlignment(), std::optional<int>(index == 21 ? 0 : index == 22 ? 2 : 1));
            QCOMPARE(f.frame->Toolbar1->value(index), 1);
            break;
        case 25:
            QCOMPARE(answers.lastQuestion().kind, platform::ModalQuestion::Color);
            QCOMPARE(answers.lastQuestion().color.flags, 2u);
            QCOMPARE(text->SelColor(), std::optional<quint32>(0x0000ff));
            break;
        default: QFAIL("no row");
        }
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(now));
        if (index == 7)
            frmFind::unload();
    }

    void formattingButtonsTwiceUndoTheirChange()
    {
        FrameFixture f;
        RichTextControl *text = f.active()->Text1;
        text->setText("word");
        select(text, 0, 4);
        // The first click presses the button and sets the format; the second must find it pressed
        // and take the format off again.
        for (int index : {15, 16, 17, 19}) {
            f.frame->Toolbar1->click(index);
            f.frame->Toolbar1->click(index);
        }
        QCOMPARE(text->SelBold(), std::optional<bool>(false));
        QCOMPARE(text->SelItalic(), std::optional<bool>(false));
        QCOMPARE(text->SelUnderline(), std::optional<bool>(false));
        QCOMPARE(text->SelBullet(), std::optional<bool>(false));
    }

    void cancelledColourChangesNothing()
    {
        FrameFixture f;
        ScriptedAnswerer answers;
        RichTextControl *text = f.active()->Text1;
        text->setText("blue");
        select(text, 0, 4);
        text->setSelColor(0xff0000);
        answers.queueCancel();
        f.frame->Toolbar1->click(25);
        // Proves that the dialog did come up, so the unchanged colour is due to the cancel and not
        // to a click that did nothing.
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(text->SelColor(), std::optional<quint32>(0xff0000));
    }

    void noWindowLeftSkipsTheFocusStep()
    {
        FrameFixture f;
        ScriptedAnswerer answers;
        f.active()->close();
        FrameFixture::settle();
        QVERIFY(!f.active());
        answers.queueCancel();
        f.frame->Toolbar1->click(4); // the Open dialog, cancelled
        QVERIFY(!f.active());
    }

    // An opened file shows the format of its first character in the bars at once.
    void openedFileShowsItsFirstFormat()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("title.rtf");
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "{\\rtf1\\ansi{\\fonttbl{\\f0 DejaVu Serif;}{\\f1 DejaVu Sans;}}\\pard\\qc\\b\\fs32 Title\\b0\\fs20\\par "
            "\\pard\\f1 body\\par}");
        file.close();
        FrameFixture f;
        OpenDocumentFile(*f.frame, name);
        QCOMPARE(f.active()->Text1->SelStart(), 0);
        QCOMPARE(f.frame->Combo1->currentText(), QString("DejaVu Serif"));
        QCOMPARE(f.frame->Combo2->currentText(), QString("16"));
        QCOMPARE(f.frame->Toolbar1->value(15), 1);
        QCOMPARE(f.frame->Toolbar1->value(22), 1);
    }
};

// Widgets, focus and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(tst_formatbar)
#include "tst_formatbar.moc"
