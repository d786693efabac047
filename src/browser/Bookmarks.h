#pragma once

class QString;

// Bookmarks: addresses kept in the registry's Bookmark key as "BookmarksNumber" (the count
// N, as text) and "Bookmark1" to "Bookmark"+N, and listed in the Bookmark menu of every
// browser window made after they were stored.

// At most this many bookmarks can be numbered.
constexpr int MaxBookmarks = 32767;

// The number of stored bookmarks: "BookmarksNumber" when it holds a number from 0 to
// MaxBookmarks; otherwise (missing, not a number, negative, too large) the count of the
// consecutive values "Bookmark1", "Bookmark2", ... that are stored, so that the next Add
// never overwrites one of them.
int StoredBookmarkCount();

// Stores the address as bookmark N+1, the read of N and both writes in one store
// transaction, and returns N+1; 0 when MaxBookmarks are stored already (nothing stored).
int StoreBookmark(const QString &address);

// LoadBookmarkMenu (declared with the other browser entry points) fills a window's bookmark
// items: item 0 the newest bookmark, then bookmarks 1 to N-1, oldest first; with none stored,
// item 0 is empty. AddBookmark stores the shown address with StoreBookmark and adds it to the
// window's visited-address list, or says that the limit is reached.
