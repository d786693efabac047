#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class HttpTestServer;
class frmMDI;
class frmNotePad;
class HtmlViewer;
class QWebEnginePage;

// Helpers of the browser tests.
namespace browsertest {

// Call first in main(), before the application object: the registry, the web profile's
// data and cache go to a temporary folder of this run, and the web engine runs without its
// sandbox when the test runs as root.
void prepareEnvironment();

// Empties the registry store (the next use creates it anew).
void clearStore();
// Stores a text value in the Preferences or Bookmark key (made if missing).
void storeText(const QString &keyPath, const QString &name, const QString &value);

QString statusText(const frmMDI *frame);

// Makes a browser window from the active window's "New browser" item and returns it.
frmNotePad *newBrowser(frmMDI *frame);

// Runs the event loop until done() holds or the time is up; true when it holds. The web
// engine gets its work done at full speed only in a running event loop (QTest::qWaitFor
// sleeps between rounds, which slows every page by seconds).
bool waitUntil(const std::function<bool()> &done, int ms = 20000);

// Waits for the status text, true when it came.
bool waitForStatus(const frmMDI *frame, const QString &text, int ms = 20000);

// The paths the server was asked for, in order, without the engine's favicon requests.
QStringList pageRequests(const HttpTestServer &server);

// The page's text, as the engine gives it.
QString pageText(QWebEnginePage *page);

// The status texts a window's page shows, in order, one per event of its viewer.
class StatusLog {
public:
    StatusLog(frmNotePad *window, const frmMDI *frame);
    QStringList texts;
    QStringList requested; // the viewer's address at each DocumentRequested
    bool failed = false;   // RequestFailed came
};

} // namespace browsertest
