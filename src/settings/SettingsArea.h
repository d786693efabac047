#pragma once

#include <QString>

#include <functional>

class IniFile;

// The per-application settings area: one INI file per application at
// $XDG_CONFIG_HOME/<application>/<application>.ini, sections as INI groups, values strings.
// The file is created readable by its owner only, since it lists the user's file names.

// The file that holds the application's settings, after QStandardPaths' config location.
QString SettingsFilePath(const QString &application);

// The text of key in section of application, or defaultValue when the key is absent
// (or the file cannot be read).
QString GetSetting(
    const QString &application, const QString &section, const QString &key, const QString &defaultValue = QString());

// Stores value under key in section of application, creating what is needed and replacing
// an old value, and writes it to disk before returning. False when it could not be written.
bool SaveSetting(const QString &application, const QString &section, const QString &key, const QString &value);

// One read-modify-write of the application's settings, locked against every other copy of
// the program: change sees the file as it is now, and what it leaves is written back before
// the lock is let go. False when the file could not be locked, read or written.
bool UpdateSettings(const QString &application, const std::function<void(IniFile &)> &change);
