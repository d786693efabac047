#pragma once

#include <QByteArray>
#include <QtGlobal>

// The registry operations the program was written against, kept over our own store
// (RegistryStore): same arguments, result codes and behaviour for what the program uses.
// Paths and value names are bytes in the 8-bit code page (see CodePage.h).

using HKEY = quint32; // key handle; 0 is the null handle
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;

// Result codes.
constexpr qint32 ERROR_SUCCESS = 0;
constexpr qint32 ERROR_FILE_NOT_FOUND = 2; // no such key or value
constexpr qint32 ERROR_ACCESS_DENIED = 5;  // handle opened without the right
constexpr qint32 ERROR_INVALID_HANDLE = 6;
constexpr qint32 ERROR_INVALID_PARAMETER = 87;
constexpr qint32 ERROR_MORE_DATA = 234;           // buffer too small; size reported
constexpr qint32 ERROR_REGISTRY_IO_FAILED = 1016; // the store could not be read or written
constexpr qint32 ERROR_KEY_DELETED = 1018;

// Value types.
constexpr quint32 REG_NONE = 0;
constexpr quint32 REG_SZ = 1;
constexpr quint32 REG_EXPAND_SZ = 2;
constexpr quint32 REG_BINARY = 3;
constexpr quint32 REG_DWORD = 4;

// Options and access rights.
constexpr quint32 REG_OPTION_NON_VOLATILE = 0;
constexpr quint32 KEY_QUERY_VALUE = 0x01;
constexpr quint32 KEY_SET_VALUE = 0x02;
constexpr quint32 KEY_CREATE_SUB_KEY = 0x04;
constexpr quint32 KEY_ENUMERATE_SUB_KEYS = 0x08;
constexpr quint32 KEY_NOTIFY = 0x10;
constexpr quint32 KEY_CREATE_LINK = 0x20;
constexpr quint32 KEY_ACCESS_MASK = 0x3F; // the union of the six above

// Dispositions reported by RegCreateKeyExA.
constexpr quint32 REG_CREATED_NEW_KEY = 1;
constexpr quint32 REG_OPENED_EXISTING_KEY = 2;

// Creates the key subKey below key (with any missing keys above it) or opens it.
// On failure *result is the null handle. disposition may be null.
qint32 RegCreateKeyExA(
    HKEY key, const QByteArray &subKey, quint32 options, quint32 access, HKEY *result, quint32 *disposition);

// Opens an existing key; fails with ERROR_FILE_NOT_FOUND, leaving *result null, when the
// key does not exist. An empty subKey opens key itself again.
qint32 RegOpenKeyExA(HKEY key, const QByteArray &subKey, quint32 options, quint32 access, HKEY *result);

// Reports the value's type and data size in bytes (a stored terminating zero included).
// With data, also copies the data when *dataSize is large enough, and otherwise returns
// ERROR_MORE_DATA with *dataSize set to the size needed. type and dataSize may be null
// (dataSize only when data is null).
qint32 RegQueryValueExA(HKEY key, const QByteArray &valueName, quint32 *type, char *data, quint32 *dataSize);

// Stores the value, replacing an existing one of the same name (type included).
qint32 RegSetValueExA(HKEY key, const QByteArray &valueName, quint32 type, const char *data, quint32 dataSize);

// Releases a handle. Closing the null handle is harmless (ERROR_INVALID_HANDLE).
qint32 RegCloseKey(HKEY key);
