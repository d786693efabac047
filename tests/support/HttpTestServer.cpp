#include "HttpTestServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

HttpTestServer::HttpTestServer()
{
    QVERIFY(m_server.listen(QHostAddress::LocalHost));
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    Response page;
    page.body = "<html><head><title>Test page</title></head><body><p>Hello page</p>"
                "<a id=\"next\" href=\"/other\">next</a></body></html>";
    route(QStringLiteral("/page"), page);
    Response other;
    other.body = "<html><head><title>Other</title></head><body><p>Other page</p></body></html>";
    route(QStringLiteral("/other"), other);
    Response redirect;
    redirect.status = "302 Found";
    redirect.headers = "Location: /page\r\n";
    route(QStringLiteral("/redirect"), redirect);
    Response slow;
    slow.never = true;
    route(QStringLiteral("/slow"), slow);
}

QString HttpTestServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void HttpTestServer::route(const QString &path, Route r) { m_routes.insert(path, std::move(r)); }

void HttpTestServer::route(const QString &path, const Response &response)
{
    route(path, [response](const Request &) { return response; });
}

void HttpTestServer::serve(QTcpSocket *s)
{
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request request;
    request.headers = buf.left(end);
    const qsizetype lengthAt = request.headers.toLower().indexOf("content-length:");
    const qsizetype length = lengthAt < 0 ? 0
        : request.headers.mid(lengthAt + 15, request.headers.indexOf("\r\n", lengthAt) - lengthAt - 15).trimmed().toLongLong();
    if (buf.size() < end + 4 + length)
        return;
    request.body = buf.mid(end + 4, length);
    const QList<QByteArray> first = buf.left(buf.indexOf("\r\n")).split(' ');
    request.method = first.value(0);
    request.path = QString::fromLatin1(first.value(1));
    m_buffers.remove(s);
    const QString bare = request.path.section(QLatin1Char('?'), 0, 0);
    ++m_hits[bare];
    m_requested << request.path;

    Response r;
    if (const auto it = m_routes.constFind(bare); it != m_routes.cend()) {
        r = (*it)(request);
    } else {
        r.status = "404 Not Found";
        r.body = "<html><body><p>Not here</p></body></html>";
    }
    if (r.never)
        return;
    if (r.delayMs > 0) {
        QPointer<QTcpSocket> later(s);
        QTimer::singleShot(r.delayMs, this, [later, r] {
            if (later)
                answer(later, r);
        });
        return;
    }
    answer(s, r);
}

void HttpTestServer::answer(QTcpSocket *s, const Response &r)
{
    s->write("HTTP/1.0 " + r.status + "\r\nContent-Type: " + r.contentType + "\r\nContent-Length: "
             + QByteArray::number(r.body.size()) + "\r\n" + r.headers + "Connection: close\r\n\r\n" + r.body);
    s->disconnectFromHost();
}
