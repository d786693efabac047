// What the web engine does in a browser window, against a local HTTP server: new windows
// and pop-ups, script dialogs, downloads, logins, refused permissions, a crashed page.
#include "BrowserSupport.h"
#include "FrameFixture.h"
#include "HttpTestServer.h"

#include "browser/Browser.h"
#include "components/HtmlViewer.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedToolBar.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <csignal>

using namespace browsertest;

namespace {

// Status text that the tests wait for as the sign that a page has finished loading.
const QString LaidOut = QStringLiteral("Layout Complete...");

// Navigates as a user would: the old address is selected and removed, the new one typed, and
// Return starts the load. It does not wait for the page, so callers must wait for a status, title
// or text themselves.
void typeAddress(frmMDI *frame, const QString &address)
{
    QLineEdit *edit = frame->URLCombo->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, address);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

class TestWebEngine : public QObject {
    Q_OBJECT

private slots:
    void init() { clearStore(); }
    void linkToANewWindowOpensABrowserWindow();
    void popUpOfItsOwnIsBlocked();
    void scriptDialogsAskThroughTheSeam_data();
    void scriptDialogsAskThroughTheSeam();
    void downloadLandsWhereTheSaveAnswerSays();
    void downloadProposesTheNameAlone_data();
    void downloadProposesTheNameAlone();
    void downloadFolder_data();
    void downloadFolder();
    void failedDownloadSaysWhy_data();
    void failedDownloadSaysWhy();
    void login_data();
    void login();
    void permissionsAreRefused();
    void certificateErrorIsRefused();
    void crashedPageSaysSoAndRefreshLoadsIt();
    void profileKeepsItsDataInTheProgramsFolders();

private:
    // Qt Test runs all methods on one object, so this server and its hit counts carry over from
    // one test to the next.
    HttpTestServer m_server;
    // Shared by the whole run as well. The download test expects exactly one file in this folder,
    // so a test that writes here, such as the certificate one, has to be declared after it.
    QTemporaryDir m_dir;
};

void TestWebEngine::linkToANewWindowOpensABrowserWindow()
{
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/blank"));
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    const int before = int(f.frame->documentWindows().size());
    // A person's click on the link.
    QWidget *surface = w->HTML1->view()->focusProxy();
    QVERIFY(surface);
    QVERIFY(waitUntil([&] { return surface->isVisible(); }));
    // A click that comes before the engine has the page's first picture finds nothing to
    // hit (on a busy machine): the person clicks again.
    for (int attempt = 0; attempt < 5 && f.frame->documentWindows().size() == before; ++attempt) {
        QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
        waitUntil([&] { return f.frame->documentWindows().size() > before; }, 3000);
    }
    QCOMPARE(int(f.frame->documentWindows().size()), before + 1);
    frmNotePad *opened = f.active();
    QVERIFY(opened != w);
    QVERIFY(opened->isBrowser());
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    QCOMPARE(opened->HTML1->URL(), m_server.url("/other"));
    QCOMPARE(opened->caption(), QStringLiteral("Connected to  ") + m_server.url("/other"));
    QCOMPARE(w->HTML1->URL(), m_server.url("/blank"));
}

void TestWebEngine::popUpOfItsOwnIsBlocked()
{
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    const int before = int(f.frame->documentWindows().size());
    m_server.resetCounts();
    // The text as the window set it; the page's progress replaces it soon after.
    QString said;
    connect(w->HTML1, &HtmlViewer::PopupBlocked, this, [&] { said = statusText(f.frame.get()); });
    typeAddress(f.frame.get(), m_server.url("/popup"));
    QVERIFY(waitUntil([&] { return !said.isEmpty(); }));
    QCOMPARE(said, QStringLiteral("Pop-up window blocked: ") + m_server.url("/other"));
    QCoreApplication::processEvents();
    QCOMPARE(f.frame->documentWindows().size(), before);
    QCOMPARE(m_server.hits(QStringLiteral("/other")), 0);
}

void TestWebEngine::scriptDialogsAskThroughTheSeam_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title"); // the page's title afterwards, from the answer
    QTest::newRow("alert") << QByteArray("alert('Hello from the page'); document.title = 'after alert';")
                           << int(platform::ModalQuestion::Message) << "Hello from the page"
                           << platform::MsgStyle::OkOnly << "after alert";
    QTest::newRow("confirm") << QByteArray("document.title = confirm('Go on?') ? 'yes' : 'no';")
                             << int(platform::ModalQuestion::Message) << "Go on?" << platform::MsgStyle::OkCancel
                             << "yes";
    QTest::newRow("prompt") << QByteArray("document.title = prompt('Your name?', 'nobody');")
                            << int(platform::ModalQuestion::Text) << "Your name?" << 0 << "Ann";
}

void TestWebEngine::scriptDialogsAskThroughTheSeam()
{
    QFETCH(QByteArray, script);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(int, style);
    QFETCH(QString, title);
    HttpTestServer::Response page;
    page.body = "<html><body><p>Script page</p><script>" + script + "</script></body></html>";
    m_server.route(QStringLiteral("/script"), page);
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    // The answer is queued before the address is typed because the script asks while the page is
    // loading and stands still until it is answered.
    if (kind == platform::ModalQuestion::Text)
        f.unexpectedQuestions.queueText(QStringLiteral("Ann"));
    else
        f.unexpectedQuestions.queueButton(platform::MsgAnswer::Ok);
    typeAddress(f.frame.get(), m_server.url("/script"));
    // The page goes on once the answer is given: it does not hang.
    QVERIFY(waitUntil([&] { return w->HTML1->page()->title() == title; }));
    // Checks what was asked as well as what was answered: kind, text and buttons must reach the
    // question unchanged, and for a prompt its default text too.
    const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
    QCOMPARE(int(q.kind), kind);
    QCOMPARE(q.text, text);
    QCOMPARE(q.style, style);
    if (kind == platform::ModalQuestion::Text)
        QCOMPARE(q.textEntry.defaultText, QStringLiteral("nobody"));
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
}

void TestWebEngine::downloadLandsWhereTheSaveAnswerSays()
{
    const QString target = m_dir.filePath(QStringLiteral("saved copy.bin"));
    FrameFixture f;
    newBrowser(f.frame.get());
    // The chosen name differs from the one the server offers, so the test can tell the proposal,
    // data.bin, from the place where the file really lands.
    f.unexpectedQuestions.queueFile(target);
    typeAddress(f.frame.get(), m_server.url("/download"));
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Download complete: ") + target));
    const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
    QCOMPARE(q.kind, platform::ModalQuestion::SaveFile);
    // Compares the name part alone, which leaves the proposed folder open.
    QCOMPARE(QFileInfo(q.file.fileName).fileName(), QStringLiteral("data.bin"));
    QFile saved(target);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll() == HttpTestServer::downloadBody());

    // A cancelled Save stores nothing.
    f.unexpectedQuestions.queueCancel();
    typeAddress(f.frame.get(), m_server.url("/download?again"));
    QVERIFY(waitUntil([&] { return statusText(f.frame.get()).startsWith(QLatin1String("Download cancelled")); }));
    // The folder must still hold just the first download; an empty or partial file left by the
    // cancelled one would show up in this list.
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("saved copy.bin")});
}

// The server's name for the file is a name only: no folder part can move the download out
// of the Downloads folder, and the proposed name is no hidden file.
void TestWebEngine::downloadProposesTheNameAlone_data()
{
    QTest::addColumn<QByteArray>("disposition");
    QTest::addColumn<QString>("proposed");
    QTest::newRow("up into the autostart folder")
        << QByteArray("filename=\"../.config/autostart/evil.desktop\"") << "evil.desktop";
    QTest::newRow("above the home folder") << QByteArray("filename=\"../../x.sh\"") << "x.sh";
    QTest::newRow("absolute") << QByteArray("filename=\"/etc/cron.d/job\"") << "job";
    QTest::newRow("backslashes") << QByteArray("filename*=UTF-8''..%5C..%5Cwin.bat") << "win.bat";
    QTest::newRow("leading dot") << QByteArray("filename=\".bashrc\"") << "bashrc";
    QTest::newRow("spaces and dots") << QByteArray("filename=\" . .hidden  \"") << "hidden";
    QTest::newRow("control characters") << QByteArray("filename=\"a\x01"
                                                      "b\x7f"
                                                      "c\x1b.txt\"")
                                        << "abc.txt";
    QTest::newRow("direction override") << QByteArray("filename*=UTF-8''report%E2%80%AEtxt.exe") << "reporttxt.exe";
    QTest::newRow("dots only: the address's name") << QByteArray("filename=\"..\"") << "fallback.bin";
    QTest::newRow("a folder: the address's name") << QByteArray("filename=\"sub/dir/\"") << "fallback.bin";
    QTest::newRow("plain") << QByteArray("filename=\"report 2026.pdf\"") << "report 2026.pdf";
}

void TestWebEngine::downloadProposesTheNameAlone()
{
    QFETCH(QByteArray, disposition);
    QFETCH(QString, proposed);
    QTemporaryDir home;
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    HttpTestServer::Response file;
    file.contentType = "application/octet-stream";
    file.headers = "Content-Disposition: attachment; " + disposition + "\r\n";
    file.body = "payload";
    m_server.route(QStringLiteral("/dl"), file);
    FrameFixture f;
    newBrowser(f.frame.get());
    f.unexpectedQuestions.queueCancel();
    typeAddress(f.frame.get(), m_server.url("/dl/fallback.bin"));
    const bool asked =
        waitUntil([&] { return statusText(f.frame.get()).startsWith(QLatin1String("Download cancelled")); });
    qputenv("HOME", oldHome);
    QVERIFY(asked);
    const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
    QCOMPARE(q.kind, platform::ModalQuestion::SaveFile);
    QCOMPARE(q.file.initDir, home.filePath(QStringLiteral("Downloads")));
    QCOMPARE(q.file.fileName, home.filePath(QStringLiteral("Downloads/")) + proposed);
    QCOMPARE(statusText(f.frame.get()), QStringLiteral("Download cancelled: ") + proposed);
}

// Where the Save dialog opens, for a new user: the folder the desktop names (made when it
// is missing), an existing Downloads folder, else the home folder, never the program's own.
void TestWebEngine::downloadFolder_data()
{
    QTest::addColumn<QString>("userDirs"); // the desktop's list of user folders, if any
    QTest::addColumn<bool>("downloadsExists");
    QTest::addColumn<QString>("expected"); // relative to the home folder
    QTest::newRow("named and missing: made") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n" << false << "Fetched";
    QTest::newRow("named and there") << "# by the desktop\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n" << false << "Fetched";
    QTest::newRow("none named, Downloads there") << QString() << true << "Downloads";
    QTest::newRow("none named, none there") << QString() << false << "";
    QTest::newRow("the home folder named") << "XDG_DOWNLOAD_DIR=\"$HOME/\"\n" << true << "";
}

void TestWebEngine::downloadFolder()
{
    QFETCH(QString, userDirs);
    QFETCH(bool, downloadsExists);
    QFETCH(QString, expected);
    QTemporaryDir home;
    if (downloadsExists)
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Downloads")));
    if (QTest::currentDataTag() == QByteArray("named and there"))
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Fetched")));
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    QDir().mkpath(config);
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    if (!userDirs.isEmpty()) {
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        dirs.write(userDirs.toUtf8());
        dirs.close();
    }
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    FrameFixture f;
    newBrowser(f.frame.get());
    f.unexpectedQuestions.queueCancel();
    typeAddress(
        f.frame.get(), m_server.url("/download?") + QString::fromLatin1(QTest::currentDataTag()).toHtmlEscaped());
    const bool asked =
        waitUntil([&] { return statusText(f.frame.get()).startsWith(QLatin1String("Download cancelled")); });
    qputenv("HOME", oldHome);
    dirs.remove();
    QVERIFY(asked);
    const QString folder = expected.isEmpty() ? home.path() : home.filePath(expected);
    const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
    QCOMPARE(q.file.initDir, folder);
    QCOMPARE(q.file.fileName, folder + QStringLiteral("/data.bin"));
    QVERIFY(QFileInfo(folder).isDir());
    if (userDirs.isEmpty())
        QVERIFY(!QFileInfo::exists(home.filePath(QStringLiteral("Fetched"))));
}

// A download that fails says so, with the file and the reason, besides the status text.
void TestWebEngine::failedDownloadSaysWhy_data()
{
    QTest::addColumn<bool>("cutByServer");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the server stops sending") << true << "the server sent less than it announced";
    QTest::newRow("the folder is a file") << false << "Not a directory";
}

void TestWebEngine::failedDownloadSaysWhy()
{
    QFETCH(bool, cutByServer);
    QFETCH(QString, reason);
    HttpTestServer::Response file;
    file.contentType = "application/octet-stream";
    file.headers = "Content-Disposition: attachment; filename=\"part.bin\"\r\n";
    file.body = HttpTestServer::downloadBody();
    if (cutByServer)
        file.cutAfter = 1000;
    m_server.route(QStringLiteral("/part"), file);
    QTemporaryDir dir;
    QFile notAFolder(dir.filePath(QStringLiteral("plain.txt")));
    QVERIFY(notAFolder.open(QIODevice::WriteOnly));
    notAFolder.close();
    const QString target =
        cutByServer ? dir.filePath(QStringLiteral("part.bin")) : dir.filePath(QStringLiteral("plain.txt/part.bin"));
    FrameFixture f;
    newBrowser(f.frame.get());
    f.unexpectedQuestions.queueFile(target);
    f.unexpectedQuestions.queueButton(platform::MsgAnswer::Ok);
    typeAddress(f.frame.get(), m_server.url("/part"));
    const bool two = waitUntil([&] { return f.unexpectedQuestions.questions().size() == 2; });
    QVERIFY(two);
    const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
    QCOMPARE(q.kind, platform::ModalQuestion::Message);
    QCOMPARE(q.text, QStringLiteral("The download of %1 to %2 failed: %3.").arg(m_server.url("/part"), target, reason));
    QCOMPARE(statusText(f.frame.get()), QStringLiteral("Download failed: part.bin (%1)").arg(reason));
    // Asked once where to save, though the engine started the download over.
    QCOMPARE(f.unexpectedQuestions.questions().first().kind, platform::ModalQuestion::SaveFile);
    QVERIFY(!QFileInfo(target).isFile() || QFileInfo(target).size() < HttpTestServer::downloadBody().size());
}

void TestWebEngine::login_data()
{
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("text");
    QTest::newRow("right login") << true << "Welcome in";
    QTest::newRow("cancelled") << false << "No entry";
}

// Both rows start from the same login question and differ in the queued reply. Each ends on a page
// with its own text, so waiting for that text covers the accepted and the cancelled case alike.
void TestWebEngine::login()
{
    QFETCH(bool, answer);
    QFETCH(QString, text);
    // A server of its own: the engine keeps a login for the server it was given to.
    HttpTestServer server;
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    if (answer)
        f.unexpectedQuestions.queueLogin(QStringLiteral("user"), QStringLiteral("secret"));
    else
        f.unexpectedQuestions.queueCancel();
    typeAddress(f.frame.get(), server.url("/auth"));
    QVERIFY(waitUntil([&] { return pageText(w->HTML1->page()).contains(text); }));
    const platform::ModalQuestion q = f.unexpectedQuestions.lastQuestion();
    QCOMPARE(q.kind, platform::ModalQuestion::Login);
    // The site is the bare host without the port, although the server's address carries one.
    QCOMPARE(q.login.site, QStringLiteral("127.0.0.1"));
    QCOMPARE(q.login.realm, QStringLiteral("Test realm"));
}

void TestWebEngine::permissionsAreRefused()
{
    HttpTestServer::Response page;
    page.body = "<html><body><script>"
                "Notification.requestPermission().then(function (p) { document.title = 'notifications ' + p; });"
                "</script></body></html>";
    m_server.route(QStringLiteral("/ask"), page);
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/ask"));
    // The title is set when the promise settles, so a request left unanswered would run into the
    // wait's limit and fail instead of passing as a refusal.
    QVERIFY(waitUntil([&] { return w->HTML1->page()->title() == QLatin1String("notifications denied"); }));
}

// A server whose certificate nobody vouches for: nothing is sent to it, no way on, and the
// window says why (not that the site is down) and ends the request's texts.
void TestWebEngine::certificateErrorIsRefused()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj",
            "/CN=127.0.0.1"});
    QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0, "openssl could not make a certificate");
    QFile keyFile(key), certFile(cert);
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    QSslServer server;
    server.setSslConfiguration(tls);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int served = 0;
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [&served, s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                ++served;
                s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n<p>Secret page "
                         "content</p>");
                s->disconnectFromHost();
            });
        }
    });

    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    StatusLog log(w, f.frame.get());
    const QString address = QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort());
    typeAddress(f.frame.get(), address);
    QVERIFY(waitUntil([&] { return log.failed; }));
    QCOMPARE(log.texts, QStringList{QStringLiteral("Requesting document...")});
    QCOMPARE(statusText(f.frame.get()), QStringLiteral("The site's certificate is not trusted: ") + address);
    QVERIFY(!f.frame->Toolbar2->isButtonEnabled(11));
    QVERIFY(!w->menus().action(QStringLiteral("mnuVStop"))->isEnabled());
    QVERIFY(waitUntil(
        [&] { return pageText(w->HTML1->page()).contains(QLatin1String("The site's certificate is not trusted")); }));
    const QString shown = pageText(w->HTML1->page());
    QVERIFY2(shown.contains(address + QLatin1String(" was not opened")), qPrintable(shown));
    QVERIFY(!shown.contains(QLatin1String("temporarily down")));
    QCOMPARE(served, 0);
    QVERIFY(!shown.contains(QLatin1String("Secret page content")));
    QVERIFY(f.unexpectedQuestions.questions().isEmpty());
    QCOMPARE(BrowserWindow::of(w)->mousePointer(), 0);
    // The notice is no document of its own: the window still names the address it asked for.
    QCOMPARE(w->HTML1->URL(), address);
}

void TestWebEngine::crashedPageSaysSoAndRefreshLoadsIt()
{
    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    typeAddress(f.frame.get(), m_server.url("/page"));
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    const qint64 pid = w->HTML1->page()->renderProcessPid();
    // Guards the kill below: a process id of 0 would signal the test's own process group, and a
    // negative one another group or every process it may signal.
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGKILL);
    // Waiting for the crash text also matters for the next wait. The status already read as laid
    // out before the kill, so without this step the wait after Refresh could succeed on the old
    // text.
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("The page has crashed. Refresh loads it again.")));
    f.trigger(QStringLiteral("mnuVRefresh"), w);
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    QVERIFY(pageText(w->HTML1->page()).contains(QLatin1String("Hello page")));
}

void TestWebEngine::profileKeepsItsDataInTheProgramsFolders()
{
    QWebEngineProfile *profile = HtmlViewer::sharedProfile();
    // An off-the-record profile keeps its data in memory, which would make the folder checks below
    // pointless.
    QVERIFY(!profile->isOffTheRecord());
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    const QString cache = QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME"));
    // The emptiness check is needed because every string starts with the empty one; with the
    // variable unset, the path check would pass for any folder.
    QVERIFY(!data.isEmpty() && profile->persistentStoragePath().startsWith(data));
    QVERIFY(!cache.isEmpty() && profile->cachePath().startsWith(cache));
    QCOMPARE(profile->persistentCookiesPolicy(), QWebEngineProfile::AllowPersistentCookies);
}

int main(int argc, char **argv)
{
    // Has to run before the application object exists, because Qt and the web engine read parts of
    // their environment while starting. That is why this file has its own main in place of the
    // QTEST_MAIN macro.
    prepareEnvironment();
    QApplication app(argc, argv);
    TestWebEngine test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_webengine.moc"
