#pragma once

#include <QString>

// The per-application settings area: one INI file per application at
// $XDG_CONFIG_HOME/<application>/<application>.ini, sections as INI groups, values strings.

// The file that holds the application's settings, after QStandardPaths' config location.
QString SettingsFilePath(const QString &application);

// The text of key in section of application, or defaultValue when the key is absent
// (or the file cannot be read).
QString GetSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue = QString());

// Stores value under key in section of application, creating what is needed and replacing
// an old value, and writes it to disk before returning. False when it could not be written.
bool SaveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value);
