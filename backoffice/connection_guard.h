#pragma once

#include <QPointer>
#include <QSslServer>
#include <QTcpServer>

#include <functional>

namespace backoffice {

// The HTTP layer keeps a whole request in memory before anyone sees it. This
// guard watches each connection's bytes ahead of it and answers 413 (or 431
// for an endless header) as soon as a request announces or sends more than
// the limit, then closes the connection.
class ConnectionGuard : public QObject
{
    Q_OBJECT
public:
    // httpServer: the object the HTTP layer connected the socket's readyRead
    // to; a refused request is taken away from it.
    static void watch(QTcpSocket *socket, QObject *httpServer, qint64 maxBodyBytes);

    // Call when a request on socket was handled: the next bytes start a new one.
    static void requestDone(QTcpSocket *socket);

private:
    ConnectionGuard(QTcpSocket *socket, QObject *httpServer, qint64 maxBodyBytes);

    void onReadyRead();
    void refuse(int status, const char *message, qint64 bytesStillComing);
    void discard();
    void reset();

    QTcpSocket *m_socket;
    QPointer<QObject> m_httpServer;
    qint64 m_maxBodyBytes;

    QByteArray m_head; // the request's start, up to the end of its header
    bool m_headDone = false;
    qint64 m_received = 0; // bytes of the current request so far

    bool m_refused = false;
    qint64 m_toDiscard = 0; // announced body bytes to swallow before closing
};

// Listening sockets that put a ConnectionGuard on each connection before the
// HTTP layer takes it.
class GuardedTcpServer : public QTcpServer
{
public:
    using Watch = std::function<void(QTcpSocket *)>;
    GuardedTcpServer(Watch watch, QObject *parent = nullptr);
    QTcpSocket *nextPendingConnection() override;

private:
    Watch m_watch;
};

class GuardedSslServer : public QSslServer
{
public:
    using Watch = std::function<void(QTcpSocket *)>;
    GuardedSslServer(Watch watch, QObject *parent = nullptr);
    QTcpSocket *nextPendingConnection() override;

private:
    Watch m_watch;
};

} // namespace backoffice
