#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class DocumentHost;
class frmNotePad;

// The browser role of the document window: making a browser window, the progress of its
// pages, its View commands, local files, the visited-address list and bookmarks.

// The start page and the search page of the run: read at start-up, replaced by the
// Preferences dialog.
extern QString StartPageUrl;
extern QString SearchPageUrl;

// Reads the two addresses of the run from the stored preferences.
void LoadBrowserPreferences();

// A new document window in its browser role, on the stored start page, with the stored
// bookmarks in its Bookmark menu.
void NewBrowserWindow(DocumentHost &host);
// The same on the given address instead of the start page (a link or script that asked for
// a new window). Returns the window, or nullptr when no slot was free.
frmNotePad *NewBrowserWindowOn(DocumentHost &host, const QString &address);
// The Open dialog for a local HTML file, requested in the active window.
void OpenLocalHtmlFile(DocumentHost &host);

// The address of a local file: "file://" and the absolute path, with only "%", "#" and "?"
// percent-encoded (any of them would otherwise name another file); spaces stay as they are.
QString LocalFileAddress(const QString &path);

// The browser View commands and toolbar buttons, on a window's HTML1. Each does nothing for
// a window that is not a browser window (or none).
void BrowserStop(frmNotePad *window);
void BrowserRefresh(DocumentHost &host, frmNotePad *window);
void BrowserStartPage(frmNotePad *window);
void BrowserSearchPage(frmNotePad *window);
// Flips the window's source view; `itemName` is the Source item whose check mark follows.
void BrowserSource(frmNotePad *window, const QString &itemName);
void BrowserBack(DocumentHost &host);
void BrowserForward(DocumentHost &host);

// Bookmarks: the window's Bookmark menu from the store, adding the shown page, a click.
void LoadBookmarkMenu(frmNotePad *window);
void AddBookmark(DocumentHost &host, frmNotePad *window);
void OpenBookmark(frmNotePad *window, const QString &address);
// Adds the address the window's viewer shows to its visited-address list (mnuFileArray),
// once; an empty address adds nothing.
void AddVisitedUrl(frmNotePad *window);
// A click on an address of the window's visited list.
void OpenVisitedUrl(frmNotePad *window, const QString &address);

// The Preferences dialog (start page and search page).
void ShowPreferences(DocumentHost &host);

// What one browser window keeps besides its controls, and the handlers of its viewer's
// events. Every per-window step of those handlers acts on this window, whichever window is
// active when the event comes; the status text, the address box and the Stop button are the
// frame's, shared by all windows.
class BrowserWindow : public QObject {
    Q_OBJECT
public:
    // The window's bookkeeping, kept by its frame's browser session; nullptr for a window
    // that is no browser window (or none).
    static BrowserWindow *of(const frmNotePad *window);

    frmNotePad *window() const { return m_window; }

    // The number of addresses in the visited-address list.
    int VisitedCount = 0;

    // The window's mouse pointer: 0 default, 13 the arrow with hourglass while a page is
    // coming.
    int mousePointer() const { return m_pointer; }
    void setMousePointer(int code);

private:
    friend class BrowserSession; // makes and indexes them (BrowserSession::attach)
    explicit BrowserWindow(frmNotePad *window);
    void onDocumentRequested();
    void onDocumentReceived();
    void onRequestEnded();
    void onCertificateNotTrusted(const QUrl &url);
    void onPageCrashed();
    void onNewWindowRequested(const QUrl &url);
    void onPopupBlocked(const QUrl &url);
    void setStatus(const QString &text);

    frmNotePad *m_window;
    DocumentHost &m_host;
    int m_pointer = 0;
};
