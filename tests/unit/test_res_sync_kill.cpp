#include "common/json.h"
#include "platform/secret_store.h"
#include "preferences.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// A restaurant terminal with 2,500 queued sales, killed again and again while
// it sends them in batches, and now and then the back office with it:
// afterwards every offline_id is on the server exactly once and the queue is
// empty.
class TestResSyncKill : public QObject
{
    Q_OBJECT

    QString m_serverDb;
    quint16 m_port = 0;
    std::unique_ptr<QProcess> m_backOffice;

    QString apiUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/").arg(m_port); }

    bool startBackOffice()
    {
        m_backOffice = std::make_unique<QProcess>();
        m_backOffice->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_backOffice->start(QStringLiteral(KASSORA_BACKOFFICE_PROGRAM),
                            {"--demo", "--db", m_serverDb, "--port", QString::number(m_port)});
        if (!m_backOffice->waitForStarted(5000))
            return false;
        return QTest::qWaitFor([&] {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            return probe.waitForConnected(200);
        }, 10000);
    }

    void killBackOffice()
    {
        m_backOffice->kill();
        m_backOffice->waitForFinished(5000);
    }

    // One column of a query on an SQLite file, sorted; empty when it cannot be read now.
    static QStringList column(const QString &dbPath, const QString &sql)
    {
        const QString name = QUuid::createUuid().toString();
        QStringList values;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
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

    // The offline ids still queued on the terminal.
    static QStringList queuedIds(const QString &prefsDb)
    {
        const QStringList texts = column(prefsDb, "SELECT CAST(value AS TEXT) FROM large_values WHERE key = 'offline_sales' "
                                                  "UNION ALL SELECT CAST(value AS TEXT) FROM preferences "
                                                  "WHERE key = 'offline_sales'");
        QStringList ids;
        for (const QString &text : texts) {
            const std::optional<Json> list = json::parse(text.toUtf8());
            if (list && list->is_array())
                for (const Json &sale : *list)
                    ids.append(json::toText(sale.value("offline_id", Json())));
        }
        ids.sort();
        return ids;
    }

private slots:
    void everyQueuedSaleArrivesExactlyOnce()
    {
        QTemporaryDir serverDir;
        m_serverDb = serverDir.filePath("backoffice.db");
        QTemporaryDir terminalDir;
        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            m_port = probe.serverPort();
        }
        QVERIFY(startBackOffice());

        // The queue as checkouts leave it: 2,500 sales, more than one request takes.
        Json queue = Json::array();
        QStringList ids;
        for (int i = 0; i < 2500; ++i) {
            const QString id = QStringLiteral("OFF-%1").arg(1700000000000LL + i);
            Json line = Json::object();
            line["id"] = 1 + i % 5;
            line["name"] = "Dish";
            line["sku"] = "Veg";
            line["price"] = 120.0;
            line["qty"] = 1 + i % 3;
            line["sent_qty"] = 0;
            line["unit"] = "plate";
            line["variant"] = "base";
            line["notes"] = "";
            Json sale = Json::object();
            sale["offline_id"] = id.toStdString();
            sale["cart"] = Json::array({line});
            sale["total_amount"] = 120.0 * double(1 + i % 3);
            sale["paid_amount"] = 120.0 * double(1 + i % 3);
            sale["discount"] = 0.0;
            sale["payment_method"] = "cash";
            sale["table_name"] = QStringLiteral("T%1").arg(1 + i % 9).toStdString();
            sale["customer_id"] = nullptr;
            sale["cgst"] = 0.0;
            sale["sgst"] = 0.0;
            sale["igst"] = 0.0;
            queue.push_back(std::move(sale));
            ids.append(id);
        }
        ids.sort();
        const QString config = terminalDir.filePath("config");
        const QString prefsDb = config + "/preferences.db";
        {
            Preferences store(config, std::make_shared<MemorySecretStore>());
            QCoro::waitFor(store.open());
            QVERIFY(QCoro::waitFor(store.setString(prefkeys::offlineSales, QString::fromUtf8(json::encode(queue)))));
        }
        QCOMPARE(queuedIds(prefsDb), ids);

        const QString program = QStringLiteral(KASSORA_RES_SYNC_TERMINAL);
        const QStringList args{apiUrl(), terminalDir.path(), "restaurant@kassora.demo", "demo1234"};
        auto *random = QRandomGenerator::global();
        int terminalKills = 0, backOfficeKills = 0, midRun = 0;
        for (int round = 0; round < 12 && !queuedIds(prefsDb).isEmpty(); ++round) {
            QProcess terminal;
            terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            terminal.start(program, args);
            QVERIFY2(terminal.waitForStarted(5000), qPrintable(terminal.errorString()));
            QVERIFY(QTest::qWaitFor([&] { return terminal.canReadLine() || terminal.state() == QProcess::NotRunning; },
                                    20000));
            // Killed on the server's progress: once it holds more of the
            // queue than before, or a little after the sync began.
            const qsizetype onServer = column(m_serverDb, "SELECT id FROM res_sales").size();
            const int step = int(random->bounded(1, 600));
            (void)QTest::qWaitFor([&] {
                return column(m_serverDb, "SELECT id FROM res_sales").size() >= onServer + step
                    || terminal.state() == QProcess::NotRunning;
            }, int(random->bounded(100, 3000)));
            const bool backOfficeToo = round % 4 == 2;
            if (backOfficeToo) {
                killBackOffice();
                ++backOfficeKills;
            }
            if (terminal.state() != QProcess::NotRunning) {
                ++terminalKills;
                const qsizetype left = queuedIds(prefsDb).size();
                midRun += left > 0 && left < ids.size() ? 1 : 0;
            }
            terminal.kill();
            terminal.waitForFinished(5000);
            if (backOfficeToo)
                QVERIFY(startBackOffice());
        }
        QVERIFY2(terminalKills >= 3, "too few kills landed during a sync");
        QVERIFY2(midRun >= 1, "no kill landed between two batches");

        QProcess last;
        last.start(program, args);
        QVERIFY(last.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 120000));
        QCOMPARE(last.exitCode(), 0);
        QVERIFY(queuedIds(prefsDb).isEmpty());
        killBackOffice();

        // Every sale once, by id: the replayed ones were recognised.
        QStringList onServer = column(m_serverDb, "SELECT COALESCE(offline_id, shared_offline_id) FROM res_sales "
                                                  "WHERE COALESCE(offline_id, shared_offline_id) LIKE 'OFF-%'");
        QCOMPARE(onServer, ids);
        qInfo("%d terminal kills (%d between batches), %d back-office kills", terminalKills, midRun, backOfficeKills);
    }

    void cleanup()
    {
        if (m_backOffice && m_backOffice->state() != QProcess::NotRunning)
            killBackOffice();
    }
};

QTEST_GUILESS_MAIN(TestResSyncKill)
#include "test_res_sync_kill.moc"
