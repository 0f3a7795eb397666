/*
 * Kills a syncing terminal program at random moments and checks that no queued sale is lost or
 * doubled. The test writes the queue through Preferences, then runs the terminal and the back
 * office as separate processes and follows them from outside by reading their two SQLite
 * databases: the queue shrinks in one while res_sales grows in the other. Counters make sure that
 * enough kills really interrupted a sync. After at most 12 such rounds, one undisturbed run has to
 * empty the queue, and the ids on the server are compared with those first queued.
 */
#include "common/json.h"
#include "platform/secret_store.h"
#include "preferences.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include "backoffice_process.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

// A restaurant terminal with 2,500 queued sales, killed again and again while
// it sends them in batches, and now and then the back office with it:
// afterwards every offline_id is on the server exactly once and the queue is
// empty.
class TestResSyncKill : public QObject
{
    Q_OBJECT

    std::unique_ptr<BackOfficeProcess> m_backOffice;

    // The offline ids still queued on the terminal.
    static QStringList queuedIds(const QString &prefsDb)
    {
        // The queue is looked for in both tables, so it is found whichever one holds it; an id in
        // both would appear twice and fail the comparison.
        const QStringList texts = sqliteColumn(prefsDb, "SELECT CAST(value AS TEXT) FROM large_values WHERE key = 'offline_sales' "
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
        const QString serverDb = serverDir.filePath("backoffice.db");
        QTemporaryDir terminalDir;
        m_backOffice = std::make_unique<BackOfficeProcess>(QStringLiteral(KASSORA_BACKOFFICE_PROGRAM), serverDb);
        QVERIFY(m_backOffice->start());

        // The queue as checkouts leave it: 2,500 sales, more than one request takes.
        Json queue = Json::array();
        QStringList ids;
        for (int i = 0; i < 2500; ++i) {
            // Ids run from OFF-1700000000000 to OFF-1700000002499, all the same length, so sorting
            // them as text keeps their numeric order.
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
            // The inner scope closes this store before the database is read directly and the
            // terminal program starts.
            Preferences store(config, std::make_shared<MemorySecretStore>());
            QCoro::waitFor(store.open());
            QVERIFY(QCoro::waitFor(store.setString(prefkeys::offlineSales, QString::fromUtf8(json::encode(queue)))));
        }
        QCOMPARE(queuedIds(prefsDb), ids);

        const QString program = QStringLiteral(KASSORA_RES_SYNC_TERMINAL);
        const QStringList args{m_backOffice->apiUrl(), terminalDir.path(), "restaurant@kassora.demo", "demo1234"};
        auto *random = QRandomGenerator::global();
        int terminalKills = 0, backOfficeKills = 0, midRun = 0;
        for (int round = 0; round < 12 && !queuedIds(prefsDb).isEmpty(); ++round) {
            QProcess terminal;
            terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            terminal.start(program, args);
            QVERIFY2(terminal.waitForStarted(5000), qPrintable(terminal.errorString()));
            // Goes on once the terminal has printed a line, or has ended before that.
            QVERIFY(QTest::qWaitFor([&] { return terminal.canReadLine() || terminal.state() == QProcess::NotRunning; },
                                    20000));
            // Killed on the server's progress: once it holds more of the
            // queue than before, or a little after the sync began.
            const qsizetype onServer = sqliteColumn(serverDb, "SELECT id FROM res_sales").size();
            // Never more than is left, or the kill would wait for sales that never come.
            const int left = int(queuedIds(prefsDb).size());
            // The upper bound is exclusive: with 2,000 sales left the step is 1 to 499, with one
            // left bounded(1, 2) gives 1.
            const int step = int(random->bounded(1, qMax(2, qMin(500, left))));
            (void)QTest::qWaitFor([&] {
                return sqliteColumn(serverDb, "SELECT id FROM res_sales").size() >= onServer + step
                    || terminal.state() == QProcess::NotRunning;
            }, int(random->bounded(100, 5000)));
            // Rounds 2, 6 and 10 take the back office down as well, while the terminal may still
            // be sending; it is started again below on the same database.
            const bool backOfficeToo = round % 4 == 2;
            if (backOfficeToo) {
                m_backOffice->kill();
                ++backOfficeKills;
            }
            if (terminal.state() != QProcess::NotRunning) {
                ++terminalKills;
                const qsizetype queued = queuedIds(prefsDb).size();
                // Counts a kill that found the queue partly sent: 1,500 ids left count, the full
                // 2,500 or 0 do not.
                midRun += queued > 0 && queued < ids.size() ? 1 : 0;
            }
            terminal.kill();
            terminal.waitForFinished(5000);
            if (backOfficeToo)
                QVERIFY(m_backOffice->start());
        }
        // Without these two checks the test could pass with syncs that ended before their kill and
        // so prove nothing.
        QVERIFY2(terminalKills >= 2, "too few kills landed during a sync");
        QVERIFY2(midRun >= 1, "no kill landed between two batches");

        QProcess last;
        last.start(program, args);
        QVERIFY(last.waitForStarted(5000));
        QVERIFY(QTest::qWaitFor([&] { return last.state() == QProcess::NotRunning; }, 120000));
        QCOMPARE(last.exitCode(), 0);
        QVERIFY(queuedIds(prefsDb).isEmpty());
        m_backOffice->kill();

        // Every sale once, by id: the replayed ones were recognised.
        QStringList onServer = sqliteColumn(serverDb, "SELECT COALESCE(offline_id, shared_offline_id) FROM res_sales "
                                                  "WHERE COALESCE(offline_id, shared_offline_id) LIKE 'OFF-%'");
        // COALESCE takes shared_offline_id where offline_id is NULL, so a sale is found under
        // either column. A doubled sale would make this list longer than ids, a lost one shorter.
        QCOMPARE(onServer, ids);
        qInfo("%d terminal kills (%d between batches), %d back-office kills", terminalKills, midRun, backOfficeKills);
    }

    // Runs after a failed check too, when the test has returned early and the back office is still
    // held.
    void cleanup() { m_backOffice.reset(); }
};

QTEST_GUILESS_MAIN(TestResSyncKill)
#include "test_res_sync_kill.moc"
