// Browser windows against a local HTTP server: how one is made, the progress of its pages,
// its View commands and local files.
#include "BrowserSupport.h"
#include "FrameFixture.h"
#include "HttpTestServer.h"

#include "browser/Browser.h"
#include "browser/BrowserBars.h"
#include "browser/BrowserSession.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "settings/Registry.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <unistd.h>

using namespace browsertest;

namespace {

// Runs whole frames with browser windows and follows each page load by the status texts, the mouse
// pointer and the address box. Stored settings must be written before the FrameFixture is made,
// because the frame reads the start and search pages when it starts. A StatusLog made just before
// a command records the requests and texts that follow it. The server's /wait page stays
// unanswered until release, which gives the tests a load they can stop, interrupt or leave in the
// background; pointer 13 marks a window as busy and 0 as idle.
const QString Requesting = QStringLiteral("Requesting document...");
const QString Received = QStringLiteral("Document received...");
const QString Parsed = QStringLiteral("Parsing Complete...");
// The end of a successful load. A 404 stops one text earlier and a refused port stays at the
// first, so waiting for this text alone would time out there.
const QString LaidOut = QStringLiteral("Layout Complete...");

// Lists the menus in the order of the bar, so a comparison checks order, visibility and enabled
// state at once.
QStringList visibleMenus(QMenuBar *bar)
{
    QStringList out;
    for (QAction *a : bar->actions())
        if (a->isVisible())
            out << a->objectName() + (a->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
    return out;
}

// Types into the address box and presses Enter, as a person does.
void typeAddress(frmMDI *frame, const QString &address)
{
    QLineEdit *edit = frame->URLCombo->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    // An empty address types nothing here, and Return is then pressed in an empty box.
    QTest::keyClicks(edit, address);
    QTest::keyClick(edit, Qt::Key_Return);
}

// Buttons of Toolbar2.
constexpr int NewBrowserButton = 2;
// The indexes start at 1, and separators take one too: 1 and 4 are separators, so New Browser is
// 2, Open is 3 and Back is 5.
constexpr int OpenButton = 3;
constexpr int StopButton = 11;

// The pointer is kept per window, so a background window can be asked about its own while another
// is active.
int pointerOf(frmNotePad *window) { return BrowserWindow::of(window)->mousePointer(); }

} // namespace

class TestBrowserWindow : public QObject {
    Q_OBJECT

private slots:
    void init();
    void newWindowArrangement();
    void everyCallerMakesABrowserWindow_data();
    void everyCallerMakesABrowserWindow();
    void pointerComesBack_data();
    void pointerComesBack();
    void progressTexts_data();
    void progressTexts();
    void stopOnTheSlowPage_data();
    void stopOnTheSlowPage();
    void backgroundPageLeavesTheActiveEditorAlone();
    void viewCommandsRequest_data();
    void viewCommandsRequest();
    void sourceTwice();
    void localFiles_data();
    void localFiles();
    void cancelledOpenRequestsNothing();
    void browserBarsWithoutWindowsDoNothing();
    void sessionFollowsItsWindows();

private:
    HttpTestServer m_server;
    QTemporaryDir m_files;
};

// The two page addresses are globals that outlive a frame. Emptying the store alone would let the
// start page of one test be requested by the windows of the next.
void TestBrowserWindow::init()
{
    clearStore();
    StartPageUrl.clear();
    SearchPageUrl.clear();
}

void TestBrowserWindow::newWindowArrangement()
{
    const QString start = m_server.url(QStringLiteral("/page"));
    storeText(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"), start);
    FrameFixture f;
    QStringList captionsAtActivation;
    connect(f.frame->mdiArea, &QMdiArea::subWindowActivated, this, [&](QMdiSubWindow *w) {
        if (w)
            captionsAtActivation << w->windowTitle();
    });
    frmNotePad *w = newBrowser(f.frame.get());
    QVERIFY(w && w != f.window(1));
    QCOMPARE(captionsAtActivation, QStringList{QStringLiteral("BROWSER")});
    QCOMPARE(w->caption(), QStringLiteral("Connected to  ") + start);
    QCOMPARE(statusText(f.frame.get()), Requesting);

    // The thirteen settings of the browser arrangement; everything else as designed.
    struct Row {
        const char *name;
        bool top;
        bool visible;
        bool enabled;
    };
    const Row rows[] = {
        {"mnuVRefresh", false, true, true},
        {"mnuVSearchPage", false, true, true},
        {"mnuVStartPage", false, true, true},
        {"mnuBookmark", true, true, true},
        {"mnuSearch", true, true, false},
        {"mnuEdit", true, true, false},
        {"mnuOptions", true, true, false},
        {"mnuFile", true, false, true},
        {"BmnuFileBrowser", true, true, true},
        {"mnuVFormat", false, true, false},
        {"mnuVSource", false, true, true},
        {"mnuVStop", false, true, true},
        {"mnuEView", true, true, true},
        {"mnuWindow", true, true, true},
        {"mnuHelp", true, true, true},
        {"mnuVPreferences", false, true, true},
    };
    for (const Row &r : rows) {
        const QString name = QString::fromLatin1(r.name);
        QAction *a = r.top ? w->menus().topAction(name) : w->menus().action(name);
        QVERIFY2(a, r.name);
        QVERIFY2(a->isVisible() == r.visible, r.name);
        // A hidden action also reports itself disabled.
        if (r.visible)
            QVERIFY2(a->isEnabled() == r.enabled, r.name);
    }
    QVERIFY(w->Text1->isHidden());
    QVERIFY(!w->HTML1->isHidden());
    QCOMPARE(w->HTML1->size(), w->widget()->size());
    QVERIFY(!w->windowIcon().isNull());
    QCOMPARE(visibleMenus(f.frame->menuBar()),
        QStringList({"BmnuFileBrowser", "mnuEdit (disabled)", "mnuEView", "mnuSearch (disabled)",
            "mnuOptions (disabled)", "mnuBookmark", "mnuWindow", "mnuHelp"}));
    QVERIFY(f.frame->Toolbar1->isHidden());
    QVERIFY(!f.frame->Toolbar2->isHidden());
    QVERIFY(!f.frame->Pictoolbar2->isHidden());
    QVERIFY(f.frame->picToolbar->isHidden());
    QVERIFY(f.frame->StatusBar1->isPanelVisible(6));

    // Toolbar2: thirteen indexes with their tooltips and pictures, Stop enabled while loading.
    platform::IndexedToolBar *bar = f.frame->Toolbar2;
    QCOMPARE(bar->count(), 13);
    const QStringList tips{
        "", "New Browser", "Open", "", "Back", "Forward", "", "Home", "Refresh", "", "Stop", "", "Search"};
    for (int i = 1; i <= 13; ++i) {
        QCOMPARE(bar->toolTip(i), tips[i - 1]);
        QCOMPARE(bar->style(i) == platform::IndexedToolBar::Separator, tips[i - 1].isEmpty());
        if (!tips[i - 1].isEmpty())
            QVERIFY2(!bar->picture(i).isNull(), qPrintable(tips[i - 1]));
    }
    QVERIFY(bar->isButtonEnabled(StopButton));

    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    QCOMPARE(w->caption(), QStringLiteral("Connected to  ") + start);
    QCOMPARE(f.frame->URLCombo->currentText(), start);
    QCOMPARE(f.frame->URLCombo->count(), 1);
    QVERIFY(!bar->isButtonEnabled(StopButton));
    QVERIFY(!w->menus().action(QStringLiteral("mnuVStop"))->isEnabled());
    // The whole status text fits its panel.
    platform::StatusBarPanel *panel = f.frame->StatusBar1->panel(6);
    QVERIFY(panel->width() >= panel->fontMetrics().horizontalAdvance(Requesting));
}

// The texts are names the test looks up: most are menu items to trigger, while Command2, Toolbar1
// and Toolbar2 are controls to click.
void TestBrowserWindow::everyCallerMakesABrowserWindow_data()
{
    QTest::addColumn<QString>("caller");
    QTest::newRow("editor's New browser") << "mnuBrowser";
    QTest::newRow("browser's New browser") << "BmnuNewBrowser";
    QTest::newRow("format bar's Browser") << "Command2";
    QTest::newRow("Toolbar1 Open Browser") << "Toolbar1";
    QTest::newRow("Toolbar2 New Browser") << "Toolbar2";
    QTest::newRow("frame's New Browser") << "mnuNewBrowser";
}

// Each branch leaves in from the window that was active before the command, so the check w != from
// shows that a new window was made and the old one not reused.
void TestBrowserWindow::everyCallerMakesABrowserWindow()
{
    QFETCH(QString, caller);
    FrameFixture f;
    frmNotePad *from = f.active();
    if (caller == QLatin1String("BmnuNewBrowser")) {
        from = newBrowser(f.frame.get());
        f.trigger(caller, from);
    } else if (caller == QLatin1String("mnuNewBrowser")) {
        // The frame's own menus show while no window is open.
        from->close();
        FrameFixture::settle();
        QVERIFY(f.frame->documentWindows().isEmpty());
        f.trigger(caller);
        // No window is left to compare with, so whatever window is active afterwards is new.
        from = nullptr;
    } else if (caller == QLatin1String("Command2")) {
        f.frame->Command2->click();
    } else if (caller == QLatin1String("Toolbar1")) {
        f.frame->Toolbar1->click(2);
    } else if (caller == QLatin1String("Toolbar2")) {
        // Toolbar2 comes up with a browser window, so one is made first and counts as the origin.
        newBrowser(f.frame.get());
        from = f.active();
        f.frame->Toolbar2->click(NewBrowserButton);
    } else {
        f.trigger(caller, from);
    }
    frmNotePad *w = f.active();
    QVERIFY(w && w != from);
    QVERIFY(w->isBrowser());
    QVERIFY(BrowserWindow::of(w));
    // init left no start page, so nothing is requested and the caption keeps its first text.
    QCOMPARE(w->caption(), QStringLiteral("BROWSER"));
    QVERIFY(!f.frame->Toolbar2->isHidden());
    // Running as root the web engine has no sandbox, and the status panel says so.
    platform::StatusBarPanel *panel = f.frame->StatusBar1->panel(6);
    if (geteuid() == 0 && qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        QVERIFY(!panel->picture().isNull());
        QVERIFY(panel->toolTip().contains(QLatin1String("sandbox")));
    } else {
        QVERIFY(panel->picture().isNull());
    }
}

void TestBrowserWindow::pointerComesBack_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("empty address") << "empty";
    QTest::newRow("source shown while loading") << "source";
}

// Requests that bring no document leave no busy pointer behind.
void TestBrowserWindow::pointerComesBack()
{
    QFETCH(QString, how);
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    if (how == QLatin1String("empty")) {
        typeAddress(f.frame.get(), QString());
    } else {
        typeAddress(f.frame.get(), m_server.url("/page"));
        QVERIFY(waitForStatus(f.frame.get(), LaidOut));
        typeAddress(f.frame.get(), m_server.url("/wait"));
        // Confirms that the window was busy, as otherwise the 0 expected after the switch to
        // source would prove nothing.
        QCOMPARE(pointerOf(w), 13);
        f.trigger(QStringLiteral("mnuVSource"), w);
    }
    // Read without a wait: the pointer must be back by the time the command returns.
    QCOMPARE(pointerOf(w), 0);
    m_server.release();
}

void TestBrowserWindow::progressTexts_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("received");
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    const QStringList all{Requesting, Received, Parsed, LaidOut};
    QTest::newRow("page") << m_server.url("/page") << all << m_server.url("/page");
    QTest::newRow("redirect") << m_server.url("/redirect") << all << m_server.url("/page");
    // The server's error document arrives; the request still fails.
    QTest::newRow("404") << m_server.url("/missing") << QStringList{Requesting, Received, Parsed}
                         << m_server.url("/missing");
    QTest::newRow("refused port") << refused << QStringList{Requesting} << QString();
}

void TestBrowserWindow::progressTexts()
{
    QFETCH(QString, address);
    QFETCH(QStringList, texts);
    QFETCH(QString, received);
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    // Made after the window and before the typing, so that the first text, "Requesting
    // document...", is in the log.
    StatusLog log(w, f.frame.get());
    typeAddress(f.frame.get(), address);
    QCOMPARE(pointerOf(w), 13);
    // A load ends either by failing or by reaching the last text. Waiting for the last text alone
    // would use up the 20 seconds in the 404 and refused rows.
    QVERIFY(waitUntil([&] { return log.failed || log.texts.endsWith(LaidOut); }, 20000));
    QCOMPARE(log.texts, texts);
    QCOMPARE(statusText(f.frame.get()), texts.last());
    // The caption keeps the address that was asked for, while the box takes the one that arrived:
    // after the redirect they show /redirect and /page.
    QCOMPARE(w->caption(), QStringLiteral("Connected to  ") + address);
    // Whatever the end, the pointer is back.
    QCOMPARE(pointerOf(w), 0);
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    if (!received.isEmpty()) {
        QCOMPARE(f.frame->URLCombo->currentText(), received);
        QCOMPARE(f.frame->URLCombo->itemText(f.frame->URLCombo->count() - 1), received);
        QVERIFY(w->menus().action(QStringLiteral("mnuVSource"))->isEnabled());
    } else {
        // A refused connection brings no document and so adds nothing to the list.
        QCOMPARE(f.frame->URLCombo->count(), 0);
    }
}

void TestBrowserWindow::stopOnTheSlowPage_data()
{
    QTest::addColumn<bool>("fromMenu");
    QTest::newRow("Toolbar2 Stop") << false;
    QTest::newRow("View Stop") << true;
}

void TestBrowserWindow::stopOnTheSlowPage()
{
    QFETCH(bool, fromMenu);
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/wait"));
    // Waits until the server really holds the request, so that Stop meets a load in progress.
    QVERIFY(waitUntil([&] { return m_server.heldCount() == 1; }, 20000));
    QVERIFY(f.frame->Toolbar2->isButtonEnabled(StopButton));
    QVERIFY(w->menus().action(QStringLiteral("mnuVStop"))->isEnabled());
    QCOMPARE(pointerOf(w), 13);

    // Set up before Stop, because loadFinished may be emitted during the call itself. For the same
    // reason the count is looked at before wait, which notices later signals only.
    QSignalSpy finished(w->HTML1->page(), &QWebEnginePage::loadFinished);
    if (fromMenu)
        f.trigger(QStringLiteral("mnuVStop"), w);
    else
        f.frame->Toolbar2->click(StopButton);
    QVERIFY(finished.count() > 0 || finished.wait(10000));
    QVERIFY(!w->HTML1->page()->isLoading());
    QCOMPARE(pointerOf(w), 0);
    // Nothing else changes.
    QCOMPARE(statusText(f.frame.get()), Requesting);
    // Stop ends the load and restores the pointer, but the status text and the Stop button stay as
    // they were during loading.
    QVERIFY(f.frame->Toolbar2->isButtonEnabled(StopButton));
    m_server.release();
}

// A page arriving in a background browser window changes that window, never the active one.
void TestBrowserWindow::backgroundPageLeavesTheActiveEditorAlone()
{
    FrameFixture f;
    frmNotePad *a = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/wait"));
    QVERIFY(waitUntil([&] { return m_server.heldCount() == 1; }, 20000));
    // The new document becomes the active window while a's page is still held by the server.
    f.trigger(QStringLiteral("BmnuNewDocument"), a);
    frmNotePad *b = f.active();
    QVERIFY(b != a);
    const QString caption = b->caption();
    m_server.release();
    // The status bar is shared by the frame's windows, so it shows the progress of the background
    // page as well.
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    QCOMPARE(f.active(), b);
    QCOMPARE(b->caption(), caption);
    // Source and Stop belong to each window's own menus; a's load must enable Source in a and
    // change neither in b.
    QVERIFY(!b->menus().action(QStringLiteral("mnuVSource"))->isEnabled());
    QVERIFY(!b->menus().action(QStringLiteral("mnuVStop"))->isEnabled());
    QCOMPARE(a->caption(), QStringLiteral("Connected to  ") + m_server.url("/wait"));
    QVERIFY(a->menus().action(QStringLiteral("mnuVSource"))->isEnabled());
    QCOMPARE(pointerOf(a), 0);
    // The shared address box still takes the address.
    QCOMPARE(f.frame->URLCombo->itemText(0), m_server.url("/wait"));
}

void TestBrowserWindow::viewCommandsRequest_data()
{
    QTest::addColumn<QString>("command");  // a menu item, or "button" + a Toolbar2 index
    QTest::addColumn<QString>("expected"); // "start", "search" or "box"
    QTest::newRow("Start Page") << "mnuVStartPage"
                                << "start";
    QTest::newRow("Search Page") << "mnuVSearchPage"
                                 << "search";
    QTest::newRow("Refresh") << "mnuVRefresh"
                             << "box";
    QTest::newRow("F5") << "F5"
                        << "box";
    QTest::newRow("Home button") << "button8"
                                 << "start";
    QTest::newRow("Search button") << "button13"
                                   << "search";
    QTest::newRow("Refresh button") << "button9"
                                    << "box";
}

void TestBrowserWindow::viewCommandsRequest()
{
    QFETCH(QString, command);
    QFETCH(QString, expected);
    // The pages of the run come from the store at start-up.
    storeText(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"), m_server.url("/echo/start"));
    storeText(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("Search Page"), m_server.url("/echo/search"));
    FrameFixture f;
    QCOMPARE(StartPageUrl, m_server.url("/echo/start"));
    QCOMPARE(SearchPageUrl, m_server.url("/echo/search"));
    frmNotePad *w = newBrowser(f.frame.get());
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    // The box holds a typed text that nobody confirmed.
    QTest::keyClicks(f.frame->URLCombo->lineEdit(), QStringLiteral("?typed"));
    const QString box = f.frame->URLCombo->currentText();
    StatusLog log(w, f.frame.get());
    if (command.startsWith(QLatin1String("button"))) {
        f.frame->Toolbar2->click(command.mid(6).toInt());
    } else if (command == QLatin1String("F5")) {
        w->HTML1->setFocus();
        QTest::keyClick(f.frame.get(), Qt::Key_F5);
    } else {
        f.trigger(command, w);
    }
    const QString want = expected == QLatin1String("start") ? StartPageUrl
        : expected == QLatin1String("search")               ? SearchPageUrl
                                                            : box;
    QCOMPARE(log.requested, QStringList{want});
    // No View command changes the pointer.
    QCOMPARE(pointerOf(w), 0);
    QVERIFY(waitUntil([&] { return log.texts.endsWith(LaidOut); }, 20000));
}

void TestBrowserWindow::sourceTwice()
{
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/page"));
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    QAction *source = w->menus().action(QStringLiteral("mnuVSource"));
    QSignalSpy finished(w->HTML1->page(), &QWebEnginePage::loadFinished);

    source->trigger();
    QVERIFY(w->HTML1->ViewSource());
    QVERIFY(source->isChecked());
    QVERIFY(finished.wait(20000));
    QVERIFY(waitUntil(
        [&] { return pageText(w->HTML1->page()).contains(QLatin1String("<title>Test page</title>")); }, 10000));

    source->trigger();
    QVERIFY(!w->HTML1->ViewSource());
    QVERIFY(!source->isChecked());
    QVERIFY(finished.wait(20000));
    const QString text = pageText(w->HTML1->page());
    QVERIFY(text.contains(QLatin1String("Hello page")));
    QVERIFY(!text.contains(QLatin1String("<title>")));
}

void TestBrowserWindow::localFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("encoded");
    // Each has a neighbour that a wrong address would load instead.
    QTest::newRow("space") << "a b.htm"
                           << "a b.htm";
    QTest::newRow("hash") << "a#b.htm"
                          << "a%23b.htm";
    QTest::newRow("question mark") << "a?b.htm"
                                   << "a%3Fb.htm";
    QTest::newRow("percent") << "100%41.htm"
                             << "100%2541.htm";
}

void TestBrowserWindow::localFiles()
{
    QFETCH(QString, name);
    QFETCH(QString, encoded);
    // The directory's name holds a space too, so the path before the file name is tested as well.
    const QString dir = m_files.filePath(QStringLiteral("pages dir"));
    QVERIFY(QDir().mkpath(dir));
    auto write = [&](const QString &file, const QByteArray &text) {
        QFile out(dir + QLatin1Char('/') + file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("<html><body><p>" + text + "</p></body></html>");
    };
    write(name, "The right file");
    // If the address were cut at "#", "?" or the space, the file "a" would load, and its text
    // gives the mistake away.
    for (const char *decoy : {"a", "a b", "100A.htm", "a%20b.htm"})
        write(QString::fromLatin1(decoy), "A wrong file");

    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    StatusLog log(w, f.frame.get());
    // The file to choose is queued first, because the dialog is answered while the command runs.
    f.unexpectedQuestions.queueFile(dir + QLatin1Char('/') + name);
    f.trigger(QStringLiteral("BmnuOpen"), w);
    const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
    QCOMPARE(q.kind, platform::ModalQuestion::OpenFile);
    QCOMPARE(q.title, QString());
    QCOMPARE(q.file.filter, QStringLiteral("HTML Files (*.htm)|*.htm|All(*.*)|*.*"));
    QCOMPARE(q.file.filterIndex, 0);
    // For "a#b.htm" the address ends in "/pages dir/a%23b.htm": the name is escaped, the slashes
    // are not.
    const QString address = QStringLiteral("file://") + dir + QLatin1Char('/') + encoded;
    QCOMPARE(log.requested, QStringList{address});
    QVERIFY(waitUntil([&] { return log.texts.endsWith(LaidOut); }, 20000));
    QVERIFY(pageText(w->HTML1->page()).contains(QLatin1String("The right file")));
    QCOMPARE(LocalFileAddress(dir + QLatin1Char('/') + name), address);
}

void TestBrowserWindow::cancelledOpenRequestsNothing()
{
    const QString file = m_files.filePath(QStringLiteral("chosen.htm"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("<p>chosen</p>");
    // Closing writes the buffered text out, so the viewer finds the whole file.
    out.close();
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    // The frame's dialog keeps the file chosen before.
    f.unexpectedQuestions.queueFile(file);
    f.frame->Toolbar2->click(OpenButton);
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    // Started after the first page was opened, so a request in it could only come from the
    // cancelled dialog.
    StatusLog log(w, f.frame.get());
    f.unexpectedQuestions.queueCancel();
    f.trigger(QStringLiteral("BmnuOpen"), w);
    // The dialog still carries the earlier file after the cancel. Judging by the file name alone
    // would therefore request that page again, so the cancel itself has to be noticed.
    QCOMPARE(f.unexpectedQuestions.lastQuestion().file.fileName, file);
    QCoreApplication::processEvents();
    QCOMPARE(log.requested, QStringList());
    QVERIFY(!f.frame->CMDialog1->CancelError);
}

// With no window open the browser bars address no viewer: nothing happens, no question is
// asked; New Browser still makes a window.
void TestBrowserWindow::browserBarsWithoutWindowsDoNothing()
{
    FrameFixture f;
    newBrowser(f.frame.get());
    QVERIFY(waitForStatus(f.frame.get(), QString(), 100) || true);
    for (frmNotePad *w : f.frame->documentWindows())
        w->close();
    FrameFixture::settle();
    QVERIFY(f.frame->documentWindows().isEmpty());
    QVERIFY(!f.frame->Toolbar2->isHidden());
    // These are the buttons other than New Browser; the indexes left out, apart from 2, are
    // separators.
    for (int index : {3, 5, 6, 8, 9, 11, 13})
        f.frame->Toolbar2->click(index);
    // Stop may be disabled with no page loading, so it is enabled by hand to make sure that the
    // click gets as far as the command.
    f.frame->Toolbar2->setButtonEnabled(StopButton, true);
    f.frame->Toolbar2->click(StopButton);
    // Return in the address box is the remaining way to ask for a page, and with no viewer it must
    // not make a window either.
    typeAddress(f.frame.get(), m_server.url("/page"));
    QCoreApplication::processEvents();
    QVERIFY(f.frame->documentWindows().isEmpty());
    QVERIFY(f.unexpectedQuestions.questions().isEmpty());

    f.frame->Toolbar2->click(NewBrowserButton);
    QCOMPARE(f.frame->documentWindows().size(), 1);
    QVERIFY(BrowserWindow::of(f.active()));
}

// The frame's browser session knows the browser windows, each with bookkeeping of its own,
// and forgets a window once it is closed; an editor window has none.
void TestBrowserWindow::sessionFollowsItsWindows()
{
    FrameFixture f;
    BrowserSession &session = f.frame->browserSession();
    frmNotePad *editor = f.active();
    QVERIFY(!BrowserWindow::of(editor));
    frmNotePad *first = newBrowser(f.frame.get());
    frmNotePad *second = newBrowser(f.frame.get());
    QVERIFY(first && second && first != second);
    QCOMPARE(BrowserWindow::of(first)->window(), first);
    QCOMPARE(BrowserWindow::of(second)->window(), second);
    QVERIFY(session.window(first) != session.window(second));
    BrowserBars *bars = &session.bars();

    const frmNotePad *closed = first; // only compared from here on
    first->close();
    FrameFixture::settle();
    QVERIFY(!f.frame->documentWindows().contains(const_cast<frmNotePad *>(closed)));
    QVERIFY(!session.window(closed));
    QCOMPARE(BrowserWindow::of(second)->window(), second);
    QVERIFY(!BrowserWindow::of(editor));
    // One handling of the address box for the whole run.
    QCOMPARE(&session.bars(), bars);
}

int main(int argc, char **argv)
{
    // Comes before the application object, so that the web engine starts with the environment
    // prepared.
    prepareEnvironment();
    QApplication app(argc, argv);
    TestBrowserWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_browserwindow.moc"
