#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "app/DocumentTable.h"
#include "components/RichTextControl.h"
#include "document/EditCommands.h"
#include "i18n/MenuSet.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QFontDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A fixed clock and locale for Time/Date.
class FixedClock : public DateTimeSource {
public:
    FixedClock(QDateTime at, QLocale locale) : m_at(at), m_locale(locale), m_previous(setDateTimeSource(this)) { }
    ~FixedClock() override { setDateTimeSource(m_previous); }
    QDateTime now() const override
    {
        ++reads;
        return m_at;
    }
    QLocale locale() const override { return m_locale; }
    mutable int reads = 0;

private:
    QDateTime m_at;
    QLocale m_locale;
    DateTimeSource *m_previous;
};

// Both numbers count characters of the control's text, where a line break is two: in "one\r\ntwo"
// the second line starts at 5.
void select(RichTextControl *text, qsizetype start, qsizetype length)
{
    text->setSelStart(start);
    text->setSelLength(length);
}

QByteArray rtfBytes(RichTextControl *text, const QString &file)
{
    // QVERIFY returns without a value from the function it stands in, which this one cannot do, so
    // it sits in a lambda of its own. After a failed save the failure is recorded, but only the
    // lambda ends and the lines below still run.
    [&] { QVERIFY(text->SaveFile(file, 0).ok()); }();
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class tst_editing : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The active window's text, with a selection; the window in the given language.
    static RichTextControl *prepare(
        FrameFixture &f, int language, const QString &text, qsizetype start, qsizetype length)
    {
        frmNotePad *w = f.active();
        if (language != 0)
            w->switchLanguage(qint16(language));
        w->Text1->setText(text);
        select(w->Text1, start, length);
        return w->Text1;
    }

private slots:
    // Qt Test calls init before each row, not just before each slot, so no row sees the clipboard
    // of the one before.
    void init() { QApplication::clipboard()->clear(); }

    // The clipboard commands through the items of every set: text before, selection, the
    // clipboard before; text and clipboard after.
    void clipboardCommands_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("clipboardBefore"); // "<none>": holds no text
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<QString>("clipboardAfter");

        const QString two = "one\r\ntwo";
        QTest::newRow("en copy across a line break, LF on the clipboard")
            << "mnuECopy" << 0 << two << 1 << 5 << "" << two << "ne\nt";
        QTest::newRow("en copy of several line breaks, an empty line among them")
            << "mnuECopy" << 0 << QString("one\r\n\r\ntwo\r\nthree") << 0 << 18 << ""
            << QString("one\r\n\r\ntwo\r\nthree") << "one\n\ntwo\nthree";
        QTest::newRow("en copy nothing selected") << "mnuECopy" << 0 << two << 2 << 0 << "old" << two << "";
        QTest::newRow("en cut") << "mnuECut" << 0 << two << 0 << 5 << ""
                                << "two"
                                << "one\n";
        QTest::newRow("en paste LF text") << "mnuEPaste" << 0 << two << 3 << 0 << "A\nB"
                                          << "oneA\r\nB\r\ntwo"
                                          << "A\nB";
        QTest::newRow("en paste CR LF text") << "mnuEPaste" << 0 << two << 3 << 0 << "A\r\nB"
                                             << "oneA\r\nB\r\ntwo"
                                             << "A\r\nB";
        QTest::newRow("en paste with no text removes the selection") << "mnuEPaste" << 0 << two << 0 << 3 << "<none>"
                                                                     << "\r\ntwo"
                                                                     << "";
        QTest::newRow("fr copy") << "mnuCopier" << 1 << two << 0 << 3 << "" << two << "one";
        QTest::newRow("fr cut") << "mnuCouper" << 1 << two << 5 << 3 << ""
                                << "one\r\n"
                                << "two";
        QTest::newRow("fr paste") << "mnuColler" << 1 << two << 5 << 3 << "2"
                                  << "one\r\n2"
                                  << "2";
        QTest::newRow("es copy") << "mnuSPECopiar" << 2 << two << 0 << 3 << "" << two << "one";
        QTest::newRow("es cut") << "mnuSPECortar" << 2 << two << 0 << 3 << ""
                                << "\r\ntwo"
                                << "one";
        QTest::newRow("es paste") << "mnuSPEPegar" << 2 << two << 0 << 3 << "1"
                                  << "1\r\ntwo"
                                  << "1";
        QTest::newRow("de copy") << "mnuGBKopieren" << 3 << two << 5 << 3 << "" << two << "two";
        QTest::newRow("de cut") << "mnuGBAussch" << 3 << two << 5 << 3 << ""
                                << "one\r\n"
                                << "two";
        QTest::newRow("de paste") << "mnuGBEinfugen" << 3 << two << 5 << 0 << "!"
                                  << "one\r\n!two"
                                  << "!";
        QTest::newRow("it copy") << "mnuIMCopia" << 4 << two << 0 << 3 << "" << two << "one";
        QTest::newRow("it cut") << "mnuIMTaglia" << 4 << two << 0 << 3 << ""
                                << "\r\ntwo"
                                << "one";
        QTest::newRow("it paste") << "mnuIMIncolla" << 4 << two << 0 << 3 << "x"
                                  << "x\r\ntwo"
                                  << "x";
    }

    void clipboardCommands()
    {
        QFETCH(QString, item);
        QFETCH(int, language);
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, clipboardBefore);
        QFETCH(QString, textAfter);
        QFETCH(QString, clipboardAfter);
        FrameFixture f;
        RichTextControl *t = prepare(f, language, text, start, length);
        if (clipboardBefore == "<none>") {
            auto *image = new QMimeData;
            image->setData("image/png", QByteArray("\x89PNG", 4));
            QApplication::clipboard()->setMimeData(image);
        } else {
            QApplication::clipboard()->setText(clipboardBefore);
        }
        f.trigger(item);
        QCOMPARE(t->Text(), textAfter);
        QCOMPARE(QApplication::clipboard()->text(), clipboardAfter);
        // A copy or a cut of a selection offers its formats beside the text; a paste leaves
        // the clipboard as it was.
        const bool copies = item.contains("Cop") || item.contains("Kopier") || item.contains("Cut")
            || item.contains("Cou") || item.contains("Cort") || item.contains("Aussch") || item.contains("Tagl");
        const QMimeData *data = QApplication::clipboard()->mimeData();
        QCOMPARE(data->hasHtml(), copies && length > 0);
        QCOMPARE(data->hasFormat("text/rtf"), copies && length > 0);
    }

    void deleteCommand_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("textAfter");
        QTest::addColumn<int>("caretAfter");
        // Positions in this text: a and b at 0 and 1, CR and LF at 2 and 3, c and d at 4 and 5,
        // the end at 6.
        const QString two = "ab\r\ncd";
        QTest::newRow("caret at the end changes nothing") << "mnuEDelete" << 0 << 6 << 0 << two << 6;
        // One delete removes two characters here and joins the lines; taking only the CR would
        // leave half a break behind.
        QTest::newRow("before a line break takes CR and LF") << "mnuEDelete" << 0 << 2 << 0 << "abcd" << 2;
        QTest::newRow("the character after the caret") << "mnuEDelete" << 0 << 0 << 0 << "b\r\ncd" << 0;
        QTest::newRow("exactly the selection") << "mnuEDelete" << 0 << 1 << 1 << "a\r\ncd" << 1;
        QTest::newRow("a selection up to the end") << "mnuEDelete" << 0 << 2 << 4 << "ab" << 2;
        QTest::newRow("fr") << "mnEffacer" << 1 << 2 << 0 << "abcd" << 2;
        QTest::newRow("es") << "mnuSPEEliminar" << 2 << 0 << 1 << "b\r\ncd" << 0;
        QTest::newRow("de") << "mnuGBLoschen" << 3 << 4 << 2 << "ab\r\n" << 4;
        // The Italian item deletes like the others.
        QTest::newRow("it") << "mnuIMElimina" << 4 << 0 << 1 << "b\r\ncd" << 0;
    }

    void deleteCommand()
    {
        QFETCH(QString, item);
        QFETCH(int, language);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QString, textAfter);
        QFETCH(int, caretAfter);
        FrameFixture f;
        // The text must be the same as two in deleteCommand_data, since the rows' positions and
        // results are worked out from it.
        RichTextControl *t = prepare(f, language, "ab\r\ncd", start, length);
        t->setFocus();
        f.trigger(item);
        QCOMPARE(t->Text(), textAfter);
        QCOMPARE(t->SelStart(), qsizetype(caretAfter));
        QCOMPARE(t->SelLength(), qsizetype(0));
    }

    void deleteInATextBoxDeletesThere()
    {
        FrameFixture f;
        QApplication::setActiveWindow(f.frame.get());
        f.active()->Text1->setText("keep");
        QComboBox *box = f.frame->Combo2;
        box->setFocus();
        box->lineEdit()->setText("123");
        box->lineEdit()->setCursorPosition(1);
        DeleteSelectionOrNext(static_cast<QWidget *>(box));
        QCOMPARE(box->currentText(), QString("13"));
        box->lineEdit()->setCursorPosition(2);
        DeleteSelectionOrNext(static_cast<QWidget *>(box)); // at the end: nothing
        QCOMPARE(box->currentText(), QString("13"));
        QCOMPARE(f.active()->Text1->Text(), QString("keep"));
    }

    void selectAll_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("text");
        for (const auto &[item, language] : {std::pair{"mnuESelectAll", 0}, {"mnuTout", 1}, {"mnuSPESelec", 2},
                 {"mnuGBMarkieren", 3}, {"mnuIMSelezionare", 4}}) {
            QTest::addRow("%s", item) << item << language << "ab\r\ncd";
            QTest::addRow("%s empty", item) << item << language << "";
        }
    }

    void selectAll()
    {
        QFETCH(QString, item);
        QFETCH(int, language);
        QFETCH(QString, text);
        FrameFixture f;
        // The caret starts at 1, or at 0 in the empty text, which has no position 1. Starting away
        // from 0 shows that the command moves the start of the selection and does not only extend
        // it.
        RichTextControl *t = prepare(f, language, text, qMin<qsizetype>(1, text.size()), 0);
        f.trigger(item);
        QCOMPARE(t->SelStart(), qsizetype(0));
        QCOMPARE(t->SelLength(), qsizetype(text.size()));
        QCOMPARE(t->SelText(), text);
    }

    // The general date-time text of the locale: short date, then the time with seconds in the
    // locale's time format; the date alone at midnight. Inserted in place of the selection.
    void timeDate_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("inserted");
        const QTime evening(21, 35, 47);
        QTest::newRow("en_GB") << "mnuETime" << 0 << "en_GB" << evening << "25/09/1996 21:35:47";
        // Exactly 00:00:00 drops the time altogether; the next row shows that one second later it
        // is back, zeros included.
        QTest::newRow("en_GB midnight") << "mnuETime" << 0 << "en_GB" << QTime(0, 0, 0) << "25/09/1996";
        QTest::newRow("en_GB a second after") << "mnuETime" << 0 << "en_GB" << QTime(0, 0, 1) << "25/09/1996 00:00:01";
        QTest::newRow("de_DE") << "mnuGBDatum" << 3 << "de_DE" << evening << "25.09.96 21:35:47";
        QTest::newRow("en_US") << "mnuETime" << 0 << "en_US" << evening << "9/25/96 9:35:47 PM";
        QTest::newRow("en_US morning") << "mnuETime" << 0 << "en_US" << QTime(9, 5, 3) << "9/25/96 9:05:03 AM";
        QTest::newRow("es_ES") << "mnuSPEHora" << 2 << "es_ES" << evening << "25/9/96 21:35:47";
        QTest::newRow("fr item") << "mnuHeure" << 1 << "fr_FR" << evening << "25/09/1996 21:35:47";
        QTest::newRow("it item") << "mnuIMTempo" << 4 << "it_IT" << evening << "25/09/96 21:35:47";
    }

    void timeDate()
    {
        QFETCH(QString, item);
        QFETCH(int, language);
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, inserted);
        // The clock is declared before the fixture, so it is installed before the window exists
        // and outlives it.
        FixedClock clock(QDateTime(QDate(1996, 9, 25), time), QLocale(locale));
        FrameFixture f;
        RichTextControl *t = prepare(f, language, "[selected]", 1, 8);
        f.trigger(item);
        QCOMPARE(t->Text(), "[" + inserted + "]");
        // One reading must serve both parts: a second one could fall after midnight and pair the
        // old date with the new day's time.
        QCOMPARE(clock.reads, 1);
        QCOMPARE(t->SelStart(), qsizetype(1 + inserted.size()));
        QCOMPARE(DocumentStates[1].Modified, VbTrue);
    }

    void timeFormatsKeepSecondsAndDropTheZone_data()
    {
        QTest::addColumn<QString>("locale");
        for (const char *name : {"en_GB", "de_DE", "en_US", "es_ES", "fr_FR", "it_IT", "ja_JP", "zh_CN", "ar_EG"})
            QTest::newRow(name) << name;
    }

    void timeFormatsKeepSecondsAndDropTheZone()
    {
        QFETCH(QString, locale);
        const QString format = TimeFormatWithSeconds(QLocale(locale));
        QVERIFY2(format.contains("ss"), qPrintable(format));
        // In a Qt time format a bare t stands for the time zone. A t is accepted only if the
        // format has a quote too, since letters inside quotes are literal.
        QVERIFY2(!format.contains('t') || format.contains('\''), qPrintable(format));
        QCOMPARE(format, format.trimmed());
        // A zone in brackets has to go with its brackets: taking only the t out of "H:mm:ss (t)"
        // would leave "()". The trimmed check above catches a space left at either end.
        QVERIFY2(!format.contains("()"), qPrintable(format));
    }

    // The font dialog: flags 3; OK applies name, size, bold, italic, strikethrough and
    // underline; Cancel leaves the bytes as they were.
    void fontDialog_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("usedBefore"); // a font was confirmed before in this window
        for (const auto &[item, language] : {std::pair{"mnuFont", 0}, {"mnuPolice", 1}, {"mnuSPOFuentes", 2},
                 {"mnuGOSchriftart", 3}, {"mnuIOTipo", 4}}) {
            QTest::addRow("%s ok", item) << item << language << true << false;
            QTest::addRow("%s cancel", item) << item << language << false << true;
        }
    }

    void fontDialog()
    {
        QFETCH(QString, item);
        QFETCH(int, language);
        QFETCH(bool, ok);
        QFETCH(bool, usedBefore);
        FrameFixture f;
        ScriptedAnswerer answers;
        RichTextControl *t = prepare(f, language, "plain and chosen", 10, 6);
        QFont chosen("DejaVu Serif");
        chosen.setPointSizeF(15.5);
        chosen.setBold(true);
        chosen.setItalic(true);
        chosen.setStrikeOut(true);
        chosen.setUnderline(true);
        if (!ok) {
            // A font confirmed before in this window is not applied again by a cancel, and
            // before any the dialog's first values are not applied either.
            if (usedBefore) {
                answers.queueFont(chosen);
                f.trigger(item);
                select(t, 0, 5);
            }
            const QByteArray before = rtfBytes(t, m_dir.filePath("before.rtf"));
            answers.queueCancel();
            f.trigger(item);
            QCOMPARE(answers.questions().size(), usedBefore ? 2 : 1);
            QCOMPARE(answers.lastQuestion().font.flags, 3u);
            QCOMPARE(rtfBytes(t, m_dir.filePath("after.rtf")), before);
            return;
        }
        answers.queueFont(chosen);
        f.trigger(item);
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.lastQuestion().kind, platform::ModalQuestion::Font);
        QCOMPARE(answers.lastQuestion().font.flags, 3u);
        QCOMPARE(t->SelFontName(), std::optional<QString>("DejaVu Serif"));
        QCOMPARE(t->SelFontSize(), std::optional<double>(15.5));
        QCOMPARE(t->SelBold(), std::optional<bool>(true));
        QCOMPARE(t->SelItalic(), std::optional<bool>(true));
        QCOMPARE(t->SelStrikeThru(), std::optional<bool>(true));
        QCOMPARE(t->SelUnderline(), std::optional<bool>(true));
        select(t, 0, 9);
        QCOMPARE(t->SelBold(), std::optional<bool>(false));
        // Next time the dialog opens on the selection's own font, not on the last choice.
        answers.queueCancel();
        f.trigger(item);
        QCOMPARE(answers.lastQuestion().font.font.family(), t->document()->defaultFont().family());
        QCOMPARE(answers.lastQuestion().font.font.pointSizeF(), 10.0);
        QVERIFY(!answers.lastQuestion().font.font.bold());
    }

    // The dialog opens on the selection's font and style, and OK on it as it opened changes
    // nothing: the real dialog is given the question and its choice is the answer.
    void fontDialogOpensOnTheSelection_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<bool>("italic");
        QTest::addColumn<bool>("mixed"); // only part of the selection has the style
        for (const char *family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
            QTest::addRow("%s regular", family) << family << false << false << false;
            QTest::addRow("%s bold", family) << family << true << false << false;
            QTest::addRow("%s italic", family) << family << false << true << false;
            QTest::addRow("%s bold italic", family) << family << true << true << false;
        }
        QTest::newRow("partly bold") << "DejaVu Sans" << true << false << true;
    }
    void fontDialogOpensOnTheSelection()
    {
        QFETCH(QString, family);
        QFETCH(bool, bold);
        QFETCH(bool, italic);
        QFETCH(bool, mixed);
        FrameFixture f;
        ScriptedAnswerer answers;
        RichTextControl *t = prepare(f, 0, "plain and chosen", 0, 16);
        t->setSelFontName(family);
        t->setSelFontSize(13);
        select(t, mixed ? 10 : 0, mixed ? 6 : 16);
        t->setSelBold(bold);
        t->setSelItalic(italic);
        select(t, 0, 16);
        const QByteArray before = rtfBytes(t, m_dir.filePath("before.rtf"));

        answers.queueCancel();
        f.trigger("mnuFont");
        const QFont asked = answers.lastQuestion().font.font;
        QCOMPARE(asked.family(), family);
        QCOMPARE(asked.pointSizeF(), 13.0);
        QFontDialog dialog;
        dialog.setCurrentFont(asked);
        const QFont unchanged = dialog.currentFont();
        QCOMPARE(unchanged.family(), family);
        QCOMPARE(unchanged.italic(), italic && !mixed);
        QCOMPARE(unchanged.bold(), bold && !mixed);

        answers.queueFont(unchanged);
        f.trigger("mnuFont");
        select(t, 0, 16);
        QCOMPARE(rtfBytes(t, m_dir.filePath("after.rtf")), before);
        if (mixed)
            QCOMPARE(t->SelBold(), std::optional<bool>());
    }

    void colourDialog_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("language");
        QTest::addColumn<bool>("ok");
        for (const auto &[item, language] : {std::pair{"mnuColors", 0}, {"mnuCouleurs", 1}, {"mnuSOColores", 2},
                 {"mnuGFarben", 3}, {"mnuIColori", 4}}) {
            QTest::addRow("%s ok", item) << item << language << true;
            QTest::addRow("%s cancel", item) << item << language << false;
        }
    }

    void colourDialog()
    {
        QFETCH(QString, item);
        QFETCH(int, language);
        QFETCH(bool, ok);
        FrameFixture f;
        ScriptedAnswerer answers;
        RichTextControl *t = prepare(f, language, "plain and green", 10, 5);
        const QByteArray before = rtfBytes(t, m_dir.filePath("before.rtf"));
        ok ? answers.queueColor(QColor(0, 128, 0)) : answers.queueCancel();
        f.trigger(item);
        QCOMPARE(answers.questions().size(), 1);
        QCOMPARE(answers.lastQuestion().kind, platform::ModalQuestion::Color);
        QCOMPARE(answers.lastQuestion().color.flags, 2u);
        if (!ok) {
            // Never used before in this window, a cancel still leaves the text as it was.
            QCOMPARE(rtfBytes(t, m_dir.filePath("after.rtf")), before);
            return;
        }
        // Green 128 is 0x80 and fills the middle byte of the colour value.
        QCOMPARE(t->SelColor(), std::optional<quint32>(0x008000));
        select(t, 0, 5);
        QCOMPARE(t->SelColor(), std::optional<quint32>(0));
    }

    void browserWindowIgnoresTheCommands()
    {
        FrameFixture f;
        frmNotePad *w = f.active();
        w->Text1->setText("text");
        select(w->Text1, 0, 4);
        w->setRole(WindowRole::Browser);
        QApplication::clipboard()->setText("clip");
        CutSelection(w);
        PasteClipboard(w);
        InsertDateTime(w);
        DeleteSelectionOrNext(w);
        ChooseSelectionFont(w); // no question: the answerer fails the test on any
        QCOMPARE(w->Text1->Text(), QString("text"));
        QCOMPARE(QApplication::clipboard()->text(), QString("clip"));
    }

    // Alt with a letter no menu has types nothing and changes nothing.
    void altLetterWithoutAMenuTypesNothing()
    {
        FrameFixture f;
        // Qt matches menu shortcuts only in the active window, so without this the Alt keys would
        // not be tried against the menus.
        QApplication::setActiveWindow(f.frame.get());
        RichTextControl *t = f.active()->Text1;
        t->setFocus();
        QTest::keyClick(t, Qt::Key_Z, Qt::AltModifier);
        QTest::keyClick(t, Qt::Key_Q, Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(t->Text(), QString());
        QCOMPARE(DocumentStates[1].Modified, VbFalse);
        // The same key without Alt does type, so the empty text above is due to Alt and not to
        // keys that never arrive.
        QTest::keyClicks(t, "z");
        QCOMPARE(t->Text(), QString("z"));
    }

    // Sets without Ctrl+C/X/V items leave the keys to the control, which copies as the menu
    // commands do (text, and its formats for other programs); a paste takes the text only.
    void controlKeysInSetsWithoutClipboardShortcuts_data()
    {
        QTest::addColumn<int>("language");
        QTest::newRow("fr") << 1;
        QTest::newRow("es") << 2;
        QTest::newRow("de") << 3;
        QTest::newRow("it") << 4;
        QTest::newRow("en (the menu items)") << 0;
    }

    void controlKeysInSetsWithoutClipboardShortcuts()
    {
        QFETCH(int, language);
        FrameFixture f;
        QApplication::setActiveWindow(f.frame.get());
        RichTextControl *t = prepare(f, language, "one\r\ntwo", 0, 0);
        t->setFocus();
        select(t, 0, 3);
        t->setSelBold(true);
        select(t, 0, 6);
        QTest::keyClick(t, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QString("one\nt"));
        QVERIFY(QApplication::clipboard()->mimeData()->data("text/rtf").contains("\\b"));
        QTest::keyClick(t, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(t->Text(), QString("wo"));
        QTest::keyClick(t, Qt::Key_End);
        QTest::keyClick(t, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(t->Text(), QString("woone\r\nt"));
        // Pasted text takes the formatting at the insertion point, not the copied bold.
        select(t, 2, 3);
        QCOMPARE(t->SelBold(), std::optional<bool>(false));
    }
};

QTEST_MAIN(tst_editing)
#include "tst_editing.moc"
