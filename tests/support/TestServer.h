#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>

class QTcpSocket;

// A small HTTP/1.0 server on 127.0.0.1 for the browser's tests, started by the test itself.
// It serves:
//   /page, /other           two small pages (/page links to /other)
//   /redirect               302 to /page
//   /slow                   waits: answered only when the test calls releaseSlow()
//   /blank                  a page whose link "#newwin" opens /other with target=_blank
//   /popup                  a page whose script opens /other in a new window by itself
//   /alert                  a page that calls alert("Hello from the page")
//   /auth                   401 with Basic authentication until "user"/"secret" is sent
//   /download               downloadBody() as an attachment named "data.bin"
//   /echo...                a page that shows the request's target, query included
//   any path set with setPage()
//   anything else           404 with a small error document
class TestServer : public QObject
{
public:
    TestServer();

    QString url(const QString &path) const;
    quint16 port() const { return m_server.serverPort(); }

    // How often the path was asked for (the query is part of the path).
    int hits(const QString &path) const { return m_hits.value(path); }
    // Every request target in order, without the engine's favicon requests.
    QStringList requests() const { return m_requests; }
    void clearRequests();

    void setPage(const QString &path, const QByteArray &html) { m_pages.insert(path, html); }
    // Answers every waiting /slow request now, and the ones to come at once.
    void releaseSlow();
    // Holds /slow again.
    void holdSlow() { m_slowReleased = false; }
    int slowWaiting() const { return int(m_waiting.size()); }

    static QByteArray downloadBody();

private:
    void serve(QTcpSocket *s);
    void answer(QTcpSocket *s, const QByteArray &status, const QByteArray &headers, const QByteArray &body,
                const QByteArray &type = "text/html");

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QString, int> m_hits;
    QStringList m_requests;
    QHash<QString, QByteArray> m_pages;
    QList<QPointer<QTcpSocket>> m_waiting;
    bool m_slowReleased = false;
};
