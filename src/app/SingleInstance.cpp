#include "app/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtEndian>

#include <cstdio>
#include <memory>

// A request is a 4-byte big-endian length and that many bytes: the greeting, then each item
// in UTF-8, each followed by a NUL (no file name or address holds one). The answer is "OK\n".

namespace {

const QByteArray Greeting = QByteArrayLiteral("QUILLANE/1");
const QByteArray Answer = QByteArrayLiteral("OK\n");
// Far more than a command line can hold; a larger request is not from a start of ours.
constexpr quint32 LargestRequest = 8u << 20;

QByteArray encode(const QStringList &items)
{
    QByteArray payload = Greeting + '\0';
    for (const QString &item : items)
        payload += item.toUtf8() + '\0';
    QByteArray message(4, '\0');
    qToBigEndian<quint32>(quint32(payload.size()), message.data());
    return message + payload;
}

// The items of a whole request's payload; false when it is not a request of ours.
bool decode(const QByteArray &payload, QStringList *items)
{
    QList<QByteArray> parts = payload.split('\0');
    if (parts.size() < 2 || parts.takeFirst() != Greeting || !parts.takeLast().isEmpty())
        return false;
    for (const QByteArray &part : parts)
        *items << QString::fromUtf8(part);
    return true;
}

QString sessionTag()
{
    QString tag = QGuiApplication::platformName();
    QString display;
    if (tag.startsWith(QLatin1String("xcb")))
        display = qEnvironmentVariable("DISPLAY");
    else if (tag.startsWith(QLatin1String("wayland")))
        display = qEnvironmentVariable("WAYLAND_DISPLAY");
    // ":0" and ":0.0" are one display.
    static const QRegularExpression screen(QStringLiteral("(:\\d+)\\.\\d+$"));
    display.replace(screen, QStringLiteral("\\1"));
    if (!display.isEmpty())
        tag += QLatin1Char('-') + display;
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    return tag.replace(unsafe, QStringLiteral("_"));
}

} // namespace

SingleInstance::SingleInstance(const QString &serverPath, QObject *parent)
    : QObject(parent), m_path(serverPath.isEmpty() ? defaultServerPath() : serverPath)
{ }

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket's file
}

QString SingleInstance::defaultServerPath()
{
    // Only a folder of the user's own: in a shared one another user could take the files.
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/quillane-") + sessionTag();
}

bool SingleInstance::isListening() const { return m_server && m_server->isListening(); }

SingleInstance::Outcome SingleInstance::claim(const QStringList &items, int answerTimeoutMs)
{
    m_outcome = First;
    if (m_path.isEmpty())
        return m_outcome; // no runtime folder: every start has a frame of its own
    // Two starts at one moment: the one that loses the race to listen hands over instead.
    for (int attempt = 0; attempt < 3; ++attempt) {
        bool answered = false;
        if (handOver(items, answerTimeoutMs, &answered)) {
            m_outcome = answered ? HandedOver : Failed;
            if (!answered)
                std::fputs("Quillane is running but did not take the files.\n", stderr);
            return m_outcome;
        }
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        auto server = std::make_unique<QLocalServer>(this);
        server->setSocketOptions(QLocalServer::UserAccessOption);
        if (server->listen(m_path)) {
            m_server = server.release();
            connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
            break;
        }
        if (server->serverError() != QAbstractSocket::AddressInUseError) {
            qWarning("Quillane cannot listen on %s: %s", qPrintable(m_path), qPrintable(server->errorString()));
            break;
        }
    }
    return m_outcome;
}

bool SingleInstance::handOver(const QStringList &items, int answerTimeoutMs, bool *answered)
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(2000)) {
        // A socket's file that nobody listens on is left from a program that ended
        // without closing it: remove it so that this start can listen.
        if (socket.error() == QLocalSocket::ConnectionRefusedError)
            QLocalServer::removeServer(m_path);
        return false;
    }
    socket.write(encode(items));
    socket.waitForBytesWritten(answerTimeoutMs);
    QByteArray reply;
    while (reply.size() < Answer.size() && socket.waitForReadyRead(answerTimeoutMs))
        reply += socket.readAll();
    *answered = reply.startsWith(Answer);
    return true;
}

void SingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    }
}

void SingleInstance::readRequest(QLocalSocket *socket)
{
    QByteArray buffer = socket->property("request").toByteArray() + socket->readAll();
    if (buffer.size() < 4) {
        socket->setProperty("request", buffer);
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > LargestRequest) {
        socket->abort();
        return;
    }
    if (quint32(buffer.size()) - 4 < length) {
        socket->setProperty("request", buffer);
        return;
    }
    socket->setProperty("request", QVariant());
    QStringList items;
    if (!decode(buffer.mid(4, length), &items)) {
        socket->abort();
        return;
    }
    // Answer first: the start that sent the items ends at once, even while a message about
    // one of them waits for the person.
    socket->write(Answer);
    socket->flush();
    socket->disconnectFromServer();
    m_pending.enqueue(items);
    QMetaObject::invokeMethod(this, &SingleInstance::deliver, Qt::QueuedConnection);
}

void SingleInstance::open(const QStringList &items)
{
    m_pending.enqueue(items);
    deliver();
}

bool SingleInstance::eventFilter(QObject *, QEvent *event)
{
    // A window is unblocked when the modal dialog over it closes.
    if (event->type() == QEvent::WindowUnblocked && m_waitingForDialog)
        QMetaObject::invokeMethod(this, &SingleInstance::deliver, Qt::QueuedConnection);
    return false;
}

void SingleInstance::deliver()
{
    // A start that comes while an earlier one's items are being opened waits for them.
    if (m_delivering || m_pending.isEmpty())
        return;
    // Nothing opens behind the back of a dialog the person is answering (nor does the frame
    // come in front of it): the items wait until it has closed.
    if (QApplication::activeModalWidget()) {
        if (!m_waitingForDialog) {
            m_waitingForDialog = true;
            qApp->installEventFilter(this);
        }
        return;
    }
    if (m_waitingForDialog) {
        m_waitingForDialog = false;
        qApp->removeEventFilter(this);
    }
    m_delivering = true;
    while (!m_pending.isEmpty()) {
        const QStringList items = m_pending.dequeue();
        if (onItems)
            onItems(items);
    }
    m_delivering = false;
}
