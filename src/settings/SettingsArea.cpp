#include "settings/SettingsArea.h"

#include "platform/SafeFile.h"
#include "settings/IniFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace {

// A settings file is small; anything larger is not one of ours.
constexpr qint64 LargestSettingsFile = 16 << 20;
constexpr int LockWaitMs = 10000;

// The file name is given explicitly rather than through organisation and application
// names, because the config location may change during a run (tests point it at a
// temporary folder).
bool readIni(const QString &path, IniFile *ini)
{
    const platform::FileContents contents = platform::readRegularFile(path, LargestSettingsFile);
    if (contents.status.number == ENOENT) {
        *ini = IniFile();
        return true;
    }
    if (!contents.ok())
        return false;
    *ini = IniFile(contents.bytes);
    return true;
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
    // Writers replace the whole file at once, so a read needs no lock.
    IniFile ini;
    if (!readIni(SettingsFilePath(application), &ini))
        return defaultValue;
    return ini.value(section, key).value_or(defaultValue);
}

bool SaveSetting(const QString &application, const QString &section, const QString &key,
                 const QString &value)
{
    return UpdateSettings(application, [&](IniFile &ini) { ini.setValue(section, key, value); });
}

bool UpdateSettings(const QString &application, const std::function<void(IniFile &)> &change)
{
    const QString path = SettingsFilePath(application);
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    // The lock QSettings itself takes for this file, so that it is kept out too. Asked for
    // often rather than with QLockFile's own waits, which begin at a tenth of a second.
    QLockFile lock(path + QStringLiteral(".lock"));
    QDeadlineTimer deadline(LockWaitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(1);
    }
    IniFile ini;
    if (!readIni(path, &ini))
        return false;
    const QByteArray before = ini.bytes();
    change(ini);
    const QByteArray after = ini.bytes();
    if (after == before && QFileInfo::exists(path))
        return true;
    return !platform::writeFileSafely(path, after, 0600).failed();
}
