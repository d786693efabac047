#include "browser/Browser.h"

#include "app/DocumentTable.h"
#include "app/frmMDI.h"
#include "browser/Bookmarks.h"
#include "browser/BrowserBars.h"
#include "browser/Downloads.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/CommonDialog.h"
#include "platform/Icons.h"
#include "platform/IndexedStatusBar.h"
#include "platform/IndexedToolBar.h"
#include "settings/Registry.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QMdiArea>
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

constexpr int StopButton = BrowserBars::Stop;

QAction *item(frmNotePad *window, const char *name)
{
    return window->menus().action(QString::fromLatin1(name));
}

QAction *top(frmNotePad *window, const char *name)
{
    return window->menus().topAction(QString::fromLatin1(name));
}

// Hides Text1, shows HTML1 filling the window, and gives it the keyboard focus.
void switchToBrowserRole(frmNotePad *window)
{
    window->Text1->hide();
    window->HTML1->show();
    window->HTML1->setGeometry(window->HTML1->parentWidget()->rect());
    window->setFocusProxy(window->HTML1);
    window->HTML1->setFocus();
}

// The browser arrangement of the window's controls and English menus, in its order.
void applyBrowserArrangement(frmNotePad *window)
{
    item(window, "mnuVRefresh")->setEnabled(true);
    switchToBrowserRole(window);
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
void widenStatusPanel(frmMDI *frame)
{
    platform::StatusBarPanel *panel = frame->StatusBar1->panel(frame->StatusPanel);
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
void noteMissingSandbox(frmMDI *frame)
{
    static bool noted = false;
    if (noted || geteuid() != 0 || qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        return;
    noted = true;
    platform::StatusBarPanel *panel = frame->StatusBar1->panel(frame->StatusPanel);
    if (!panel)
        return;
    panel->setPicture(frame->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    panel->setToolTip(QStringLiteral("The program runs as root: web pages run without the web engine's sandbox."));
}

frmNotePad *makeBrowserWindow(frmMDI *frame, const QString *address)
{
    // 1-2: a slot, the window with its tag and caption, shown and active.
    const int slot = AllocateDocumentSlot();
    if (slot == 0)
        return nullptr;
    auto *window = new frmNotePad(frame);
    Documents[slot] = window;
    window->setTag(QString::number(slot));
    window->setCaption(QStringLiteral("BROWSER"));
    window->show();
    frame->mdiArea->setActiveSubWindow(window);
    BrowserBars::of(frame);
    Downloads::watch(frame);
    BrowserWindow::attach(window);
    // 3: the browser bars in place of the editing bars that activation showed.
    frame->Toolbar1->hide();
    frame->Toolbar2->show();
    frame->Pictoolbar2->show();
    frame->picToolbar->hide();
    // 4-5: the finger icon and the browser arrangement.
    window->setWindowIcon(platform::fingerIcon());
    applyBrowserArrangement(window);
    // 6: the status text panel, for good.
    frame->StatusBar1->setPanelVisible(frame->StatusPanel, true);
    widenStatusPanel(frame);
    noteMissingSandbox(frame);
    // 7: the stored start page (or the address asked for).
    if (address) {
        window->HTML1->RequestDoc(*address);
    } else {
        ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"));
        window->HTML1->RequestDoc(RegistryResult.toString());
    }
    // 8: the stored bookmarks.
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

void NewBrowserWindow()
{
    if (frmMDI *frame = frmMDI::instance())
        makeBrowserWindow(frame, nullptr);
}

frmNotePad *NewBrowserWindowOn(const QString &address)
{
    frmMDI *frame = frmMDI::instance();
    return frame ? makeBrowserWindow(frame, &address) : nullptr;
}

QString LocalFileAddress(const QString &path)
{
    QString p = QFileInfo(path).absoluteFilePath();
    p.replace(QLatin1Char('%'), QLatin1String("%25"));
    p.replace(QLatin1Char('#'), QLatin1String("%23"));
    p.replace(QLatin1Char('?'), QLatin1String("%3F"));
    return QStringLiteral("file://") + p;
}

void OpenLocalHtmlFile(frmNotePad *window)
{
    platform::CommonDialog &dialog = *window->frame()->CMDialog1;
    dialog.Filter = QStringLiteral("HTML Files (*.htm)|*.htm|All(*.*)|*.*");
    dialog.FilterIndex = 0;
    // A cancel must be told from a pick even where the dialog's cancel error is off; the
    // option itself stays as it was.
    const bool cancelError = dialog.CancelError;
    dialog.CancelError = true;
    const int result = dialog.ShowOpen(window);
    dialog.CancelError = cancelError;
    if (result == platform::CommonDialog::CancelErrorNumber || dialog.FileName.isEmpty())
        return;
    window->HTML1->RequestDoc(LocalFileAddress(dialog.FileName));
}

void AddVisitedUrl(frmNotePad *window)
{
    BrowserWindow *browser = BrowserWindow::of(window);
    const QString address = window->HTML1->URL();
    if (!browser || address.isEmpty())
        return;
    i18n::MenuSet &menus = window->menus();
    const QList<QAction *> items = menus.arrayItems(QStringLiteral("mnuFileArray"));
    items.first()->setVisible(true);
    for (int i = 0; i <= browser->VisitedCount && i < items.size(); ++i)
        if (i18n::MenuSet::itemText(items[i]) == address)
            return;
    ++browser->VisitedCount;
    QAction *added = menus.addArrayItem(QStringLiteral("mnuFileArray"), browser->VisitedCount);
    i18n::MenuSet::setItemText(added, address);
    added->setVisible(true);
}

void BrowserStop(frmNotePad *window)
{
    window->HTML1->Cancel();
    // A stopped request brings no document, so the pointer comes back here.
    if (BrowserWindow *browser = BrowserWindow::of(window))
        browser->setMousePointer(0);
}

void BrowserRefresh(frmNotePad *window)
{
    window->HTML1->RequestDoc(window->frame()->URLCombo->currentText());
}

void BrowserStartPage(frmNotePad *window) { window->HTML1->RequestDoc(StartPageUrl); }

void BrowserSearchPage(frmNotePad *window) { window->HTML1->RequestDoc(SearchPageUrl); }

void BrowserToggleSource(frmNotePad *window, QAction *item)
{
    const bool on = !window->HTML1->ViewSource();
    window->HTML1->setViewSource(on);
    if (item) {
        item->setCheckable(true);
        item->setChecked(on);
    }
}

void RequestVisitedUrl(frmNotePad *window, QAction *item)
{
    window->HTML1->RequestDoc(i18n::MenuSet::itemText(item));
}

BrowserWindow *BrowserWindow::attach(frmNotePad *window)
{
    if (BrowserWindow *existing = of(window))
        return existing;
    return new BrowserWindow(window, window->frame());
}

BrowserWindow *BrowserWindow::of(const frmNotePad *window)
{
    return window ? window->findChild<BrowserWindow *>(QStringLiteral("browserWindow"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

BrowserWindow::BrowserWindow(frmNotePad *window, frmMDI *frame)
    : QObject(window), m_window(window), m_frame(frame)
{
    setObjectName(QStringLiteral("browserWindow"));
    HtmlViewer *viewer = window->HTML1;
    connect(viewer, &HtmlViewer::DocumentRequested, this, &BrowserWindow::onDocumentRequested);
    connect(viewer, &HtmlViewer::DocumentReceived, this, &BrowserWindow::onDocumentReceived);
    connect(viewer, &HtmlViewer::ParseComplete, this, [this] { setStatus(Parsed); });
    connect(viewer, &HtmlViewer::LayoutComplete, this, [this] { setStatus(LaidOut); });
    connect(viewer, &HtmlViewer::RequestFailed, this, &BrowserWindow::onRequestEnded);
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

void BrowserWindow::setStatus(const QString &text)
{
    m_frame->StatusBar1->setPanelText(m_frame->StatusPanel, text);
}

void BrowserWindow::onDocumentRequested()
{
    setStatus(Requesting);
    m_frame->Toolbar2->setButtonEnabled(StopButton, true);
    item(m_window, "mnuVStop")->setEnabled(true);
    m_window->setCaption(ConnectedTo + m_window->HTML1->URL());
}

void BrowserWindow::onDocumentReceived()
{
    setStatus(Received);
    BrowserBars::of(m_frame)->documentReceived(m_window->HTML1->ReceivedUrl());
    m_frame->Toolbar2->setButtonEnabled(StopButton, false);
    setMousePointer(0);
    item(m_window, "mnuVStop")->setEnabled(false);
    item(m_window, "mnuVSource")->setEnabled(true);
}

// A request that failed leaves the status text, the caption and the Stop state as they
// were; only the pointer comes back.
void BrowserWindow::onRequestEnded() { setMousePointer(0); }

void BrowserWindow::onPageCrashed()
{
    setMousePointer(0);
    setStatus(QStringLiteral("The page has crashed. Refresh loads it again."));
}

void BrowserWindow::onNewWindowRequested(const QUrl &url)
{
    // Made once the engine's signal has returned.
    QMetaObject::invokeMethod(
        m_frame, [address = url.toString()] { NewBrowserWindowOn(address); }, Qt::QueuedConnection);
}

void BrowserWindow::onPopupBlocked(const QUrl &url)
{
    setStatus(QStringLiteral("Pop-up window blocked: ") + url.toString());
}
