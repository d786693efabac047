#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

// A small HTTP/1.0 server on 127.0.0.1 for tests: built-in pages ("/page", "/other"), a
// redirect ("/redirect" to "/page"), a request never answered ("/slow"), a 404 for anything
// else; tests add routes of their own. It counts the requests per path.
class HttpTestServer : public QObject
{
public:
    struct Request {
        QByteArray method;
        QString path;          // with its query
        QByteArray headers;    // the raw header lines
        QByteArray body;
    };
    struct Response {
        QByteArray status = "200 OK";
        QByteArray contentType = "text/html";
        QByteArray headers;    // further header lines, each ending in CR LF
        QByteArray body;
        int delayMs = 0;       // answer after this long
        bool never = false;    // never answer
    };
    using Route = std::function<Response(const Request &)>;

    HttpTestServer();

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &path) const;

    // Serves `path` (without its query) with the route's answer.
    void route(const QString &path, Route route);
    void route(const QString &path, const Response &response);

    int hits(const QString &path) const { return m_hits.value(path); }
    QStringList requested() const { return m_requested; }   // every path in order, with queries
    void resetCounts() { m_hits.clear(); m_requested.clear(); }

private:
    void serve(QTcpSocket *s);
    static void answer(QTcpSocket *s, const Response &r);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, int> m_hits;
    QStringList m_requested;
    QHash<QString, Route> m_routes;
};
