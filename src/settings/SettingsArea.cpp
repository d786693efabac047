#include "settings/SettingsArea.h"

#include "platform/SafeFile.h"
#include "settings/IniFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// True for a lock file left empty by a copy of the program stopped between making it and
// writing its process id into it; QLockFile takes such a file for stale only once it is
// half a minute old. Whoever makes a lock file locks it at once (QLockFile takes flock on
// it right after creating it): an empty one that nobody holds, looked at twice a moment
// apart, is a dead copy's. It must also be a second old: a copy that the system stops
// between making the file and locking it (a loaded machine) leaves it empty and unlocked
// for a while, and taking its lock away then would let two copies write at once.
bool isDeadEmptyLock(const QString &lockPath)
{
    constexpr qint64 YoungestDeadNs = 1'000'000'000;
    const QByteArray name = QFile::encodeName(lockPath);
    for (int look = 0; look < 2; ++look) {
        if (look > 0)
            QThread::msleep(20);
        const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return false;
        struct stat st;
        bool dead =
            ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0 && ::flock(fd, LOCK_SH | LOCK_NB) == 0;
        ::close(fd);
        if (dead && look > 0) {
            struct timespec now;
            ::clock_gettime(CLOCK_REALTIME, &now);
            const qint64 age =
                (qint64(now.tv_sec) - st.st_mtim.tv_sec) * 1'000'000'000 + (qint64(now.tv_nsec) - st.st_mtim.tv_nsec);
            dead = age >= YoungestDeadNs;
        }
        if (!dead)
            return false;
    }
    return true;
}

} // namespace

QString SettingsFilePath(const QString &application)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') + application
        + QLatin1Char('/') + application + QStringLiteral(".ini");
}

QString GetSetting(const QString &application, const QString &section, const QString &key, const QString &defaultValue)
{
    // Writers replace the whole file at once, so a read needs no lock.
    IniFile ini;
    if (!readIni(SettingsFilePath(application), &ini))
        return defaultValue;
    return ini.value(section, key).value_or(defaultValue);
}

bool SaveSetting(const QString &application, const QString &section, const QString &key, const QString &value)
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
    const QString lockPath = path + QStringLiteral(".lock");
    QLockFile lock(lockPath);
    QDeadlineTimer deadline(LockWaitMs);
    for (int tries = 0; !lock.tryLock(0); ++tries) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        if (tries % 100 == 0 && isDeadEmptyLock(lockPath))
            lock.removeStaleLockFile();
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
