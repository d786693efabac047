#include "browser/Browser.h"

#include "browser/Bookmarks.h"
#include "browser/BrowserBars.h"
#include "browser/BrowserSession.h"
#include "browser/Downloads.h"
#include "components/HtmlViewer.h"
#include "document/DocumentHost.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/Icons.h"
#include "platform/IndexedStatusBar.h"
#include "settings/Registry.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QStyle>

#include <unistd.h>

QString StartPageUrl;
QString SearchPageUrl;

namespace {

const QString ConnectedTo = QStringLiteral("Connected to  ");

// Texts of the status panel.
const QString Requesting = QStringLiteral("Requesting document...");
const QString Received = QStringLiteral("Document received...");
const QString Parsed = QStringLiteral("Parsing Complete...");
const QString LaidOut = QStringLiteral("Layout Complete...");

// Items and top-level menus of the window's table, which are always there.
QAction *item(frmNotePad *window, const char *name) { return window->menus().require(QString::fromLatin1(name)); }

QAction *top(frmNotePad *window, const char *name) { return window->menus().require(QString::fromLatin1(name)); }

bool isBrowserWindow(const frmNotePad *window) { return window && window->isBrowser(); }

// The browser arrangement of the window's controls and English menus, in its order.
void applyBrowserArrangement(frmNotePad *window)
{
    item(window, "mnuVRefresh")->setEnabled(true);
    // Text1 hidden, HTML1 shown filling the window, with the focus.
    window->setRole(WindowRole::Browser);
    item(window, "mnuVSearchPage")->setEnabled(true);
    item(window, "mnuVStartPage")->setEnabled(true);
    top(window, "mnuBookmark")->setVisible(true);
    top(window, "mnuSearch")->setEnabled(false);
    top(window, "mnuEdit")->setEnabled(false);
    top(window, "mnuOptions")->setEnabled(false);
    top(window, "mnuFile")->setVisible(false);
    top(window, "BmnuFileBrowser")->setVisible(true);
    item(window, "mnuVFormat")->setEnabled(false);
    QAction *source = item(window, "mnuVSource");
    source->setEnabled(true);
    // Its check mark follows the source view.
    source->setCheckable(true);
    source->setChecked(false);
}

// The status text panel is wide enough for the texts of a page's progress.
void widenStatusPanel(DocumentHost &host)
{
    platform::StatusBarPanel *panel = host.statusBar()->panel(host.statusPanel());
    if (!panel)
        return;
    int widest = 0;
    for (const QString &text : {Requesting, Received, Parsed, LaidOut})
        widest = qMax(widest, panel->fontMetrics().horizontalAdvance(text));
    const int needed = widest + panel->fontMetrics().averageCharWidth() * 4;
    if (panel->panelWidth() < needed) {
        panel->setPanelMinimumWidth(needed);
        panel->setPanelWidth(needed);
    }
}

// Running as root, the web engine has no sandbox; the first browser window of the run says
// so with a sign and a tooltip on the status panel (its text belongs to the page's progress).
void noteMissingSandbox(DocumentHost &host)
{
    if (geteuid() != 0 || qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    platform::StatusBarPanel *panel = host.statusBar()->panel(host.statusPanel());
    if (!panel || !panel->picture().isNull())
        return;
    panel->setPicture(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning));
    panel->setToolTip(QStringLiteral("The program runs as root: web pages run without the web engine's sandbox."));
}

frmNotePad *makeBrowserWindow(DocumentHost &host, const QString *address)
{
    // The window takes a slot of the document table, its tag and the caption "BROWSER",
    // and shows, active, with the browser control in place of the editor.
    NewWindowRequest request;
    request.caption = QStringLiteral("BROWSER");
    request.fill = [&host](frmNotePad &window) {
        host.browserSession().attach(&window);
        return true;
    };
    frmNotePad *window = host.createDocumentWindow(request);
    if (!window)
        return nullptr;
    host.browserSession().bars();
    host.browserSession().watchDownloads();
    // The browser bars replace the editing bars that its activation showed.
    host.showBarsFor(WindowRole::Browser);
    // The window gets the finger icon and the browser's size and place.
    window->setWindowIcon(platform::fingerIcon());
    applyBrowserArrangement(window);
    // The status text panel shows from now on, wide enough for the loading messages, with a
    // warning picture when the web engine runs without its sandbox.
    host.statusBar()->setPanelVisible(host.statusPanel(), true);
    widenStatusPanel(host);
    noteMissingSandbox(host);
    // The address asked for loads, or else the stored start page.
    if (address) {
        window->HTML1->RequestDoc(*address);
    } else {
        ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"));
        window->HTML1->RequestDoc(RegistryResult.toString());
    }
    // The Bookmarks menu lists the stored bookmarks.
    LoadBookmarkMenu(window);
    return window;
}

} // namespace

void LoadBrowserPreferences()
{
    ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"));
    StartPageUrl = RegistryResult.toString();
    ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("Search Page"));
    SearchPageUrl = RegistryResult.toString();
}

void NewBrowserWindow(DocumentHost &host) { makeBrowserWindow(host, nullptr); }

frmNotePad *NewBrowserWindowOn(DocumentHost &host, const QString &address) { return makeBrowserWindow(host, &address); }

QString LocalFileAddress(const QString &path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    p.replace(QLatin1Char('%'), QLatin1String("%25"));
    p.replace(QLatin1Char('#'), QLatin1String("%23"));
    p.replace(QLatin1Char('?'), QLatin1String("%3F"));
    return QStringLiteral("file://") + p;
}

void OpenLocalHtmlFile(DocumentHost &host)
{
    frmNotePad *window = host.activeDocument();
    if (!isBrowserWindow(window))
        return;
    platform::CommonDialog &dialog = host.fileDialog();
    dialog.Filter = QStringLiteral("HTML Files (*.htm)|*.htm|All(*.*)|*.*");
    dialog.FilterIndex = 0;
    // A cancel must be told from a pick even where the dialog's cancel error is off; the
    // option itself stays as it was.
    const bool cancelError = dialog.CancelError;
    dialog.CancelError = true;
    const int result = dialog.ShowOpen(host.hostWidget());
    dialog.CancelError = cancelError;
    if (result == platform::CommonDialog::CancelErrorNumber || dialog.FileName.isEmpty())
        return;
    window->HTML1->RequestDoc(LocalFileAddress(dialog.FileName));
}

void AddVisitedUrl(frmNotePad *window)
{
    BrowserWindow *browser = BrowserWindow::of(window);
    const QString address = window ? window->HTML1->URL() : QString();
    if (!browser || address.isEmpty())
        return;
    i18n::MenuSet &menus = window->menus();
    const QList<QAction *> items = menus.arrayItems(QStringLiteral("mnuFileArray"));
    menus.require(QStringLiteral("mnuFileArray0"))->setVisible(true);
    // Item 0 is the separator; the addresses follow it.
    for (int i = 1; i <= browser->VisitedCount && i < items.size(); ++i)
        if (i18n::MenuSet::itemText(items[i]) == address)
            return;
    ++browser->VisitedCount;
    QAction *added = menus.addArrayItem(QStringLiteral("mnuFileArray"), browser->VisitedCount);
    i18n::MenuSet::setItemText(added, address);
    added->setVisible(true);
}

void OpenVisitedUrl(frmNotePad *window, const QString &address)
{
    if (isBrowserWindow(window))
        window->HTML1->RequestDoc(address);
}

void BrowserStop(frmNotePad *window)
{
    if (!isBrowserWindow(window))
        return;
    window->HTML1->Cancel();
    // A stopped request brings no document, so the pointer comes back here.
    if (BrowserWindow *browser = BrowserWindow::of(window))
        browser->setMousePointer(0);
}

void BrowserRefresh(DocumentHost &host, frmNotePad *window)
{
    if (isBrowserWindow(window))
        host.browserSession().bars().openBoxText(window);
}

void BrowserStartPage(frmNotePad *window)
{
    if (isBrowserWindow(window))
        window->HTML1->RequestDoc(StartPageUrl);
}

void BrowserSearchPage(frmNotePad *window)
{
    if (isBrowserWindow(window))
        window->HTML1->RequestDoc(SearchPageUrl);
}

void BrowserSource(frmNotePad *window, const QString &itemName)
{
    if (!isBrowserWindow(window))
        return;
    const bool on = !window->HTML1->ViewSource();
    window->HTML1->setViewSource(on);
    // Showing the same document again replaces a request in progress, whose document then
    // never arrives to bring the pointer back.
    if (BrowserWindow *browser = BrowserWindow::of(window))
        browser->setMousePointer(0);
    QAction *source = window->menus().require(itemName);
    source->setCheckable(true);
    source->setChecked(on);
}

void BrowserBack(DocumentHost &host) { host.browserSession().bars().goBack(); }

void BrowserForward(DocumentHost &host) { host.browserSession().bars().goForward(); }

BrowserWindow *BrowserWindow::of(const frmNotePad *window)
{
    return window ? window->host().browserSession().window(window) : nullptr;
}

BrowserWindow::BrowserWindow(frmNotePad *window) : QObject(window), m_window(window), m_host(window->host())
{
    HtmlViewer *viewer = window->HTML1;
    connect(viewer, &HtmlViewer::DocumentRequested, this, &BrowserWindow::onDocumentRequested);
    connect(viewer, &HtmlViewer::DocumentReceived, this, &BrowserWindow::onDocumentReceived);
    connect(viewer, &HtmlViewer::ParseComplete, this, [this] { setStatus(Parsed); });
    connect(viewer, &HtmlViewer::LayoutComplete, this, [this] { setStatus(LaidOut); });
    connect(viewer, &HtmlViewer::RequestFailed, this, &BrowserWindow::onRequestEnded);
    connect(viewer, &HtmlViewer::CertificateNotTrusted, this, &BrowserWindow::onCertificateNotTrusted);
    connect(viewer, &HtmlViewer::PageCrashed, this, &BrowserWindow::onPageCrashed);
    connect(viewer, &HtmlViewer::NewWindowRequested, this, &BrowserWindow::onNewWindowRequested);
    connect(viewer, &HtmlViewer::PopupBlocked, this, &BrowserWindow::onPopupBlocked);
}

void BrowserWindow::setMousePointer(int code)
{
    m_pointer = code;
    if (code == 13)
        m_window->setCursor(Qt::BusyCursor);
    else
        m_window->unsetCursor();
}

void BrowserWindow::setStatus(const QString &text) { m_host.statusBar()->setPanelText(m_host.statusPanel(), text); }

void BrowserWindow::onDocumentRequested()
{
    setStatus(Requesting);
    m_host.setStopEnabled(true);
    item(m_window, "mnuVStop")->setEnabled(true);
    m_window->setCaption(ConnectedTo + m_window->HTML1->URL());
}

void BrowserWindow::onDocumentReceived()
{
    setStatus(Received);
    m_host.browserSession().bars().documentReceived(m_window->HTML1->ReceivedUrl());
    m_host.setStopEnabled(false);
    setMousePointer(0);
    item(m_window, "mnuVStop")->setEnabled(false);
    item(m_window, "mnuVSource")->setEnabled(true);
}

// A request that failed leaves the status text, the caption and the Stop state as they
// were; only the pointer comes back.
void BrowserWindow::onRequestEnded() { setMousePointer(0); }

// A refused certificate ends the request for good, so its texts end too: the status says
// why, and Stop is off.
void BrowserWindow::onCertificateNotTrusted(const QUrl &url)
{
    setStatus(QStringLiteral("The site's certificate is not trusted: ") + url.toString());
    m_host.setStopEnabled(false);
    item(m_window, "mnuVStop")->setEnabled(false);
}

void BrowserWindow::onPageCrashed()
{
    setMousePointer(0);
    setStatus(QStringLiteral("The page has crashed. Refresh loads it again."));
}

void BrowserWindow::onNewWindowRequested(const QUrl &url)
{
    // Made once the engine's signal has returned.
    DocumentHost *host = &m_host;
    QMetaObject::invokeMethod(
        m_host.hostWidget(), [host, address = url.toString()] { NewBrowserWindowOn(*host, address); },
        Qt::QueuedConnection);
}

void BrowserWindow::onPopupBlocked(const QUrl &url)
{
    setStatus(QStringLiteral("Pop-up window blocked: ") + url.toString());
}
