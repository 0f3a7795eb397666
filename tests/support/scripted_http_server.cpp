/*
 * Plays the server side of HTTP/1.1 on a loopback socket, driven by the event loop. Scripted
 * answers queue up under a key of verb and path. Incoming bytes gather per socket until a whole
 * request is there; it is then recorded and matched to its queue. The chosen answer decides
 * whether the reply goes out at once, late, byte by byte or not at all. Script a route before the
 * client calls it, since an unmatched request gets a 404 immediately.
 */
#include "scripted_http_server.h"

#include <QDeadlineTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// The match is exact: a query string is part of the path, so "GET /api/items?page=2" and "GET
// /api/items" are different routes.
QString routeKey(const QByteArray &method, const QString &path)
{
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

// Unlisted codes still give a complete status line, e.g. "HTTP/1.1 503 Status".
QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 422: return "Unprocessable Content";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    default: return "Status";
    }
}

} // namespace

ScriptedHttpServer::ScriptedHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedHttpServer::onNewConnection);
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("scripted server cannot listen: %s", qPrintable(m_server.errorString()));
}

ScriptedHttpServer::~ScriptedHttpServer()
{
    m_server.close();
}

QString ScriptedHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/").arg(m_server.serverPort());
}

void ScriptedHttpServer::on(const QByteArray &method, const QString &apiPath, Answer answer)
{
    // A leading slash in apiPath would give "/api//login", which no request for "/api/login"
    // matches.
    m_answers[routeKey(method, QStringLiteral("/api/") + apiPath)].append(std::move(answer));
}

void ScriptedHttpServer::respond(const QByteArray &method, const QString &apiPath, int status,
                                 const QByteArray &body, const QByteArray &contentType)
{
    Answer answer;
    answer.status = status;
    answer.body = body;
    answer.contentType = contentType;
    on(method, apiPath, answer);
}

QList<ScriptedHttpServer::Request> ScriptedHttpServer::requestsTo(const QByteArray &method, const QString &apiPath) const
{
    QList<Request> out;
    for (const Request &request : m_requests)
        if (request.method == method && request.path == QStringLiteral("/api/") + apiPath)
            out.append(request);
    return out;
}

void ScriptedHttpServer::forget(const QByteArray &method, const QString &apiPath)
{
    // Later requests to the route get the 404; those already recorded stay.
    m_answers.remove(routeKey(method, QStringLiteral("/api/") + apiPath));
}

bool ScriptedHttpServer::waitForRequests(int count, int timeoutMs)
{
    // Counts requests on all routes since the last clearRequests(), including those that arrived
    // before this call.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void ScriptedHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        // Otherwise the socket would belong to m_server and die with that member, after m_buffers
        // is gone but with the handlers below still connected.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            // The socket is still emitting this signal, so it can't be deleted on the spot.
            socket->deleteLater();
        });
    }
}

void ScriptedHttpServer::onReadyRead(QTcpSocket *socket)
{
    // One read may hold part of a request or several, so parsing resumes from what the last read
    // left over.
    QByteArray buffer = m_buffers.value(socket) + socket->readAll();
    QPointer<QTcpSocket> guard(socket);
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            break;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.path = QString::fromLatin1(requestLine.value(1));
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.insert(name, value);
            if (name == "content-length")
                length = value.toLongLong();
        }
        // The 4 is the blank line: headers ending at 120 with a 30-byte body need 154 bytes. With
        // fewer, nothing is recorded and the headers are parsed again on the next read.
        const qsizetype total = headerEnd + 4 + length;
        if (buffer.size() < total)
            break;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, total);
        handle(socket, std::move(request));
        // Once the answer closes the connection, further buffered requests are dropped. Storing
        // the buffer here could also bring back an entry the disconnected handler has removed.
        if (!guard || guard->state() != QAbstractSocket::ConnectedState)
            return;
    }
    m_buffers.insert(socket, buffer);
}

void ScriptedHttpServer::handle(QTcpSocket *socket, Request request)
{
    const QString key = routeKey(request.method, request.path);
    // Recorded before the answer is chosen, so hung, dropped and unmatched requests count too.
    m_requests.append(request);

    Answer answer;
    auto it = m_answers.find(key);
    if (it == m_answers.end() || it->isEmpty()) {
        answer.status = 404;
        answer.body = R"({"message":"no scripted answer"})";
    } else {
        // With 503 and 200 scripted, the first request gets 503 and all later ones 200.
        answer = it->size() > 1 ? it->takeFirst() : it->first();
    }

    switch (answer.action) {
    case Action::Hang:
        return;
    case Action::Drop:
        socket->abort();
        return;
    case Action::Close:
        socket->disconnectFromHost();
        return;
    case Action::Trickle: {
        // The full length is announced up front, so the client keeps waiting for the rest. The
        // answer's own status and extra headers aren't used here.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + answer.contentType + "\r\nContent-Length: "
                      + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n");
        const QByteArray out = answer.body;
        // As a child of the socket, the timer stops when the client goes away.
        auto *timer = new QTimer(socket);
        auto sent = std::make_shared<qsizetype>(0);
        connect(timer, &QTimer::timeout, socket, [socket, timer, out, sent] {
            // Closing takes a tick of its own: 3 bytes at 100 ms end at 300 ms, and the close
            // follows at 400 ms.
            if (*sent >= out.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(out.mid((*sent)++, 1));
        });
        timer->start(answer.delayMs);
        return;
    }
    case Action::Respond:
        break;
    }
    if (answer.delayMs > 0) {
        // The client may hang up during the delay, and the socket is then deleted.
        QPointer<QTcpSocket> guard(socket);
        QTimer::singleShot(answer.delayMs, this, [guard, answer] {
            if (guard)
                write(guard, answer);
        });
        return;
    }
    write(socket, answer);
}

void ScriptedHttpServer::write(QTcpSocket *socket, const Answer &answer)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reason(answer.status) + "\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    for (const auto &[name, value] : answer.headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += answer.body;
    socket->write(out);
    // Pending bytes are still sent before the socket closes.
    socket->disconnectFromHost();
}
