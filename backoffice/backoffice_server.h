#pragma once

#include "fault_injection.h"
#include "router.h"
#include "server_config.h"
#include "store.h"

#include <QAbstractHttpServer>
#include <QUrl>

namespace backoffice {

// The back office's HTTP(S) front: every request below /api/ goes through
// one dispatch (body limit, bearer token, routing table) and gets a JSON
// answer. Endpoints are rows in router(); see addAuthRoutes() for the form.
class BackofficeServer : public QAbstractHttpServer
{
    Q_OBJECT
public:
    explicit BackofficeServer(ServerConfig config, QObject *parent = nullptr);
    ~BackofficeServer() override;

    // Checks the options, opens the database (seeding demo users into an
    // empty one when config.demo), loads the certificate and starts listening.
    bool start(QString *error);

    quint16 port() const { return m_port; }
    bool usesTls() const { return !m_config.certificateFile.isEmpty(); }
    // http(s)://HOST:PORT/api/
    QUrl apiUrl() const;
    bool seededDemoData() const { return m_seededDemoData; }

    const ServerConfig &config() const { return m_config; }
    Store &store() { return m_store; }
    Router &router() { return m_router; }
    FaultInjector &faults() { return m_faults; }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    ApiReply dispatch(const QHttpServerRequest &request, QString *path);
    // The /_faults endpoint and the faults it sets; true when it answered
    // (or took over) the request.
    bool handleFault(const QHttpServerRequest &request, QTcpSocket *socket);
    std::optional<Session> authenticate(const QHttpServerRequest &request);
    void send(const QHttpServerRequest &request, QTcpSocket *socket, const ApiReply &reply);
    bool listenOn(const QHostAddress &address, QString *error);

    ServerConfig m_config;
    Store m_store;
    Router m_router;
    FaultInjector m_faults;
    quint16 m_port = 0;
    bool m_seededDemoData = false;
};

} // namespace backoffice
