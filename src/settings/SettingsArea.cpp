#include "settings/SettingsArea.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

// The file name is given explicitly rather than through organisation and application
// names, because QSettings remembers its base folder for the whole process, while the
// config location may change (tests point it at a temporary folder).
QString keyOf(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

} // namespace

QString SettingsFilePath(const QString &application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/')
        + application + QLatin1Char('/') + application + QStringLiteral(".ini");
}

QString GetSetting(const QString &application, const QString &section, const QString &key,
                   const QString &defaultValue)
{
    QSettings settings(SettingsFilePath(application), QSettings::IniFormat);
    const QVariant value = settings.value(keyOf(section, key));
    return value.isValid() ? value.toString() : defaultValue;
}

bool SaveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value)
{
    QSettings settings(SettingsFilePath(application), QSettings::IniFormat);
    settings.setValue(keyOf(section, key), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}
