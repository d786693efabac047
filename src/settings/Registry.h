#pragma once

#include "settings/RegistryApi.h"

#include <QString>
#include <QVariant>

// The program's registry routines. Each opens a key, does one thing and closes the key
// again; none reports a failure to the user, and the program never looks at result codes.

// The application's keys under HKEY_CURRENT_USER.
inline constexpr const char *PreferencesKeyPath = "Software\\Quillane\\Preferences";
inline constexpr const char *BookmarkKeyPath = "Software\\Quillane\\Preferences\\Bookmark";

// The value of the last ReadRegistryValue: invalid (empty) when the read failed, a QString
// for a text, or an int (32 bits) for a number. It starts empty. Read it right after the
// read; toString() gives "" and toInt() gives 0 for the empty value, and a text of
// decimal digits converts to its number.
extern QVariant RegistryResult;

// Creates the key at keyPath under root, with any missing keys above it, or opens it if it
// exists, and closes it again.
void CreateRegistryKey(const QString &keyPath, HKEY root);

// Stores value under valueName in the existing key keyPath of HKEY_CURRENT_USER, as text
// (type 1) or a 32-bit number (type 4). Into a missing key nothing is stored.
void WriteRegistryValue(const QString &keyPath, const QString &valueName, const QVariant &value, qint32 type);

// Stores value in the open key: type 1 as its text (a number as its decimal text) with one
// terminating zero byte, type 4 as four bytes, least significant first. Any other type
// stores nothing and gives 0. Returns the result code (0 success); a value that cannot be
// made a 32-bit number for type 4 is not stored (ERROR_INVALID_PARAMETER).
qint32 SetRegistryValue(HKEY key, const QString &valueName, qint32 type, const QVariant &value);

// Reads valueName from the key keyPath of HKEY_CURRENT_USER into RegistryResult (empty
// when the key or value is missing or of another type than 1 or 4).
void ReadRegistryValue(const QString &keyPath, const QString &valueName);

// Reads valueName from the open key into value: a text without its terminating zero (empty
// when the second read fails), or a 32-bit number (left as it was when the second read
// fails). Returns the result code: 0 success, -1 for a value of another type (value left
// as it was), or the code of the failed query.
qint32 QueryRegistryValue(HKEY key, const QString &valueName, QVariant &value);

// Start-up step of the frame: makes sure the Preferences and Bookmark keys exist, so that
// preferences and bookmarks are kept on a machine where they were never stored.
void EnsureApplicationKeys();

// Makes the registry routines called while it lives one store transaction, committed when
// it goes: a read of a count and the writes that follow it cannot interleave with another
// running copy's.
class RegistryTransaction {
public:
    RegistryTransaction();
    ~RegistryTransaction();
    RegistryTransaction(const RegistryTransaction &) = delete;
    RegistryTransaction &operator=(const RegistryTransaction &) = delete;

private:
    bool m_started = false;
};
