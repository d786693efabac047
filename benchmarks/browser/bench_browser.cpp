// Time from NewBrowserWindow to "Layout Complete..." for a local page: the first browser
// window of the run (which starts the web engine) and later ones, median of several. Before
// that, checks that the editor-only start started no web engine process.
#include "BenchPage.h"

#include "app/frmMDI.h"
#include "browser/Browser.h"
#include "document/frmNotePad.h"
#include "platform/IndexedStatusBar.h"
#include "platform/Icons.h"
#include "settings/Registry.h"

#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

// Processes below this one whose command line names the engine's helper.
int webEngineProcesses()
{
    int n = 0;
    const QString self = QString::number(getpid());
    for (const QString &e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(e));
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(e));
        if (!stat.open(QIODevice::ReadOnly) || !cmd.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (QString::fromLatin1(rest.value(1)) == self && cmd.readAll().contains("QtWebEngineProcess"))
            ++n;
    }
    return n;
}

} // namespace

int main(int argc, char *argv[])
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // A store and a web profile of this run only.
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    platform::installIconTheme();

    const QString page = bench::writePage(dir.path());
    EnsureApplicationKeys();
    WriteRegistryValue(QString::fromLatin1(PreferencesKeyPath), QStringLiteral("startpage"), LocalFileAddress(page), 1);

    frmMDI frame;
    frame.load();
    bench::runUntil([] { return false; }, 500);
    std::printf("editor-only start: %d web engine processes\n", webEngineProcesses());

    auto timeOne = [&frame]() -> double {
        frame.StatusBar1->setPanelText(frame.StatusPanel, QString());
        QElapsedTimer clock;
        clock.start();
        NewBrowserWindow(frame);
        const bool done = bench::runUntil(
            [&] { return frame.StatusBar1->panelText(frame.StatusPanel) == QLatin1String("Layout Complete..."); });
        return done ? clock.nsecsElapsed() / 1e6 : -1;
    };
    const double first = timeOne();
    std::vector<double> later;
    for (int i = 0; i < 7; ++i)
        later.push_back(timeOne());
    std::printf("NewBrowserWindow to \"Layout Complete...\": first window %.1f ms, later windows median %.1f ms "
                "(of %zu)\n",
        first, bench::median(later), later.size());
    std::printf("web engine processes now: %d\n", webEngineProcesses());
    return 0;
}
