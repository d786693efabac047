#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP/1.0 server on 127.0.0.1 for tests: built-in pages ("/page", "/other"), a
// redirect ("/redirect" to "/page"), a request never answered ("/slow"), a 404 for anything
// else; tests add routes of their own. It counts the requests per path.
//
// For the browser it also serves: "/wait", a page that waits until the test lets it go
// (setHolding(false) or release()); "/echo", a page showing the request's path and query;
// "/auth", behind HTTP Basic authentication (user "user", password "secret"); "/download",
// downloadBody() as an attachment "data.bin"; "/blank", a link "#newwin" with
// target=_blank to "/other"; "/popup", a script that opens "/other" by itself; "/alert", a
// page that calls alert("Hello from the page") and then sets its title to "after alert".
class HttpTestServer : public QObject {
public:
    struct Request {
        QByteArray method;
        QString path;       // with its query
        QByteArray headers; // the raw header lines
        QByteArray body;
    };
    struct Response {
        QByteArray status = "200 OK";
        QByteArray contentType = "text/html";
        QByteArray headers; // further header lines, each ending in CR LF
        QByteArray body;
        int delayMs = 0;    // answer after this long
        bool never = false; // never answer
        bool held = false;  // answer when the test lets held requests go
        int cutAfter = -1;  // send the full length in the header, but close after this many body bytes
    };
    using Route = std::function<Response(const Request &)>;

    HttpTestServer();

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const;

    // Serves `path` (without its query), and the paths below it that have no route of their
    // own, with the route's answer.
    void route(const QString &path, Route route);
    void route(const QString &path, const Response &response);

    // Held requests wait while holding is on (the default); turning it off answers the
    // waiting ones and every later one at once. release() answers the waiting ones only.
    void setHolding(bool on);
    void release();
    int heldCount() const;

    static QByteArray downloadBody();

    int hits(const QString &path) const { return m_hits.value(path); }
    QStringList requested() const { return m_requested; } // every path in order, with queries
    void resetCounts()
    {
        m_hits.clear();
        m_requested.clear();
    }

private:
    void serve(QTcpSocket *s);
    static void answer(QTcpSocket *s, const Response &r);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, int> m_hits;
    QStringList m_requested;
    QHash<QString, Route> m_routes;
    QList<QPair<QPointer<QTcpSocket>, Response>> m_held;
    bool m_holding = true;
};
