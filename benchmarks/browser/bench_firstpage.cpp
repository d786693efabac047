// Launch to the first pixels of a local page, through the X server: starts a program with
// the page's address, grabs the screen until the page's colour shows, and ends the program.
// Runs in turns Quillane, the minimal web view (bench_webengine_minimal --show, the engine's
// default profile, kept in memory) and the same view on a profile kept on disk as Quillane's
// is (--show-persistent), after a first start of each that is not counted (it fills the disk
// caches and makes the profiles). Each run's ratios are printed, and the load average before
// and after (the machine may be shared).
// BASELINE, another build of the program, runs in the same turns (each change measured
// against the build before it, on the same machine in the same minutes).
//   bench_firstpage QUILLANE MINIMAL [RUNS [BASELINE]]       (inside an X server: run.sh)
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QRgb PageColour = qRgb(0, 0x80, 0);

// Whether a patch of the page's colour is on screen (every fourth pixel of every fourth row).
bool pageShown()
{
    const QImage screen =
        QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int hits = 0;
    for (int y = 0; y < screen.height(); y += 4) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); x += 4)
            if ((row[x] & 0xffffff) == (PageColour & 0xffffff) && ++hits >= 400)
                return true;
    }
    return false;
}

// Milliseconds from the start to the page on screen, or -1.
double launch(const QString &program, const QStringList &args, const QProcessEnvironment &env)
{
    // The screen is clear of the page before the clock starts.
    for (int i = 0; i < 100 && pageShown(); ++i)
        QThread::msleep(50);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, args);
    double ms = -1;
    while (clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        if (pageShown()) {
            ms = clock.nsecsElapsed() / 1e6;
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    QThread::msleep(300); // the engine's helpers end with their parent
    return ms;
}

// The system's load average over 1, 5 and 15 minutes: other work on the machine slows both sides.
QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("unknown");
}

double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_firstpage QUILLANE MINIMAL [RUNS [BASELINE]]\n");
        return 2;
    }
    const QString quillane = QString::fromLocal8Bit(argv[1]);
    const QString minimal = QString::fromLocal8Bit(argv[2]);
    const int runs = argc > 3 ? std::max(1, atoi(argv[3])) : 7;
    const QString baseline = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString();

    QTemporaryDir dir;
    const QString page = dir.filePath(QStringLiteral("page.html"));
    QFile f(page);
    if (!f.open(QIODevice::WriteOnly))
        return 1;
    f.write("<!DOCTYPE html><html><head><meta charset='utf-8'><title>First page</title></head>"
            "<body style='margin:0;background:#008000;color:white'><h1>First page</h1><p>Some text.</p></body></html>");
    f.close();
    const QString address = QUrl::fromLocalFile(page).toString();

    // Each program keeps a home of its own for the whole run, as a person's would.
    auto homeFor = [&dir](const QString &name) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString home = dir.filePath(name);
        QDir().mkpath(home + QStringLiteral("/runtime"));
        QFile::setPermissions(
            home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    };
    const QProcessEnvironment ours = homeFor(QStringLiteral("quillane"));
    const QProcessEnvironment bare = homeFor(QStringLiteral("minimal"));
    const QProcessEnvironment before = homeFor(QStringLiteral("baseline"));
    const QStringList oursArgs{address};
    const QStringList bareArgs{QStringLiteral("--show"), address};
    const QStringList diskArgs{QStringLiteral("--show-persistent"), address};

    launch(quillane, oursArgs, ours);
    launch(minimal, bareArgs, bare);
    launch(minimal, diskArgs, bare);
    if (!baseline.isEmpty())
        launch(baseline, oursArgs, before);
    auto ratio = [](double x, double y) { return x > 0 && y > 0 ? x / y : 0.0; };
    std::printf("  load average before: %s\n", loadAverage().constData());
    std::vector<double> a, b, c, d, worst, noise;
    for (int i = 0; i < runs; ++i) {
        a.push_back(launch(quillane, oursArgs, ours));
        b.push_back(launch(minimal, bareArgs, bare));
        c.push_back(launch(minimal, diskArgs, bare));
        worst.push_back(std::max(ratio(a.back(), b.back()), ratio(a.back(), c.back())));
        noise.push_back(std::max(ratio(b.back(), c.back()), ratio(c.back(), b.back())));
        std::printf("  run %d: quillane %.0f ms, minimal web view %.0f ms (ratio %.2f), on a disk profile %.0f ms "
                    "(ratio %.2f)",
            i + 1, a.back(), b.back(), ratio(a.back(), b.back()), c.back(), ratio(a.back(), c.back()));
        if (!baseline.isEmpty()) {
            d.push_back(launch(baseline, oursArgs, before));
            std::printf(", baseline %.0f ms (ratio %.2f)", d.back(), ratio(d.back(), std::min(b.back(), c.back())));
        }
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("  load average after: %s\n", loadAverage().constData());
    const double ma = median(a), mb = median(b), mc = median(c);
    std::printf("launch to the first pixels of a local page, median of %d: quillane %.0f ms, minimal web view %.0f ms "
                "(ratio %.2f), minimal web view on a disk profile %.0f ms (ratio %.2f); the runs' higher ratio: "
                "median %.2f, highest %.2f\n",
        runs, ma, mb, ratio(ma, mb), mc, ratio(ma, mc), median(worst), *std::max_element(worst.begin(), worst.end()));
    // The two minimal views run the same engine on the same page: how far apart they come
    // in one run is the noise any single run's ratio carries.
    std::printf("the two minimal views apart in one run: median %.2f, highest %.2f\n", median(noise),
        *std::max_element(noise.begin(), noise.end()));
    if (!baseline.isEmpty())
        std::printf(
            "baseline, median of %d: %.0f ms (quillane / baseline %.2f)\n", runs, median(d), ratio(ma, median(d)));
    return 0;
}
