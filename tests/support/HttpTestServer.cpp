#include "HttpTestServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <utility>

HttpTestServer::HttpTestServer()
{
    // No port is passed, so the system picks a free one. On failure QVERIFY leaves the constructor
    // before any route exists.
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

    Response wait;
    wait.held = true;
    wait.body = "<html><head><title>Waited</title></head><body><p>Waited page</p></body></html>";
    route(QStringLiteral("/wait"), wait);
    route(QStringLiteral("/echo"), [](const Request &request) {
        Response r;
        r.body = "<html><body><p id=\"target\">" + request.path.toHtmlEscaped().toUtf8() + "</p></body></html>";
        return r;
    });
    route(QStringLiteral("/auth"), [](const Request &request) {
        Response r;
        // "user:secret"
        if (request.headers.contains("Authorization: Basic dXNlcjpzZWNyZXQ=")) {
            r.body = "<html><head><title>Inside</title></head><body><p>Welcome in</p></body></html>";
        } else {
            r.status = "401 Unauthorized";
            r.headers = "WWW-Authenticate: Basic realm=\"Test realm\"\r\n";
            r.body = "<html><body><p>No entry</p></body></html>";
        }
        return r;
    });
    Response download;
    download.contentType = "application/octet-stream";
    download.headers = "Content-Disposition: attachment; filename=\"data.bin\"\r\n";
    download.body = downloadBody();
    route(QStringLiteral("/download"), download);
    Response blank;
    blank.body = "<html><body style=\"margin:0\"><a id=\"newwin\" href=\"/other\" target=\"_blank\" "
                 "style=\"display:block;width:300px;height:200px;background:#ccc\">new window</a></body></html>";
    route(QStringLiteral("/blank"), blank);
    Response popup;
    popup.body = "<html><body><p>Pop-up page</p><script>window.open('/other');</script></body></html>";
    route(QStringLiteral("/popup"), popup);
    Response alert;
    alert.body = "<html><body><p>Alert page</p><script>alert('Hello from the page');"
                 "document.title = 'after alert';</script></body></html>";
    route(QStringLiteral("/alert"), alert);
}

QByteArray HttpTestServer::downloadBody()
{
    // Every byte value, NUL included, in an order that a shifted copy would not match.
    QByteArray body;
    // 7 is odd, so each full run of 256 bytes holds every value once, and i / 256 moves the start
    // of the next run. Bytes 0, 1 and 2 are 0, 7 and 14; byte 256 is 1792 + 1 = 1793, cut to 1.
    for (int i = 0; i < 70000; ++i)
        body += char((i * 7 + i / 256) & 0xFF);
    return body;
}

void HttpTestServer::setHolding(bool on)
{
    m_holding = on;
    if (!on)
        release();
}

void HttpTestServer::release()
{
    // The list is emptied before the first write, so no response can go out twice. Clients that
    // have left show up as null pointers or closing sockets and are passed over.
    const auto held = std::exchange(m_held, {});
    for (const auto &[socket, response] : held)
        if (socket && socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, response);
}

int HttpTestServer::heldCount() const
{
    int n = 0;
    for (const auto &entry : m_held)
        if (entry.first && entry.first->state() == QAbstractSocket::ConnectedState)
            ++n;
    return n;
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
    const qsizetype length = lengthAt < 0
        ? 0
        : request.headers.mid(lengthAt + 15, request.headers.indexOf("\r\n", lengthAt) - lengthAt - 15)
              .trimmed()
              .toLongLong();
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

    // A route serves the paths below it too, unless they have routes of their own.
    auto it = m_routes.constFind(bare);
    for (QString parent = bare; it == m_routes.cend() && parent.lastIndexOf(QLatin1Char('/')) > 0;) {
        parent.truncate(parent.lastIndexOf(QLatin1Char('/')));
        it = m_routes.constFind(parent);
    }
    Response r;
    if (it != m_routes.cend()) {
        r = (*it)(request);
    } else {
        r.status = "404 Not Found";
        r.body = "<html><body><p>Not here</p></body></html>";
    }
    if (r.never)
        return;
    if (r.held && m_holding) {
        m_held.append({QPointer<QTcpSocket>(s), r});
        return;
    }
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
    const QByteArray body = r.cutAfter >= 0 ? r.body.left(r.cutAfter) : r.body;
    s->write("HTTP/1.0 " + r.status + "\r\nContent-Type: " + r.contentType + "\r\nContent-Length: "
        + QByteArray::number(r.body.size()) + "\r\n" + r.headers + "Connection: close\r\n\r\n" + body);
    s->disconnectFromHost();
}
