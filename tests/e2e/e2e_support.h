#pragma once

// Restaurant terminals as processes (res_terminal, driven over stdin/stdout)
// and the reference back office, for the tests that run several of them in a
// network namespace of their own.

#include "backoffice_process.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <deque>
#include <functional>
#include <memory>

namespace e2e {

inline const char *kPassword = "e2e-pass-2026";
inline const char *kEmail = "restaurant@kassora.demo";

inline bool run(const QStringList &command)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(command.first(), command.mid(1));
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

inline quint16 freeTcpPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// A link with the default route: 255.255.255.255 leaves through it and every
// socket on port 8888 in this namespace gets a copy.
inline bool addBroadcastRoute()
{
    return run({"ip", "link", "add", "kassora-a", "type", "veth", "peer", "name", "kassora-b"})
        && run({"ip", "addr", "add", "10.213.0.1/24", "dev", "kassora-a"}) && run({"ip", "link", "set", "kassora-a", "up"})
        && run({"ip", "link", "set", "kassora-b", "up"}) && run({"ip", "route", "add", "default", "dev", "kassora-a"});
}

inline void removeBroadcastLink()
{
    QProcess::execute("sh", {"-c", "ip link del kassora-a 2>/dev/null; true"}); // the veth pair goes with it
}

// One terminal process and its command line: ask() waits for the answer;
// send() queues a command whose answer is handed to a callback, so several
// terminals can be driven at once.
class Terminal
{
public:
    using Answered = std::function<void(const QString &)>;

    explicit Terminal(const QString &apiUrl, const QString &storedCarts = {})
    {
        QDir(m_profile.path()).mkpath("config");
        QDir(m_profile.path()).mkpath("data");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KASSORA_API_BASE_URL", apiUrl);
        env.insert("XDG_CONFIG_HOME", m_profile.path() + "/xdg-config");
        env.insert("XDG_DATA_HOME", m_profile.path() + "/xdg-data");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        QObject::connect(&m_process, &QProcess::readyReadStandardError, [this] {
            m_errors += m_process.readAllStandardError();
        });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { deliver(); });
        QStringList args{m_profile.path(), kEmail, kPassword};
        if (!storedCarts.isEmpty())
            args << storedCarts;
        m_process.start(KASSORA_RES_TERMINAL, args);
    }
    ~Terminal()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    QString nextLine(int ms = 30000)
    {
        if (!QTest::qWaitFor([&] { return !m_lines.empty() || m_process.state() == QProcess::NotRunning; }, ms))
            return {};
        if (m_lines.empty())
            return {};
        const QString line = m_lines.front();
        m_lines.pop_front();
        return line;
    }

    QString ask(const QString &command, int ms = 10000)
    {
        m_process.write(command.toUtf8() + "\n");
        return nextLine(ms);
    }

    // Asks until the answer is `expected` (or 20 s went by); the last answer.
    QString askUntil(const QString &command, const QString &expected)
    {
        QString last;
        (void)QTest::qWaitFor([&] { return (last = ask(command)) == expected; }, 20000);
        return last;
    }

    void send(const QString &command, Answered answered)
    {
        m_waiting.push_back(std::move(answered));
        m_process.write(command.toUtf8() + "\n");
    }
    bool busy() const { return !m_waiting.empty(); }

    QString errors() const { return QString::fromUtf8(m_errors); }
    qint64 pid() const { return m_process.processId(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    bool waitForExit(int ms) { return m_process.waitForFinished(ms); }
    // After quit: ended by itself, with exit code 0.
    bool quitCleanly(int ms)
    {
        m_process.write("quit\n");
        return m_process.waitForFinished(ms) && m_process.exitStatus() == QProcess::NormalExit
            && m_process.exitCode() == 0;
    }

private:
    void deliver()
    {
        while (m_process.canReadLine()) {
            const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
            if (!m_waiting.empty()) {
                Answered answered = std::move(m_waiting.front());
                m_waiting.pop_front();
                answered(line);
            } else {
                m_lines.push_back(line);
            }
        }
    }

    QTemporaryDir m_profile;
    QProcess m_process;
    QByteArray m_errors;
    std::deque<QString> m_lines;
    std::deque<Answered> m_waiting;
};

// The reference back office on a loopback port, with demo data and fault injection.
class BackOffice
{
public:
    BackOffice() : m_process(KASSORA_BACKOFFICE_PROGRAM, m_dir.filePath(QStringLiteral("backoffice.db"))) {}

    QString apiUrl() const { return m_process.apiUrl(); }
    QString database() const { return m_dir.filePath(QStringLiteral("backoffice.db")); }
    bool start() { return m_process.start({"--fault-injection", "--demo-password", kPassword}); }

    // One request as the test itself (signed in as the demo restaurant); the answer's JSON.
    QJsonObject call(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                     const QByteArray &contentType = "application/json")
    {
        if (m_token.isEmpty() && path != "login") {
            const QJsonObject login = call("POST", "login",
                                           QByteArray("email=") + kEmail + "&password=" + kPassword + "&device_name=e2e",
                                           "application/x-www-form-urlencoded");
            m_token = login.value("data").toObject().value("token").toString().toUtf8();
        }
        QNetworkAccessManager manager;
        // "/_faults" and the like sit beside the API, not under it.
        QNetworkRequest request(QUrl(path.startsWith('/') ? QUrl(apiUrl()).resolved(QUrl(path)).toString()
                                                          : apiUrl() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        if (!m_token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + m_token);
        QNetworkReply *reply = manager.sendCustomRequest(request, verb, body);
        (void)QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        delete reply;
        return answer;
    }

    // The server's shared carts, as every terminal's poll reads them.
    QJsonObject liveCarts() { return call("GET", "res/pos-data").value("data").toObject().value("live_carts").toObject(); }

private:
    QTemporaryDir m_dir;
    BackOfficeProcess m_process;
    QByteArray m_token;
};

// A kitchen printer: takes every byte, closes when the terminal has said all.
class KitchenPrinter : public QObject
{
public:
    KitchenPrinter()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                auto *bytes = new QByteArray;
                connect(socket, &QTcpSocket::readyRead, socket, [socket, bytes] { *bytes += socket->readAll(); });
                connect(socket, &QTcpSocket::readChannelFinished, socket, [this, socket, bytes] {
                    *bytes += socket->readAll();
                    tickets.append(*bytes);
                    delete bytes;
                    socket->disconnectFromHost();
                    socket->deleteLater();
                });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    QList<QByteArray> tickets;

private:
    QTcpServer m_server;
};

} // namespace e2e
