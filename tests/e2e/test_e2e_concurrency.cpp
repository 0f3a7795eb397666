// Several restaurant terminals (real processes) and the reference back office
// change shared orders at the same moment, in a network namespace this test
// owns: no tap may be lost on any terminal or the server, and an order placed
// on one terminal never comes back from another terminal's older copy.
//   KASSORA_TAP_SECONDS: how long each terminal taps (default 10)
//   KASSORA_REPEAT: how many times the placement cases run (default 1)
#include "e2e_support.h"

#include <QJsonArray>
#include <QRandomGenerator>

using e2e::Terminal;

namespace {

const QString kDish = "Paneer Tikka";

qint64 dishCount(const QJsonArray &lines, const QString &dish)
{
    qint64 count = 0;
    for (const QJsonValue &line : lines)
        if (line.toObject().value("name").toString() == dish)
            count += line.toObject().value("qty").toInteger();
    return count;
}

qint64 dishCount(const QString &cartAnswer, const QString &dish)
{
    return dishCount(QJsonDocument::fromJson(cartAnswer.mid(5).toUtf8()).array(), dish);
}

// Other open orders, as a busy evening has them: every datagram and push
// then carries far more than the slot a change touched.
QByteArray otherOrders(int count)
{
    QJsonObject carts;
    for (int i = 1; i <= count; ++i) {
        QJsonArray lines;
        for (int l = 0; l < 3; ++l)
            lines.append(QJsonObject{{"id", 9000 + l}, {"name", QString("Seeded dish %1").arg(l)}, {"sku", "Veg"},
                                     {"price", 120.0}, {"qty", 1 + l}, {"sent_qty", 0}, {"unit", "plate"},
                                     {"variant", "base"}, {"notes", ""}});
        carts.insert(QString("Hall %1").arg(i), lines);
    }
    return QJsonDocument(QJsonObject{{"carts", carts}}).toJson(QJsonDocument::Compact);
}

int repeats()
{
    return qEnvironmentVariableIsSet("KASSORA_REPEAT") ? qMax(1, qEnvironmentVariableIntValue("KASSORA_REPEAT")) : 1;
}

} // namespace

class TestE2eConcurrency : public QObject
{
    Q_OBJECT

    bool cutDatagrams() { return e2e::run({"ip", "route", "del", "default", "dev", "kassora-a"}); }
    bool restoreDatagrams() { return e2e::run({"ip", "route", "add", "default", "dev", "kassora-a"}); }

    static std::unique_ptr<Terminal> startTerminal(const QString &apiUrl)
    {
        auto terminal = std::make_unique<Terminal>(apiUrl);
        if (terminal->nextLine(60000) != "ready") {
            qWarning().noquote() << terminal->errors();
            return nullptr;
        }
        return terminal;
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_NETNS"))
            QSKIP("needs a network namespace of its own (run as root through netns-run)");
        QVERIFY(e2e::run({"ip", "link", "set", "lo", "up"}));
    }

    void cleanup() { e2e::removeBroadcastLink(); }

    // Each terminal taps a dish on its own table at random gaps while the
    // others do the same: every copy that crosses the network holds the
    // sender's view of the other tables, a few milliseconds old.
    void everyTapReachesEveryTerminal_data()
    {
        QTest::addColumn<int>("terminals");
        QTest::addColumn<bool>("cut");
        for (const int n : {2, 4, 8}) {
            QTest::addRow("%d terminals", n) << n << false;
            QTest::addRow("%d terminals, datagrams cut a third of the time", n) << n << true;
        }
    }

    void everyTapReachesEveryTerminal()
    {
        QFETCH(int, terminals);
        QFETCH(bool, cut);
        const quint32 seed = qEnvironmentVariableIsSet("KASSORA_SEED") ? quint32(qEnvironmentVariableIntValue("KASSORA_SEED"))
                                                                       : QRandomGenerator::securelySeeded().generate();
        QRandomGenerator random(seed);
        const int seconds = qEnvironmentVariableIsSet("KASSORA_TAP_SECONDS")
            ? qEnvironmentVariableIntValue("KASSORA_TAP_SECONDS") : 10;
        QVERIFY(e2e::addBroadcastRoute());
        e2e::BackOffice backOffice;
        QVERIFY(backOffice.start());
        QCOMPARE(backOffice.call("POST", "res/sync-live-cart", otherOrders(60)).value("status").toBool(), true);

        // Started together, as a restaurant's tills are in the morning.
        std::vector<std::unique_ptr<Terminal>> tills;
        for (int i = 0; i < terminals; ++i)
            tills.push_back(std::make_unique<Terminal>(backOffice.apiUrl()));
        for (auto &till : tills)
            QVERIFY2(till->nextLine(90000) == "ready", qPrintable(till->errors()));
        const QStringList tables = tills[0]->ask("tables").mid(7).split('|').mid(0, terminals);
        QCOMPARE(tables.size(), terminals);
        for (int i = 0; i < terminals; ++i)
            QCOMPARE(tills[size_t(i)]->ask("slot " + tables[i]), "active " + tables[i]);

        QElapsedTimer clock;
        clock.start();
        const qint64 deadline = qint64(seconds) * 1000;
        QObject pending; // the next taps' timers go with this case
        std::vector<int> taps(size_t(terminals), 0);
        std::vector<bool> waiting(size_t(terminals), false);
        std::function<void(int)> tap = [&](int i) {
            if (clock.elapsed() >= deadline)
                return;
            waiting[size_t(i)] = true;
            tills[size_t(i)]->send("tap dish_" + kDish, [&, i](const QString &answer) {
                waiting[size_t(i)] = false;
                if (answer == "ok")
                    ++taps[size_t(i)];
                QTimer::singleShot(200 + int(random.bounded(600)), &pending, [&, i] { tap(i); });
            });
        };
        for (int i = 0; i < terminals; ++i)
            tap(i);
        bool isCut = false;
        while (clock.elapsed() < deadline) {
            QTest::qWait(100);
            const double at = double(clock.elapsed()) / double(deadline);
            if (cut && !isCut && at > 0.33 && at < 0.66)
                isCut = cutDatagrams();
            else if (isCut && at >= 0.66)
                isCut = !restoreDatagrams();
        }
        if (isCut)
            QVERIFY(restoreDatagrams());
        QVERIFY(QTest::qWaitFor([&] { return std::none_of(waiting.begin(), waiting.end(), [](bool w) { return w; }); },
                                20000));

        // Once quiet, every terminal and the server hold every tap.
        QStringList wrong;
        const auto agreed = [&] {
            wrong.clear();
            const QJsonObject server = backOffice.liveCarts();
            for (int i = 0; i < terminals; ++i) {
                const qint64 onServer = dishCount(server.value(tables[i]).toArray(), kDish);
                if (onServer != taps[size_t(i)])
                    wrong << QString("server %1: %2 of %3").arg(tables[i]).arg(onServer).arg(taps[size_t(i)]);
                for (int j = 0; j < terminals; ++j) {
                    const qint64 seen = dishCount(tills[size_t(j)]->ask("cart " + tables[i]), kDish);
                    if (seen != taps[size_t(i)])
                        wrong << QString("terminal %1 %2: %3 of %4").arg(j).arg(tables[i]).arg(seen).arg(taps[size_t(i)]);
                }
            }
            return wrong.isEmpty();
        };
        const bool settled = QTest::qWaitFor(agreed, 16000);
        int total = 0;
        for (int n : taps)
            total += n;
        qInfo().noquote() << QString("%1 terminals, %2 taps in %3 s%4, seed %5")
                                 .arg(terminals).arg(total).arg(seconds).arg(cut ? ", datagrams cut" : "").arg(seed);
        QVERIFY2(settled, qPrintable(QString("seed %1; taps lost: %2").arg(seed).arg(wrong.join("; "))));
        QVERIFY(total >= terminals * seconds); // each terminal tapped at least once a second
        for (auto &till : tills)
            QVERIFY2(till->quitCleanly(10000), qPrintable(till->errors()));
    }

    // Terminal B places T4 while its push still waits in its delay; terminal
    // A's poll brings the server's copy from before the sale. A's next push
    // must not bring the paid dishes back, nor may the order open anywhere.
    // Also for a split bill placed from its split slot.
    void placedOrderStaysPlaced_data()
    {
        QTest::addColumn<bool>("split");
        QTest::addColumn<bool>("cut");
        QTest::newRow("whole table") << false << false;
        QTest::newRow("whole table, datagrams cut") << false << true;
        QTest::newRow("split bill") << true << false;
        QTest::newRow("split bill, datagrams cut") << true << true;
    }

    void placedOrderStaysPlaced()
    {
        QFETCH(bool, split);
        QFETCH(bool, cut);
        QVERIFY(e2e::addBroadcastRoute());
        e2e::BackOffice backOffice;
        QVERIFY(backOffice.start());
        auto a = startTerminal(backOffice.apiUrl());
        auto b = startTerminal(backOffice.apiUrl());
        QVERIFY(a && b);
        for (int round = 0; round < repeats(); ++round) {
            const QString table = "T4";
            QCOMPARE(b->ask("slot " + table), "active " + table);
            QCOMPARE(b->ask("tap dish_" + kDish), QString("ok"));
            QCOMPARE(b->ask("tap dish_" + kDish), QString("ok"));
            QCOMPARE(b->ask("tap dish_Veg Spring Roll"), QString("ok"));
            QString placing = table;
            if (split) {
                QString moved = b->ask("move new:split 1 " + kDish);
                QVERIFY2(moved.startsWith("moved 1 "), qPrintable(moved));
                placing = moved.section(' ', 2);
                QCOMPARE(b->ask("slot " + placing), "active " + placing);
            }
            const QString sold = b->ask("cart " + placing);
            // A and the server hold what B holds.
            QVERIFY(QTest::qWaitFor([&] { return a->ask("cart " + placing) == sold; }, 10000));
            QVERIFY(QTest::qWaitFor([&] {
                return QJsonDocument(backOffice.liveCarts().value(placing).toArray()).toJson(QJsonDocument::Compact)
                    == QJsonDocument::fromJson(sold.mid(5).toUtf8()).toJson(QJsonDocument::Compact);
            }, 10000));
            if (cut)
                QVERIFY(cutDatagrams());
            // B keeps a change waiting for its push, so its own poll holds off
            // and the late answer below goes to A.
            QCOMPARE(b->ask("slot T2"), QString("active T2"));
            QCOMPARE(b->ask("tap dish_Veg Spring Roll"), QString("ok"));
            QCOMPARE(b->ask("slot " + placing), "active " + placing);
            // The server's copy as it is before the sale: the answer the next poll gets, a little late.
            const QJsonObject before = backOffice.call("GET", "res/pos-data");
            QJsonObject fault{{"path", "res/pos-data"}, {"method", "GET"}, {"status", 200}, {"times", 1},
                              {"delay_ms", 300}, {"body", QString::fromUtf8(QJsonDocument(before).toJson(QJsonDocument::Compact))}};
            backOffice.call("POST", "/_faults", QJsonDocument(fault).toJson(QJsonDocument::Compact));
            const QString placed = b->ask("place", 30000);
            QVERIFY2(placed.startsWith("placed RES-"), qPrintable(placed));
            const QString invoice = placed.section(' ', 1, 1);
            // A's poll takes the late copy within 2 s; then A changes another table and pushes.
            QTest::qWait(2600);
            QCOMPARE(a->ask("slot T1"), QString("active T1"));
            QCOMPARE(a->ask("tap dish_Veg Spring Roll"), QString("ok"));
            QTest::qWait(1200);
            if (cut)
                QVERIFY(restoreDatagrams());
            // Settled: the placed dishes are on no terminal and not on the server.
            const auto left = [&](Terminal &t) { return dishCount(t.ask("cart " + placing), kDish); };
            QVERIFY(QTest::qWaitFor([&] {
                return left(*a) == 0 && left(*b) == 0
                    && dishCount(backOffice.liveCarts().value(placing).toArray(), kDish) == 0;
            }, 10000));
            QTest::qWait(2500); // a poll and a push more: it stays so
            QCOMPARE(left(*a), 0);
            QCOMPARE(left(*b), 0);
            QCOMPARE(dishCount(backOffice.liveCarts().value(placing).toArray(), kDish), qint64(0));
            QCOMPARE(sqliteColumn(backOffice.database(), "SELECT invoice_number FROM res_sales").count(invoice), 1);
            backOffice.call("DELETE", "/_faults");
            QTest::qWait(1500);
        }
        const QStringList invoices = sqliteColumn(backOffice.database(), "SELECT invoice_number FROM res_sales");
        QCOMPARE(invoices.size(), repeats());
        QVERIFY(a->quitCleanly(10000));
        QVERIFY(b->quitCleanly(10000));
    }
};

int main(int argc, char *argv[])
{
    // Repeated runs take longer than the test library's 300 s for a function.
    if (repeats() > 1 && !qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(repeats() * 60 * 1000));
    QCoreApplication app(argc, argv);
    TestE2eConcurrency test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_e2e_concurrency.moc"
