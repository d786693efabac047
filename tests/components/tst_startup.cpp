// An editor-only run loads no GL driver, maps none of the web engine's libraries (nor the Qt
// Quick, QML and Qt OpenGL ones they bring) and starts no engine; the first browser view
// then loads the engine's plugin, starts both and renders a local page. Each case runs in a
// child process of this program, started the way the program starts (this test links the
// program's library alone, not the engine), so that what the process has mapped is its
// own: once offscreen and once on an X server of the test's own (Xvfb), where GL exists.
// The program itself is checked too: the libraries it maps when it starts.
#include "app/frmMDI.h"
#include "components/HtmlViewer.h"
#include "components/SharedGlContext.h"
#include "document/frmNotePad.h"
#include "platform/Icons.h"

#include <QApplication>
#include <QThread>
#include <QScreen>
#include <QScopeGuard>
#include <QPixmap>
#include <QImage>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

namespace {

// GL drivers (Mesa's DRI drivers and the LLVM they pull in), as /proc/self/maps names them.
bool glDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return true;
    const QByteArray m = maps.readAll();
    return m.contains("_dri.so") || m.contains("libLLVM") || m.contains("libgallium");
}

// The libraries of the web engine and of what it pulls in that an editor has no use for,
// as /proc/PID/maps or the dynamic loader name them.
const QByteArrayList EngineLibraries{"libQt6WebEngineCore", "libQt6WebEngineWidgets", "libQt6Quick", "libQt6Qml",
    "libQt6OpenGL", "libQt6WebChannel", "libquillane_webengine"};

QByteArrayList engineLibrariesIn(const QByteArray &listing)
{
    QByteArrayList found;
    for (const QByteArray &name : EngineLibraries)
        if (listing.contains(name))
            found << name;
    return found;
}

// Image-format plugins mapped in a listing of /proc/PID/maps, by file name, once each.
QByteArrayList imagePluginsIn(const QByteArray &listing)
{
    QByteArrayList found;
    for (const QByteArray &line : listing.split('\n'))
        if (const qsizetype at = line.indexOf("/imageformats/"); at >= 0) {
            const QByteArray name = line.mid(at + 14).trimmed();
            if (!found.contains(name))
                found << name;
        }
    return found;
}

QByteArray selfMaps()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray("unreadable");
}

// The web engine starts helper processes and threads of its own once its context exists.
bool webEngineRunning()
{
    const QString self = QString::number(getpid());
    const QStringList procs = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : procs) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        const qsizetype close = s.lastIndexOf(')');
        const QList<QByteArray> fields = s.mid(close + 2).split(' ');
        if (fields.size() > 1 && fields[1] == self.toLatin1())
            return true; // a child process: the engine's zygote or renderer
    }
    const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &tid : tasks) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("Chrome_"))
            return true;
    }
    return false;
}

void report(const char *key, bool value)
{
    std::printf("%s=%d\n", key, value ? 1 : 0);
    std::fflush(stdout);
}

// The child: starts like the program, reports, then opens a browser view on the page.
int runChild(int argc, char **argv, const QString &page)
{
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    sharedgl::deferSharedGlContext();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    platform::installIconTheme();
    QApplication::setWindowIcon(platform::applicationIcon());
    frmMDI frame;
    frame.load();
    if (!QTest::qWaitForWindowExposed(&frame, 10000) || !frame.activeDocument())
        return 2;
    QTest::qWait(300);
    bool anyEngine = false;
    for (const HtmlViewer *v : frame.findChildren<HtmlViewer *>())
        anyEngine = anyEngine || v->engineStarted();
    report("editor_gl_driver", glDriverLoaded());
    report("editor_engine", anyEngine || webEngineRunning());
    std::printf("editor_libraries=%s\n", engineLibrariesIn(selfMaps()).join(',').constData());
    std::printf("editor_image_plugins=%s\n", imagePluginsIn(selfMaps()).join(',').constData());

    auto *viewer = new HtmlViewer;
    QMdiSubWindow *sub = frame.mdiArea->addSubWindow(viewer);
    sub->resize(400, 300);
    sub->show();
    QSignalSpy done(viewer, &HtmlViewer::LayoutComplete);
    viewer->RequestDoc(QUrl::fromLocalFile(page).toString());
    report("page_loaded", done.wait(30000) || done.count() > 0);
    // Paint lags the load: wait for the page's colour to reach the view.
    bool painted = false;
    for (int i = 0; i < 100 && !painted; ++i) {
        QTest::qWait(100);
        const QImage img = viewer->grab().toImage();
        painted = !img.isNull() && img.pixelColor(img.width() / 2, img.height() / 2) == QColor(0, 0x80, 0);
    }
    report("page_painted", painted);
    report("browser_gl_context", sharedgl::sharedGlContextCreated());
    report("browser_gl_driver", glDriverLoaded());
    report("browser_engine", viewer->engineStarted() && webEngineRunning());
    std::printf("browser_libraries=%s\n", engineLibrariesIn(selfMaps()).join(',').constData());
    return 0;
}

// Our own X server; it writes the display number it took to the given descriptor.
void startXServer(QProcess &xserver, QString *display)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QVERIFY2(!xvfb.isEmpty(), "Xvfb is not installed (scripts/deps.sh test installs it)");
    xserver.setProgram(xvfb);
    xserver.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
        QStringLiteral("0"), QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
        QStringLiteral("-noreset")});
    xserver.start();
    QVERIFY(xserver.waitForStarted());
    QByteArray number;
    while (!number.contains('\n') && xserver.waitForReadyRead(10000))
        number += xserver.readAllStandardOutput();
    QVERIFY2(number.contains('\n'), "Xvfb gave no display number");
    *display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
}

// The screen watcher (a child on the X server): exits 0 once a patch of the page's green is
// on the screen, 1 when none came within the time.
int runWatcher(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 60000) {
        const QImage screen =
            QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        int hits = 0;
        for (int y = 0; y < screen.height(); y += 4)
            for (int x = 0; x < screen.width(); x += 4)
                if ((screen.pixel(x, y) & 0xffffff) == 0x008000 && ++hits >= 400)
                    return 0;
        QThread::msleep(50);
    }
    return 1;
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    void editorThenBrowser_data();
    void editorThenBrowser();
    void programMapsNoEngine();
    void programStartsOnAPage();
};

void TestStartup::editorThenBrowser_data()
{
    QTest::addColumn<bool>("onX");
    QTest::newRow("offscreen") << false;
    QTest::newRow("X server") << true;
}

void TestStartup::editorThenBrowser()
{
    QFETCH(bool, onX);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("page.html"));
    QFile f(page);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body style='margin:0;background:#008000'><p>green page</p></body></html>");
    f.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    QProcess xserver;
    if (onX) {
        QString display;
        startXServer(xserver, &display);
        QVERIFY(!display.isEmpty());
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    }

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), page});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForFinished(90000));
    if (onX) {
        xserver.terminate();
        xserver.waitForFinished(5000);
    }
    const QByteArray out = child.readAllStandardOutput();
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QHash<QByteArray, QByteArray> values;
    for (const QByteArray &line : out.split('\n'))
        if (const qsizetype eq = line.indexOf('='); eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).trimmed());

    QCOMPARE(values.value("editor_gl_driver"), QByteArray("0"));
    QCOMPARE(values.value("editor_engine"), QByteArray("0"));
    QCOMPARE(values.value("editor_libraries"), QByteArray());
    // The frame's own pictures are SVG and Qt's PNG: no image-format plugin was asked.
    QCOMPARE(values.value("editor_image_plugins"), QByteArray());
    QCOMPARE(values.value("page_loaded"), QByteArray("1"));
    QCOMPARE(values.value("page_painted"), QByteArray("1"));
    QCOMPARE(values.value("browser_engine"), QByteArray("1"));
    // The plugin brought the engine's libraries, which are mapped now.
    const QByteArrayList later = values.value("browser_libraries").split(',');
    for (const QByteArray &name : {"libquillane_webengine", "libQt6WebEngineCore", "libQt6Quick"})
        QVERIFY2(later.contains(name), name);
    // On X the browser does compose with GL: the probe above would have seen a driver.
    if (onX) {
        QCOMPARE(values.value("browser_gl_context"), QByteArray("1"));
        QCOMPARE(values.value("browser_gl_driver"), QByteArray("1"));
    }
}

// The program as built: the libraries the dynamic loader maps for it when it starts (its
// own listing, which runs nothing of the program).
void TestStartup::programMapsNoEngine()
{
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_TRACE_LOADED_OBJECTS"), QStringLiteral("1"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUILLANE_PROGRAM), {});
    QVERIFY(program.waitForFinished(30000));
    QCOMPARE(program.exitCode(), 0);
    const QByteArray listing = program.readAllStandardOutput();
    QVERIFY2(listing.contains("libQt6Widgets"), listing.constData());
    QCOMPARE(engineLibrariesIn(listing).join(','), QByteArray());
}

// The program started on a page, on an X server: it shows the page, having loaded the
// engine's plugin and the GL driver (made ready while its frame was built).
void TestStartup::programStartsOnAPage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("page.html"));
    QFile f(page);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body style='margin:0;background:#008000'><p>green page</p></body></html>");
    f.close();
    QProcess xserver;
    QString display;
    startXServer(xserver, &display);
    QVERIFY(!display.isEmpty());
    auto stopX = qScopeGuard([&] {
        xserver.terminate();
        xserver.waitForFinished(5000);
    });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QDir(dir.path()).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(
        dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setStandardOutputFile(QProcess::nullDevice());
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(QUILLANE_PROGRAM), {page});
    QVERIFY(program.waitForStarted());
    auto stopProgram = qScopeGuard([&] {
        program.kill();
        program.waitForFinished(5000);
    });

    QProcess watcher;
    watcher.setProcessEnvironment(env);
    watcher.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--watch")});
    QVERIFY(watcher.waitForFinished(90000));
    QCOMPARE(program.state(), QProcess::Running);
    QCOMPARE(watcher.exitCode(), 0);

    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray m = maps.readAll();
    QVERIFY(m.contains("libquillane_webengine.so"));
    QVERIFY(m.contains("_dri.so") || m.contains("libgallium"));
    // The browser window's finger is an ICO file: its plugin, found by the file's suffix, is
    // the one image-format plugin the start needs.
    QCOMPARE(imagePluginsIn(m).join(','), QByteArray("libqico.so"));
}

int main(int argc, char **argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--watch") == 0)
        return runWatcher(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        return runChild(childArgc, argv, QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_startup.moc"
