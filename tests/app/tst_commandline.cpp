#include "FrameFixture.h"
#include "HttpTestServer.h"
#include "ScriptedAnswerer.h"

#include "app/CommandLine.h"
#include "app/SingleInstance.h"
#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "components/RichTextControl.h"
#include "document/FileCommands.h"

#include <QApplication>
#include <QDialog>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The windows of the frame after the first one, by caption.
QStringList laterCaptions(const FrameFixture &f)
{
    // The captions keep the order of documentWindows(), which the tests compare with the order of
    // the arguments.
    QStringList out;
    for (frmNotePad *w : f.frame->documentWindows())
        if (w != f.window(1))
            out << w->caption();
    return out;
}

// The texts of the questions asked so far, in order. Comparing the whole list also shows that no
// further question came up.
QStringList messages(const ScriptedAnswerer &answers)
{
    QStringList out;
    for (const platform::ModalQuestion &q : answers.questions())
        out << q.text;
    return out;
}

// A socket's file with nobody listening, as a program that was killed leaves it.
bool leaveStaleSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (fd < 0 || size_t(name.size()) >= sizeof(address.sun_path))
        return false;
    // The name is copied without its NUL. The structure was zeroed and the length check leaves at
    // least one byte over, so the path still ends properly.
    memcpy(address.sun_path, name.constData(), name.size());
    // bind() creates the file, and closing the descriptor does not remove it. As listen() is never
    // called, the name exists but a connection to it is refused.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

// Tells a live server from a leftover file, which only a connection can do. The probe sends
// nothing and hangs up on return, so a program being watched must put up with empty connections.
bool someoneListens(const QString &path)
{
    QLocalSocket probe;
    probe.connectToServer(path);
    return probe.waitForConnected(500);
}

} // namespace

class tst_commandline : public QObject {
    Q_OBJECT
    QTemporaryDir m_files;   // the documents given on the command line
    QTemporaryDir m_runtime; // the user's runtime folder, where the socket lives
    HttpTestServer m_server;

    // The file need not exist: the tests name missing files this way too.
    QString file(const QString &name) const { return m_files.filePath(name); }

    // A QVERIFY that fails in here, or in startProgram(), marks the test as failed but returns
    // from the helper only; the caller runs on.
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // The real program, started in the documents' folder with the given runtime and
    // settings folders.
    void startProgram(QProcess &p, const QStringList &arguments, const QString &runtime, const QString &config)
    {
        // The child inherits the whole environment, so settings this run depends on, such as a Qt
        // platform chosen by variable, reach it as well. insert() replaces just the two folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime);
        env.insert("XDG_CONFIG_HOME", config);
        p.setProcessEnvironment(env);
        // Relative arguments are resolved against this folder, so "letter.rtf" on the command line
        // means file("letter.rtf").
        p.setWorkingDirectory(m_files.path());
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QUILLANE_PROGRAM, arguments);
        QVERIFY(p.waitForStarted());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_files.isValid() && m_runtime.isValid());
        // Needed before a SingleInstance is made without a path in this process:
        // secondStartHandsOverItsFiles() expects its socket in this folder.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
        write("letter.rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Dear reader\\par}");
        write("notes.txt", "first line\r\nsecond line\r\n");
        write("my notes.txt", "spaced\r\n");
        write("page.html", "<html><head><title>Local</title></head><body>local page</body></html>");
        // Serves twice: as an argument that exists but cannot be opened, and as a step in the path
        // "./folder/../letter.rtf".
        QVERIFY(QDir(m_files.path()).mkdir("folder"));
    }

    void startItems_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("items");
        const QString here = QStringLiteral("/home/user/docs");
        QTest::newRow("relative name") << QStringList{"a.txt"} << QStringList{here + "/a.txt"};
        QTest::newRow("parent folder") << QStringList{"../b/c.rtf"} << QStringList{"/home/user/b/c.rtf"};
        QTest::newRow("absolute name") << QStringList{"/tmp/z.txt"} << QStringList{"/tmp/z.txt"};
        QTest::newRow("name with spaces and #")
            << QStringList{"my letter #2.rtf"} << QStringList{here + "/my letter #2.rtf"};
        QTest::newRow("web address") << QStringList{"http://127.0.0.1:8/p?q=1#f"}
                                     << QStringList{"http://127.0.0.1:8/p?q=1#f"};
        QTest::newRow("secure address, capitals")
            << QStringList{"HTTPS://Example.ORG/"} << QStringList{"HTTPS://Example.ORG/"};
        QTest::newRow("file address") << QStringList{"file:///tmp/x.html"} << QStringList{"file:///tmp/x.html"};
        QTest::newRow("name starting like an address")
            << QStringList{"httpd.conf"} << QStringList{here + "/httpd.conf"};
        QTest::newRow("other scheme is a name") << QStringList{"ftp://h/x"} << QStringList{here + "/ftp:/h/x"};
        QTest::newRow("empty argument dropped") << QStringList{"", "a.txt"} << QStringList{here + "/a.txt"};
        QTest::newRow("order kept") << QStringList{"b", "http://h/", "a"}
                                    << QStringList{here + "/b", "http://h/", here + "/a"};
    }
    void startItems()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, items);
        QCOMPARE(StartItems(arguments, "/home/user/docs"), items);
    }

    void filesOpenAsTheOpenCommandDoes_data()
    {
        QTest::addColumn<QStringList>("names");   // in the documents' folder ("file:" + name: as an address)
        QTest::addColumn<QStringList>("windows"); // names whose windows open, in order
        QTest::addColumn<QStringList>("missing"); // names reported as not openable
        QTest::newRow("one file") << QStringList{"letter.rtf"} << QStringList{"letter.rtf"} << QStringList{};
        QTest::newRow("two files") << QStringList{"letter.rtf", "notes.txt"} << QStringList{"letter.rtf", "notes.txt"}
                                   << QStringList{};
        QTest::newRow("missing file") << QStringList{"nothing.txt"} << QStringList{} << QStringList{"nothing.txt"};
        QTest::newRow("missing between two") << QStringList{"notes.txt", "nothing.rtf", "letter.rtf"}
                                             << QStringList{"notes.txt", "letter.rtf"} << QStringList{"nothing.rtf"};
        QTest::newRow("a folder") << QStringList{"folder"} << QStringList{} << QStringList{"folder"};
        QTest::newRow("file address of a document")
            << QStringList{"file:notes.txt"} << QStringList{"notes.txt"} << QStringList{};
        QTest::newRow("file address, name with a space")
            << QStringList{"file:my notes.txt"} << QStringList{"my notes.txt"} << QStringList{};
        QTest::newRow("file address of a missing file")
            << QStringList{"file:gone.rtf"} << QStringList{} << QStringList{"gone.rtf"};
    }
    void filesOpenAsTheOpenCommandDoes()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, windows);
        QFETCH(QStringList, missing);
        FrameFixture f;
        ScriptedAnswerer answers;
        for (int i = 0; i < missing.size(); ++i)
            answers.queueButton(platform::MsgAnswer::Ok);

        QStringList items;
        for (const QString &name : names)
            items << (name.startsWith("file:") ? QUrl::fromLocalFile(file(name.mid(5))).toString() : file(name));
        OpenStartItems(*f.frame, items);

        // After the frame's own first window, one window per file, the last one active.
        QCOMPARE(f.window(1)->caption(), QString("Untitled"));
        QStringList captions;
        for (const QString &name : windows)
            captions << file(name).toUpper();
        QCOMPARE(laterCaptions(f), captions);
        if (!windows.isEmpty())
            QCOMPARE(f.active()->caption(), captions.last());
        QStringList expectedMessages;
        for (const QString &name : missing)
            expectedMessages << "Can't open file: " + file(name) + "\n\n"
                    + (QFileInfo(file(name)).isDir() ? "Is a directory" : "No such file or directory");
        QCOMPARE(messages(answers), expectedMessages);
        // Opened files join the recent files; names that did not open do not.
        for (const QString &name : windows)
            QVERIFY2(IsRecentFile(*f.frame, file(name)), qPrintable(name));
        for (const QString &name : missing)
            QVERIFY2(!IsRecentFile(*f.frame, file(name)), qPrintable(name));
        for (frmNotePad *w : f.frame->documentWindows()) {
            if (w->caption() == file("letter.rtf").toUpper())
                QCOMPARE(w->Text1->toPlainText(), QString("Dear reader"));
            if (w->caption() == file("notes.txt").toUpper())
                QVERIFY(w->Text1->toPlainText().startsWith("first line\nsecond line"));
        }
    }

    // Files from the command line at start-up: the first one that opens takes the place of
    // the frame's first window while that is untouched; otherwise that window stays.
    void startUpFilesTakeTheUntouchedWindowsPlace_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("first"); // what happens to the first window first
        QTest::addColumn<bool>("startUp");
        QTest::addColumn<QStringList>("captions"); // every window's afterwards, in order
        const QString untitled = "Untitled";
        QTest::newRow("one file") << QStringList{"notes.txt"} << "" << true << QStringList{"notes.txt"};
        QTest::newRow("two files") << QStringList{"notes.txt", "letter.rtf"} << "" << true
                                   << QStringList{"notes.txt", "letter.rtf"};
        QTest::newRow("missing, then a file")
            << QStringList{"absent.txt", "letter.rtf"} << "" << true << QStringList{"letter.rtf"};
        QTest::newRow("only a missing file") << QStringList{"absent.txt"} << "" << true << QStringList{untitled};
        QTest::newRow("typed into") << QStringList{"notes.txt"} << "type" << true << QStringList{untitled, "notes.txt"};
        QTest::newRow("typed and undone")
            << QStringList{"notes.txt"} << "type undo" << true << QStringList{untitled, "notes.txt"};
        QTest::newRow("handed over later")
            << QStringList{"notes.txt"} << "" << false << QStringList{untitled, "notes.txt"};
    }
    void startUpFilesTakeTheUntouchedWindowsPlace()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, first);
        QFETCH(bool, startUp);
        QFETCH(QStringList, captions);
        FrameFixture f;
        ScriptedAnswerer answers;
        for (const QString &name : names)
            if (name.startsWith("absent"))
                answers.queueButton(platform::MsgAnswer::Ok);
        frmNotePad *firstWindow = f.active();
        const QRect place = firstWindow->geometry();
        if (first.startsWith("type")) {
            firstWindow->Text1->setFocus();
            QTest::keyClicks(firstWindow->Text1, "x");
            if (first.endsWith("undo"))
                QTest::keyClick(firstWindow->Text1, Qt::Key_Backspace);
        }
        QStringList items;
        for (const QString &name : names)
            items << file(name);
        OpenItemsInFrame(*f.frame, items, startUp);
        FrameFixture::settle();
        QStringList shown;
        for (frmNotePad *w : f.frame->documentWindows())
            shown << (w->caption() == "Untitled" ? w->caption() : QFileInfo(w->filePath).fileName());
        QCOMPARE(shown, captions);
        if (captions.first() != "Untitled") {
            QCOMPARE(f.frame->documentWindows().first()->geometry(), place);
            QCOMPARE(f.active()->caption(), file(captions.last()).toUpper());
        }
    }

    void addressesOpenInBrowserWindows_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("shown"); // the address the window receives
        const QString page = QUrl::fromLocalFile(file("page.html")).toString();
        QTest::newRow("web address") << m_server.url("/page") << m_server.url("/page");
        QTest::newRow("file address of a page") << page << page;
        QTest::newRow("name of a page") << file("page.html") << page;
    }
    void addressesOpenInBrowserWindows()
    {
        QFETCH(QString, item);
        QFETCH(QString, shown);
        FrameFixture f;
        // The stored start page is local too: the window asks for it before the address.
        StartPageUrl = m_server.url("/other");
        OpenStartItems(*f.frame, {item});
        QCOMPARE(f.frame->documentWindows().size(), 2);
        frmNotePad *w = f.active();
        QVERIFY(w != f.window(1));
        QVERIFY(w->isBrowser());
        QTRY_COMPARE_WITH_TIMEOUT(w->HTML1->ReceivedUrl(), shown, 20000);
    }

    // The running program is this test's frame; the second start is the real program.
    void secondStartHandsOverItsFiles_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("windows");
        QTest::addColumn<QStringList>("missing");
        QTest::newRow("one file") << QStringList{"letter.rtf"} << QStringList{"letter.rtf"} << QStringList{};
        QTest::newRow("two files, relative to the start's folder")
            << QStringList{"notes.txt", "./folder/../letter.rtf"} << QStringList{"notes.txt", "letter.rtf"}
            << QStringList{};
        QTest::newRow("missing file") << QStringList{"absent.txt"} << QStringList{} << QStringList{"absent.txt"};
        QTest::newRow("no arguments") << QStringList{} << QStringList{} << QStringList{};
    }
    void secondStartHandsOverItsFiles()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, windows);
        QFETCH(QStringList, missing);
        FrameFixture f;
        ScriptedAnswerer answers;
        for (int i = 0; i < missing.size(); ++i)
            answers.queueButton(platform::MsgAnswer::Ok);
        SingleInstance first;
        QCOMPARE(first.serverPath(), m_runtime.filePath("quillane-offscreen"));
        QCOMPARE(first.claim({}), SingleInstance::First);
        int starts = 0;
        first.onItems = [&](const QStringList &items) {
            ++starts;
            OpenItemsInFrame(*f.frame, items);
        };
        f.frame->showMinimized();

        QTemporaryDir config;
        QProcess second;
        startProgram(second, arguments, m_runtime.path(), config.path());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_COMPARE(starts, 1);
        QStringList captions;
        for (const QString &name : windows)
            captions << file(name).toUpper();
        QCOMPARE(laterCaptions(f), captions);
        QStringList expectedMessages;
        for (const QString &name : missing)
            expectedMessages << "Can't open file: " + file(name) + "\n\n"
                    + (QFileInfo(file(name)).isDir() ? "Is a directory" : "No such file or directory");
        QCOMPARE(messages(answers), expectedMessages);
        // The running frame comes back to the front for the start.
        QVERIFY(!f.frame->isMinimized());
        // The second start made no settings of its own: it never built a frame.
        QVERIFY(QDir(config.path()).isEmpty());
    }

    // A dialog the person is answering stays in front; the files open once it has closed.
    void handedOverFilesWaitForAnOpenDialog()
    {
        FrameFixture f;
        QTemporaryDir runtime;
        // The file name must be the one the child derives from its runtime folder, or the two
        // would never meet.
        SingleInstance first(runtime.filePath("quillane-offscreen"));
        QCOMPARE(first.claim({}), SingleInstance::First);
        int starts = 0;
        first.onItems = [&](const QStringList &items) {
            ++starts;
            OpenItemsInFrame(*f.frame, items);
        };
        QDialog dialog(f.frame.get());
        // Set before show(), as a change of modality takes no effect on a window already visible.
        // show() is used rather than exec(), so the test can go on while the dialog is open.
        dialog.setModal(true);
        dialog.show();
        QTRY_COMPARE(QApplication::activeModalWidget(), &dialog);

        QTemporaryDir config;
        QProcess second;
        startProgram(second, {"letter.rtf"}, runtime.path(), config.path());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitCode(), 0);
        // The answer went out before the items were queued for opening: run what was queued.
        QCoreApplication::processEvents();
        // The child has already ended with 0: a handover counts as done when the items are
        // accepted, not when they are opened.
        QCOMPARE(starts, 0);
        QCOMPARE(laterCaptions(f), QStringList());

        dialog.accept();
        QTRY_COMPARE(starts, 1);
        QCOMPARE(laterCaptions(f), QStringList{file("letter.rtf").toUpper()});
    }

    // A program holds the socket but never answers (it hangs): the start fails, and says so
    // with its exit code, rather than claiming to have handed the files over.
    void runningProgramThatDoesNotAnswer()
    {
        QTemporaryDir runtime;
        QLocalServer hung;
        // A listening socket takes the connection although this test never reads from it, so
        // claim() finds a partner and then gets no reply.
        QVERIFY(hung.listen(runtime.filePath("socket")));
        SingleInstance second(hung.fullServerName());
        QCOMPARE(second.claim({file("notes.txt")}, 300), SingleInstance::Failed);
        QCOMPARE(second.exitCode(), 1);
        // A start that failed must not set itself up as the first program beside the one that
        // hangs.
        QVERIFY(!second.isListening());
    }

    // Requests that are not a start's: dropped without harm, and the next start still works.
    void strangeRequestsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("request");
        // A request is a four-byte length, high byte first, and then the text. The sizes are given
        // to QByteArray because it would otherwise stop at the first NUL.
        QTest::newRow("length far too large") << QByteArray("\xff\xff\xff\xf0QUILLANE/1", 14);
        // The length is right, so only the greeting can be refused: 0x0c is 12, the eleven
        // characters of SOMETHING/1 and a NUL.
        QTest::newRow("other greeting") << QByteArray("\0\0\0\x0cSOMETHING/1\0", 16);
        // 0x0f is 15: ten characters of greeting, a NUL and the four of /etc. Length and greeting
        // are right, and just the final NUL is absent.
        QTest::newRow("no ending NUL") << QByteArray("\0\0\0\x0fQUILLANE/1\0/etc", 19);
    }
    void strangeRequestsAreDropped()
    {
        QFETCH(QByteArray, request);
        QTemporaryDir runtime;
        SingleInstance first(runtime.filePath("quillane-offscreen"));
        QCOMPARE(first.claim({}), SingleInstance::First);
        QList<QStringList> received;
        first.onItems = [&](const QStringList &items) { received << items; };

        QLocalSocket peer;
        peer.connectToServer(first.serverPath());
        QVERIFY(peer.waitForConnected(2000));
        peer.write(request);
        // Being dropped means that the server hangs up, and the empty read after it shows that no
        // answer was sent first.
        QTRY_COMPARE(peer.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(peer.readAll(), QByteArray());
        QVERIFY(received.isEmpty());

        QProcess second;
        QTemporaryDir config;
        startProgram(second, {"notes.txt"}, runtime.path(), config.path());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitCode(), 0);
        // Exactly one list with one name: nothing of the dropped request is left over in what the
        // handler receives.
        QTRY_COMPARE(received, QList<QStringList>{{file("notes.txt")}});
    }

    // Two real programs: the first opens its file, shows its frame and listens; the second
    // hands its file to it and ends; the first opens that too. (An opened file joins the
    // recent files, which is what a test can see of another process.)
    void twoProgramsOneFrame_data()
    {
        QTest::addColumn<bool>("staleSocket");
        QTest::newRow("clean runtime folder") << false;
        QTest::newRow("socket left by a killed program") << true;
    }
    void twoProgramsOneFrame()
    {
        QFETCH(bool, staleSocket);
        QTemporaryDir runtime;
        QTemporaryDir config;
        const QString socket = runtime.filePath("quillane-offscreen");
        // Laid down before the first program starts, which must then replace the dead file and
        // listen there instead of taking it for a running copy.
        if (staleSocket)
            QVERIFY(leaveStaleSocket(socket));

        const QString recent = config.filePath("Vorpane/Vorpane.ini");
        auto firstRecentFile = [&] {
            // A new QSettings for each try, so that what the other process has written since is
            // seen. Until the file exists the value is empty.
            return QSettings(recent, QSettings::IniFormat).value("Recent Files/RecentFile1").toString();
        };
        QProcess first;
        startProgram(first, {"letter.rtf"}, runtime.path(), config.path());
        // A failed check returns from the test at once, so the guard is what ends the program
        // then. Declared last, it runs before the QProcess and the temporary folders are
        // destroyed.
        auto stop = qScopeGuard([&] {
            first.kill();
            first.waitForFinished();
        });
        // Also stops waiting when the program has died, so that the next line reports this at once
        // instead of after 30 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(someoneListens(socket) || first.state() == QProcess::NotRunning, 30000);
        QCOMPARE(first.state(), QProcess::Running);
        // letter.rtf must be on record before the second start, so that the later change of the
        // first entry to notes.txt can only come from the handover.
        QTRY_COMPARE_WITH_TIMEOUT(firstRecentFile(), file("letter.rtf"), 30000);

        QProcess second;
        startProgram(second, {"notes.txt"}, runtime.path(), config.path());
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 30000);
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);

        QTRY_COMPARE_WITH_TIMEOUT(firstRecentFile(), file("notes.txt"), 30000);
        // Taking over the file must not have ended the first program.
        QCOMPARE(first.state(), QProcess::Running);
    }
};

QTEST_MAIN(tst_commandline)
#include "tst_commandline.moc"
