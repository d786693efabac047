// Times the registry store and the settings area on a fresh store in a temporary config
// folder: opening the store, 10 000 writes and 10 000 reads of small values, reported per
// operation. Usage: bench_settings [count]
#include "settings/Registry.h"
#include "settings/RegistryStore.h"
#include "settings/SettingsArea.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {

void report(const char *what, int count, qint64 nanoseconds)
{
    std::printf("%-44s %7d ops  %9.1f ms  %8.2f us/op\n", what, count, nanoseconds / 1e6, nanoseconds / 1e3 / count);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    const QString key = QString::fromLatin1(BookmarkKeyPath);
    QElapsedTimer t;

    RegistryStore::reset();
    t.start();
    EnsureApplicationKeys();
    report("first use: create file, start-up keys", 1, t.nsecsElapsed());
    for (int i = 1; i <= 20; ++i)
        WriteRegistryValue(key, QStringLiteral("Bookmark%1").arg(i), QStringLiteral("http://example.org/%1").arg(i), 1);
    RegistryStore::reset();
    t.restart();
    EnsureApplicationKeys();
    report("start-up on a store of 20 values", 1, t.nsecsElapsed());

    t.restart();
    for (int i = 1; i <= count; ++i)
        WriteRegistryValue(key, QStringLiteral("Bookmark%1").arg(i), QStringLiteral("http://example.org/%1").arg(i), 1);
    report("WriteRegistryValue, text (new values)", count, t.nsecsElapsed());

    t.restart();
    for (int i = 1; i <= count; ++i)
        WriteRegistryValue(key, QStringLiteral("Bookmark%1").arg(i), i, 4);
    report("WriteRegistryValue, number (replacing)", count, t.nsecsElapsed());

    int misses = 0;
    t.restart();
    for (int i = 1; i <= count; ++i) {
        ReadRegistryValue(key, QStringLiteral("Bookmark%1").arg(i));
        misses += RegistryResult.toInt() != i;
    }
    report("ReadRegistryValue, number", count, t.nsecsElapsed());

    t.restart();
    for (int i = 1; i <= count; ++i)
        WriteRegistryValue(key, QStringLiteral("Bookmark%1").arg(i), QStringLiteral("http://example.org/%1").arg(i), 1);
    report("WriteRegistryValue, text (replacing)", count, t.nsecsElapsed());

    t.restart();
    for (int i = 1; i <= count; ++i) {
        ReadRegistryValue(key, QStringLiteral("Bookmark%1").arg(i));
        misses += RegistryResult.toString().size() < 20;
    }
    report("ReadRegistryValue, text", count, t.nsecsElapsed());

    t.restart();
    for (int i = 1; i <= count; ++i)
        ReadRegistryValue(QStringLiteral("Software\\Quillane\\Missing"), QStringLiteral("x"));
    report("ReadRegistryValue, missing key", count, t.nsecsElapsed());

    RegistryStore::reset();
    const QString file = RegistryStore::defaultFilePath();
    t.restart();
    ReadRegistryValue(key, QStringLiteral("Bookmark1"));
    report("reopen (with check) + one read", 1, t.nsecsElapsed());
    std::printf("store file: %lld bytes for %d values\n", QFileInfo(file).size(), count);
    RegistryStore::reset();

    // The settings area writes its file through to disk on every write.
    const int areaCount = qMin(count, 1000);
    t.restart();
    for (int i = 1; i <= areaCount; ++i)
        SaveSetting(QStringLiteral("Vorpane"), QStringLiteral("Recent Files"),
            QStringLiteral("RecentFile%1").arg(i % 4 + 1), QStringLiteral("/home/user/Documents/file%1.rtf").arg(i));
    report("SaveSetting (file written each time)", areaCount, t.nsecsElapsed());
    t.restart();
    for (int i = 1; i <= count; ++i)
        misses += GetSetting(
            QStringLiteral("Vorpane"), QStringLiteral("Recent Files"), QStringLiteral("RecentFile%1").arg(i % 4 + 1))
                      .isEmpty();
    report("GetSetting", count, t.nsecsElapsed());

    if (misses)
        std::printf("WRONG RESULTS: %d\n", misses);
    return misses ? 1 : 0;
}
