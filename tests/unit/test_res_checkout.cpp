/*
 * Checks how a restaurant sale is built, sent, queued and replayed. A cart becomes a record
 * carrying an offline id; submitting it either places it on the server or puts it in the queue,
 * and the queue is one JSON list under a preference key that a sync sends in batches and then
 * shortens. Before each test a new profile, scripted server and preference store are set up, and
 * two tests switch the base address to a back office running in this process. Expected queue
 * contents and request bodies are compared as encoded text, so member order and number format
 * count.
 */
#include "api_service.h"
#include "backoffice_server.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/res_checkout.h"
#include "scripted_http_server.h"
#include "test_env.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QtTest>

// Restaurant checkout: the sale record, what the receipt shows on each path,
// and the offline queue against the scripted server and the real back office.
class TestResCheckout : public QObject
{
    Q_OBJECT

    static constexpr qint64 kFrozenMs = 1700000000000;

    std::unique_ptr<TestProfile> profile;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<ServiceRegistry> services;

    Preferences &prefs() { return *services->preferences(); }

    static Json line(qint64 id, const char *name, double price, qint64 qty)
    {
        Json l = Json::object();
        l["id"] = id;
        l["name"] = name;
        l["sku"] = "Veg";
        l["price"] = price;
        l["qty"] = qty;
        l["sent_qty"] = 0;
        l["unit"] = "plate";
        l["variant"] = "base";
        l["notes"] = "";
        return l;
    }

    // 100 x 2, no tax: total 200.
    static ResCheckoutInput twoHundred(const QString &paid, const Json &customer = Json())
    {
        // An empty paid text means the full total, and a null customer a walk-in.
        ResCheckoutInput input;
        input.cart = Json::array({line(1, "Thali", 100.0, 2)});
        input.customer = customer;
        input.paymentMethod = "CASH";
        input.paidText = paid;
        input.slotKey = "T1";
        return input;
    }

    // Time stands still at kFrozenMs, so a new clock's first id is OFF-1700000000000 and its
    // second ends in 001.
    static OfflineIdClock frozenClock()
    {
        return OfflineIdClock([] { return kFrozenMs; });
    }

    // A distinct queued record per slot name.
    static Json record(const QString &slot)
    {
        // Static, so all calls in the process draw from one clock and ids differ even for records
        // made in the same millisecond.
        static OfflineIdClock clock;
        ResCheckoutInput input = twoHundred({});
        input.slotKey = slot;
        return rescheckout::buildSale(input, clock).record;
    }

    // Encodes the records the way the queue is stored, which lets a single text comparison check
    // content and order.
    static QByteArray listText(std::initializer_list<Json> records)
    {
        Json list = Json::array();
        for (const Json &r : records)
            list.push_back(r);
        return json::encode(list);
    }

    // The marker tells a removed key from a stored empty list or empty text.
    QByteArray storedQueue() { return prefs().getString(prefkeys::offlineSales).value_or("<absent>").toUtf8(); }

    void useServer(const QString &baseUrl)
    {
        TestProfile::setBaseUrl(baseUrl);
    }

    // The reference back office with its demo restaurant, in this process;
    // the terminal points at it, signed in.
    std::unique_ptr<QTemporaryDir> serverDir;
    // Declared after the folder that holds its database, so that it is destroyed first.
    std::unique_ptr<backoffice::BackofficeServer> backOffice;
    // A failed QVERIFY returns from this helper alone, so callers have to check
    // QTest::currentTestFailed() afterwards. The helper also moves the base address away from the
    // scripted server that init() has set.
    void startBackOffice()
    {
        serverDir = std::make_unique<QTemporaryDir>();
        backoffice::ServerConfig config;
        config.databasePath = serverDir->filePath("backoffice.db");
        config.demo = true;
        backOffice = std::make_unique<backoffice::BackofficeServer>(config);
        QString error;
        QVERIFY2(backOffice->start(&error), qPrintable(error));
        useServer(backOffice->apiUrl().toString());
        ApiService api;
        QVERIFY(QCoro::waitFor(api.login("restaurant@kassora.demo", "demo1234")).value("success", false));
    }

private slots:
    // Runs before each test. The profile comes first because the store's files live in it, and the
    // registry is made current before the store is opened and used.
    void init()
    {
        profile = std::make_unique<TestProfile>();
        server = std::make_unique<ScriptedHttpServer>();
        useServer(server->baseUrl());
        services = std::make_unique<ServiceRegistry>();
        services->setPreferences(std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>()));
        ServiceRegistry::setCurrent(services.get());
        QCoro::waitFor(prefs().open());
        QCoro::waitFor(prefs().setString(prefkeys::authToken, "tok"));
    }

    // Undoes the setup from the users down: the back office goes before its folder, the global
    // pointer is cleared before the registry is destroyed, and the profile goes last because the
    // store's files are in it.
    void cleanup()
    {
        backOffice.reset();
        serverDir.reset();
        ServiceRegistry::setCurrent(nullptr);
        services.reset();
        server.reset();
        profile.reset();
    }

    // 250 less 10 % is 225; 2.5 % CGST and SGST make 236.25, sent as 236.
    void recordHasItsMembersInOrder()
    {
        ResCheckoutInput input;
        input.cart = Json::array({line(3, "Veg Thali", 100.0, 2), line(8, "Lassi", 50.0, 1)});
        input.cart[1]["sent_qty"] = 1;
        input.discountPercent = 10;
        // One rate is text and one a number; both count as 2.5, and 2.5 % of 225 is the 5.625
        // expected below.
        input.taxRates = Json::parse("{\"cgst\":\"2.5\",\"sgst\":2.5,\"igst\":0}");
        input.customer = Json::parse("{\"id\":7,\"name\":\"Asha\",\"mobile\":\"9800000000\",\"ledger_balance\":\"150\"}");
        input.paymentMethod = "UPI";
        input.slotKey = "T4";
        OfflineIdClock clock = frozenClock();

        const ResSale sale = rescheckout::buildSale(input, clock);
        // The whole text is compared, so a member that moves, or 236 written in place of 236.0,
        // fails. No paid text was set, so paid equals the total; the method is written in lower
        // case.
        QCOMPARE(json::encode(sale.record),
                 "{\"offline_id\":\"OFF-1700000000000\",\"cart\":" + json::encode(input.cart)
                         + ",\"total_amount\":236.0,\"paid_amount\":236.0,\"discount\":25.0,"
                           "\"payment_method\":\"upi\",\"table_name\":\"T4\",\"customer_id\":7,"
                           "\"cgst\":5.625,\"sgst\":5.625,\"igst\":0.0}");
        QCOMPARE(sale.offlineId, "OFF-1700000000000");
        QCOMPARE(sale.total, 236.0);
        QCOMPARE(sale.discount, 25.0);

        // No customer: null id; the id is otherwise taken as received.
        input.customer = Json();
        input.paymentMethod = "CASH";
        input.slotKey = "Pickup #1";
        Json noCustomer = rescheckout::buildSale(input, clock).record;
        QCOMPARE(json::encode(noCustomer["customer_id"]), "null");
        QCOMPARE(json::encode(noCustomer["payment_method"]), "\"cash\"");
        QCOMPARE(json::encode(noCustomer["table_name"]), "\"Pickup #1\"");
        // An id received as text stays text and is not turned into a number.
        input.customer = Json::parse("{\"id\":\"12\",\"name\":\"Ravi\"}");
        QCOMPARE(json::encode(rescheckout::buildSale(input, clock).record["customer_id"]), "\"12\"");
    }

    // The sale totals 200. Text that gives a finite number of zero or more is taken as the paid
    // amount; the other rows fall back to the total.
    void paidAmount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("paid");
        QTest::newRow("empty: the total") << "" << QByteArray("200.0");
        QTest::newRow("blank: the total") << "  " << QByteArray("200.0");
        QTest::newRow("typed") << "500" << QByteArray("500.0");
        QTest::newRow("typed with decimals") << " 120.5 " << QByteArray("120.5");
        // Zero is a real amount, nothing paid, and must not be mistaken for an empty field.
        QTest::newRow("typed zero stays zero") << "0" << QByteArray("0.0");
        QTest::newRow("not a number") << "abc" << QByteArray("200.0");
        QTest::newRow("infinite") << "1e999" << QByteArray("200.0");
        QTest::newRow("inf") << "inf" << QByteArray("200.0");
        QTest::newRow("negative") << "-50" << QByteArray("200.0");
    }

    void paidAmount()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, paid);
        OfflineIdClock clock = frozenClock();
        const ResSale sale = rescheckout::buildSale(twoHundred(typed), clock);
        QCOMPARE(json::encode(sale.record["paid_amount"]), paid);
        QCOMPARE(json::encode(sale.record["total_amount"]), "200.0");
    }

    // Offline, due is ledger plus total less paid; online and after a fallback the rows expect 0.
    // Paths are stored as int and cast back in receiptValues().
    void receiptValues_data()
    {
        QTest::addColumn<int>("path");
        QTest::addColumn<QByteArray>("customer");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("invoice");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("due");

        const QByteArray asha = "{\"id\":7,\"name\":\"Asha\",\"ledger_balance\":\"150\"}";
        const int online = int(CheckoutPath::Online);
        const int fallback = int(CheckoutPath::Fallback);
        const int offline = int(CheckoutPath::Offline);
        const QByteArray invoiced = "{\"status\":true,\"invoice\":\"RES-2026-000042\"}";
        // 150 + 200 - 100 = 250.
        QTest::newRow("offline, ledger 150, paid 100 of 200")
                << offline << asha << "100" << QByteArray() << "OFF-1700000000000" << "Asha" << 250.0;
        // 150 + 200 - 260 = 90: paying over the total lowers the older debt.
        QTest::newRow("offline, overpaid") << offline << asha << "260" << QByteArray() << "OFF-1700000000000"
                                           << "Asha" << 90.0;
        QTest::newRow("offline, walk-in") << offline << QByteArray() << "100" << QByteArray() << "OFF-1700000000000"
                                          << "Walk-in Customer" << 100.0;
        // An unreadable ledger counts as 0, and the empty paid text means 200, so 0 + 200 - 200 =
        // 0.
        QTest::newRow("offline, ledger not a number")
                << offline << QByteArray("{\"id\":7,\"name\":\"Asha\",\"ledger_balance\":\"n/a\"}") << ""
                << QByteArray() << "OFF-1700000000000" << "Asha" << 0.0;
        // A negative balance is credit: -20.5 + 200 - 150 = 29.5.
        QTest::newRow("offline, ledger as a number")
                << offline << QByteArray("{\"id\":7,\"name\":\"Asha\",\"ledger_balance\":-20.5}") << "150"
                << QByteArray() << "OFF-1700000000000" << "Asha" << 29.5;
        QTest::newRow("online, the server's invoice")
                << online << asha << "100" << invoiced << "RES-2026-000042" << "Asha" << 0.0;
        // Without an invoice in the answer the offline id is shown instead. The name also differs
        // from the offline walk-in row: "Walk-in", not "Walk-in Customer".
        QTest::newRow("online, walk-in, no invoice in the answer")
                << online << QByteArray() << "100" << QByteArray("{\"status\":true}") << "OFF-1700000000000"
                << "Walk-in" << 0.0;
        // The answer names an invoice, yet the queued sale is known by its offline id.
        QTest::newRow("fell back to the queue")
                << fallback << asha << "100" << invoiced << "OFF-1700000000000" << "Asha" << 0.0;
        QTest::newRow("fell back, walk-in") << fallback << QByteArray() << "" << QByteArray() << "OFF-1700000000000"
                                            << "Walk-in" << 0.0;
    }

    void receiptValues()
    {
        QFETCH(int, path);
        QFETCH(QByteArray, customer);
        QFETCH(QString, paid);
        QFETCH(QByteArray, answer);
        QFETCH(QString, invoice);
        QFETCH(QString, name);
        QFETCH(double, due);
        const Json chosen = customer.isEmpty() ? Json() : Json::parse(customer.toStdString());
        OfflineIdClock clock = frozenClock();
        const ResSale sale = rescheckout::buildSale(twoHundred(paid, chosen), clock);
        const PlacedOrder placed = rescheckout::placedOrder(
                CheckoutPath(path), sale, chosen, answer.isEmpty() ? Json() : Json::parse(answer.toStdString()));
        QCOMPARE(placed.invoiceNumber, invoice);
        QCOMPARE(placed.customerName, name);
        QCOMPARE(placed.due, due);
    }

    // Within one terminal no id is handed out twice, whatever the clock does.
    void offlineIdsNeverRepeat()
    {
        qint64 now = kFrozenMs;
        // The lambda reads now by reference, so the test moves time by assigning to it.
        OfflineIdClock clock([&now] { return now; });
        QCOMPARE(clock.next(), "OFF-1700000000000");
        QCOMPARE(clock.next(), "OFF-1700000000001"); // same millisecond
        QCOMPARE(clock.next(), "OFF-1700000000002");
        // A minute back would repeat old values; the clock goes on from the last id, 002 to 003,
        // until real time has passed it.
        now = kFrozenMs - 60000; // stepped back
        QCOMPARE(clock.next(), "OFF-1700000000003");
        now = kFrozenMs + 5000; // moved on: the clock's own value again
        QCOMPARE(clock.next(), "OFF-1700000005000");
        // Once the terminal is known, its id keeps two terminals' ids of one millisecond apart.
        OfflineIdClock other([&now] { return now; });
        // Both clocks read the same time. The first has already given 5000 and moves on to 5001,
        // while the other is new and starts at 5000; the suffix keeps them apart even when the
        // numbers meet.
        clock.setTerminal("a1b2c3");
        other.setTerminal("d4e5f6");
        QCOMPARE(clock.next(), "OFF-1700000005001-a1b2c3");
        QCOMPARE(other.next(), "OFF-1700000005000-d4e5f6");

        // The terminal's own clock, many checkouts in a burst.
        QSet<QString> seen;
        for (int i = 0; i < 2000; ++i) {
            const QString id = rescheckout::buildSale(twoHundred({}), OfflineIdClock::shared()).offlineId;
            // The pattern allows thirteen digits and no suffix, so the shared clock must have no
            // terminal set at this point.
            QVERIFY2(QRegularExpression("^OFF-[1-9][0-9]{12}$").match(id).hasMatch(), qPrintable(id));
            seen.insert(id);
        }
        // The set drops duplicates, so 2000 entries mean 2000 different ids, though the loop may
        // take many within one millisecond.
        QCOMPARE(seen.size(), 2000);
    }

    void queuedSalesGoInOneRequestAndLeaveTheQueue()
    {
        server->respond("POST", "res/sync-sales", 200, "{\"status\":true,\"message\":\"Offline sales synced\"}");
        ResOfflineSales sales;
        QSignalSpy synced(&sales, &ResOfflineSales::synced);
        QSignalSpy snack(&sales, &ResOfflineSales::snackBar);
        const Json first = record("Pickup #1");
        const Json second = record("T2");
        QVERIFY(QCoro::waitFor(sales.saveOfflineSale(first)));
        QVERIFY(QCoro::waitFor(sales.saveOfflineSale(second)));
        QCOMPARE(storedQueue(), listText({first, second}));

        QVERIFY(QCoro::waitFor(sales.syncOfflineData()));
        const auto sent = server->requestsTo("POST", "res/sync-sales");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.at(0).body, "{\"sales\":" + listText({first, second}) + "}");
        // An emptied queue is removed as a key, not stored as an empty list.
        QVERIFY(!prefs().containsKey(prefkeys::offlineSales));
        QCOMPARE(synced.size(), 1);
        QCOMPARE(synced.at(0).at(0).toInt(), 2);
        QCOMPARE(snack.size(), 1);
        QCOMPARE(snack.at(0), QVariantList({"Offline sales synced!", "success", 4000}));

        // Nothing queued: nothing sent, nothing shown.
        QVERIFY(!QCoro::waitFor(sales.syncOfflineData()));
        QCOMPARE(server->requestsTo("POST", "res/sync-sales").size(), 1);
        QCOMPARE(snack.size(), 1);
    }

    // Records queued while a sync waits stay; so do they when a second run
    // overlaps the first and their answers come back in the other order.
    void recordsQueuedDuringASyncStay()
    {
        ScriptedHttpServer::Answer slow;
        slow.body = "{\"status\":true}";
        slow.delayMs = 900;
        ScriptedHttpServer::Answer quick = slow;
        quick.delayMs = 100;
        // Answers are given in the order they are added: the first request waits 900 ms and the
        // second 100 ms, so the later run ends first.
        server->on("POST", "res/sync-sales", slow);
        server->on("POST", "res/sync-sales", quick);

        const Json r1 = record("T1"), r2 = record("T2"), r3 = record("T3"), r4 = record("T4");
        ResOfflineSales first;
        ResOfflineSales second;
        QVERIFY(QCoro::waitFor(first.saveOfflineSale(r1)));
        QVERIFY(QCoro::waitFor(first.saveOfflineSale(r2)));

        QCoro::Task<bool> firstRun = first.syncOfflineData();
        // Waiting until the request has arrived fixes its batch as r1 and r2; r3 saved before that
        // could have gone with it.
        QVERIFY(server->waitForRequests(1));
        QVERIFY(QCoro::waitFor(first.saveOfflineSale(r3))); // a checkout during the request
        // Nothing has been answered yet, so the queue still holds r1, r2 and r3, and this run
        // sends all three.
        QCoro::Task<bool> secondRun = second.syncOfflineData();
        QVERIFY(server->waitForRequests(2));
        QVERIFY(QCoro::waitFor(second.saveOfflineSale(r4)));

        QVERIFY(QCoro::waitFor(secondRun)); // answered first
        QCOMPARE(storedQueue(), listText({r4}));
        // By now r1 and r2 are gone from the queue. Removing the first two entries by position
        // would drop r4, so a run has to remove the records it sent and no others.
        QVERIFY(QCoro::waitFor(firstRun));
        const auto sent = server->requestsTo("POST", "res/sync-sales");
        QCOMPARE(sent.at(0).body, "{\"sales\":" + listText({r1, r2}) + "}");
        QCOMPARE(sent.at(1).body, "{\"sales\":" + listText({r1, r2, r3}) + "}");
        QCOMPARE(storedQueue(), listText({r4}));
    }

    // The screen closing during the request does not keep sent records queued.
    void sentRecordsLeaveTheQueueAfterTheScreenCloses()
    {
        ScriptedHttpServer::Answer slow;
        slow.body = "{\"status\":true}";
        slow.delayMs = 300;
        server->on("POST", "res/sync-sales", slow);
        auto sales = std::make_unique<ResOfflineSales>();
        const Json queued = record("T9");
        QVERIFY(QCoro::waitFor(sales->saveOfflineSale(queued)));
        QCoro::Task<bool> run = sales->syncOfflineData();
        QVERIFY(server->waitForRequests(1));
        // The coroutine is suspended in its request here, so what it does afterwards must not
        // touch the destroyed object.
        sales.reset();
        QVERIFY(QCoro::waitFor(run));
        QVERIFY(!prefs().containsKey(prefkeys::offlineSales));
    }

    // Success needs all of it: an HTTP success, readable JSON and a boolean true in status. Status
    // and body are ignored in the row that drops the connection.
    void syncFailureKeepsTheQueue_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::newRow("status false") << 200 << QByteArray("{\"status\":false,\"message\":\"no\"}") << false;
        QTest::newRow("status as text") << 200 << QByteArray("{\"status\":\"true\"}") << false;
        // The body says true, but the HTTP status outweighs it.
        QTest::newRow("server error") << 500 << QByteArray("{\"status\":true}") << false;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>ok</html>") << false;
        QTest::newRow("connection dropped") << 0 << QByteArray() << true;
    }

    void syncFailureKeepsTheQueue()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        if (drop)
            server->on("POST", "res/sync-sales", ScriptedHttpServer::Answer::drop());
        else
            server->respond("POST", "res/sync-sales", status, body);
        ResOfflineSales sales;
        QSignalSpy snack(&sales, &ResOfflineSales::snackBar);
        const Json first = record("T1"), second = record("Delivery #1");
        QVERIFY(QCoro::waitFor(sales.saveOfflineSale(first)));
        QVERIFY(QCoro::waitFor(sales.saveOfflineSale(second)));

        QVERIFY(!QCoro::waitFor(sales.syncOfflineData()));
        // One request shows that a failed run does not retry by itself; the queue waits for
        // another call.
        QCOMPARE(server->requestsTo("POST", "res/sync-sales").size(), 1);
        QCOMPARE(storedQueue(), listText({first, second}));
        QCOMPARE(snack.size(), 0);
    }

    // A queue longer than one request takes goes in batches under the back
    // office's limits; a batch that fails keeps itself and the rest, in order.
    void longQueueGoesInBatches()
    {
        // The 1200 records are written to the store in one go, which spares 1200 separate saves.
        Json queue = Json::array();
        for (int i = 0; i < 1200; ++i)
            queue.push_back(record(QStringLiteral("T%1").arg(i)));
        QVERIFY(QCoro::waitFor(prefs().setString(prefkeys::offlineSales, QString::fromUtf8(json::encode(queue)))));
        ScriptedHttpServer::Answer ok;
        ok.body = "{\"status\":true}";
        ScriptedHttpServer::Answer refused = ok;
        refused.status = 413;
        // Answers in order: the first run meets the success and then the 413, and stops; the last
        // success is for the second run.
        server->on("POST", "res/sync-sales", ok);
        server->on("POST", "res/sync-sales", refused);
        server->on("POST", "res/sync-sales", ok);

        ResOfflineSales sales;
        QSignalSpy synced(&sales, &ResOfflineSales::synced);
        // True although the second batch was refused: one accepted batch is enough.
        QVERIFY(QCoro::waitFor(sales.syncOfflineData())); // the first batch went
        QCOMPARE(server->requestsTo("POST", "res/sync-sales").size(), 2);
        QCOMPARE(synced.size(), 1);
        QCOMPARE(synced.at(0).at(0).toInt(), int(ResOfflineSales::kMaxBatchSales));
        const Json left = *json::parse(storedQueue());
        // What stays is everything after the first batch, starting with the refused one, in its
        // old order.
        QCOMPARE(left, Json(queue.begin() + ResOfflineSales::kMaxBatchSales, queue.end()));

        QVERIFY(QCoro::waitFor(sales.syncOfflineData()));
        QVERIFY(!prefs().containsKey(prefkeys::offlineSales));
        // Every record went exactly once in an accepted batch, each under the limits.
        const auto requests = server->requestsTo("POST", "res/sync-sales");
        QStringList sent;
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const Json body = *json::parse(requests.at(i).body);
            QVERIFY(body.at("sales").size() <= size_t(ResOfflineSales::kMaxBatchSales));
            QVERIFY(requests.at(i).body.size() <= ResOfflineSales::kMaxBatchBytes);
            // Request 1 is the refused one. Its records are sent again in the second run, so
            // counting it would list them twice.
            if (i == 1)
                continue; // refused
            for (const Json &r : body.at("sales"))
                sent.append(json::toText(r.at("offline_id")));
        }
        QStringList expected;
        for (const Json &r : queue)
            expected.append(json::toText(r.at("offline_id")));
        QCOMPARE(sent, expected);
    }

    // PLACE ORDER against a back office that takes the request and never
    // answers: abandoned after the limit and queued under the same offline
    // id; when the original is applied late, the replay adds no second sale.
    void hungServerQueuesTheOrderAndTheReplayMakesOneSale()
    {
        startBackOffice();
        if (QTest::currentTestFailed())
            return;
        ApiService api;
        // The demo data may already hold sales for this table, so the test compares invoice lists
        // from before and after instead of expecting a fixed number. A failed fetch gives an empty
        // list.
        const auto invoicesAt = [&api](const char *table) {
            QStringList invoices;
            const std::optional<Json> history = QCoro::waitFor(api.fetchResSalesHistory());
            if (history && history->contains("data"))
                for (const Json &sale : history->at("data").at("sales"))
                    if (sale.value("table_name", std::string()) == table)
                        invoices.append(json::toText(sale.value("invoice_number", Json())));
            return invoices;
        };
        const QStringList before = invoicesAt("T8");

        // The limits are static and shared by later requests in the process, so they are saved
        // here and put back right after the submit.
        const ApiService::Limits write = ApiService::restaurantWriteLimits();
        const ApiService::Limits read = ApiService::restaurantReadLimits();
        ApiService::setRestaurantLimits({std::chrono::milliseconds(400), std::chrono::milliseconds(5000)}, read);
        // From here requests go to the scripted server, which hangs; the history had to be read
        // first, while the address still pointed to the back office.
        useServer(server->baseUrl());
        server->on("POST", "res/sales", ScriptedHttpServer::Answer::hang());
        ResCheckoutInput input = twoHundred("200");
        input.slotKey = "T8";
        OfflineIdClock clock;
        const ResSale sale = rescheckout::buildSale(input, clock);
        ResOfflineSales sales;
        QElapsedTimer waited;
        waited.start();
        const ResOfflineSales::Submitted submitted = QCoro::waitFor(sales.submit(sale.record, true));
        ApiService::setRestaurantLimits(write, read);
        QCOMPARE(int(submitted.path), int(CheckoutPath::Fallback));
        // Under 4000 ms shows that the wait was ended by the 400 ms limit and not by the 5000 ms
        // one.
        QVERIFY(waited.elapsed() < 4000);
        QCOMPARE(server->requestsTo("POST", "res/sales").size(), 1);
        QCOMPARE(storedQueue(), listText({sale.record})); // the same record, the same offline id

        // The original reaches the back office late; then the queue replays it.
        useServer(backOffice->apiUrl().toString());
        // Sent directly through the API, so the queued copy is untouched and the sync below is a
        // true replay of the same offline id.
        const Json late = QCoro::waitFor(api.submitResSale(sale.record));
        QCOMPARE(late.value("status", Json()), Json(true));
        const QString invoice = json::toText(late.value("invoice", Json()));
        QVERIFY(QCoro::waitFor(sales.syncOfflineData()));
        QVERIFY(!prefs().containsKey(prefkeys::offlineSales));
        QStringList after = invoicesAt("T8");
        // The new invoice occurs once; with it taken out, the list has to equal the one from
        // before, so a second sale under another invoice would fail too.
        QCOMPARE(after.count(invoice), 1);
        after.removeOne(invoice);
        QCOMPARE(after, before); // and no other sale

    }

    // A stored value that is not a list is neither sent nor overwritten: the
    // next checkout moves it aside and starts a new list.
    void unreadableQueueIsKeptAside_data()
    {
        // asNumber stores the value as an integer preference, so the key holds something that is
        // not text at all.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<bool>("asNumber");
        QTest::newRow("cut short") << QByteArray("[{\"offline_id\":\"OFF-1\",\"cart\":[") << false;
        QTest::newRow("an object") << QByteArray("{\"offline_id\":\"OFF-1\"}") << false;
        // The brackets balance, so the depth of 300 is what makes this unreadable.
        QTest::newRow("too deep") << QByteArray(300, '[') + QByteArray(300, ']') << false;
        QTest::newRow("a number") << QByteArray("5") << true;
    }

    void unreadableQueueIsKeptAside()
    {
        QFETCH(QByteArray, stored);
        QFETCH(bool, asNumber);
        server->respond("POST", "res/sync-sales", 200, "{\"status\":true}");
        if (asNumber)
            QCoro::waitFor(prefs().setInt(prefkeys::offlineSales, stored.toLongLong()));
        else
            QCoro::waitFor(prefs().setString(prefkeys::offlineSales, QString::fromUtf8(stored)));
        ResOfflineSales sales;
        QVERIFY(!sales.queued());

        QVERIFY(!QCoro::waitFor(sales.syncOfflineData()));
        QVERIFY(server->requests().isEmpty());
        // Read back with the type it was stored in, to show that the sync left the value
        // untouched.
        if (asNumber)
            QCOMPARE(prefs().getInt(prefkeys::offlineSales).value_or(-1), stored.toLongLong());
        else
            QCOMPARE(storedQueue(), stored);

        const Json sale = record("T5");
        QVERIFY(QCoro::waitFor(sales.saveOfflineSale(sale)));
        QCOMPARE(storedQueue(), listText({sale}));

        // What reached the disk, read by a store of its own.
        Preferences reread(QFileInfo(prefs().filePath()).absolutePath(), std::make_shared<MemorySecretStore>());
        QCoro::waitFor(reread.open());
        QStringList aside;
        // Looks keys up by prefix, because the rest of the name is not fixed here. The number
        // comes back as the text "5".
        for (const QString &key : reread.keys())
            if (key.startsWith(ResOfflineSales::kUnreadablePrefix))
                aside.append(reread.getString(key).value_or("<not text>"));
        QCOMPARE(aside, QStringList({QString::fromUtf8(stored)}));
    }

    // The same success body appears with 201, with 502 and offline; its invoice counts just in the
    // first case, so a body alone does not place a sale.
    void submitTakesTheRightPath_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("path");
        QTest::addColumn<QString>("invoice");

        const QByteArray placed = "{\"status\":true,\"invoice\":\"RES-2026-000007\"}";
        QTest::newRow("online, placed") << true << 201 << placed << false << int(CheckoutPath::Online)
                                        << "RES-2026-000007";
        QTest::newRow("online, refused") << true << 200 << QByteArray("{\"status\":false,\"message\":\"x\"}") << false
                                         << int(CheckoutPath::Fallback) << "OFF-1700000000000";
        QTest::newRow("online, server error") << true << 502 << placed << false << int(CheckoutPath::Fallback)
                                              << "OFF-1700000000000";
        QTest::newRow("online, connection dropped") << true << 0 << QByteArray() << true
                                                    << int(CheckoutPath::Fallback) << "OFF-1700000000000";
        // The server would accept the sale, so a request sent by mistake would be recorded and
        // fail the count.
        QTest::newRow("offline") << false << 201 << placed << false << int(CheckoutPath::Offline)
                                 << "OFF-1700000000000";
    }

    void submitTakesTheRightPath()
    {
        QFETCH(bool, online);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, drop);
        QFETCH(int, path);
        QFETCH(QString, invoice);
        if (drop)
            server->on("POST", "res/sales", ScriptedHttpServer::Answer::drop());
        else
            server->respond("POST", "res/sales", status, body);
        OfflineIdClock clock = frozenClock();
        const ResSale sale = rescheckout::buildSale(twoHundred("150"), clock);
        ResOfflineSales sales;

        const ResOfflineSales::Submitted submitted = QCoro::waitFor(sales.submit(sale.record, online));
        QCOMPARE(int(submitted.path), path);
        const auto requests = server->requestsTo("POST", "res/sales");
        QCOMPARE(requests.size(), online ? 1 : 0);
        // The request carries the record unchanged, so a later replay has the same offline id and
        // content.
        if (online)
            QCOMPARE(requests.at(0).body, json::encode(sale.record));
        // A placed sale must not be queued as well, or the next sync would send it again.
        if (submitted.path == CheckoutPath::Online)
            QVERIFY(!prefs().containsKey(prefkeys::offlineSales));
        else
            QCOMPARE(storedQueue(), listText({sale.record}));
        const PlacedOrder placedOrder = rescheckout::placedOrder(submitted.path, sale, Json(), submitted.answer);
        QCOMPARE(placedOrder.invoiceNumber, invoice);
    }

    // A sale whose sending fails after the screen closed is still queued.
    void failedSaleIsQueuedAfterTheScreenCloses()
    {
        ScriptedHttpServer::Answer late;
        late.status = 503;
        late.body = "{}";
        late.delayMs = 300;
        server->on("POST", "res/sales", late);
        const Json sale = record("Delivery #2");
        auto sales = std::make_unique<ResOfflineSales>();
        QCoro::Task<ResOfflineSales::Submitted> run = sales->submit(sale, true);
        QVERIFY(server->waitForRequests(1));
        // Destroyed during the 300 ms wait, so the 503 arrives with no object left; the coroutine
        // still has to write the sale to the queue.
        sales.reset();
        QCOMPARE(int(QCoro::waitFor(run).path), int(CheckoutPath::Fallback));
        QCOMPARE(storedQueue(), listText({sale}));
    }

    // Two terminals whose clocks give the same millisecond: one places its
    // sale live, the other queues a different one under the same offline id.
    // The back office keeps both, and a replay of either adds nothing.
    void sameOfflineIdOnTwoTerminalsGivesTwoSales()
    {
        startBackOffice();
        if (QTest::currentTestFailed())
            return;
        ApiService api;
        // Gives -1 when the history cannot be read, so that a failed fetch is not taken for zero
        // sales.
        const auto salesOf = [&api](const char *table) {
            const std::optional<Json> history = QCoro::waitFor(api.fetchResSalesHistory());
            int count = -1;
            if (history && history->contains("data")) {
                count = 0;
                for (const Json &sale : history->at("data").at("sales"))
                    count += sale.value("table_name", std::string()) == table ? 1 : 0;
            }
            return count;
        };
        const int t6Before = salesOf("T6");
        const int pickupBefore = salesOf("Pickup #7");
        QVERIFY(t6Before >= 0 && pickupBefore >= 0);

        // Two clocks frozen at one time and without terminal ids, so both give OFF-1700000000000
        // for different sales: 200 at T6 and 140 for the pickup.
        OfflineIdClock clockA = frozenClock();
        OfflineIdClock clockB = frozenClock();
        ResCheckoutInput dineIn = twoHundred({});
        dineIn.slotKey = "T6";
        ResCheckoutInput pickup = twoHundred("50");
        pickup.slotKey = "Pickup #7";
        pickup.cart = Json::array({line(2, "Dal", 140.0, 1)});
        const ResSale a = rescheckout::buildSale(dineIn, clockA);
        const ResSale b = rescheckout::buildSale(pickup, clockB);
        QCOMPARE(a.offlineId, b.offlineId);

        ResOfflineSales terminalA;
        // Both objects use one preference store. The first sale is placed live and leaves the
        // queue empty, so what is synced afterwards is the second sale alone.
        ResOfflineSales terminalB(nullptr);
        QCOMPARE(int(QCoro::waitFor(terminalA.submit(a.record, true)).path), int(CheckoutPath::Online));
        QVERIFY(QCoro::waitFor(terminalB.saveOfflineSale(b.record)));
        QVERIFY(QCoro::waitFor(terminalB.syncOfflineData()));
        QCOMPARE(salesOf("T6"), t6Before + 1);
        QCOMPARE(salesOf("Pickup #7"), pickupBefore + 1);

        // Each sent again, as after a lost answer.
        QCOMPARE(int(QCoro::waitFor(terminalA.submit(a.record, true)).path), int(CheckoutPath::Online));
        // The sync removed this record, so it is queued again to imitate a terminal that did not
        // get the answer.
        QVERIFY(QCoro::waitFor(terminalB.saveOfflineSale(b.record)));
        QVERIFY(QCoro::waitFor(terminalB.syncOfflineData()));
        QCOMPARE(salesOf("T6"), t6Before + 1);
        QCOMPARE(salesOf("Pickup #7"), pickupBefore + 1);
        QVERIFY(!prefs().containsKey(prefkeys::offlineSales));
    }
};

// No test here shows a window, so a QCoreApplication is enough; its event loop still serves
// sockets and timers.
QTEST_GUILESS_MAIN(TestResCheckout)
#include "test_res_checkout.moc"
