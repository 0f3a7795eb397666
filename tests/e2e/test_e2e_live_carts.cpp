// Two restaurant terminals (two processes, two profiles) and the reference
// back office share open orders, inside a network namespace this test owns:
// first with a link whose broadcasts reach both terminals, then with no route
// for broadcasts at all, where the server poll must carry every change.
#include "e2e_support.h"

#include <QJsonArray>

#include <csignal>

using e2e::Terminal;

class TestE2eLiveCarts : public QObject
{
    Q_OBJECT
    std::unique_ptr<e2e::BackOffice> m_backOffice;

    QString apiUrl() const { return m_backOffice->apiUrl(); }
    QJsonObject call(const QByteArray &verb, const QString &path, const QByteArray &body = {})
    {
        return m_backOffice->call(verb, path, body);
    }
    QStringList serverSlots() { return m_backOffice->liveCarts().keys(); }
    void addBroadcastRoute() { QVERIFY(e2e::addBroadcastRoute()); }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_NETNS"))
            QSKIP("needs a network namespace of its own (run as root through netns-run)");
        QVERIFY(e2e::run({"ip", "link", "set", "lo", "up"}));
    }

    void init()
    {
        // A fresh back office per case: no carts left from the one before.
        m_backOffice = std::make_unique<e2e::BackOffice>();
        QVERIFY(m_backOffice->start());
    }

    void cleanup()
    {
        m_backOffice.reset();
        e2e::removeBroadcastLink();
    }

    void dishesTravelBetweenTerminals_data()
    {
        QTest::addColumn<bool>("broadcastRoute");
        QTest::newRow("through datagrams") << true;
        QTest::newRow("datagrams blocked, through the server") << false;
    }

    void dishesTravelBetweenTerminals()
    {
        QFETCH(bool, broadcastRoute);
        if (broadcastRoute)
            addBroadcastRoute();

        Terminal cashier(apiUrl());
        QVERIFY2(cashier.nextLine() == "ready", qPrintable(cashier.errors()));
        const QString table = cashier.ask("active").section(' ', 1);
        QCOMPARE(table, QString("T1")); // the first table of the demo restaurant

        // The waiter's terminal holds a line already sent to the kitchen.
        const QString sentLine = "[{\"id\":9001,\"name\":\"Masala Papad\",\"sku\":\"Veg Starters\",\"price\":60.0,"
                                 "\"qty\":2,\"sent_qty\":2,\"unit\":\"plate\",\"variant\":\"base\",\"notes\":\"\"}]";
        Terminal waiter(apiUrl(), "{\"" + table + "\":" + sentLine + "}");
        QVERIFY2(waiter.nextLine() == "ready", qPrintable(waiter.errors()));
        QCOMPARE(waiter.ask("active"), "active " + table);
        QCOMPARE(cashier.askUntil("cart " + table, "cart " + sentLine), "cart " + sentLine);

        // A dish tapped on the waiter's terminal shows on the cashier's card.
        QCOMPARE(waiter.ask("tap dish_Paneer Tikka"), QString("ok"));
        QCOMPARE(waiter.ask("qty Paneer Tikka"), QString("qty 1"));
        QCOMPARE(cashier.askUntil("qty Paneer Tikka", "qty 1"), QString("qty 1"));
        const QString waiterCart = waiter.ask("cart " + table);
        QVERIFY(waiterCart.contains("\"sent_qty\":2"));
        QCOMPARE(cashier.ask("cart " + table), waiterCart);

        // And back: the cashier adds one more; the waiter sees 2.
        QCOMPARE(cashier.ask("tap dish_Paneer Tikka"), QString("ok"));
        QCOMPARE(waiter.askUntil("qty Paneer Tikka", "qty 2"), QString("qty 2"));
        QCOMPARE(waiter.ask("cart " + table), cashier.ask("cart " + table));

        const QStringList stats = cashier.ask("stats").split(' ');
        QCOMPARE(stats.size(), 3);
        if (broadcastRoute) {
            QVERIFY2(stats[1].toInt() >= 1, qPrintable("no change came by datagram: " + stats.join(' ')));
        } else {
            QCOMPARE(stats[1], QString("0")); // nothing can arrive by datagram here
            QVERIFY2(stats[2].toInt() >= 1, qPrintable("no change came by the poll: " + stats.join(' ')));
        }
        QVERIFY2(!cashier.errors().contains("res_terminal:"), qPrintable(cashier.errors()));
    }

    // A pickup order placed on one terminal stays gone everywhere: on the
    // other terminal (even when it changes its own carts meanwhile, so its
    // poll waits and its push carries its whole map), on the server, and
    // after several polls. Placed live, and queued after a refused attempt
    // with no datagrams getting through.
    void placedOrderStaysGone_data()
    {
        QTest::addColumn<bool>("queued");
        QTest::addColumn<bool>("broadcastRoute");
        QTest::newRow("placed live, datagrams through") << false << true;
        QTest::newRow("queued, no datagrams") << true << false;
    }

    void placedOrderStaysGone()
    {
        QFETCH(bool, queued);
        QFETCH(bool, broadcastRoute);
        if (broadcastRoute)
            addBroadcastRoute();
        Terminal cashier(apiUrl());
        QVERIFY2(cashier.nextLine() == "ready", qPrintable(cashier.errors()));
        Terminal waiter(apiUrl());
        QVERIFY2(waiter.nextLine() == "ready", qPrintable(waiter.errors()));

        QCOMPARE(cashier.ask("new Pickup"), QString("active Pickup #1"));
        QCOMPARE(cashier.ask("tap dish_Paneer Tikka"), QString("ok"));
        const QString order = cashier.ask("cart Pickup #1");
        QVERIFY(order.contains("Paneer Tikka"));
        QCOMPARE(waiter.askUntil("cart Pickup #1", order), order); // the waiter sees the open order
        QVERIFY(QTest::qWaitFor([&] { return serverSlots().contains("Pickup #1"); }, 10000));
        QVERIFY(cashier.ask("customer").size() > QString("customer ").size());

        if (queued)
            call("POST", "/_faults", R"({"path":"res/sales","method":"POST","status":503,"times":1})");
        const QString placed = cashier.ask("place");
        QVERIFY2(placed.startsWith(queued ? "placed OFF-" : "placed RES-"), qPrintable(placed));
        // The waiter changes its own table at once: its whole map goes to the server.
        QCOMPARE(waiter.ask("tap dish_Veg Spring Roll"), QString("ok"));

        const auto gone = [&] {
            return !cashier.ask("keys").contains("Pickup #1") && !waiter.ask("keys").contains("Pickup #1")
                && !serverSlots().contains("Pickup #1");
        };
        QVERIFY2(QTest::qWaitFor(gone, 20000), qPrintable(waiter.ask("keys") + " / " + serverSlots().join(',')));
        // And it does not come back with the next polls and pushes.
        QCOMPARE(waiter.ask("tap dish_Veg Spring Roll"), QString("ok"));
        QTest::qWait(6000);
        QVERIFY2(gone(), qPrintable(cashier.ask("keys") + " / " + waiter.ask("keys") + " / "
                                    + serverSlots().join(',')));
        QVERIFY2(!cashier.errors().contains("res_terminal:"), qPrintable(cashier.errors()));
    }

    // SIGTERM (a logout, a shutdown) quits as closing the window does: the
    // change still waiting for its push reaches the server.
    void pendingPushSurvivesSigterm()
    {
        Terminal waiter(apiUrl());
        QVERIFY2(waiter.nextLine() == "ready", qPrintable(waiter.errors()));
        const QString table = waiter.ask("active").section(' ', 1);
        QCOMPARE(waiter.ask("tap dish_Paneer Tikka"), QString("ok"));
        QVERIFY(::kill(pid_t(waiter.pid()), SIGTERM) == 0); // within the push's 500 ms delay
        QVERIFY(waiter.waitForExit(10000));
        const QJsonArray lines = m_backOffice->liveCarts().value(table).toArray();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.at(0).toObject().value("name").toString(), QString("Paneer Tikka"));
    }
};

QTEST_GUILESS_MAIN(TestE2eLiveCarts)
#include "test_e2e_live_carts.moc"
