/*
 * Runs the HTTP or HTTPS listener and turns each request into one JSON reply. start() goes from
 * config to database to socket, so no connection is accepted before the store is open. A request
 * then passes the fault injector, if enabled, and dispatch(), which checks prefix, body size,
 * route and token before it calls the handler; send() writes the result. Handlers registered in
 * the constructor share the store and config members with the server.
 */
#include "backoffice_server.h"

#include "auth_routes.h"
#include "connection_guard.h"
#include "credentials.h"
#include "demo_data.h"
#include "restaurant_routes.h"
#include "retail_routes.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcHttp, "kassora.backoffice.http", QtInfoMsg)

namespace backoffice {

namespace {

const QString kApiPrefix = QStringLiteral("/api/");

// For the log lines only; a value the enum does not know is written as "?".
QByteArray methodName(QHttpServerRequest::Method method)
{
    const char *key = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    return key ? QByteArray(key).toUpper() : QByteArray("?");
}

// Writes to *tls only once both the certificate chain and the key have loaded; on failure *error
// names the file concerned.
bool loadTls(const ServerConfig &config, QSslConfiguration *tls, QString *error)
{
    const QList<QSslCertificate> chain = QSslCertificate::fromPath(config.certificateFile);
    if (chain.isEmpty()) {
        *error = QStringLiteral("%1: no PEM certificate in it").arg(config.certificateFile);
        return false;
    }
    QFile keyFile(config.keyFile);
    if (!keyFile.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(config.keyFile, keyFile.errorString());
        return false;
    }
    const QByteArray pem = keyFile.readAll();
    QSslKey key;
    // QSslKey has to be told the algorithm, so each is tried on the same bytes until one gives a
    // key.
    for (const auto algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
        key = QSslKey(pem, algorithm);
        if (!key.isNull())
            break;
    }
    if (key.isNull()) {
        *error = QStringLiteral("%1: no unencrypted PEM private key in it").arg(config.keyFile);
        return false;
    }
    *tls = QSslConfiguration::defaultConfiguration();
    tls->setLocalCertificateChain(chain);
    tls->setPrivateKey(key);
    tls->setProtocol(QSsl::TlsV1_2OrLater);
    tls->setPeerVerifyMode(QSslSocket::VerifyNone); // terminals sign in with tokens, not certificates
    return true;
}

} // namespace

// The store's path is read from m_config, as the parameter has been moved from by then; this
// relies on m_config being declared before m_store. The router is declared after both, so it is
// destroyed before the objects its handlers refer to.
BackofficeServer::BackofficeServer(ServerConfig config, QObject *parent)
    : QAbstractHttpServer(parent)
    , m_config(std::move(config))
    , m_store(m_config.databasePath)
{
    addAuthRoutes(m_router, m_store, m_config);
    addRetailRoutes(m_router, m_store, m_config);
    addRestaurantRoutes(m_router, m_store, m_config);
}

BackofficeServer::~BackofficeServer() = default;

bool BackofficeServer::start(QString *error)
{
    // Lets a caller pass null for error while the steps below write to it freely.
    QString ignored;
    if (!error)
        error = &ignored;
    if (!validateConfig(m_config, error))
        return false;
    // Dereferenced without a test, so validateConfig() must have refused any host that parseHost()
    // cannot read.
    const QHostAddress address = *parseHost(m_config.host);

    if (!m_store.open(error))
        return false;
    if (m_config.demo) {
        try {
            // Seeding comes before listening, so the first sign-in already finds the demo users.
            m_seededDemoData = seedDemoData(m_store, m_config.demoPassword);
        } catch (const StoreError &e) {
            *error = QStringLiteral("cannot seed the demo data: %1").arg(QString::fromUtf8(e.what()));
            return false;
        }
    }
    return listenOn(address, error);
}

bool BackofficeServer::listenOn(const QHostAddress &address, QString *error)
{
    // Own listening sockets rather than listen(): the guard has to see each
    // connection before the HTTP layer starts buffering it.
    const auto watch = [this](QTcpSocket *socket) {
        ConnectionGuard::watch(socket, this, m_config.maxBodyBytes);
    };
    QTcpServer *server = nullptr;
    if (usesTls()) {
        QSslConfiguration tls;
        if (!loadTls(m_config, &tls, error))
            return false;
        auto *sslServer = new GuardedSslServer(watch, this);
        sslServer->setSslConfiguration(tls);
        server = sslServer;
    } else {
        server = new GuardedTcpServer(watch, this);
    }
    // On failure the error text has to be read before the socket object is deleted.
    if (!server->listen(address, m_config.port)) {
        *error = QStringLiteral("cannot listen on %1 port %2: %3")
                         .arg(address.toString())
                         .arg(m_config.port)
                         .arg(server->errorString());
        delete server;
        return false;
    }
    bind(server);
    // Read back from the socket, because QTcpServer picks a free port itself when asked for port
    // 0.
    m_port = server->serverPort();
    return true;
}

// Meaningful after start() has succeeded; until then the port is still 0.
QUrl BackofficeServer::apiUrl() const
{
    QUrl url;
    url.setScheme(usesTls() ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(parseHost(m_config.host).value_or(QHostAddress()).toString());
    url.setPort(m_port);
    url.setPath(kApiPrefix);
    return url;
}

// Returns true in every case, so the base class never goes on to missingHandler(). An exception
// from a handler or the store ends as a 500 whose cause goes to the log, not to the client.
bool BackofficeServer::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    ConnectionGuard::requestDone(socket);
    if (m_config.faultInjection && handleFault(request, socket))
        return true;
    QString path;
    ApiReply reply;
    try {
        reply = dispatch(request, &path);
    } catch (const std::exception &e) {
        qCWarning(lcHttp) << "request failed:" << e.what();
        reply = messageReply(500, "Server error.");
    }
    qCInfo(lcHttp).noquote() << methodName(request.method()) << request.url().path()
                             << reply.status;
    send(request, socket, reply);
    return true;
}

// False lets the request go on to dispatch(). The injector sees paths without the prefix, so
// "/api/login" reaches it as "login".
bool BackofficeServer::handleFault(const QHttpServerRequest &request, QTcpSocket *socket)
{
    const QString fullPath = request.url().path();
    if (fullPath == FaultInjector::kControlPath) {
        // Whoever reaches this can make the server misbehave: only this machine.
        const ApiReply reply = socket->peerAddress().isLoopback()
                ? m_faults.control(request, m_config.maxBodyBytes)
                : messageReply(403, "Faults are set from this machine only.");
        qCInfo(lcHttp).noquote() << methodName(request.method()) << fullPath << reply.status;
        send(request, socket, reply);
        return true;
    }
    return fullPath.startsWith(kApiPrefix)
            && m_faults.intercept(request, fullPath.mid(kApiPrefix.size()), socket);
}

void BackofficeServer::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // handleRequest() answers everything; this is only the base class's fallback.
    send(request, socket, messageReply(404, "Not found."));
}

// Sets *path only for requests below the prefix. The order of the checks decides the answer: an
// oversized body gets 413 even without a token, while a body of exactly maxBodyBytes passes.
ApiReply BackofficeServer::dispatch(const QHttpServerRequest &request, QString *path)
{
    const QString fullPath = request.url().path();
    if (!fullPath.startsWith(kApiPrefix))
        return messageReply(404, "Not found.");
    *path = fullPath.mid(kApiPrefix.size());

    if (request.body().size() > m_config.maxBodyBytes)
        return messageReply(413, "The request body is too large.");

    Router::Match match = m_router.match(request.method(), *path);
    ApiRequest apiRequest{request, *path, std::move(match.params), std::nullopt};
    // A path without a route needs a token too: without one, an unknown path answers 401, and 404
    // or 405 are told only to a signed-in client.
    if (!match.route || match.route->access != Access::Public) {
        apiRequest.session = authenticate(request);
        if (!apiRequest.session)
            return messageReply(401, "Unauthenticated.");
    }
    // A known path under another method gives 405; for instance GET login with a valid token, as
    // long as only POST is registered for it.
    if (!match.route)
        return match.pathKnown ? messageReply(405, "Method not allowed.")
                               : messageReply(404, "Not found.");
    return match.route->handler(apiRequest);
}

// For "Bearer abc" the space is at 6, the scheme is the 6 characters before it, and the token is
// "abc". The scheme matches in any case, and extra spaces before the token are trimmed.
std::optional<Session> BackofficeServer::authenticate(const QHttpServerRequest &request)
{
    const QString header = QString::fromLatin1(request.value("Authorization")).trimmed();
    const qsizetype space = header.indexOf(u' ');
    if (space < 0 || header.left(space).compare(QLatin1String("Bearer"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    const QString token = header.mid(space + 1).trimmed();
    // Text that does not have the form of a token is turned away before any hashing or database
    // lookup.
    if (!looksLikeApiToken(token))
        return std::nullopt;
    return m_store.findSession(apiTokenHash(token));
}

void BackofficeServer::send(const QHttpServerRequest &request, QTcpSocket *socket,
                            const ApiReply &reply)
{
    // Encoded first because Content-Length counts the UTF-8 bytes, not characters.
    const QByteArray body = encodeJson(reply.body);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", "application/json");
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    // Headers a handler adds, such as the Cache-Control of a login, follow the fixed ones and must
    // come before the body.
    for (const auto &[name, value] : reply.headers)
        responder.writeHeader(name, value);
    responder.writeBody(body);
}

} // namespace backoffice
