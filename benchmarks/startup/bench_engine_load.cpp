// What linking the web engine costs each start: this program is not linked with it and
// loads its libraries itself, timing the load and the memory it adds. A program linked
// with the engine pays about this at every start, before main(); one that loads it late
// pays it at the first browser window instead.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPrinter>

#include <cstdio>
#include <dlfcn.h>

namespace {

long rssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The parts every run has anyway, loaded and started first.
    QApplication app(argc, argv);
    QPrinter printer;
    const long before = rssKiB();
    QElapsedTimer t;
    t.start();
    void *core = dlopen("libQt6WebEngineCore.so.6", RTLD_NOW | RTLD_GLOBAL);
    void *widgets = dlopen("libQt6WebEngineWidgets.so.6", RTLD_NOW | RTLD_GLOBAL);
    const double ms = t.nsecsElapsed() / 1e6;
    if (!core || !widgets) {
        std::fprintf(stderr, "could not load the web engine: %s\n", dlerror());
        return 1;
    }
    std::printf(
        "loading the web engine's libraries: %.1f ms, %ld MB more resident memory\n", ms, (rssKiB() - before) / 1024);
    return 0;
}
