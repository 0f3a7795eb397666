#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUuid>

#include <memory>

// The kassora-backoffice program on a loopback port of its own, for tests
// that kill it and start it again on the same database.
class BackOfficeProcess
{
public:
    BackOfficeProcess(QString program, QString database)
        : m_program(std::move(program))
        , m_database(std::move(database))
    {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, 0))
            m_port = probe.serverPort();
    }
    ~BackOfficeProcess() { kill(); }

    QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(m_port); }

    // Started and taking connections.
    bool start(const QStringList &extraArguments = {})
    {
        m_process = std::make_unique<QProcess>();
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(m_program, QStringList{"--demo", "--db", m_database, "--port", QString::number(m_port)}
                                            + extraArguments);
        if (!m_process->waitForStarted(5000))
            return false;
        return QTest::qWaitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        }, 10000);
    }

    void kill()
    {
        if (!m_process || m_process->state() == QProcess::NotRunning)
            return;
        m_process->kill();
        m_process->waitForFinished(5000);
    }

private:
    QString m_program;
    QString m_database;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

// One column of a query on an SQLite file, sorted; empty when it cannot be
// read now (another process may be writing it).
inline QStringList sqliteColumn(const QString &dbPath, const QString &sql)
{
    const QString name = QUuid::createUuid().toString();
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=2000"));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(sql))
                while (query.next())
                    values.append(query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(name);
    values.sort();
    return values;
}
