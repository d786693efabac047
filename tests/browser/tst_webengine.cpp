// What the web engine does in a browser window, against a local HTTP server: new windows
// and pop-ups, script dialogs, downloads, logins, refused permissions, a crashed page.
#include "BrowserSupport.h"
#include "FrameFixture.h"
#include "HttpTestServer.h"

#include "browser/Browser.h"
#include "components/HtmlViewer.h"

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

class TestWebEngine : public QObject
{
    Q_OBJECT

private slots:
    void init() { clearStore(); }
    void linkToANewWindowOpensABrowserWindow();
    void popUpOfItsOwnIsBlocked();
    void scriptDialogsAskThroughTheSeam_data();
    void scriptDialogsAskThroughTheSeam();
    void downloadLandsWhereTheSaveAnswerSays();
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
    // Counted once the page is laid out, so the growth by one below comes from the click alone.
    const int before = int(f.frame->documentWindows().size());
    // A person's click on the link.
    QWidget *surface = w->HTML1->view()->focusProxy();
    QVERIFY(surface);
    QVERIFY(waitUntil([&] { return surface->isVisible(); }));
    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(50, 50));
    QVERIFY(waitUntil([&] { return f.frame->documentWindows().size() == before + 1; }));
    frmNotePad *opened = f.active();
    QVERIFY(opened != w);
    QVERIFY(opened->isBrowser());
    QVERIFY(waitForStatus(f.frame.get(), LaidOut));
    QCOMPARE(opened->HTML1->URL(), m_server.url("/other"));
    QCOMPARE(opened->caption(), QStringLiteral("Connected to  ") + m_server.url("/other"));
    // The link must load in the new window and leave the first one on its page.
    QCOMPARE(w->HTML1->URL(), m_server.url("/blank"));
}

void TestWebEngine::popUpOfItsOwnIsBlocked()
{
    FrameFixture f;
    newBrowser(f.frame.get());
    const int before = int(f.frame->documentWindows().size());
    // The link test has already fetched /other from this server, so without the reset the final
    // count could not be zero.
    m_server.resetCounts();
    typeAddress(f.frame.get(), m_server.url("/popup"));
    QVERIFY(waitForStatus(f.frame.get(), QStringLiteral("Pop-up window blocked: ") + m_server.url("/other")));
    // Gives a window whose creation is still queued the chance to appear before the windows are
    // counted.
    QCoreApplication::processEvents();
    QCOMPARE(f.frame->documentWindows().size(), before);
    // Blocking has to happen before the request: the address is named in the status text, yet the
    // server never sees it asked for.
    QCOMPARE(m_server.hits(QStringLiteral("/other")), 0);
}

// Each script puts the outcome into the page title, so the title proves both that the script
// resumed and which answer it got. For the prompt, the queued "Ann" must win over the default
// "nobody".
void TestWebEngine::scriptDialogsAskThroughTheSeam_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");     // the page's title afterwards, from the answer
    QTest::newRow("alert") << QByteArray("alert('Hello from the page'); document.title = 'after alert';")
                           << int(platform::ModalQuestion::Message) << "Hello from the page" << platform::MsgStyle::OkOnly
                           << "after alert";
    QTest::newRow("confirm") << QByteArray("document.title = confirm('Go on?') ? 'yes' : 'no';")
                             << int(platform::ModalQuestion::Message) << "Go on?" << platform::MsgStyle::OkCancel << "yes";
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

// A server whose certificate nobody vouches for: the engine's error page, no way on.
void TestWebEngine::certificateErrorIsRefused()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // Makes a self-signed certificate that is valid for one day. The key is written without a
    // passphrase (-nodes), so it can be loaded below without asking for one.
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                                              cert, "-days", "1", "-subj", "/CN=127.0.0.1"});
    QVERIFY2(openssl.waitForFinished(60000) && openssl.exitCode() == 0, "openssl could not make a certificate");
    QFile keyFile(key), certFile(cert);
    QVERIFY(keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly));
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa));
    tls.setLocalCertificate(QSslCertificate(certFile.readAll()));
    QSslServer server;
    server.setSslConfiguration(tls);
    // No port is given, so the system picks a free one; the address typed later takes it from
    // serverPort().
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int served = 0;
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&] {
        // Loops until the queue is empty, since several connections may be waiting when the signal
        // is handled.
        while (QTcpSocket *s = server.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [&served, s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                // Counts requests and not connections: the engine has to connect to see the
                // certificate, but must send no request after refusing it.
                ++served;
                s->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 27\r\n\r\n<p>Secret page content</p>");
                s->disconnectFromHost();
            });
        }
    });

    FrameFixture f;
    frmNotePad *w = newBrowser(f.frame.get());
    // Created before the address is typed so that the first status text is recorded too.
    StatusLog log(w, f.frame.get());
    typeAddress(f.frame.get(), QStringLiteral("https://127.0.0.1:%1/").arg(server.serverPort()));
    QVERIFY(waitUntil([&] { return log.failed; }));
    // The list stops at the request: no later text, such as the one for a finished layout, may
    // follow a refused certificate.
    QCOMPARE(log.texts, QStringList{QStringLiteral("Requesting document...")});
    QCOMPARE(served, 0);
    QVERIFY(!pageText(w->HTML1->page()).contains(QLatin1String("Secret page content")));
    // The user is not asked whether to go on; the refusal is final without a question.
    QVERIFY(f.unexpectedQuestions.questions().isEmpty());
    QCOMPARE(BrowserWindow::of(w)->mousePointer(), 0);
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
