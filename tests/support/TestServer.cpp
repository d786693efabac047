/*
 * Serves a fixed set of pages, plus those a test sets, to a browser running against the loopback
 * address. serve() gathers a socket's bytes until the header block is complete, logs the target
 * and picks the reply in one if-chain, where the first match wins. Replies leave through answer(),
 * except that a held "/slow" socket is parked in m_waiting for releaseSlow(). All of it is driven
 * by socket signals, so the test has to keep the event loop running.
 */
#include "TestServer.h"

#include <QTcpSocket>
#include <QTest>

TestServer::TestServer()
{
    // qFail() records the failure but does not return, so the constructor still finishes; port()
    // is then 0.
    if (!m_server.listen(QHostAddress::LocalHost))
        QTest::qFail("the test server cannot listen on 127.0.0.1", __FILE__, __LINE__);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_server.nextPendingConnection()) {
            connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
}

QString TestServer::url(const QString &path) const
{
    // The path is filled in last, so a "%20" in it is not taken for a placeholder.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
}

void TestServer::clearRequests()
{
    m_requests.clear();
    m_hits.clear();
}

QByteArray TestServer::downloadBody()
{
    QByteArray body;
    for (int i = 0; i < 70000; ++i)
        body += char((i * 7 + i / 256) & 0xFF);
    return body;
}

void TestServer::releaseSlow()
{
    // Set before the waiting sockets are answered and kept afterwards, so later "/slow" requests
    // skip the queue until holdSlow().
    m_slowReleased = true;
    const auto waiting = m_waiting;
    m_waiting.clear();
    // A client that gave up has had its socket deleted, which clears the QPointer, or is still
    // closing; neither gets a reply.
    for (const QPointer<QTcpSocket> &s : waiting)
        if (s && s->state() == QAbstractSocket::ConnectedState)
            answer(s, "200 OK", {}, "<html><head><title>Slow</title></head><body><p>Slow page</p></body></html>");
}

void TestServer::answer(QTcpSocket *s, const QByteArray &status, const QByteArray &headers, const QByteArray &body,
                        const QByteArray &type)
{
    s->write("HTTP/1.0 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: "
             + QByteArray::number(body.size()) + "\r\n" + headers + "Connection: close\r\n\r\n" + body);
    // Closes only once the buffered reply has been sent, so a long body such as the download is
    // not cut off.
    s->disconnectFromHost();
}

void TestServer::serve(QTcpSocket *s)
{
    QByteArray &buf = m_buffers[s];
    buf += s->readAll();
    if (!buf.contains("\r\n\r\n"))
        return;
    const QByteArray head = buf.left(buf.indexOf("\r\n\r\n"));
    // Ends the life of buf; head is a separate copy and stays valid.
    m_buffers.remove(s);
    const QList<QByteArray> first = head.left(head.indexOf("\r\n")).split(' ');
    const QString target = QString::fromLatin1(first.value(1));
    // Browsers ask for the icon on their own, which would make the request order unpredictable for
    // a test. The hit count below still includes it.
    if (target != QLatin1String("/favicon.ico"))
        m_requests << target;
    ++m_hits[target];
    const QString path = target.section(QLatin1Char('?'), 0, 0);

    // Test pages come first and are compared with the query included: setPage("/page", ...)
    // replaces the built-in page, but "/page?x=1" still gets the built-in one.
    if (m_pages.contains(target)) {
        answer(s, "200 OK", {}, m_pages.value(target));
    } else if (path == QLatin1String("/page")) {
        answer(s, "200 OK", {},
               "<html><head><title>Test page</title></head><body><p>Hello page</p>"
               "<a id=\"next\" href=\"/other\">next</a></body></html>");
    } else if (path == QLatin1String("/other")) {
        answer(s, "200 OK", {}, "<html><head><title>Other</title></head><body><p>Other page</p></body></html>");
    } else if (path == QLatin1String("/redirect")) {
        answer(s, "302 Found", "Location: /page\r\n", {});
    } else if (path == QLatin1String("/slow")) {
        if (m_slowReleased)
            answer(s, "200 OK", {}, "<html><head><title>Slow</title></head><body><p>Slow page</p></body></html>");
        else
            m_waiting << s;
    } else if (path == QLatin1String("/blank")) {
        answer(s, "200 OK", {},
               "<html><body style=\"margin:0\"><a id=\"newwin\" href=\"/other\" target=\"_blank\" "
               "style=\"display:block;width:300px;height:200px;background:#ccc\">new window</a></body></html>");
    } else if (path == QLatin1String("/popup")) {
        answer(s, "200 OK", {},
               "<html><body><p>Pop-up page</p><script>window.open('/other');</script></body></html>");
    } else if (path == QLatin1String("/alert")) {
        answer(s, "200 OK", {},
               "<html><body><p>Alert page</p><script>alert('Hello from the page');"
               "document.title = 'after alert';</script></body></html>");
    } else if (path == QLatin1String("/auth")) {
        // "user:secret"
        if (head.contains("Authorization: Basic dXNlcjpzZWNyZXQ="))
            answer(s, "200 OK", {}, "<html><head><title>Inside</title></head><body><p>Welcome in</p></body></html>");
        else
            answer(s, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"Test realm\"\r\n",
                   "<html><body><p>No entry</p></body></html>");
    } else if (path == QLatin1String("/download")) {
        answer(s, "200 OK", "Content-Disposition: attachment; filename=\"data.bin\"\r\n", downloadBody(),
               "application/octet-stream");
    } else if (path.startsWith(QLatin1String("/echo"))) {
        // The prefix match also brings "/echo/a" and "/echoes" here. Escaping keeps markup
        // characters in the target visible as text.
        answer(s, "200 OK", {},
               "<html><body><p id=\"target\">" + target.toHtmlEscaped().toUtf8() + "</p></body></html>");
    } else {
        answer(s, "404 Not Found", {}, "<html><body><p>Not here</p></body></html>");
    }
}
