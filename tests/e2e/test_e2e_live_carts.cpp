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

    // A dish lowered on the waiter's terminal after the cashier's ticket is
    // cancelled by the waiter's next ticket; dishes the cashier moves to a
    // split bill show on the waiter's terminal and the server; each bill is
    // then placed on its own.
    void cancellationsAndSplitBillsAcrossTerminals()
    {
        addBroadcastRoute();
        e2e::KitchenPrinter kitchen;
        Terminal cashier(apiUrl());
        QVERIFY2(cashier.nextLine() == "ready", qPrintable(cashier.errors()));
        Terminal waiter(apiUrl());
        QVERIFY2(waiter.nextLine() == "ready", qPrintable(waiter.errors()));
        const QString table = cashier.ask("active").section(' ', 1);
        QCOMPARE(waiter.ask("active"), "active " + table);
        const QString printer = QString("printer 127.0.0.1 %1").arg(kitchen.port());
        QCOMPARE(cashier.ask(printer), QString("ok"));
        QCOMPARE(waiter.ask(printer), QString("ok"));

        for (int i = 0; i < 3; ++i)
            QCOMPARE(cashier.ask("tap dish_Paneer Tikka"), QString("ok"));
        QCOMPARE(cashier.ask("tap dish_Veg Spring Roll"), QString("ok"));
        QCOMPARE(cashier.ask("kot", 20000), QString("kot sent 2"));
        QTRY_COMPARE_WITH_TIMEOUT(kitchen.tickets.size(), 1, 10000);
        QVERIFY(!kitchen.tickets[0].contains("CANCELLED"));

        // The waiter sees what was sent, lowers it and prints: only the cancellation goes.
        QCOMPARE(waiter.askUntil("qty Paneer Tikka", "qty 3"), QString("qty 3"));
        QVERIFY(QTest::qWaitFor([&] { return waiter.ask("cart " + table).contains("\"sent_qty\":3"); }, 10000));
        QCOMPARE(waiter.ask("minus Paneer Tikka"), QString("ok"));
        QCOMPARE(waiter.ask("kot", 20000).section(' ', 0, 1), QString("kot sent"));
        QTRY_COMPARE_WITH_TIMEOUT(kitchen.tickets.size(), 2, 10000);
        const QByteArray cancelling = kitchen.tickets[1];
        QVERIFY2(cancelling.contains("CANCELLED\n-1  Paneer Tikka\n"), cancelling.constData());
        QVERIFY(!cancelling.contains("Veg Spring Roll"));

        // Both terminals and the server hold what the kitchen now cooks.
        const auto sentTwo = [&](Terminal &terminal) {
            const QJsonArray lines = QJsonDocument::fromJson(terminal.ask("cart " + table).mid(5).toUtf8()).array();
            for (const QJsonValue &line : lines)
                if (line["name"] == "Paneer Tikka")
                    return line["qty"].toInt() == 2 && line["sent_qty"].toInt() == 2;
            return false;
        };
        QVERIFY2(QTest::qWaitFor([&] { return sentTwo(cashier) && sentTwo(waiter); }, 10000),
                 qPrintable(cashier.ask("cart " + table)));
        QCOMPARE(cashier.ask("kot", 20000).section(' ', 0, 0), QString("kot")); // nothing left to tell
        QCOMPARE(kitchen.tickets.size(), 2);

        // One Paneer Tikka to a split bill of the table.
        const QString moved = cashier.ask("move new:split 1 Paneer Tikka");
        const QString split = table + " split 1";
        QCOMPARE(moved, "moved 1 " + split);
        const QString splitCart = cashier.ask("cart " + split);
        QVERIFY2(splitCart.contains("\"sent_qty\":1"), qPrintable(splitCart)); // the kitchen has it already
        QCOMPARE(waiter.askUntil("cart " + split, splitCart), splitCart);
        QCOMPARE(waiter.askUntil("cart " + table, cashier.ask("cart " + table)), cashier.ask("cart " + table));
        QTRY_VERIFY_WITH_TIMEOUT(m_backOffice->liveCarts().value(split).toArray().size() == 1, 10000);
        QVERIFY(waiter.ask("keys").contains(split));

        // Each bill is placed on its own.
        QCOMPARE(cashier.ask("slot " + split), "active " + split);
        const QString splitPlaced = cashier.ask("place", 40000);
        QVERIFY2(splitPlaced.startsWith("placed ") && splitPlaced.endsWith(' ' + split), qPrintable(splitPlaced));
        QCOMPARE(cashier.ask("slot " + table), "active " + table);
        const QString tablePlaced = cashier.ask("place", 40000);
        QVERIFY2(tablePlaced.startsWith("placed ") && tablePlaced.endsWith(' ' + table), qPrintable(tablePlaced));
        const QStringList sold = sqliteColumn(m_backOffice->database(), "SELECT table_name FROM res_sales");
        QVERIFY2(sold.contains(split) && sold.contains(table), qPrintable(sold.join(',')));
        QTRY_VERIFY_WITH_TIMEOUT(m_backOffice->liveCarts().value(split).toArray().isEmpty()
                                     && m_backOffice->liveCarts().value(table).toArray().isEmpty(),
                                 10000);
        QVERIFY2(!cashier.errors().contains("res_terminal:"), qPrintable(cashier.errors()));
        QVERIFY2(!waiter.errors().contains("res_terminal:"), qPrintable(waiter.errors()));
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
