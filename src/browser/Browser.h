#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QAction;
class frmMDI;
class frmNotePad;

// The browser role of the document window: making a browser window, the progress of its
// pages, its View commands, local files and the visited-address list.

// The start page and the search page of the run; LoadBrowserPreferences fills them.
extern QString StartPageUrl;
extern QString SearchPageUrl;

// Reads "startpage" and "Search Page" from the Preferences key into the two addresses.
void LoadBrowserPreferences();

// Makes a window in the browser role, requests the stored start page and loads the stored
// bookmarks into its Bookmark menu.
void NewBrowserWindow();
// The same, requesting the given address instead of the start page (a link or script that
// asked for a new window). Returns the window, or nullptr when no slot was free.
frmNotePad *NewBrowserWindowOn(const QString &address);

// Asks for a local HTML file with the frame's Open dialog and requests it in the window.
void OpenLocalHtmlFile(frmNotePad *window);

// The address of a local file: "file://" and the absolute path, with only "%", "#" and "?"
// percent-encoded (any of them would otherwise name another file); spaces stay as they are.
QString LocalFileAddress(const QString &path);

// Adds the address the window's viewer shows to its visited-address list (mnuFileArray),
// once; an empty address adds nothing.
void AddVisitedUrl(frmNotePad *window);

// The View commands of a browser window.
void BrowserStop(frmNotePad *window);
void BrowserRefresh(frmNotePad *window);
void BrowserStartPage(frmNotePad *window);
void BrowserSearchPage(frmNotePad *window);
void BrowserToggleSource(frmNotePad *window, QAction *item);
// A click on an item of the visited-address list.
void RequestVisitedUrl(frmNotePad *window, QAction *item);

// What one browser window keeps besides its controls, and the handlers of its viewer's
// events. Every per-window step of those handlers acts on this window, whichever window is
// active when the event comes; the status text, the address box and the Stop button are the
// frame's, shared by all windows.
class BrowserWindow : public QObject {
    Q_OBJECT
public:
    // Puts the window into the browser role's bookkeeping (once) and returns it.
    static BrowserWindow *attach(frmNotePad *window);
    // nullptr for a window that is no browser window.
    static BrowserWindow *of(const frmNotePad *window);

    frmNotePad *window() const { return m_window; }

    // The number of addresses in the visited-address list.
    int VisitedCount = 0;

    // The window's mouse pointer: 0 default, 13 the arrow with hourglass while a page is
    // coming.
    int mousePointer() const { return m_pointer; }
    void setMousePointer(int code);

private:
    BrowserWindow(frmNotePad *window, frmMDI *frame);
    void onDocumentRequested();
    void onDocumentReceived();
    void onRequestEnded();
    void onPageCrashed();
    void onNewWindowRequested(const QUrl &url);
    void onPopupBlocked(const QUrl &url);
    void setStatus(const QString &text);

    frmNotePad *m_window;
    frmMDI *m_frame;
    int m_pointer = 0;
};
