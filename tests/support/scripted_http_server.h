#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

// An HTTP/1.1 server on 127.0.0.1 and an ephemeral port that answers what a
// test scripts and records every request exactly as it arrived. Built on a
// bare QTcpServer so a test can also make it hang or drop the connection.
class ScriptedHttpServer : public QObject
{
    Q_OBJECT
public:
    // Drop resets the connection once the whole request is read; Close
    // shuts it down in order, also without an answer.
    enum class Action { Respond, Hang, Drop, Close, Trickle };

    struct Answer {
        Action action = Action::Respond;
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        int delayMs = 0;
        QList<std::pair<QByteArray, QByteArray>> headers; // extra response headers

        static Answer drop() { Answer a; a.action = Action::Drop; return a; }
        static Answer hang() { Answer a; a.action = Action::Hang; return a; }
        static Answer close() { Answer a; a.action = Action::Close; return a; }
        // A 200 whose body comes one byte at a time, `delayMs` apart: a
        // server that is never silent for long but never done.
        static Answer trickle(QByteArray body, int everyMs)
        {
            Answer a;
            a.action = Action::Trickle;
            a.body = std::move(body);
            a.delayMs = everyMs;
            return a;
        }
    };

    struct Request {
        QByteArray method;
        QString path;                     // as sent, e.g. "/api/login"
        QMap<QByteArray, QByteArray> headers; // names lower-cased
        QByteArray body;                  // exact bytes
        QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    };

    explicit ScriptedHttpServer(QObject *parent = nullptr);
    ~ScriptedHttpServer() override;

    // Base URL for the client: http://127.0.0.1:PORT/api/
    QString baseUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    // Answer for METHOD and the path under /api/ (e.g. "POST", "login").
    // Several answers for one route are used in turn; the last one repeats.
    void on(const QByteArray &method, const QString &apiPath, Answer answer);
    void respond(const QByteArray &method, const QString &apiPath, int status, const QByteArray &body,
                 const QByteArray &contentType = "application/json");

    // Forgets the answers scripted for a route.
    void forget(const QByteArray &method, const QString &apiPath);

    const QList<Request> &requests() const { return m_requests; }
    // The requests to one route (e.g. "POST", "login"), in order.
    QList<Request> requestsTo(const QByteArray &method, const QString &apiPath) const;
    void clearRequests() { m_requests.clear(); }
    // Waits (spinning the event loop) until `count` requests arrived.
    bool waitForRequests(int count, int timeoutMs = 5000);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void handle(QTcpSocket *socket, Request request);
    static void write(QTcpSocket *socket, const Answer &answer);

    QTcpServer m_server;
    QHash<QString, QList<Answer>> m_answers;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Request> m_requests;
};
