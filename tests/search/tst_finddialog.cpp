#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/RichTextControl.h"
#include "i18n/Language.h"
#include "platform/IndexedToolBar.h"
#include "search/Search.h"
#include "search/frmFind.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>

namespace {

constexpr int FindButton = 7; // the editing toolbar's Find

// The dialog's captions, in control order: title, label, check box, frame, up, down, find, cancel.
QStringList captions(const frmFind *d)
{
    return {d->windowTitle(), d->Label1->text(), d->chkCase->text(), d->Frame1->title(), d->optDirection[0]->text(),
        d->optDirection[1]->text(), d->cmdFind->text(), d->cmdcancel->text()};
}

const QStringList English{"Find", "Fi&nd What:", "Match &Case", "Direction", "&Up", "&Down", "&Find", "Cancel"};
const QStringList French{
    "Chercher", "Chercher..", "&Respecter la casse", "Direction", "&Haut", "&Bas", "&Chercher", "Annuler"};
const QStringList Spanish{"Buscar", "Buscar..", QStringLiteral("&MAYÚS"), QStringLiteral("Dirección"), "&Arriba",
    "A&bajo", "&Buscar", "Cancelar"};
const QStringList German{"Suchen", "Suchen..", "&UF", "Suchrichtung", "&Auf", "A&b", "&Finden", "Abbrechen"};
const QStringList Italian{
    "Cerca", "Trova..", "&MAIUSC", "Direzione", "&Su", QStringLiteral("&Giù"), "&Trova", "Anulla"};

// Switches the active window's menus as its language submenu does.
void switchTo(FrameFixture &f, qint16 language)
{
    frmNotePad *w = f.window(1);
    w->switchLanguage(language);
    // A failed check in a helper ends only the helper; the test that called it runs on with the
    // failure recorded.
    QCOMPARE(w->language(), language);
}

// A click on the toolbar gives the frame the keyboard first, and with it its active child.
void clickToolbarFind(FrameFixture &f)
{
    f.frame->activateWindow();
    // Activation arrives as an event, so the click has to wait for it, or the frame might not yet
    // have the keyboard.
    QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
    f.frame->Toolbar1->click(FindButton);
}

void unloadAndSettle()
{
    frmFind::unload();
    // The instance is looked at after pending events have run, as the unloading tests do too.
    FrameFixture::settle();
    QVERIFY(!frmFind::instance());
}

} // namespace

class tst_finddialog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void unloading_data();
    void unloading();
    void everyLoadStartsFromTheDesignState();
    void menuAndToolbarPathsDiffer();
    void findButtonSearchesAndTheDialogStays();
    void findNextWithoutStoredTextOpensTheEnglishDialog();
    void cancelledTextIsSearchedByFindNext();
    void spanishThenFrench();
    void germanThenEnglish();
    void toolbarFollowsCurrentLanguage();
    void documentFocusLeavesTheKeyboardThere();
    void captionsFitInEveryLanguage_data();
    void captionsFitInEveryLanguage();
};

void tst_finddialog::init()
{
    // These variables are global and outlive frame and dialog, so without this a test would start
    // from what the one before it searched for.
    FindText.clear();
    MatchCase = 0;
    LastSearchStart = 0;
    FreshSearch = false;
    CurrentLanguage = 0;
}

void tst_finddialog::cleanup()
{
    // This also covers a test that stopped at a failed check with its dialog still up.
    frmFind::unload();
    FrameFixture::settle();
}

void tst_finddialog::unloading_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("stores");
    // The ways out differ: Esc and Cancel keep the typed text in FindText, while the close box
    // drops it and leaves the earlier text.
    QTest::newRow("Esc") << "esc" << true;
    QTest::newRow("Cancel button") << "cancel" << true;
    QTest::newRow("close box") << "close" << false;
}

void tst_finddialog::unloading()
{
    QFETCH(QString, how);
    QFETCH(bool, stores);
    FrameFixture f;
    frmNotePad *w = f.active();
    // Nothing is selected in the window, so the menu's Find offers this text; it also shows later
    // whether the typed text replaced it.
    FindText = QStringLiteral("before");
    f.trigger("mnuSFind", w);
    frmFind *d = frmFind::instance();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->Text1->text(), QStringLiteral("before"));
    // The box opens holding "before", which has to go, or the keys would be mixed with it.
    d->Text1->clear();
    QTest::keyClicks(d->Text1, "typed");
    if (how == "esc")
        QTest::keyClick(d->Text1, Qt::Key_Escape);
    else if (how == "cancel")
        QTest::mouseClick(d->cmdcancel, Qt::LeftButton);
    else
        QVERIFY(d->close());
    FrameFixture::settle();
    QVERIFY(!frmFind::instance());
    QCOMPARE(FindText, stores ? QStringLiteral("typed") : QStringLiteral("before"));
}

void tst_finddialog::everyLoadStartsFromTheDesignState()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    switchTo(f, 2);
    f.trigger("mnuSPBBuscar2", w);
    frmFind *d = frmFind::instance();
    QCOMPARE(captions(d), Spanish);
    QTest::keyClicks(d->Text1, "algo");
    QTest::mouseClick(d->chkCase, Qt::LeftButton);
    // The option takes effect at the click, before any search is started.
    QCOMPARE(MatchCase, qint16(1));
    d->optDirection[0]->click();
    // Up is stored as 0 and Down as 1. The 0 set here is what the next dialog picks up.
    QCOMPARE(SearchDirection, qint16(0));
    QVERIFY(d->cmdFind->isEnabled());
    // Closing rather than cancelling keeps "algo" out of FindText.
    QVERIFY(d->close());
    FrameFixture::settle();

    // The toolbar's Find with the language back at English loads a new, English dialog.
    CurrentLanguage = 0;
    // Only CurrentLanguage was changed; the window itself was last switched to Spanish. An English
    // dialog shows that the toolbar goes by the variable.
    clickToolbarFind(f);
    d = frmFind::instance();
    QVERIFY(d && d->isVisible());
    QCOMPARE(captions(d), English);
    QCOMPARE(d->Text1->text(), QString());
    QVERIFY(!d->chkCase->isChecked());
    QVERIFY(!d->cmdFind->isEnabled());
    // Up is ticked because SearchDirection is still 0 from the click in the first dialog.
    QVERIFY(d->optDirection[0]->isChecked());
    QVERIFY(!d->optDirection[1]->isChecked());
    // The direction comes from the state, whatever the design selects.
    unloadAndSettle();
    SearchDirection = 1;
    clickToolbarFind(f);
    QVERIFY(frmFind::instance()->optDirection[1]->isChecked());
}

void tst_finddialog::menuAndToolbarPathsDiffer()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    RichTextControl *text = f.active()->Text1;
    text->setText(QStringLiteral("abc abc"));
    text->setSelStart(0);
    text->setSelLength(3);
    // The stored text differs from the selected "abc", so the box shows which of the two was used.
    FindText = QStringLiteral("stored");
    MatchCase = 1;

    // The menu's Find fills in the selection, marks the search fresh and ticks Match Case.
    f.trigger("mnuSFind", w);
    frmFind *d = frmFind::instance();
    QCOMPARE(d->Text1->text(), QStringLiteral("abc"));
    QVERIFY(FreshSearch);
    QVERIFY(d->chkCase->isChecked());
    QVERIFY(d->cmdFind->isEnabled());
    unloadAndSettle();

    // Without a selection it fills in the stored text.
    text->setSelLength(0);
    f.trigger("mnuSFind", w);
    QCOMPARE(frmFind::instance()->Text1->text(), QStringLiteral("stored"));
    unloadAndSettle();

    // The toolbar's Find does none of that; the case option stays on although unticked.
    FreshSearch = false;
    text->setSelLength(3);
    clickToolbarFind(f);
    d = frmFind::instance();
    QVERIFY(d->isVisible());
    QCOMPARE(d->Text1->text(), QString());
    QVERIFY(!FreshSearch);
    QVERIFY(!d->chkCase->isChecked());
    // The new box starts unticked, but the variable behind it still holds 1 and governs the search
    // below.
    QCOMPARE(MatchCase, qint16(1));
    QVERIFY(!d->cmdFind->isEnabled());
    // A search from there respects case until the box is clicked.
    text->setText(QStringLiteral("x ABC abc"));
    text->setSelStart(0);
    QTest::keyClicks(d->Text1, "abc");
    QTest::mouseClick(d->cmdFind, Qt::LeftButton);
    // Respecting case skips ABC at 2 and finds abc at 6. A search that ignored case would have
    // stopped at 2.
    QCOMPARE(text->SelStart(), qsizetype(6));
}

void tst_finddialog::findButtonSearchesAndTheDialogStays()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    RichTextControl *text = f.active()->Text1;
    text->setText(QStringLiteral("abc abc"));
    text->setSelStart(0);
    text->setSelLength(3);
    f.trigger("mnuSFind", w);
    frmFind *d = frmFind::instance();
    // The first press selects the selected word again, the next moves on.
    QTest::mouseClick(d->cmdFind, Qt::LeftButton);
    QCOMPARE(FindText, QStringLiteral("abc"));
    // The menu marked the search fresh, so it may match at the caret itself, position 0.
    QCOMPARE(text->SelStart(), qsizetype(0));
    QCOMPARE(text->SelLength(), qsizetype(3));
    // Enter presses Find, the default button.
    QTest::keyClick(d->Text1, Qt::Key_Return);
    // The caret now stands where the last search left it, so this one starts a character later and
    // reaches the second abc at 4.
    QCOMPARE(text->SelStart(), qsizetype(4));
    QVERIFY(d->isVisible());
    ScriptedAnswerer answers;
    // After 4 there is no further abc and no wrap to the start, so the next press asks a question
    // that needs an answer ready.
    answers.queueButton(platform::MsgAnswer::Ok);
    QTest::mouseClick(d->cmdFind, Qt::LeftButton);
    QCOMPARE(answers.lastQuestion().text, QStringLiteral("Cannot find \"abc\""));
    QCOMPARE(text->SelStart(), qsizetype(4));
    // Neither the searches nor the message replaced the dialog; it is still the same object.
    QCOMPARE(frmFind::instance(), d);
    QVERIFY(d->isVisible());
    // Emptying the box disables Find.
    d->Text1->clear();
    QVERIFY(!d->cmdFind->isEnabled());
}

void tst_finddialog::findNextWithoutStoredTextOpensTheEnglishDialog()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    switchTo(f, 1);
    // FindText is empty after init(), so there is nothing to repeat and the command opens the
    // dialog.
    f.trigger("mnuPlus", w);
    frmFind *d = frmFind::instance();
    QVERIFY(d && d->isVisible());
    // This path applies no language: the window was switched to French, yet the design captions
    // appear.
    QCOMPARE(captions(d), English);
    QVERIFY(FreshSearch);
}

void tst_finddialog::cancelledTextIsSearchedByFindNext()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    RichTextControl *text = f.active()->Text1;
    text->setText(QStringLiteral("one two"));
    f.trigger("mnuSFind", w);
    QTest::keyClicks(frmFind::instance()->Text1, "two");
    // Cancel stores "two" without searching for it, which is all that Find Next needs.
    QTest::mouseClick(frmFind::instance()->cmdcancel, Qt::LeftButton);
    FrameFixture::settle();
    QVERIFY(!frmFind::instance());
    f.trigger("mnuSFindNext", w);
    // With a stored text Find Next searches at once and opens no dialog.
    QVERIFY(!frmFind::instance());
    QCOMPARE(text->SelStart(), qsizetype(4));
    QCOMPARE(text->SelLength(), qsizetype(3));
}

void tst_finddialog::spanishThenFrench()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    switchTo(f, 2);
    f.trigger("mnuSPBBuscar2", w);
    QCOMPARE(captions(frmFind::instance()), Spanish);
    switchTo(f, 1);
    // The Spanish dialog is still open, so the French command relabels it rather than starting
    // from the design captions.
    f.trigger("mnuTrouver", w);
    QStringList expected = French;
    // The French command leaves the frame's title alone, so the Spanish one remains. On a new
    // dialog the design's Direction would show here.
    expected[3] = QStringLiteral("Dirección");
    QCOMPARE(captions(frmFind::instance()), expected);
}

void tst_finddialog::germanThenEnglish()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    switchTo(f, 3);
    f.trigger("mnuGSSuchen2", w);
    frmFind *d = frmFind::instance();
    QCOMPARE(captions(d), German);
    switchTo(f, 0);
    f.trigger("mnuSFind", w);
    // The English Find reuses the open dialog and sets no captions, so the German ones stay
    // although the window is English again.
    QCOMPARE(frmFind::instance(), d);
    QCOMPARE(captions(d), German);
    // After Cancel the English Find shows the design captions again.
    QTest::mouseClick(d->cmdcancel, Qt::LeftButton);
    FrameFixture::settle();
    f.trigger("mnuSFind", w);
    QCOMPARE(captions(frmFind::instance()), English);
}

void tst_finddialog::toolbarFollowsCurrentLanguage()
{
    FrameFixture f;
    switchTo(f, 4);
    // Switching the window's menus also sets the global language, which is what the toolbar's Find
    // reads.
    QCOMPARE(CurrentLanguage, qint16(4));
    clickToolbarFind(f);
    QCOMPARE(captions(frmFind::instance()), Italian);
}

void tst_finddialog::documentFocusLeavesTheKeyboardThere()
{
    FrameFixture f;
    frmNotePad *w = f.active();
    f.trigger("mnuSFind", w);
    frmFind *d = frmFind::instance();
    // The dialog has to be active first, or giving the keyboard back to the frame would prove
    // nothing.
    QVERIFY(QTest::qWaitForWindowActive(d));
    // The person goes back to the text: the dialog stays up, the keyboard stays in the text.
    f.frame->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
    w->Text1->setFocus();
    // Runs the events still queued, so that a dialog that took the keyboard back would do so
    // before the checks.
    QApplication::processEvents();
    QVERIFY(d->isVisible());
    QCOMPARE(QApplication::activeWindow(), f.frame.get());
    QCOMPARE(QApplication::focusWidget(), w->Text1);
}

void tst_finddialog::captionsFitInEveryLanguage_data()
{
    QTest::addColumn<int>("language");
    // The languages run from 0 to 4: English, French, Spanish, German, Italian.
    for (int l = 0; l < 5; ++l)
        QTest::newRow(qPrintable(QString::number(l))) << l;
}

void tst_finddialog::captionsFitInEveryLanguage()
{
    QFETCH(int, language);
    FrameFixture f;
    if (language)
        LocaliseFindDialog(qint16(language));
    frmFind *d = frmFind::load();
    d->showModeless();
    const QList<QWidget *> controls{
        d->Label1, d->Text1, d->chkCase, d->Frame1, d->optDirection[0], d->optDirection[1], d->cmdFind, d->cmdcancel};
    for (QWidget *w : controls) {
        const QRect r = w->geometry();
        QVERIFY2(w->sizeHint().width() <= r.width() || w == d->Text1, qPrintable(w->objectName()));
        QVERIFY2(w->parentWidget()->rect().contains(r), qPrintable(w->objectName()));
        // No two controls of one parent overlap.
        for (QWidget *other : controls)
            if (other != w && other->parentWidget() == w->parentWidget())
                QVERIFY2(!r.intersects(other->geometry()), qPrintable(w->objectName() + " and " + other->objectName()));
    }
    // The option buttons sit below the frame's title.
    const int titleBottom = d->Frame1->fontMetrics().height();
    QVERIFY(d->optDirection[0]->geometry().top() >= titleBottom / 2);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QVERIFY(screen.contains(d->frameGeometry()));
}

QTEST_MAIN(tst_finddialog)
#include "tst_finddialog.moc"
