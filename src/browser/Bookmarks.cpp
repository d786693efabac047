#include "browser/Bookmarks.h"

#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "document/DocumentHost.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/Modal.h"
#include "settings/Registry.h"

#include <QAction>
#include <QWidget>

namespace {

const QString CountName = QStringLiteral("BookmarksNumber");

QString bookmarkName(int n) { return QStringLiteral("Bookmark") + QString::number(n); }

QVariant readBookmarkValue(const QString &name)
{
    ReadRegistryValue(QString::fromLatin1(BookmarkKeyPath), name);
    return RegistryResult;
}

// The stored count when it is one: decimal digits (or a stored number) from 0 to the limit.
bool storedCount(const QVariant &value, int *count)
{
    bool ok = false;
    int n = 0;
    if (value.typeId() == QMetaType::Int) {
        n = value.toInt();
        ok = true;
    } else if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        const bool digits = !text.isEmpty()
            && std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
        if (digits)
            n = text.toInt(&ok);
    }
    if (!ok || n < 0 || n > MaxBookmarks)
        return false;
    *count = n;
    return true;
}

} // namespace

int StoredBookmarkCount()
{
    int n = 0;
    if (storedCount(readBookmarkValue(CountName), &n))
        return n;
    // Probing stops at the first gap: with 1, 2 and 4 stored the result is 2, and the next
    // bookmark becomes number 3.
    n = 0;
    while (n < MaxBookmarks && readBookmarkValue(bookmarkName(n + 1)).isValid())
        ++n;
    return n;
}

void LoadBookmarkMenu(frmNotePad *window)
{
    if (!window)
        return;
    i18n::MenuSet &menus = window->menus();
    const QString array = QStringLiteral("mnuBookmarkName");
    const int n = StoredBookmarkCount();
    i18n::MenuSet::setItemText(menus.require(array + QLatin1Char('0')), readBookmarkValue(bookmarkName(n)).toString());
    for (int i = 1; i <= n - 1; ++i) {
        const QString address = readBookmarkValue(bookmarkName(i)).toString();
        i18n::MenuSet::setItemText(menus.addArrayItem(array, i), address);
    }
}

int StoreBookmark(const QString &address)
{
    // Opened before the count is read, so that no other writer can take the same number between
    // the read and the writes.
    RegistryTransaction transaction;
    const int n = StoredBookmarkCount() + 1;
    if (n > MaxBookmarks)
        return 0;
    const QString key = QString::fromLatin1(BookmarkKeyPath);
    WriteRegistryValue(key, CountName, QString::number(n), 1);
    WriteRegistryValue(key, bookmarkName(n), address, 1);
    return n;
}

void AddBookmark(DocumentHost &host, frmNotePad *window)
{
    if (!window || !window->isBrowser())
        return;
    // Said only once the store is free again: no question is asked while it is locked.
    if (StoreBookmark(window->HTML1->URL()) == 0) {
        platform::messageBox(QStringLiteral("No more bookmarks can be added: %1 are stored already.").arg(MaxBookmarks),
            platform::MsgStyle::OkOnly | platform::MsgStyle::Exclamation, host.hostWidget()->windowTitle(),
            host.hostWidget());
        return;
    }
    AddVisitedUrl(window);
}

void OpenBookmark(frmNotePad *window, const QString &address)
{
    if (!window || !window->isBrowser())
        return;
    // The busy pointer set below lasts until the document arrives, the request fails, the page
    // crashes or Stop is used.
    window->HTML1->RequestDoc(address);
    // An empty address brings no document, so it gets no busy pointer either.
    if (BrowserWindow *browser = BrowserWindow::of(window); browser && !address.trimmed().isEmpty())
        browser->setMousePointer(13);
}
