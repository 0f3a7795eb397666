#include "backoffice_server.h"
#include "db_helper.h"
#include "test_env.h"

#include <QSqlQuery>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>


// Kills a syncing terminal at random points, again and again: afterwards
// every queued sale is on the server exactly once and the queue is empty.
class TestSyncKill : public QObject
{
    Q_OBJECT

private slots:
    void everySaleArrivesExactlyOnce()
    {
        QTemporaryDir serverDir;
        backoffice::ServerConfig config;
        config.databasePath = serverDir.filePath("backoffice.db");
        config.demo = true;
        backoffice::BackofficeServer server(config);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));

        QTemporaryDir terminalDir;
        const int kSales = 150;
        {
            DatabaseHelper queue(terminalDir.filePath("data"));
            for (int i = 0; i < kSales; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                Json line = Json::object();
                line["id"] = 1 + i % 5;
                line["name"] = "item";
                line["price"] = 10.0;
                line["quantity"] = 1.0;
                line["stock"] = 100.0;
                line["discount"] = 0.0;
                line["unit_mode"] = "unit";
                Json sale = Json::object();
                sale["offline_id"] = id.toStdString();
                sale["cart"] = Json::array({line});
                sale["total_amount"] = 10.0;
                sale["discount"] = 0.0;
                sale["payment_type"] = "cash";
                sale["payment_method"] = "cash";
                sale["customer_id"] = nullptr;
                QVERIFY(queue.saveSaleLocally(id, sale));
            }
        }
        const QString program = QStringLiteral(KASSORA_SYNC_TERMINAL);
        const QStringList args{server.apiUrl().toString(), terminalDir.path(), "cashier@kassora.demo", "demo1234"};
        {
            // Prices from the demo catalogue, so the server accepts every sale.
            DatabaseHelper queue(terminalDir.filePath("data"));
            const auto pending = queue.getPendingSales();
            QVERIFY(pending);
            for (const auto &row : *pending) {
                Json sale = Json::parse(row.payload.toStdString());
                const qint64 productId = sale["cart"][0]["id"].get<qint64>();
                QSqlQuery query = server.store().exec(
                    QStringLiteral("SELECT selling_paise FROM products WHERE id = ?"), {productId});
                QVERIFY(query.next());
                const double price = query.value(0).toLongLong() / 100.0;
                sale["cart"][0]["price"] = price;
                sale["total_amount"] = price;
                QVERIFY(queue.saveSaleLocally(row.offlineId, sale));
            }
        }

        auto *random = QRandomGenerator::global();
        DatabaseHelper observer(terminalDir.filePath("data"));
        bool killedMidQueue = false;
        for (int round = 0; round < 8; ++round) {
            QProcess terminal;
            terminal.start(program, args);
            QVERIFY2(terminal.waitForStarted(5000), qPrintable(terminal.errorString()));
            QTest::qWait(int(random->bounded(150, 700)));
            terminal.kill();
            terminal.waitForFinished(5000);
            const qsizetype left = observer.getPendingSales().value_or(QList<DatabaseHelper::PendingRow>{}).size();
            killedMidQueue = killedMidQueue || (left > 0 && left < kSales);
        }
        QVERIFY2(killedMidQueue, "no kill landed in the middle of a sync");
        QProcess last;
        last.start(program, args);
        QVERIFY(last.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 60000));
        QCOMPARE(last.exitCode(), 0);

        DatabaseHelper queue(terminalDir.filePath("data"));
        QVERIFY(queue.getPendingSales()->isEmpty());
        QSqlQuery count = server.store().exec(QStringLiteral("SELECT COUNT(*) FROM sales"), {});
        QVERIFY(count.next());
        QCOMPARE(count.value(0).toInt(), kSales);
    }
};

QTEST_GUILESS_MAIN(TestSyncKill)
#include "test_sync_kill.moc"
