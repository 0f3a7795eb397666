/*
 * Fills a terminal's offline queue, then runs the sync program against a separate back office
 * process and kills one or both over several rounds. The queue and the server database are on disk
 * and outlive the killed processes, so each round resumes from what the last one left. A second
 * handle on the queue measures progress and picks the moment to kill. A final uninterrupted run
 * must drain the queue before the server's tables are compared with the recorded ids.
 */
#include "backoffice_server.h"
#include "db_helper.h"
#include "backoffice_process.h"
#include "test_env.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Kills a syncing terminal, and now and then the back office, at points
// chosen on the queue's progress, again and again: afterwards every queued
// sale, payment and cash-out is on the server exactly once, id by id, and
// the queue is empty.
class TestSyncKill : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackOfficeProcess> m_backOffice;

private slots:
    void everyQueuedRecordArrivesExactlyOnce()
    {
        QTemporaryDir serverDir;
        const QString serverDb = serverDir.filePath("backoffice.db");
        QTemporaryDir terminalDir;
        const QString queuePath = terminalDir.filePath("data");

        // The demo catalogue and customers, so the server accepts every record.
        QList<std::pair<qint64, double>> products;
        QList<qint64> customers;
        {
            // This in-process server only creates and seeds the database; the scope ends it before
            // the back office process opens the same file.
            backoffice::ServerConfig config;
            config.databasePath = serverDb;
            config.demo = true;
            backoffice::BackofficeServer server(config);
            QString error;
            QVERIFY2(server.start(&error), qPrintable(error));
            QSqlQuery p = server.store().exec(QStringLiteral("SELECT id, selling_paise FROM products LIMIT 5"), {});
            // Prices are stored in paise but queued in whole currency units: 12550 becomes 125.5.
            while (p.next())
                products.append({p.value(0).toLongLong(), p.value(1).toLongLong() / 100.0});
            QSqlQuery c = server.store().exec(QStringLiteral("SELECT id FROM customers LIMIT 3"), {});
            while (c.next())
                customers.append(c.value(0).toLongLong());
        }
        QVERIFY(!products.isEmpty() && !customers.isEmpty());

        QStringList saleIds, paymentIds, cashOutIds;
        {
            DatabaseHelper queue(queuePath);
            // The remainder picks the kind, so the 450 records split into 150 sales, 150 payments
            // and 150 cash-outs, interleaved.
            for (int i = 0; i < 450; ++i) {
                const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
                switch (i % 3) {
                case 0: {
                    const auto [productId, price] = products[i % products.size()];
                    Json line = Json::object();
                    line["id"] = productId;
                    line["name"] = "item";
                    line["price"] = price;
                    line["quantity"] = 1.0;
                    line["stock"] = 100.0;
                    line["discount"] = 0.0;
                    line["unit_mode"] = "unit";
                    Json sale = Json::object();
                    sale["offline_id"] = id.toStdString();
                    sale["cart"] = Json::array({line});
                    sale["total_amount"] = price;
                    sale["discount"] = 0.0;
                    sale["payment_type"] = "cash";
                    sale["payment_method"] = "cash";
                    sale["customer_id"] = nullptr;
                    QVERIFY(queue.saveSaleLocally(id, sale));
                    saleIds.append(id);
                    break;
                }
                case 1: {
                    Json payment = Json::object();
                    payment["offline_id"] = id.toStdString();
                    payment["customer_id"] = QString::number(customers[i % customers.size()]).toStdString();
                    payment["type"] = "payment";
                    payment["amount"] = 10.0;
                    payment["remarks"] = "";
                    payment["payment_method"] = "cash";
                    QVERIFY(queue.savePaymentLocally(id, payment));
                    paymentIds.append(id);
                    break;
                }
                default: {
                    // As the cash-out screen queues it: no id in the body.
                    Json cashOut = Json::object();
                    cashOut["amount"] = 5.0;
                    cashOut["source"] = "cash";
                    cashOut["remarks"] = "bank";
                    cashOut["is_cash_out"] = true;
                    // The id is passed only as the queue key here, and the final check expects it
                    // back as the idempotency_key of a cash_transfers row.
                    QVERIFY(queue.savePaymentLocally(id, cashOut));
                    cashOutIds.append(id);
                    break;
                }
                }
            }
        }
        m_backOffice = std::make_unique<BackOfficeProcess>(QStringLiteral(KASSORA_BACKOFFICE_PROGRAM), serverDb);
        QVERIFY(m_backOffice->start());

        // -1 while the file is busy: never taken for progress.
        DatabaseHelper observer(queuePath);
        auto left = [&]() -> qsizetype {
            const auto sales = observer.getPendingSales();
            const auto payments = observer.getPendingPayments();
            return sales && payments ? sales->size() + payments->size() : -1;
        };
        const QString program = QStringLiteral(KASSORA_SYNC_TERMINAL);
        const QStringList args{m_backOffice->apiUrl(), terminalDir.path(), "cashier@kassora.demo", "demo1234"};
        auto *random = QRandomGenerator::global();
        int terminalKills = 0, backOfficeKills = 0;
        // A busy queue gives -1, which is not 0, so it does not end the loop early.
        for (int round = 0; round < 14 && left() != 0; ++round) {
            QProcess terminal;
            terminal.start(program, args);
            QVERIFY2(terminal.waitForStarted(5000), qPrintable(terminal.errorString()));
            // Kill once the queue has moved on by a few rows: mid-request,
            // around the moment a row is accepted and removed.
            qsizetype before = -1;
            // Waits for a real count: a target worked out from -1 would be 0, and the round would
            // wait for the whole queue to drain.
            QVERIFY(QTest::qWaitFor([&] { return (before = left()) >= 0; }, 5000));
            // The draw is 1 to 39 rows: with 450 left, a draw of 25 gives a target of 425. With 10
            // left the same draw would give -15, which no count can reach, so it is raised to 0.
            const qsizetype target = qMax<qsizetype>(0, before - qsizetype(random->bounded(1, 40)));
            (void)QTest::qWaitFor([&] {
                const qsizetype now = left();
                return (now >= 0 && now <= target) || terminal.state() == QProcess::NotRunning;
            }, 30000);
            // True in rounds 2, 6 and 10, so the later check for at least two server kills needs
            // round 6 to be reached.
            const bool backOfficeToo = round % 4 == 2;
            if (backOfficeToo) {
                m_backOffice->kill();
                ++backOfficeKills;
                // Leaves the terminal up to 29 ms facing a dead server before it is killed too.
                QTest::qWait(int(random->bounded(0, 30)));
            }
            // Counts only terminals caught alive; one that had already finished was not
            // interrupted.
            if (terminal.state() != QProcess::NotRunning)
                ++terminalKills;
            terminal.kill();
            terminal.waitForFinished(5000);
            // args keeps the URL read before the first round, so the restarted server has to
            // answer at that same address.
            if (backOfficeToo)
                QVERIFY(m_backOffice->start());
        }
        QVERIFY2(terminalKills >= 5, "too few kills landed during a sync");
        QVERIFY(backOfficeKills >= 2);

        QProcess last;
        last.start(program, args);
        QVERIFY(last.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 120000));
        QCOMPARE(last.exitCode(), 0);
        QCOMPARE(left(), qsizetype(0));
        m_backOffice->kill();

        saleIds.sort();
        paymentIds.sort();
        cashOutIds.sort();
        // Comparing whole lists is what proves exactly once: a lost record shortens the server's
        // column, a doubled one lengthens it, and a wrong id breaks the match.
        QCOMPARE(sqliteColumn(serverDb, "SELECT offline_id FROM sales WHERE offline_id IS NOT NULL"), saleIds);
        QCOMPARE(sqliteColumn(serverDb, "SELECT offline_id FROM customer_payments WHERE offline_id IS NOT NULL"), paymentIds);
        QCOMPARE(sqliteColumn(serverDb, "SELECT idempotency_key FROM cash_transfers"), cashOutIds);
    }

    // Qt Test runs this after each test function, even one cut short by a failed check, so the
    // back office object is released either way.
    void cleanup() { m_backOffice.reset(); }
};

QTEST_GUILESS_MAIN(TestSyncKill)
#include "test_sync_kill.moc"
