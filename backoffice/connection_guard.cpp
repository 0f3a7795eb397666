#include "connection_guard.h"

#include <QTcpSocket>
#include <QTimer>

namespace backoffice {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// A client that announced a huge body is not waited for; its connection
// closes right after the answer.
constexpr qint64 kMaxDiscardBytes = 16 * 1024 * 1024;
constexpr int kDiscardTimeoutMs = 10'000;

// Content-Length of a complete header block; -1 when absent or unreadable
// (the HTTP layer then decides).
qint64 contentLength(QByteArrayView head)
{
    for (QByteArrayView line : QByteArray(head.toByteArray()).split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        if (line.first(colon).trimmed().compare("content-length", Qt::CaseInsensitive) != 0)
            continue;
        bool ok = false;
        const qint64 length = line.sliced(colon + 1).trimmed().toLongLong(&ok);
        return ok && length >= 0 ? length : -1;
    }
    return -1;
}

QByteArray reasonPhrase(int status)
{
    return status == 431 ? "Request Header Fields Too Large" : "Payload Too Large";
}

} // namespace

ConnectionGuard::ConnectionGuard(QTcpSocket *socket, QObject *httpServer, qint64 maxBodyBytes)
    : QObject(socket)
    , m_socket(socket)
    , m_httpServer(httpServer)
    , m_maxBodyBytes(maxBodyBytes)
{
    // Connected before the HTTP layer connects, so this runs first on every chunk.
    connect(socket, &QIODevice::readyRead, this, &ConnectionGuard::onReadyRead);
}

void ConnectionGuard::watch(QTcpSocket *socket, QObject *httpServer, qint64 maxBodyBytes)
{
    new ConnectionGuard(socket, httpServer, maxBodyBytes);
}

void ConnectionGuard::requestDone(QTcpSocket *socket)
{
    if (auto *guard = socket ? socket->findChild<ConnectionGuard *>(QString(),
                                                                   Qt::FindDirectChildrenOnly)
                             : nullptr)
        guard->reset();
}

void ConnectionGuard::reset()
{
    m_head.clear();
    m_headDone = false;
    m_received = 0;
}

void ConnectionGuard::onReadyRead()
{
    if (m_refused) {
        discard();
        return;
    }
    // The HTTP layer has read everything before this chunk, so what is
    // available now is exactly the new bytes.
    const qint64 fresh = m_socket->bytesAvailable();
    m_received += fresh;

    if (!m_headDone) {
        const qint64 room = kMaxHeadBytes + 4 - m_head.size();
        m_head += m_socket->peek(qMin(fresh, qMax<qint64>(room, 0)));
        qsizetype end = m_head.indexOf("\r\n\r\n");
        qsizetype bodyStart = end + 4;
        if (end < 0) {
            end = m_head.indexOf("\n\n");
            bodyStart = end + 2;
        }
        if (end >= 0) {
            m_headDone = true;
            const qint64 length = contentLength(QByteArrayView(m_head).first(end));
            if (length > m_maxBodyBytes) {
                refuse(413, "The request body is too large.",
                       bodyStart + length - m_received);
                return;
            }
        } else if (m_head.size() > kMaxHeadBytes) {
            refuse(431, "The request header is too large.", 0);
            return;
        }
    }
    // Chunked bodies announce no length; count them instead.
    if (m_received > m_maxBodyBytes + kMaxHeadBytes)
        refuse(413, "The request body is too large.", 0);
}

void ConnectionGuard::refuse(int status, const char *message, qint64 bytesStillComing)
{
    m_refused = true;
    if (m_httpServer)
        disconnect(m_socket, &QIODevice::readyRead, m_httpServer, nullptr);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->readAll();

    const QByteArray body = QByteArray("{\"message\":\"") + message + "\"}";
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status)
            + "\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    m_socket->write(answer);

    // Swallowing the rest of an announced body lets the client read the
    // answer instead of seeing the connection reset.
    m_toDiscard = bytesStillComing <= kMaxDiscardBytes ? bytesStillComing : 0;
    if (m_toDiscard <= 0) {
        m_socket->disconnectFromHost();
        return;
    }
    QTimer::singleShot(kDiscardTimeoutMs, this, [this] { m_socket->abort(); });
}

void ConnectionGuard::discard()
{
    m_toDiscard -= m_socket->readAll().size();
    if (m_toDiscard <= 0)
        m_socket->disconnectFromHost();
}

GuardedTcpServer::GuardedTcpServer(Watch watch, QObject *parent)
    : QTcpServer(parent)
    , m_watch(std::move(watch))
{
}

QTcpSocket *GuardedTcpServer::nextPendingConnection()
{
    QTcpSocket *socket = QTcpServer::nextPendingConnection();
    if (socket)
        m_watch(socket);
    return socket;
}

GuardedSslServer::GuardedSslServer(Watch watch, QObject *parent)
    : QSslServer(parent)
    , m_watch(std::move(watch))
{
}

QTcpSocket *GuardedSslServer::nextPendingConnection()
{
    QTcpSocket *socket = QSslServer::nextPendingConnection();
    if (socket)
        m_watch(socket);
    return socket;
}

} // namespace backoffice
