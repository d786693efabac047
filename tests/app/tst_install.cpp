#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QScopeGuard>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The id is part of the file names of the menu entry, the metainfo and the icons, so a wrong value
// fails many tests at once.
const QString AppId = QStringLiteral(QUILLANE_APP_ID);

struct Run {
    int exitCode = -1;
    QString out; // standard output and error together
};

Run run(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    Run r;
    if (!p.waitForStarted()) {
        r.out = program + QStringLiteral(": ") + p.errorString();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.out = program + QStringLiteral(" did not end");
        return r;
    }
    r.out = QString::fromLocal8Bit(p.readAll());
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// "Key=value" lines of a desktop entry's main group.
QHash<QString, QString> readDesktopEntry(const QString &path)
{
    // A file that cannot be opened gives an empty hash. Lookups then yield empty strings, and the
    // comparison in the calling test fails.
    QHash<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inMain = false;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        // Any other header in brackets ends the main group, so a Name= under an action does not
        // replace the main one. Only the first '=' divides a line: "Exec=a --b=c" gives the key
        // Exec and the value "a --b=c".
        if (line.startsWith('['))
            inMain = line == QLatin1String("[Desktop Entry]");
        else if (inMain && line.contains('='))
            keys.insert(line.section('=', 0, 0), line.section('=', 1));
    }
    return keys;
}

} // namespace

// Installs the built program into a temporary prefix as `cmake --install` does, and builds
// the Debian package, then checks what a desktop and a package manager find there.
class tst_install : public QObject {
    Q_OBJECT
    QTemporaryDir m_prefix;
    // Apart from the prefix, so that package() searches a folder only cpack writes into.
    QTemporaryDir m_package;
    // Empty until package() has found its file; as long as it is empty, each call runs cpack
    // again.
    QString m_deb;

    // The path must be relative to the prefix, such as bin/quillane, because QTemporaryDir gives
    // an empty string for an absolute one.
    QString installed(const QString &path) const { return m_prefix.filePath(path); }

    // The environment the installed program starts in: nothing of the build tree, its own
    // runtime and settings folders.
    QProcessEnvironment programEnvironment(const QTemporaryDir &home) const
    {
        // Begins with the whole system environment, as the program still needs PATH and the like.
        // The caller's home must outlive the started process, since its folder is deleted with it.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", home.path());
        env.insert("XDG_CONFIG_HOME", home.filePath("config"));
        // Left in place, this could lend the program libraries that an installed copy would not
        // find by itself.
        env.remove("LD_LIBRARY_PATH");
        return env;
    }

    // The package, built once for the tests that look into it.
    const QString &package()
    {
        if (m_deb.isEmpty()) {
            const Run r = run(
                "cpack", {"-G", "DEB", "-B", m_package.path(), "--config", QUILLANE_BUILD_DIR "/CPackConfig.cmake"});
            if (r.exitCode != 0)
                qWarning().noquote() << r.out;
            const QStringList debs = QDir(m_package.path()).entryList({"*.deb"}, QDir::Files);
            if (debs.size() == 1)
                m_deb = QDir(m_package.path()).filePath(debs.first());
        }
        return m_deb;
    }

private slots:
    void initTestCase()
    {
        // QtTest calls this before the other slots and runs none of them if it fails, so no test
        // meets a half-filled prefix.
        QVERIFY(m_prefix.isValid() && m_package.isValid());
        const Run r = run("cmake", {"--install", QUILLANE_BUILD_DIR, "--prefix", m_prefix.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
    }

    void installedFiles_data()
    {
        QTest::addColumn<QString>("path");
        const QString programDir = QStringLiteral(QUILLANE_PROGRAM_DIR);
        QTest::newRow("program") << programDir + "/quillane";
        QTest::newRow("finger.ICO beside it") << programDir + "/finger.ICO";
        QTest::newRow("web engine plugin beside it") << programDir + "/libquillane_webengine.so";
        QTest::newRow("menu entry") << "share/applications/" + AppId + ".desktop";
        QTest::newRow("metainfo") << "share/metainfo/" + AppId + ".metainfo.xml";
        QTest::newRow("scalable icon") << "share/icons/hicolor/scalable/apps/" + AppId + ".svg";
    }
    void installedFiles()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
    }

    void programStartsFromBin()
    {
        // bin/quillane leads to the program in its folder, where finger.ICO lies.
        const QFileInfo link(installed("bin/quillane"));
        QVERIFY(link.isExecutable());
        const QFileInfo program(link.canonicalFilePath());
        QCOMPARE(
            program.canonicalFilePath(), QFileInfo(installed(QUILLANE_PROGRAM_DIR "/quillane")).canonicalFilePath());
        QVERIFY(QFileInfo::exists(program.dir().filePath("finger.ICO")));
    }

    void icons_data()
    {
        QTest::addColumn<int>("size");
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            QTest::addRow("%dx%d", size, size) << size;
    }
    void icons()
    {
        QFETCH(int, size);
        // arg() fills both places marked %1, so size 48 gives the folder 48x48.
        const QString path = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId));
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        // The image is decoded and measured, so a picture of another size put into this folder is
        // noticed.
        QCOMPARE(image.size(), QSize(size, size));
        QVERIFY(image.hasAlphaChannel());
    }

    void desktopEntryValidates()
    {
        const QString path = installed("share/applications/" + AppId + ".desktop");
        const Run r = run("desktop-file-validate", {path});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        // The checker can print a warning and still end with 0, so its text is searched as well.
        QVERIFY2(!r.out.contains("error:") && !r.out.contains("warning:"), qPrintable(r.out));
    }

    void desktopEntry_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // one of the key's ';' separated values
        for (const char *type : {"text/rtf", "application/rtf", "text/plain", "text/html", "x-scheme-handler/http",
                 "x-scheme-handler/https"})
            QTest::addRow("MimeType %s", type) << "MimeType" << type;
        for (const char *category : {"Office", "WordProcessor", "Network", "WebBrowser"})
            QTest::addRow("Categories %s", category) << "Categories" << category;
        QTest::newRow("Type") << "Type"
                              << "Application";
        QTest::newRow("Name") << "Name"
                              << "Quillane";
        QTest::newRow("Icon") << "Icon" << AppId;
    }
    void desktopEntry()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QHash<QString, QString> entry = readDesktopEntry(installed("share/applications/" + AppId + ".desktop"));
        QVERIFY2(entry.value(key).split(';').contains(value), qPrintable(entry.value(key)));
    }

    void desktopEntryStartsTheInstalledProgram()
    {
        const QHash<QString, QString> entry = readDesktopEntry(installed("share/applications/" + AppId + ".desktop"));
        // The program by its name in bin/, handed files and addresses.
        const QStringList exec = entry.value("Exec").split(' ');
        QCOMPARE(exec.value(0), QString("quillane"));
        QVERIFY(QFileInfo(installed("bin/" + exec.value(0))).isExecutable());
        // "quillane %U" passes, while a further option or another field code in its place fails.
        // %U lets a desktop hand over several addresses at once.
        QCOMPARE(exec.mid(1), QStringList{"%U"});
        // Icon holds a bare name without folder or ending, which must lead to a file in the icon
        // theme.
        QVERIFY(QFileInfo::exists(installed("share/icons/hicolor/48x48/apps/" + entry.value("Icon") + ".png")));
    }

    void metainfoValidates()
    {
        const QString path = installed("share/metainfo/" + AppId + ".metainfo.xml");
        const Run r = run("appstreamcli", {"validate", "--no-net", path});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString xml = QString::fromUtf8(f.readAll());
        QVERIFY(xml.contains("<id>" + AppId + "</id>"));
        QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + AppId + ".desktop</launchable>"));
        QVERIFY(xml.contains(
            QRegularExpression("<release version=\"" QUILLANE_VERSION "\" date=\"\\d{4}-\\d\\d-\\d\\d\"/>")));
    }

    void installedProgramAnswers_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected"); // a line of what it prints
        QTest::newRow("--version") << "--version"
                                   << "Quillane " QUILLANE_VERSION;
        QTest::newRow("-v") << "-v"
                            << "Quillane " QUILLANE_VERSION;
        QTest::newRow("--help") << "--help"
                                << "Usage: " + installed("bin/quillane") + " [options] [FILE|URL...]";
        QTest::newRow("-h") << "-h"
                            << "  -v, --version  Displays version information.";
    }
    void installedProgramAnswers()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        // Without any display: these two need no window system.
        QTemporaryDir home;
        QProcessEnvironment env = programEnvironment(home);
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        const Run r = run(installed("bin/quillane"), {option}, env);
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.split('\n').contains(expected), qPrintable(r.out));
    }

    void installedProgramShowsItsFrame()
    {
        // A real X server, where the frame is a window a person would see.
        QProcess xvfb;
        xvfb.setProcessChannelMode(QProcess::SeparateChannels);
        // -noreset: by default the server resets when its last client leaves, and a client
        // connecting during that reset is refused (the check below is such a last client).
        xvfb.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        QVERIFY2(xvfb.waitForStarted(), "Xvfb is missing");
        auto stopXvfb = qScopeGuard([&] {
            xvfb.terminate();
            xvfb.waitForFinished();
        });
        QTRY_VERIFY_WITH_TIMEOUT(xvfb.canReadLine() || xvfb.state() != QProcess::Running, 20000);
        const QString display = ":" + QString::fromLatin1(xvfb.readLine()).trimmed();
        QVERIFY(display.size() > 1);
        QProcessEnvironment xenv = QProcessEnvironment::systemEnvironment();
        xenv.insert("DISPLAY", display);
        // Only once the server takes connections is the program started, so that a busy
        // machine cannot start it too early.
        QTRY_VERIFY_WITH_TIMEOUT(run("xdotool", {"getdisplaygeometry"}, xenv).exitCode == 0, 20000);

        QTemporaryDir home;
        QProcessEnvironment env = programEnvironment(home);
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess program;
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(QDir::rootPath());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(installed("bin/quillane"), {});
        QVERIFY(program.waitForStarted());
        auto stopProgram = qScopeGuard([&] {
            program.kill();
            program.waitForFinished();
        });

        auto frameWindows = [&] {
            return run("xdotool", {"search", "--onlyvisible", "--name", "^Quillane$"}, xenv).out.trimmed();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!frameWindows().isEmpty() || program.state() != QProcess::Running, 30000);
        QCOMPARE(program.state(), QProcess::Running);
        const QString window = frameWindows().split('\n').first();
        const Run geometry = run("xdotool", {"getwindowgeometry", window}, xenv);
        QVERIFY2(geometry.out.contains(QRegularExpression("Geometry: [1-9]\\d+x[1-9]\\d+")), qPrintable(geometry.out));
    }

    void packageNamesItsDependencies_data()
    {
        QTest::addColumn<QString>("package");
        // From the libraries the program links...
        for (const char *library : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6",
                 "libqt6printsupport6", "libqt6webenginewidgets6", "libsqlite3-0"})
            QTest::newRow(library) << library;
        // ...and what it loads while it runs.
        QTest::newRow("libqt6svg6") << "libqt6svg6";
        QTest::newRow("xdg-utils") << "xdg-utils";
    }
    void packageNamesItsDependencies()
    {
        QFETCH(QString, package);
        QVERIFY(!this->package().isEmpty());
        const Run r = run("dpkg-deb", {"--field", this->package(), "Depends"});
        QCOMPARE(r.exitCode, 0);
        QSet<QString> names;
        for (const QString &part : r.out.split(','))
            names << part.trimmed().section(' ', 0, 0);
        QVERIFY2(names.contains(package), qPrintable(r.out));
    }

    void packageInfo()
    {
        QVERIFY(!package().isEmpty());
        const QString architecture = run("dpkg", {"--print-architecture"}).out.trimmed();
        QCOMPARE(QFileInfo(package()).fileName(), "quillane_" QUILLANE_VERSION "_" + architecture + ".deb");
        const Run r = run("dpkg-deb", {"--info", package()});
        QCOMPARE(r.exitCode, 0);
        for (const QString &line :
            {QString(" Package: quillane"), QString(" Version: " QUILLANE_VERSION), " Architecture: " + architecture})
            QVERIFY2(r.out.split('\n').contains(line), qPrintable(r.out));
    }

    void packageContents_data()
    {
        QTest::addColumn<QString>("entry"); // as dpkg-deb --contents names it
        QTest::newRow("program") << "./usr/" QUILLANE_PROGRAM_DIR "/quillane";
        QTest::newRow("finger.ICO") << "./usr/" QUILLANE_PROGRAM_DIR "/finger.ICO";
        QTest::newRow("web engine plugin") << "./usr/" QUILLANE_PROGRAM_DIR "/libquillane_webengine.so";
        QTest::newRow("link in bin") << "./usr/bin/quillane -> ../" QUILLANE_PROGRAM_DIR "/quillane";
        QTest::newRow("menu entry") << "./usr/share/applications/" + AppId + ".desktop";
        QTest::newRow("metainfo") << "./usr/share/metainfo/" + AppId + ".metainfo.xml";
        QTest::newRow("icon 48") << "./usr/share/icons/hicolor/48x48/apps/" + AppId + ".png";
        QTest::newRow("icon scalable") << "./usr/share/icons/hicolor/scalable/apps/" + AppId + ".svg";
    }
    void packageContents()
    {
        QFETCH(QString, entry);
        QVERIFY(!package().isEmpty());
        const Run r = run("dpkg-deb", {"--contents", package()});
        QCOMPARE(r.exitCode, 0);
        QStringList names;
        for (const QString &line : r.out.split('\n'))
            if (!line.isEmpty())
                names << line.section(QRegularExpression("\\s+"), 5);
        QVERIFY2(names.contains(entry), qPrintable(r.out));
    }

    void packagedProgramRuns()
    {
        // The package's own (stripped) program, unpacked, answers as the built one does.
        QVERIFY(!package().isEmpty());
        QTemporaryDir root;
        // Unpacks the files without installing them, which needs no special rights and leaves the
        // machine's packages alone.
        QCOMPARE(run("dpkg-deb", {"-x", package(), root.path()}).exitCode, 0);
        // root is both the unpacked tree and the home of the program's runtime and settings
        // folders.
        const Run r = run(root.filePath("usr/bin/quillane"), {"--version"}, programEnvironment(root));
        QCOMPARE(r.exitCode, 0);
        // The whole output is compared, and run() merges both channels, so even one warning on
        // standard error fails this.
        QCOMPARE(r.out, QString("Quillane " QUILLANE_VERSION "\n"));
    }

    void packagedPluginLoads()
    {
        // The package's (stripped) web engine plugin is still a plugin of the program's kind,
        // and its libraries resolve.
        QVERIFY(!package().isEmpty());
        QTemporaryDir root;
        QCOMPARE(run("dpkg-deb", {"-x", package(), root.path()}).exitCode, 0);
        QPluginLoader plugin(root.filePath("usr/" QUILLANE_PROGRAM_DIR "/libquillane_webengine.so"));
        QCOMPARE(plugin.metaData().value("IID").toString(), QString("org.quillane.HtmlEngine/1"));
        QVERIFY2(plugin.load(), qPrintable(plugin.errorString()));
    }

    // The install script waits while another program holds the package manager's lock:
    // here this test holds a lock of the same kind (fcntl, as dpkg takes it) on a file of its
    // own, and the script waits until it is let go, or gives up after its time.
    void packageManagerLockIsWaitedFor_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("lock let go") << true;
        QTest::newRow("lock kept past the time") << false;
    }
    void packageManagerLockIsWaitedFor()
    {
        QFETCH(bool, release);
        QTemporaryDir dir;
        const QString lockFile = dir.filePath("lock-frontend");
        const int fd = ::open(QFile::encodeName(lockFile).constData(), O_RDWR | O_CREAT, 0640);
        QVERIFY(fd >= 0);
        struct flock lock { };
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        QCOMPARE(::fcntl(fd, F_SETLK, &lock), 0);
        auto unlock = qScopeGuard([fd] { ::close(fd); });

        QProcess wait;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLANE_APT_LOCKS", dir.filePath("absent") + ' ' + lockFile);
        env.insert("QUILLANE_APT_WAIT", release ? "60" : "1");
        wait.setProcessEnvironment(env);
        wait.start(QStringLiteral(QUILLANE_SOURCE_DIR "/scripts/wait-for-apt.sh"), {});
        QVERIFY(wait.waitForStarted());
        QByteArray said;
        const QByteArray waiting =
            "Waiting for the package manager: " + lockFile.toUtf8() + " (process " + QByteArray::number(getpid());
        QTRY_VERIFY_WITH_TIMEOUT((said += wait.readAllStandardError()).contains(waiting), 10000);
        if (release) {
            QCOMPARE(wait.state(), QProcess::Running);
            unlock.dismiss();
            ::close(fd);
        }
        QVERIFY(wait.waitForFinished(20000));
        QCOMPARE(wait.exitCode(), release ? 0 : 1);
        if (!release)
            QVERIFY((said += wait.readAllStandardError()).contains("still busy"));
    }
};

QTEST_MAIN(tst_install)
#include "tst_install.moc"
