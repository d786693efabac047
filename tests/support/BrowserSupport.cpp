#include "BrowserSupport.h"
#include "HttpTestServer.h"

#include "app/frmMDI.h"
#include "components/HtmlViewer.h"
#include "document/frmNotePad.h"
#include "i18n/MenuSet.h"
#include "platform/IndexedStatusBar.h"
#include "settings/Registry.h"
#include "settings/RegistryStore.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <unistd.h>

namespace browsertest {

void prepareEnvironment()
{
    // Chromium refuses to start as root with its sandbox on. A value already set from outside is
    // left alone.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The engine shares its GL contexts with the widgets, as in the program.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // Static, because the variables below name paths inside this folder long after the function
    // returns; it is removed when the process ends.
    static QTemporaryDir dir;
    // FrameFixture tests this variable and, finding it set, keeps the XDG_CONFIG_HOME given here
    // instead of choosing its own folder.
    qputenv("QUILLANE_TEST_CONFIG", "1");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(dir.filePath(QStringLiteral("cache"))));
}

void clearStore()
{
    RegistryStore::reset();
    const QString file = RegistryStore::defaultFilePath();
    // The empty suffix stands for the store file itself; the other two are the names SQLite gives
    // its write-ahead files. Removing a file that does not exist just returns false, which is
    // ignored.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

void storeText(const QString &keyPath, const QString &name, const QString &value)
{
    EnsureApplicationKeys();
    WriteRegistryValue(keyPath, name, value, 1);
}

QString statusText(const frmMDI *frame) { return frame->StatusBar1->panelText(frame->StatusPanel); }

frmNotePad *newBrowser(frmMDI *frame)
{
    frmNotePad *from = frame->activeDocument();
    QAction *item = from ? from->menus().action(QStringLiteral("mnuBrowser"))
                         : frame->menus().action(QStringLiteral("mnuNewBrowser"));
    if (!item || !item->isVisible())
        item = from ? from->menus().action(QStringLiteral("BmnuNewBrowser")) : item;
    item->trigger();
    return frame->activeDocument();
}

// done() is called again and again, and once more after the loop, so it should be cheap and free
// of side effects. That last call decides the result: a condition that comes true just as the time
// runs out still counts.
bool waitUntil(const std::function<bool()> &done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // With the loop as its context, the timeout is dropped if the wait ends early and the loop is
    // destroyed.
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return done();
}

bool waitForStatus(const frmMDI *frame, const QString &text, int ms)
{
    return waitUntil([&] { return statusText(frame) == text; }, ms);
}

QStringList pageRequests(const HttpTestServer &server)
{
    QStringList out = server.requested();
    out.removeAll(QStringLiteral("/favicon.ico"));
    return out;
}

QString pageText(QWebEnginePage *page)
{
    QString result;
    // A page may have no text, so this flag, not the string, tells that the answer came.
    bool done = false;
    page->toPlainText([&](const QString &t) {
        result = t;
        done = true;
    });
    if (!waitUntil([&] { return done; }, 10000))
        qWarning("page text did not arrive");
    return result;
}

StatusLog::StatusLog(frmNotePad *window, const frmMDI *frame)
{
    HtmlViewer *v = window->HTML1;
    // Connected after the window's own handlers, so the panel already shows their text.
    for (auto signal : {&HtmlViewer::DocumentRequested, &HtmlViewer::DocumentReceived, &HtmlViewer::ParseComplete,
             &HtmlViewer::LayoutComplete})
        QObject::connect(v, signal, v, [this, frame] { texts << statusText(frame); });
    QObject::connect(v, &HtmlViewer::DocumentRequested, v, [this, v] { requested << v->URL(); });
    QObject::connect(v, &HtmlViewer::RequestFailed, v, [this] { failed = true; });
}

} // namespace browsertest
