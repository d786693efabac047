#include "browser/Browser.h"

#include "settings/Registry.h"

QString StartPageUrl;
QString SearchPageUrl;

void LoadBrowserPreferences()
{
    ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"));
    StartPageUrl = RegistryResult.toString();
    ReadRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("Search Page"));
    SearchPageUrl = RegistryResult.toString();
}

void NewBrowserWindow(DocumentHost &) {}

void OpenLocalHtmlFile(DocumentHost &) {}

void BrowserStop(frmNotePad *) {}

void BrowserRefresh(DocumentHost &, frmNotePad *) {}

void BrowserStartPage(frmNotePad *) {}

void BrowserSearchPage(frmNotePad *) {}

void BrowserSource(frmNotePad *, const QString &) {}

void BrowserBack(DocumentHost &) {}

void BrowserForward(DocumentHost &) {}

void LoadBookmarkMenu(frmNotePad *) {}

void AddBookmark(DocumentHost &, frmNotePad *) {}

void OpenBookmark(frmNotePad *, const QString &) {}

void OpenVisitedUrl(frmNotePad *, const QString &) {}
