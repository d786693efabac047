#include "components/HtmlViewer.h"
#include "BrowserSupport.h"
#include "HttpTestServer.h"

#include <QDir>
#include <QImage>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <unistd.h>

namespace {

// Every process descended from this one whose command line names the engine's helper.
QStringList webEngineChildren()
{
    // Both maps are filled in one pass over /proc and ancestry is resolved afterwards, because a
    // child can be listed before its parent.
    QHash<qint64, qint64> parentOf;
    QHash<qint64, QString> cmdOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        // A process may exit between the directory listing and this read, so a file that won't
        // open just drops that process.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The second field of stat is the process name in parentheses and may itself contain
        // spaces or parentheses, so splitting starts after the last one. For "12 (a) b) S 7 ..."
        // the rest is "S", "7", ..., and index 1 gives the parent, 7.
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        parentOf[pid] = rest.value(1).toLongLong();
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        // Arguments in cmdline are separated by NUL bytes; spaces make the line searchable and
        // readable in a failure message.
        if (cmd.open(QIODevice::ReadOnly))
            cmdOf[pid] = QString::fromLocal8Bit(cmd.readAll().replace('\0', ' '));
    }
    QStringList found;
    const qint64 self = getpid();
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        qint64 p = it.value();
        // Climbs from the parent towards this process, stopping at pid 1, or at 0 when a parent
        // was not recorded. The depth limit ends the walk even if the snapshot, taken while
        // processes come and go, contains a loop.
        for (int depth = 0; p > 1 && p != self && depth < 16; ++depth)
            p = parentOf.value(p, 0);
        if (p == self && cmdOf.value(it.key()).contains(QLatin1String("QtWebEngineProcess")))
            found << cmdOf.value(it.key());
    }
    return found;
}

// Records the viewer's events by name, with the addresses they expose.
struct EventLog {
    // The lambdas hold this object's address, so a copy of a log would not receive further events.
    explicit EventLog(HtmlViewer *v)
    {
        QObject::connect(v, &HtmlViewer::DocumentRequested, v, [this, v] {
            events << QStringLiteral("DocumentRequested");
            // Read inside the handler, so the log keeps what a caller would see at the moment of
            // the event and not the address after a later redirect.
            requestedUrls << v->URL();
        });
        QObject::connect(v, &HtmlViewer::DocumentReceived, v, [this, v] {
            events << QStringLiteral("DocumentReceived");
            receivedUrls << v->ReceivedUrl();
        });
        QObject::connect(v, &HtmlViewer::ParseComplete, v, [this] { events << QStringLiteral("ParseComplete"); });
        QObject::connect(v, &HtmlViewer::LayoutComplete, v, [this] { events << QStringLiteral("LayoutComplete"); });
        QObject::connect(v, &HtmlViewer::RequestFailed, v, [this] { events << QStringLiteral("RequestFailed"); });
    }
    // Looks through the whole list, so events left from an earlier finished request make it true
    // at once. Clear the list before waiting for the next request.
    bool ended() const
    {
        return events.contains(QStringLiteral("LayoutComplete")) || events.contains(QStringLiteral("RequestFailed"));
    }
    QStringList events;
    QStringList requestedUrls;
    QStringList receivedUrls;
};

// The page hands over its text through a callback, so this spins the event loop until it comes.
// After ten seconds without it, a warning is printed and the result is empty.
QString plainText(QWebEnginePage *page)
{
    QString result;
    bool done = false;
    page->toPlainText([&](const QString &t) {
        result = t;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("page text did not arrive");
    return result;
}

// Runs the script (an expression giving a promise of a text) in the page and gives its text.
QString evaluate(QWebEnginePage *page, const QString &promise)
{
    page->runJavaScript(QStringLiteral("window.__probe = null; Promise.resolve(%1).then("
                                       "function (t) { window.__probe = String(t); },"
                                       "function (e) { window.__probe = 'blocked'; });")
                            .arg(promise));
    QString result;
    browsertest::waitUntil(
        [&] {
            bool done = false;
            page->runJavaScript(QStringLiteral("window.__probe"), [&](const QVariant &v) {
                result = v.toString();
                done = true;
            });
            browsertest::waitUntil([&] { return done; }, 5000);
            return !result.isEmpty();
        },
        10000);
    return result;
}

// A script of a local page reading a local address, three ways: "read:" and the start of
// the text it got, or "blocked".
QString readFromPage(QWebEnginePage *page, const QString &how, const QUrl &target)
{
    const QString url = target.toString(QUrl::FullyEncoded);
    QString script;
    if (how == QLatin1String("fetch"))
        script = QStringLiteral("fetch('%1').then(function (r) { return r.text(); })"
                                ".then(function (t) { return 'read:' + t.slice(0, 12); })")
                     .arg(url);
    else if (how == QLatin1String("xhr"))
        script = QStringLiteral("new Promise(function (ok, no) { var x = new XMLHttpRequest(); x.open('GET', '%1');"
                                "x.onload = function () { ok('read:' + x.responseText.slice(0, 12)); };"
                                "x.onerror = function () { no(); }; x.send(); })")
                     .arg(url);
    else
        script = QStringLiteral(
            "new Promise(function (ok, no) { var f = document.createElement('iframe');"
            "f.onload = function () { try { ok('read:' + f.contentDocument.body.innerText.slice(0, 12)); }"
            " catch (e) { no(); } }; f.src = '%1'; document.body.appendChild(f); })")
                     .arg(url);
    return evaluate(page, script);
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

const QStringList SuccessfulRequest{QStringLiteral("DocumentRequested"), QStringLiteral("DocumentReceived"),
    QStringLiteral("ParseComplete"), QStringLiteral("LayoutComplete")};

} // namespace

class TestHtmlViewer : public QObject {
    Q_OBJECT

private slots:
    // Must run first: once any viewer has started the engine its processes stay.
    void engineStartsOnlyWhenNeeded();
    void successfulRequest_data();
    void successfulRequest();
    void failedRequest_data();
    void failedRequest();
    void emptyAddressShowsABlankPage();
    void followedLinkIsARequest();
    void viewSourceShowsTheSameDocument();
    void cancelStopsTheRequest();
    void newRequestReplacesTheOneInProgress();
    void gotFocus();
    void localPageReadsItsOwnFolderOnly_data();
    void localPageReadsItsOwnFolderOnly();
    void localPageShowsItsPicturesAndFollowsItsLinks();
    void undeclaredTextEncoding_data();
    void undeclaredTextEncoding();

private:
    // One server for the whole run, so anything it counts carries over from test to test.
    HttpTestServer m_server;
    // Lives as long as the test object, so a file written while building data rows is still there
    // when the rows run.
    QTemporaryDir m_files;
};

void TestHtmlViewer::engineStartsOnlyWhenNeeded()
{
    QWidget window;
    auto *viewer = new HtmlViewer(&window);
    // A child not explicitly hidden would be shown along with its window.
    viewer->hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCoreApplication::processEvents();
    QVERIFY(!viewer->engineStarted());
    QCOMPARE(viewer->URL(), QString());
    // Comparing with an empty list, not just testing for emptiness, prints the offending command
    // lines on failure.
    QCOMPARE(webEngineChildren(), QStringList());

    // The same check finds the engine once a document is asked for.
    QSignalSpy layout(viewer, &HtmlViewer::LayoutComplete);
    viewer->RequestDoc(m_server.url(QStringLiteral("/page")));
    QVERIFY(viewer->engineStarted());
    QVERIFY(layout.wait(30000));
    QVERIFY(!webEngineChildren().isEmpty());
}

void TestHtmlViewer::successfulRequest_data()
{
    QTest::addColumn<QString>("requested");
    QTest::addColumn<QString>("received");
    QTest::addColumn<QString>("text");
    QTest::newRow("page") << m_server.url("/page") << m_server.url("/page") << "Hello page";
    // The only row where the two addresses differ: it tells apart the address asked for from the
    // one that answered.
    QTest::newRow("redirect") << m_server.url("/redirect") << m_server.url("/page") << "Hello page";
    // A local file as the browser's Open builds its address: spaces as they are.
    const QString file = m_files.path() + QStringLiteral("/a b.htm");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<html><body><p>Local page</p></body></html>");
    // Closing flushes the text to disk before the engine reads it from another process.
    f.close();
    QTest::newRow("file") << "file://" + file << "file://" + file << "Local page";
}

void TestHtmlViewer::successfulRequest()
{
    QFETCH(QString, requested);
    QFETCH(QString, received);
    QFETCH(QString, text);
    HtmlViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(requested);
    // The requested address is reported as soon as RequestDoc returns; once the document has
    // arrived, URL() gives the received one, as checked further down.
    QCOMPARE(viewer.URL(), requested);
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events, SuccessfulRequest);
    QCOMPARE(log.requestedUrls, QStringList{requested});
    QCOMPARE(log.receivedUrls, QStringList{received});
    QCOMPARE(viewer.ReceivedUrl(), received);
    QCOMPARE(viewer.URL(), received);
    QVERIFY(plainText(viewer.page()).contains(text));

    // The same address again (a refresh) is a full request too.
    log.events.clear();
    // In the redirect row URL() is now /page, so this second request goes there directly.
    viewer.RequestDoc(viewer.URL());
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events, SuccessfulRequest);
}

void TestHtmlViewer::failedRequest_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("events");
    // Listening briefly lets the system pick a free port; once closed, nothing answers there and
    // the connection is refused.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    // The server's error document is shown, and so received; the request still fails.
    QTest::newRow("404") << m_server.url(QStringLiteral("/missing"))
                         << QStringList{"DocumentRequested", "DocumentReceived", "ParseComplete", "RequestFailed"};
    // The engine's own error page is no document of the address.
    QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/").arg(port)
                             << QStringList{"DocumentRequested", "RequestFailed"};
}

void TestHtmlViewer::failedRequest()
{
    QFETCH(QString, url);
    QFETCH(QStringList, events);
    HtmlViewer viewer;
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(url);
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events, events);
    // A failed request leaves the requested address in place.
    QCOMPARE(viewer.URL(), url);
}

void TestHtmlViewer::emptyAddressShowsABlankPage()
{
    HtmlViewer viewer;
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(m_server.url(QStringLiteral("/page")));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    log.events.clear();
    // Waits on the page's own signal, because blanking the viewer is expected to raise none of the
    // logged events.
    QSignalSpy finished(viewer.page(), &QWebEnginePage::loadFinished);
    viewer.RequestDoc(QString());
    QVERIFY(finished.wait(20000));
    QCOMPARE(viewer.page()->url().toString(), QStringLiteral("about:blank"));
    QCOMPARE(viewer.URL(), QString());
    QCOMPARE(log.events, QStringList());
}

void TestHtmlViewer::followedLinkIsARequest()
{
    HtmlViewer viewer;
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(m_server.url(QStringLiteral("/page")));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    log.events.clear();
    log.requestedUrls.clear();
    // The click happens inside the page, so the request reaches the viewer without RequestDoc
    // being called.
    viewer.page()->runJavaScript(QStringLiteral("document.getElementById('next').click();"));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(log.events, SuccessfulRequest);
    QCOMPARE(log.requestedUrls, QStringList{m_server.url(QStringLiteral("/other"))});
    QCOMPARE(viewer.ReceivedUrl(), m_server.url(QStringLiteral("/other")));
}

void TestHtmlViewer::viewSourceShowsTheSameDocument()
{
    HtmlViewer viewer;
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(m_server.url(QStringLiteral("/page")));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    log.events.clear();

    QSignalSpy finished(viewer.page(), &QWebEnginePage::loadFinished);
    viewer.setViewSource(true);
    QVERIFY(viewer.ViewSource());
    // wait() returns true only for a new emission, so the one spy can serve each switch between
    // source and page in turn.
    QVERIFY(finished.wait(20000));
    QCOMPARE(viewer.page()->url().toString(), QStringLiteral("view-source:") + m_server.url(QStringLiteral("/page")));
    // Asked repeatedly because the source text may not be there yet when loading is reported
    // finished.
    QTRY_VERIFY_WITH_TIMEOUT(plainText(viewer.page()).contains(QLatin1String("<title>Test page</title>")), 10000);
    QCOMPARE(viewer.URL(), m_server.url(QStringLiteral("/page")));

    viewer.setViewSource(false);
    QVERIFY(finished.wait(20000));
    QCOMPARE(viewer.page()->url().toString(), m_server.url(QStringLiteral("/page")));
    const QString text = plainText(viewer.page());
    QVERIFY(text.contains(QLatin1String("Hello page")));
    QVERIFY(!text.contains(QLatin1String("<title>")));
    // Switching back and forth loads the page again but counts as no request.
    QCOMPARE(log.events, QStringList());

    // A request while the source is shown shows the new document's source.
    viewer.setViewSource(true);
    QVERIFY(finished.wait(20000));
    viewer.RequestDoc(m_server.url(QStringLiteral("/other")));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    QCOMPARE(viewer.ReceivedUrl(), m_server.url(QStringLiteral("/other")));
    QTRY_VERIFY_WITH_TIMEOUT(plainText(viewer.page()).contains(QLatin1String("<title>Other</title>")), 10000);
}

void TestHtmlViewer::cancelStopsTheRequest()
{
    HtmlViewer viewer;
    viewer.show();
    EventLog log(&viewer);
    QSignalSpy requested(&viewer, &HtmlViewer::DocumentRequested);
    viewer.RequestDoc(m_server.url(QStringLiteral("/slow")));
    // Checked before the event loop runs again, so the event must be raised within RequestDoc
    // itself.
    QCOMPARE(requested.count(), 1);
    // Cancelling only after the server has seen the request makes sure that a load really under
    // way is stopped.
    QTRY_COMPARE_WITH_TIMEOUT(m_server.hits(QStringLiteral("/slow")), 1, 10000);
    QSignalSpy finished(viewer.page(), &QWebEnginePage::loadFinished);
    viewer.Cancel();
    // The signal may come during Cancel(), and wait() alone would miss it, so the count is looked
    // at first.
    QVERIFY(finished.count() > 0 || finished.wait(10000));
    QVERIFY(!viewer.page()->isLoading());
    QCOMPARE(log.events, QStringList{QStringLiteral("DocumentRequested")});

    // The viewer takes the next request as usual.
    viewer.RequestDoc(m_server.url(QStringLiteral("/page")));
    QTRY_VERIFY_WITH_TIMEOUT(log.ended(), 20000);
    // Skips the cancelled request's DocumentRequested, which is still first in the log.
    QCOMPARE(log.events.mid(1), SuccessfulRequest);
}

// The browser's Back requests the same address twice in a row; a new address may be typed
// while a page is loading. Only the last request completes.
void TestHtmlViewer::newRequestReplacesTheOneInProgress()
{
    HtmlViewer viewer;
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(m_server.url(QStringLiteral("/slow")));
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 1, 20000);
    viewer.RequestDoc(m_server.url(QStringLiteral("/page")));
    viewer.RequestDoc(m_server.url(QStringLiteral("/other")));
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains(QStringLiteral("LayoutComplete")), 20000);
    QTest::qWait(200); // nothing late from the replaced requests
    QCOMPARE(log.events,
        QStringList({"DocumentRequested", "DocumentRequested", "DocumentRequested", "DocumentReceived", "ParseComplete",
            "LayoutComplete"}));
    QCOMPARE(log.requestedUrls, QStringList({m_server.url("/slow"), m_server.url("/page"), m_server.url("/other")}));
    QCOMPARE(log.receivedUrls, QStringList{m_server.url(QStringLiteral("/other"))});
    QCOMPARE(viewer.URL(), m_server.url(QStringLiteral("/other")));
}

void TestHtmlViewer::gotFocus()
{
    QWidget window;
    auto *other = new QWidget(&window);
    other->setFocusPolicy(Qt::StrongFocus);
    auto *viewer = new HtmlViewer(&window);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(other);
    layout->addWidget(viewer);
    window.show();
    // Widgets receive keyboard focus only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Focus starts elsewhere, so that giving it to the viewer is a real change.
    other->setFocus();
    QSignalSpy focus(viewer, &HtmlViewer::GotFocus);
    viewer->setFocus();
    QTRY_COMPARE(focus.count(), 1);
    other->setFocus();
    viewer->setFocus();
    // The total is 2, so each entry into the viewer raises the event exactly once.
    QTRY_COMPARE(focus.count(), 2);
}

// A local page's scripts, frames and pictures reach local files of its own folder (and
// below it) only: no other file of the disk, no folder listing, no hidden folder, no link
// that leads out.
void TestHtmlViewer::localPageReadsItsOwnFolderOnly_data()
{
    QTest::addColumn<QString>("target"); // under the test's folder, or absolute
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("homeIsTheSite"); // the page lies in the home folder itself
    QTest::addColumn<bool>("read");
    for (const char *how : {"fetch", "xhr", "iframe"}) {
        QTest::addRow("system file, %s", how) << "/etc/passwd" << how << false << false;
        QTest::addRow("file beside, %s", how) << "site/beside.txt" << how << false << true;
    }
    QTest::newRow("another folder's file") << "other/far.txt"
                                           << "fetch" << false << false;
    QTest::newRow("another folder") << "other/"
                                    << "fetch" << false << false;
    QTest::newRow("its own folder's listing") << "site/"
                                              << "xhr" << false << false;
    QTest::newRow("a folder below") << "site/pics/note.txt"
                                    << "fetch" << false << true;
    QTest::newRow("a hidden folder below") << "site/.secret/key.txt"
                                           << "fetch" << false << false;
    QTest::newRow("a link beside that leads out") << "site/link.txt"
                                                  << "fetch" << false << false;
    QTest::newRow("a climb out of the folder") << "site/../other/far.txt"
                                               << "fetch" << false << false;
    QTest::newRow("home page: the file beside") << "site/beside.txt"
                                                << "fetch" << true << true;
    QTest::newRow("home page: a folder below") << "site/pics/note.txt"
                                               << "fetch" << true << false;
}

void TestHtmlViewer::localPageReadsItsOwnFolderOnly()
{
    QFETCH(QString, target);
    QFETCH(QString, how);
    QFETCH(bool, homeIsTheSite);
    QFETCH(bool, read);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("site/index.html")), "<html><body><p>Local page</p></body></html>");
    writeFile(dir.filePath(QStringLiteral("site/beside.txt")), "beside text");
    writeFile(dir.filePath(QStringLiteral("site/pics/note.txt")), "note text");
    writeFile(dir.filePath(QStringLiteral("site/.secret/key.txt")), "secret key");
    writeFile(dir.filePath(QStringLiteral("other/far.txt")), "far text");
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("other/far.txt")), dir.filePath(QStringLiteral("site/link.txt"))));
    const QByteArray oldHome = qgetenv("HOME");
    if (homeIsTheSite)
        qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("site"))));
    const auto restoreHome = qScopeGuard([&] { qputenv("HOME", oldHome); });

    HtmlViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(QUrl::fromLocalFile(dir.filePath(QStringLiteral("site/index.html"))).toString());
    QVERIFY(browsertest::waitUntil([&] { return log.ended(); }));
    QCOMPARE(log.events, SuccessfulRequest);
    // A URL as the page would write it, "site/../" included.
    QUrl url(QStringLiteral("file://") + (target.startsWith(QLatin1Char('/')) ? target : dir.filePath(target)));
    const QString result = readFromPage(viewer.page(), how, url);
    if (read)
        QVERIFY2(result.startsWith(QLatin1String("read:")) && !result.contains(QLatin1String("<")), qPrintable(result));
    else
        QCOMPARE(result, QStringLiteral("blocked"));
}

// What the local files need of the engine's file access still works: pictures beside the
// page, and links between local pages.
void TestHtmlViewer::localPageShowsItsPicturesAndFollowsItsLinks()
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("index.html")),
        "<html><body><img id=\"pic\" src=\"pics/pic.png\"><a id=\"next\" href=\"next.html\">next</a></body></html>");
    writeFile(dir.filePath(QStringLiteral("next.html")), "<html><body><p>The next local page</p></body></html>");
    QImage picture(7, 5, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QDir().mkpath(dir.filePath(QStringLiteral("pics")));
    QVERIFY(picture.save(dir.filePath(QStringLiteral("pics/pic.png"))));
    HtmlViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(QUrl::fromLocalFile(dir.filePath(QStringLiteral("index.html"))).toString());
    QVERIFY(browsertest::waitUntil([&] { return log.ended(); }));
    QCOMPARE(
        evaluate(viewer.page(), QStringLiteral("document.getElementById('pic').naturalWidth")), QStringLiteral("7"));
    viewer.page()->runJavaScript(QStringLiteral("document.getElementById('next').click()"));
    QVERIFY(browsertest::waitUntil(
        [&] { return plainText(viewer.page()).contains(QLatin1String("The next local page")); }));
}

// A page that does not say how its text is encoded shows UTF-8 as UTF-8, and the bytes of an
// older encoding as that encoding; a declared encoding is obeyed.
void TestHtmlViewer::undeclaredTextEncoding_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    const QByteArray utf8 = "Gr\xc3\xbc\xc3\x9f"
                            "e, caf\xc3\xa9 \xe2\x82\xac 5";
    const QByteArray latin1 = "Gr\xfc\xdf"
                              "e, caf\xe9 5";
    const QString words = QStringLiteral("Grüße, café € 5");
    const QString latinWords = QStringLiteral("Grüße, café 5");
    QTest::newRow("UTF-8 from a server") << false << QByteArray("text/html") << utf8 << words;
    QTest::newRow("Latin-1 from a server") << false << QByteArray("text/html") << latin1 << latinWords;
    QTest::newRow("UTF-8 after a long ASCII start")
        << false << QByteArray("text/html") << QByteArray(20000, 'a') + ' ' + utf8 << words;
    QTest::newRow("declared Latin-1") << false << QByteArray("text/html; charset=iso-8859-1") << latin1 << latinWords;
    QTest::newRow("declared Latin-1, UTF-8 bytes")
        << false << QByteArray("text/html; charset=iso-8859-1") << QByteArray("caf\xc3\xa9") << QStringLiteral("cafÃ©");
    QTest::newRow("UTF-8 in a local file") << true << QByteArray() << utf8 << words;
    QTest::newRow("Latin-1 in a local file") << true << QByteArray() << latin1 << latinWords;
}

void TestHtmlViewer::undeclaredTextEncoding()
{
    QFETCH(bool, local);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    const QByteArray page = "<html><body><p id=\"t\">" + text + "</p></body></html>";
    QString address;
    QTemporaryDir dir;
    if (local) {
        writeFile(dir.filePath(QStringLiteral("page.html")), page);
        address = QUrl::fromLocalFile(dir.filePath(QStringLiteral("page.html"))).toString();
    } else {
        HttpTestServer::Response r;
        r.contentType = contentType;
        r.body = page;
        m_server.route(QStringLiteral("/encoded"), r);
        address =
            m_server.url(QStringLiteral("/encoded?") + QString::fromLatin1(QTest::currentDataTag()).toHtmlEscaped());
    }
    HtmlViewer viewer;
    viewer.resize(400, 300);
    viewer.show();
    EventLog log(&viewer);
    viewer.RequestDoc(address);
    QVERIFY(browsertest::waitUntil([&] { return log.ended(); }));
    QVERIFY(evaluate(viewer.page(), QStringLiteral("document.getElementById('t').textContent")).endsWith(shown));
}

int main(int argc, char **argv)
{
    // The engine refuses to start as root with its sandbox on.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Created after the environment is set, so the engine and its helper processes see the
    // variable, and before the test object, whose viewers need an application.
    QApplication app(argc, argv);
    TestHtmlViewer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_htmlviewer.moc"
