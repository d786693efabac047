#pragma once

#include <QString>

class DocumentHost;
class frmNotePad;

// The start page and the search page of the run: read at start-up, replaced by the
// Preferences dialog.
extern QString StartPageUrl;
extern QString SearchPageUrl;

// Reads the two addresses of the run from the stored preferences.
void LoadBrowserPreferences();

// A new document window in its browser role, on the stored start page.
void NewBrowserWindow(DocumentHost &host);
// The Open dialog for a local HTML file, requested in the active window.
void OpenLocalHtmlFile(DocumentHost &host);

// The browser View commands and toolbar buttons, on a window's HTML1.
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
// A click on an address of the window's visited list.
void OpenVisitedUrl(frmNotePad *window, const QString &address);

// The Preferences dialog (start page and search page).
void ShowPreferences(DocumentHost &host);
