#include "FrameFixture.h"
#include "ScriptedAnswerer.h"

#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "platform/Printer.h"
#include "platform/Screen.h"
#include "platform/Twips.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"

#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenuBar>
#include <QPageSize>
#include <QPushButton>
#include <QSignalSpy>
#include <QFontInfo>
#include <QTextDocument>
#include <QTest>
#include <QScrollBar>
#include <QToolButton>

#include <unistd.h>

namespace {

// Keeps the order of the bar and leaves hidden menus out, so the tests compare what a user would
// see.
QStringList menuBarNames(QMenuBar *bar)
{
    QStringList out;
    for (QAction *a : bar->actions())
        if (a->isVisible())
            out << a->objectName();
    return out;
}

// Children of this process that are web engine helpers.
int webEngineChildren()
{
    int count = 0;
    const QString me = QString::number(getpid());
    // /proc lists one directory per process among others that have no stat file. Those, and
    // processes that end during the loop, fail to open and are skipped.
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs)) {
        QFile stat("/proc/" + pid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromLatin1(stat.readAll());
        // The process name stands in parentheses and may itself hold spaces or a closing one, so
        // the last one ends it. In "123 (QtWebEngineProc) S 77 ..." the text after it splits into
        // "S" and "77", which makes rest[1] the parent's process id.
        const int close = line.lastIndexOf(')');
        const QString comm = line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1);
        const QStringList rest = line.mid(close + 2).split(' ');
        // Linux cuts this name to 15 characters, so the test looks for the beginning and not for
        // the full program name.
        if (rest.size() > 1 && rest[1] == me && comm.contains("QtWebEngine"))
            ++count;
    }
    return count;
}

} // namespace

class tst_frame : public QObject {
    Q_OBJECT
private slots:
    // The fixture runs only items a person could choose: shown and enabled, in menus that
    // are shown, and through them once the person has switched to the item's language.
    void fixtureReachesItemsAsAPersonWould_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("why"); // empty: it can be chosen
        QTest::newRow("shown") << "mnuFNew"
                               << "";
        QTest::newRow("in a submenu") << "mnuLanguagesItem1"
                                      << "";
        QTest::newRow("own language") << "mnuLanguagesItem0"
                                      << "is disabled";
        QTest::newRow("another set") << "mnuNouveau"
                                     << "is in menu \"&Fichier\", which is hidden";
        QTest::newRow("submenu of another set") << "mnuLanguesItem2"
                                                << "which is hidden";
    }

    void fixtureReachesItemsAsAPersonWould()
    {
        QFETCH(QString, item);
        QFETCH(QString, why);
        FrameFixture f;
        const QAction *a = f.active()->menus().action(item);
        QVERIFY(a);
        const QString found = FrameFixture::unreachable(a);
        QVERIFY2(why.isEmpty() ? found.isEmpty() : found.endsWith(why), qPrintable(found));
        if (!why.isEmpty()) {
            f.showMenusOf(item);
            QVERIFY2(FrameFixture::unreachable(a).isEmpty() || why == "is disabled",
                qPrintable(FrameFixture::unreachable(a)));
        }
    }
    // First, before any test shows a viewer: the engine process lives on once started.
    void editorSessionStartsNoWebEngine()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        f.active()->Text1->setText("typing");
        QTest::qWait(200);
        for (frmNotePad *w : f.frame->documentWindows())
            QVERIFY(!w->HTML1->engineStarted());
        QCOMPARE(webEngineChildren(), 0);
    }
    void startUpShowsFrameAndFirstWindow()
    {
        FrameFixture f;
        QCOMPARE(f.frame->windowTitle(), QString("Quillane"));
        QVERIFY(f.frame->isVisible());
        QCOMPARE(f.frame->width(), platform::twipsToPixelsX(11205));
        QCOMPARE(f.frame->height(), platform::twipsToPixelsY(7380));
        QCOMPARE(DocumentsUpperBound(), 1);
        frmNotePad *first = f.window(1);
        QVERIFY(first);
        QCOMPARE(first->caption(), QString("Untitled"));
        QCOMPARE(first->tag(), QString("1"));
        QCOMPARE(f.active(), first);
        QCOMPARE(DocumentStates[1].Modified, VbFalse);
        QCOMPARE(QDir::currentPath(), QCoreApplication::applicationDirPath());
    }

    void barsAndBoxesAfterStartUp()
    {
        FrameFixture f;
        QCOMPARE(f.frame->Toolbar1->count(), 25);
        QCOMPARE(f.frame->Toolbar1->toolTip(2), QString("Open Browser"));
        QCOMPARE(f.frame->Toolbar1->toolTip(25), QString("Colors"));
        QCOMPARE(f.frame->Toolbar1->value(21), 1);
        // Separators take up an index too but have no icon, so they are passed over.
        for (int i = 1; i <= 25; ++i)
            if (f.frame->Toolbar1->style(i) != platform::IndexedToolBar::Separator)
                QVERIFY2(!f.frame->Toolbar1->buttonWidget(i)->icon().isNull(), qPrintable(QString::number(i)));
        QVERIFY(!f.frame->Toolbar1->isHidden());
        QVERIFY(!f.frame->picToolbar->isHidden());
        QVERIFY(f.frame->Toolbar2->isHidden());
        QVERIFY(f.frame->Pictoolbar2->isHidden());
        QCOMPARE(f.frame->Command2->text(), QString("Browser"));

        // The box's text is the font the first window's new text really gets, at the size
        // the size box shows.
        const QStringList fonts = platform::Screen::fonts();
        QVERIFY(!fonts.isEmpty());
        const QFont typed = f.active()->Text1->document()->defaultFont();
        QCOMPARE(f.frame->Combo1->currentText(), typed.family());
        // QFontInfo names the font that is really used. If the family were missing and another
        // took its place, the two names would differ.
        QCOMPARE(QFontInfo(typed).family(), typed.family());
        QVERIFY(fonts.contains(typed.family()));
        QCOMPARE(typed.pointSizeF(), 10.0);
        // Every screen font is an entry, font 0 too (typing a name applies nothing).
        QCOMPARE(f.frame->Combo1->count(), fonts.size());
        QCOMPARE(f.frame->Combo1->findText(fonts.first(), Qt::MatchExactly), 0);
        QCOMPARE(f.frame->Combo1->currentIndex(), f.frame->Combo1->findText(typed.family()));
        QStringList sizes;
        for (int i = 0; i < f.frame->Combo2->count(); ++i)
            sizes << f.frame->Combo2->itemText(i);
        QCOMPARE(sizes, QString("8 10 12 14 16 18 20 22 24 26 28 36 48 72").split(' '));
        QCOMPARE(f.frame->Combo2->currentText(), QString("10"));
    }

    void startUpCreatesTheApplicationKeys()
    {
        // On a fresh machine the preferences and bookmarks keys exist after the first start.
        QTemporaryDir config;
        // The variables are set before reset(), so that the store opened next goes to the
        // temporary directory and not to the one the other tests use.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        qputenv("QUILLANE_TEST_CONFIG", "1");
        QStandardPaths::setTestModeEnabled(false);
        RegistryStore::reset();
        // Declared before the frame, so it runs after the frame is gone: locals are destroyed in
        // reverse order. The store is let go next, and the temporary directory is removed last.
        auto restore = qScopeGuard([] {
            qunsetenv("QUILLANE_TEST_CONFIG");
            RegistryStore::reset();
        });
        FrameFixture f;
        QVERIFY(QFile::exists(config.filePath("Quillane/registry.sqlite")));
        WriteRegistryValue(PreferencesKeyPath, "startpage", QString("http://127.0.0.1/"), 1);
        WriteRegistryValue(BookmarkKeyPath, "BookmarksNumber", QString("0"), 1);
        // The value read is left in the global RegistryResult, which the next read overwrites, so
        // it has to be checked before then.
        ReadRegistryValue(PreferencesKeyPath, "startpage");
        QCOMPARE(RegistryResult.toString(), QString("http://127.0.0.1/"));
        ReadRegistryValue(BookmarkKeyPath, "BookmarksNumber");
        QCOMPARE(RegistryResult.toString(), QString("0"));
    }

    void statusPanels()
    {
        FrameFixture f;
        using S = platform::StatusBarPanel;
        platform::IndexedStatusBar *bar = f.frame->StatusBar1;
        QCOMPARE(bar->panelCount(), 11);
        QCOMPARE(f.frame->StatusPanel, 6);
        const int styles[] = {
            S::Text, S::Text, S::Text, S::Text, S::Text, S::Text, S::Num, S::Caps, S::Insert, S::Time, S::Date};
        for (int i = 1; i <= 11; ++i)
            QCOMPARE(int(bar->panel(i)->panelStyle()), styles[i - 1]);
        QVERIFY(bar->isPanelVisible(1));
        for (int i = 2; i <= 6; ++i)
            QVERIFY(!bar->isPanelVisible(i));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(!bar->panel(i)->picture().isNull());
        QCOMPARE(bar->panel(6)->panelWidth(), int(bar->panel(1)->panelWidth() * 2.4));
        QVERIFY(!bar->panelText(10).isEmpty()); // the time
        QVERIFY(!bar->panelText(11).isEmpty()); // the date
    }

    void activeChildMenusReplaceTheFrames()
    {
        FrameFixture f;
        QCOMPARE(menuBarNames(f.frame->menuBar()),
            QStringList({"mnuFile", "mnuEdit", "mnuEView", "mnuSearch", "mnuOptions", "mnuWindow", "mnuHelp"}));
        QVERIFY(f.frame->menuBar()->actions().contains(f.window(1)->menus().topAction("mnuFile")));
        f.active()->close();
        FrameFixture::settle();
        QCOMPARE(menuBarNames(f.frame->menuBar()), QStringList({"mnuFile", "mnuEView", "mnuOptions", "mnuHelp"}));
        QVERIFY(f.frame->menuBar()->actions().contains(f.frame->menus().topAction("mnuFile")));
        f.trigger("mnuNew");
        QCOMPARE(f.active()->caption(), QString("Untitled:1"));
        QVERIFY(f.frame->menuBar()->actions().contains(f.active()->menus().topAction("mnuFile")));
    }

    void lastCloseDisablesDocumentControls()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        platform::IndexedToolBar *tb = f.frame->Toolbar1;
        const QList<int> documentButtons{5, 7, 9, 11, 12, 13, 15, 16, 17, 19, 21, 22, 23, 25};
        f.window(2)->close();
        FrameFixture::settle();
        QVERIFY(tb->isButtonEnabled(5)); // one window is still open
        f.window(1)->close();
        FrameFixture::settle();
        QVERIFY(!AnyDocumentOpen());
        for (int i : documentButtons)
            QVERIFY2(!tb->isButtonEnabled(i), qPrintable(QString::number(i)));
        for (int i : {2, 3, 4})
            QVERIFY(tb->isButtonEnabled(i));
        QVERIFY(!f.frame->Combo1->isEnabled());
        QVERIFY(!f.frame->Combo2->isEnabled());
        // The next window's load step brings them back.
        tb->click(3);
        QCOMPARE(f.active()->caption(), QString("Untitled:1"));
        QVERIFY(tb->isButtonEnabled(5));
        QVERIFY(f.frame->Combo1->isEnabled());
    }

    void viewToggles_data()
    {
        QTest::addColumn<bool>("frameMenu");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("bar");
        QTest::newRow("frame toolbar") << true << "mnuEToolbar"
                                       << "Toolbar1";
        QTest::newRow("frame format bar") << true << "mnuEFormatBar"
                                          << "picToolbar";
        QTest::newRow("frame status bar") << true << "mnuEStatusBar"
                                          << "StatusBar1";
        QTest::newRow("window toolbar") << false << "mnuVToolbar"
                                        << "Toolbar1";
        QTest::newRow("window format bar") << false << "mnuVFormat"
                                           << "picToolbar";
        QTest::newRow("window status bar") << false << "mnuVStatus"
                                           << "StatusBar1";
    }

    void viewToggles()
    {
        QFETCH(bool, frameMenu);
        QFETCH(QString, item);
        QFETCH(QString, bar);
        FrameFixture f;
        // The frame's own menus are in the bar while no window is open, so the window is closed
        // first for those rows.
        if (frameMenu) {
            f.active()->close();
            FrameFixture::settle();
        }
        QAction *a = frameMenu ? f.frame->menus().action(item) : f.active()->menus().action(item);
        QWidget *w = f.frame->findChild<QWidget *>(bar);
        QVERIFY(a && w);
        QVERIFY(a->isChecked());
        // The first trigger hides the bar and clears the mark, the second brings both back, so the
        // mark and the bar are checked in both states.
        a->trigger();
        QVERIFY(w->isHidden());
        QVERIFY(!a->isChecked());
        a->trigger();
        QVERIFY(!w->isHidden());
        QVERIFY(a->isChecked());
    }

    void activationShowsTheEditingBarsAgain()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        QAction *toggle = f.active()->menus().action("mnuVToolbar");
        toggle->trigger();
        QVERIFY(f.frame->Toolbar1->isHidden());
        f.frame->mdiArea->setActiveSubWindow(f.window(1));
        QVERIFY(!f.frame->Toolbar1->isHidden());
        QVERIFY(!toggle->isChecked()); // marks are not brought in line
        QVERIFY(f.frame->Toolbar2->isHidden());
        QVERIFY(f.frame->Pictoolbar2->isHidden());
    }

    void browserWindowActivationShowsBrowserBars()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        frmNotePad *browser = f.active();
        browser->setRole(WindowRole::Browser);
        // The bars are chosen when a window is activated. Going to window 1 and back gives the
        // browser window a fresh activation after its role has changed.
        f.frame->mdiArea->setActiveSubWindow(f.window(1));
        f.frame->mdiArea->setActiveSubWindow(browser);
        QVERIFY(f.frame->Toolbar1->isHidden());
        QVERIFY(f.frame->picToolbar->isHidden());
        QVERIFY(!f.frame->Toolbar2->isHidden());
        QVERIFY(!f.frame->Pictoolbar2->isHidden());
        // In a browser window the Toolbar item toggles the browser toolbar.
        f.trigger("mnuVToolbar", browser);
        QVERIFY(f.frame->Toolbar2->isHidden());
        QVERIFY(f.frame->Toolbar1->isHidden());
    }

    void printerLayoutOnLetterPaper()
    {
        platform::Printer::instance().setPageSize(QPageSize(QPageSize::Letter));
        // Letter is 8.5 inches wide and an inch has 1440 twips, which makes 12240. Less the two
        // margins of 1440 below, 9360 remain for the line.
        QCOMPARE(platform::Printer::instance().pageWidthTwips(), 12240);
        FrameFixture f;
        RichTextControl control;
        QCOMPARE(MatchPrinterLayout(&control, 1440, 1440), 9360);
        // The window is the line width + 200 twips, or more where frame and scroll bar need
        // it: the printer's line fits without a sideways scroll bar.
        frmNotePad *w = f.active();
        QVERIFY(w->width() >= platform::twipsToPixelsX(9560));
        // 9560 is the line of 9360 plus 200. The 40 pixels are the room allowed for the window
        // frame and the scroll bar.
        QVERIFY(w->width() <= platform::twipsToPixelsX(9560) + 40);
        QCOMPARE(w->Text1->targetLineWidthTwips(), 9360);
        // The text area gets its final width once the layout has run, so this is tried until it
        // holds.
        QTRY_VERIFY(w->Text1->viewport()->width() >= w->Text1->lineWrapColumnOrWidth());
        QVERIFY(!w->Text1->horizontalScrollBar()->isVisible());
        // The printer is a single shared instance, so the Letter size would carry over to the
        // tests that follow.
        platform::Printer::instance().reset();
    }

    void shutdownWithoutModifiedWindowsEndsAtOnce()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
        ScriptedAnswerer answers; // any question fails the test
        f.trigger("mnuFExit");
        FrameFixture::settle();
        QCOMPARE(ended.count(), 1);
        QVERIFY(!AnyDocumentOpen());
        QVERIFY(answers.questions().isEmpty());
    }

    void shutdownCancelledByOneWindow()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        DocumentStates[1].Modified = VbTrue;
        DocumentStates[2].Modified = VbTrue;
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::No);
        answers.queueButton(platform::MsgAnswer::Cancel);
        f.frame->close();
        FrameFixture::settle();
        QCOMPARE(answers.questions().size(), 2);
        QCOMPARE(ended.count(), 0);
        QVERIFY(f.frame->isVisible());
        QVERIFY(f.window(1) && f.window(2)); // the No window did not close either
        QCOMPARE(DocumentStates[1].Free, VbFalse);
        QCOMPARE(DocumentStates[2].Free, VbFalse);
    }

    void shutdownWithNoAnswersCloses()
    {
        FrameFixture f;
        f.trigger("mnuFNew");
        DocumentStates[1].Modified = VbTrue;
        DocumentStates[2].Modified = VbTrue;
        QSignalSpy ended(f.frame.get(), &frmMDI::programEnded);
        ScriptedAnswerer answers;
        answers.queueButton(platform::MsgAnswer::No);
        answers.queueButton(platform::MsgAnswer::No);
        f.frame->close();
        FrameFixture::settle();
        QCOMPARE(ended.count(), 1);
        QVERIFY(!AnyDocumentOpen());
        QStringList captions;
        // Cuts the caption out of the brackets in the question: from "... [Untitled:2] ..." the
        // first section drops all up to the opening bracket, the second keeps what stands before
        // the closing one.
        for (const auto &q : answers.questions())
            captions << q.text.section('[', 1).section(']', 0, 0);
        // Which window is asked first does not matter here, so the captions are sorted before
        // comparing.
        captions.sort();
        QCOMPARE(captions, QStringList({"Untitled", "Untitled:2"}));
    }
};

QTEST_MAIN(tst_frame)
#include "tst_frame.moc"
