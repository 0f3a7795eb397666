/*
 * Runs the dashboard's sync code against either a demo back office or a scripted HTTP server, with
 * the queue in a real SQLite file. A sync test starts its server, builds a terminal that points to
 * it, fills the queue, and only then creates a DashboardScreenState, because creating the screen
 * starts a run. It then waits for syncFinished, or polls the screen, and compares the requests the
 * server saw with the rows left in the queue. Later runs are started by changing the kinds
 * reported by the fake connectivity monitor. The tests share a profile, a service registry and a
 * pointer into that registry, which cleanup() takes down in a fixed order.
 */
#include "api_service.h"
#include "backoffice_server.h"
#include "dashboard_screen.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "scripted_http_server.h"
#include "test_env.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

// The retail home's offline sync with a real SQLite queue.
class TestDashboardSync : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestProfile> profile;
    // Declared after the profile, so that plain member destruction also ends the registry before
    // the directories its database uses.
    std::unique_ptr<ServiceRegistry> services;
    // Borrowed: the registry receives the monitor itself. Use it only between a setup call and
    // cleanup().
    FakeConnectivityMonitor *network = nullptr;

    // Looks the database up on every call, so it follows a registry replaced by a later setup. A
    // setup must have run first, since services starts out null.
    DatabaseHelper &queue() { return *services->database(); }

    // The usual entry: a new profile gives every caller an empty queue, so rows of an earlier test
    // cannot be counted here.
    void setUpTerminal(const QString &baseUrl, const QStringList &kinds)
    {
        profile = std::make_unique<TestProfile>();
        setUpTerminalKeepingProfile(baseUrl, kinds);
    }

    // Separate from setUpTerminal() so that a test can put a file into the data directory before
    // DatabaseHelper is built on it. The caller must have made the profile, whose paths are read
    // here.
    void setUpTerminalKeepingProfile(const QString &baseUrl, const QStringList &kinds)
    {
        // Set before any ApiService or screen exists, so that none of them is created while an
        // earlier test's address is in force.
        TestProfile::setBaseUrl(baseUrl);
        services = std::make_unique<ServiceRegistry>();
        auto monitor = std::make_unique<FakeConnectivityMonitor>(kinds);
        // The raw pointer has to be taken before the move, which leaves the unique_ptr null.
        network = monitor.get();
        services->setConnectivity(std::move(monitor));
        services->setPreferences(std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>()));
        services->setDatabase(std::make_unique<DatabaseHelper>(profile->dataDir()));
        // Made current only after its parts are in place: ApiService and the screen are
        // constructed without arguments, so this is how they find this terminal's services.
        ServiceRegistry::setCurrent(services.get());
        // Opening is a coroutine; waitFor runs the event loop until it ends, so a test body starts
        // with it completed.
        QCoro::waitFor(services->preferences()->open());
    }

    // Builds a one-line cash sale from a product record of the server. With a price of 40 and a
    // quantity of 2 the total is 80, and both discounts are zero so that the total agrees with the
    // line.
    static Json sale(const Json &product, double quantity)
    {
        // Throws if the product has no selling_price or it is not a number, which ends the test
        // here instead of queueing a senseless sale.
        const double price = product.at("selling_price").get<double>();
        Json line = Json::object();
        line["id"] = product.at("id");
        line["name"] = product.at("name");
        line["price"] = price;
        line["quantity"] = quantity;
        line["stock"] = 10.0;
        line["discount"] = 0.0;
        line["unit_mode"] = "unit";
        Json body = Json::object();
        // A new id for each call keeps the sales apart, both as queue rows and as replay keys at
        // the server.
        body["offline_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        body["cart"] = Json::array({line});
        body["total_amount"] = price * quantity;
        body["discount"] = 0.0;
        body["payment_type"] = "cash";
        body["payment_method"] = "cash";
        body["customer_id"] = nullptr;
        return body;
    }

private slots:
    // Qt Test calls this after each test function and each data row, also when a check failed and
    // returned early. The current pointer goes first so that nothing can look up a dying registry,
    // then the registry with its database, and last the profile that holds the database file.
    void cleanup()
    {
        ServiceRegistry::setCurrent(nullptr);
        services.reset();
        profile.reset();
    }

    void queuedSalesReachTheBackOfficeWhenTheNetworkReturns()
    {
        // Declared before the server, and therefore destroyed after it, so the directory outlives
        // the database in use.
        QTemporaryDir serverDir;
        backoffice::ServerConfig config;
        config.databasePath = serverDir.filePath("backoffice.db");
        config.demo = true;
        backoffice::BackofficeServer server(config);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));

        // The kind "none" only tells the screen that it is offline. The ApiService calls below
        // still reach the local server, which lets the test log in and fetch products while the
        // queue is being filled.
        setUpTerminal(server.apiUrl().toString(), {"none"});
        ApiService api;
        QVERIFY(QCoro::waitFor(api.login("cashier@kassora.demo", "demo1234")).value("success", false));
        // Real products are needed: the first and third sale must name ids that the server
        // accepts, so that the second is the only one refused for its product.
        const Json products = QCoro::waitFor(api.fetchPosData()).at("products");

        const Json first = sale(products.at(0), 1);
        Json refused = sale(products.at(1), 1);
        refused["cart"][0]["id"] = 999999; // the server does not know this product
        const Json third = sale(products.at(2), 2);
        for (const Json &body : {first, refused, third})
            QVERIFY(queue().saveSaleLocally(json::toText(body.at("offline_id")), body));
        QVERIFY(queue().saveSaleLocally("broken-row", Json::object())); // placeholder, overwritten below
        {
            // A row whose payload is not JSON at all, as a damaged file could hold.
            QSqlDatabase raw = QSqlDatabase::addDatabase("QSQLITE", "raw");
            // A second connection with its own name opens the same file, so the queue's own
            // connection is not replaced.
            raw.setDatabaseName(queue().filePath());
            QVERIFY(raw.open());
            QSqlQuery update(raw);
            // Only the payload is damaged. The row keeps its offline_id, by which it is recognised
            // among the leftovers below.
            QVERIFY(update.exec("UPDATE offline_sales SET payload = '{not json' WHERE offline_id = 'broken-row'"));
            raw.close();
        }
        // Qt wants no QSqlDatabase or QSqlQuery object left on a connection when it is removed;
        // the block above has just destroyed both.
        QSqlDatabase::removeDatabase("raw");
        Json cashOut = Json::object();
        cashOut["amount"] = 0.5;
        cashOut["source"] = "cash";
        cashOut["remarks"] = "to bank";
        cashOut["is_cash_out"] = true;
        QVERIFY(queue().savePaymentLocally("c-1", cashOut));

        // Offline at start: the queue is on show, nothing is sent.
        DashboardScreenState dashboard; // its first run ends at once: no connection
        // The spy sees only what is emitted after this line. The first run was already started by
        // the constructor, which is why it is checked through syncRuns() and not through the spy.
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        QCOMPARE(dashboard.syncRuns(), 1);
        QTRY_VERIFY(!dashboard.loading());
        // Three sales and the damaged row make four; the cash-out is a payment and is not counted
        // here.
        QCOMPARE(dashboard.offlineSales().size(), 4u);
        const QVariantMap firstRow = dashboard.recentSales().at(0).toMap();
        QCOMPARE(firstRow.value("invoice").toString(), QString("PENDING SYNC"));
        QCOMPARE(firstRow.value("timeText").toString(), QString("Waiting to Sync"));
        QVERIFY(firstRow.value("offline").toBool());
        // Queued sales are listed but do not enter the total, which stays at zero until the
        // server's figures are there.
        QCOMPARE(dashboard.summaryCards().value("totalSales").toString(), QString("₹0.00"));

        // The network returns: sent one at a time, removed when accepted.
        network->setKinds({"ethernet"});
        // wait() runs the event loop, in which the run makes its progress, and returns false if no
        // signal comes within ten seconds.
        QVERIFY(finished.wait(10000));
        QTRY_VERIFY(!dashboard.loading());
        QStringList left;
        const auto pending = queue().getPendingSales();
        // The result is tested before it is dereferenced below, so a queue that cannot be read
        // fails the test instead of crashing it.
        QVERIFY(pending);
        for (const auto &row : *pending)
            left << row.offlineId;
        // Both lists are sorted because the id of the refused sale is random: one starting with
        // "a" sorts before "broken-row", one starting with "c" after it.
        left.sort();
        QStringList expectedLeft{json::toText(refused.at("offline_id")), "broken-row"};
        expectedLeft.sort();
        QCOMPARE(left, expectedLeft);
        QVERIFY(queue().getPendingPayments()->isEmpty());

        const Json history = QCoro::waitFor(api.fetchSalesHistory());
        // Of the four queued rows one was refused and one could not be read, so two sales arrived.
        // The screen must have reloaded the same two.
        QCOMPARE(history.at("sales").size(), 2u);
        QCOMPARE(dashboard.serverSales().size(), 2u);
        const Json stats = QCoro::waitFor(api.fetchDailyStats());
        // The one log entry is the cash-out, which shows that it was recorded and not merely
        // dropped from the queue.
        QCOMPARE(stats.at("logs").size(), 1u);
        // The damaged row may stand anywhere in the list, so it is enough that one row carries the
        // mark.
        bool unreadableShown = false;
        for (const QVariant &row : dashboard.recentSales())
            unreadableShown = unreadableShown || row.toMap().value("unreadable").toBool();
        QVERIFY(unreadableShown);

        // Another run sends nothing twice.
        network->setKinds({"wifi"});
        // The change from ethernet to wifi starts this run. The refused and the damaged row are
        // still queued, so a count of two means that neither got in and no accepted sale was
        // recorded again.
        QVERIFY(finished.wait(10000));
        QCOMPARE(QCoro::waitFor(api.fetchSalesHistory()).at("sales").size(), 2u);
    }

    // Payments and cash-outs share one queue, and is_cash_out picks the route: a true flag goes to
    // pos/transfer with the flag removed, while an ordinary payment goes to pos/direct-payment
    // with its body unchanged, offline_id included.
    void cashOutIsSentWithoutItsQueueMarks()
    {
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        // Both answers are registered before the screen is built, because its constructor starts
        // the run that asks for them.
        server.respond("POST", "pos/transfer", 200, R"({"success":true})");
        server.respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        Json cashOut = Json::parse(R"({"amount":1500.0,"source":"cash","remarks":"bank","is_cash_out":true})");
        Json payment = Json::parse(R"({"offline_id":"p-1","customer_id":"7","type":"payment","amount":200.0,"remarks":"","payment_method":"upi"})");
        QVERIFY(queue().savePaymentLocally("c-1", cashOut));
        QVERIFY(queue().savePaymentLocally("p-1", payment));

        DashboardScreenState dashboard;
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        QVERIFY(finished.wait(5000));
        // The comparison is by bytes, so key order and the form "1500.0" count as well. value(0)
        // gives an empty request if none arrived, which fails the comparison instead of reading
        // past the list.
        QCOMPARE(server.requestsTo("POST", "pos/transfer").value(0).body,
                 QByteArray(R"({"amount":1500.0,"source":"cash","remarks":"bank"})"));
        QCOMPARE(server.requestsTo("POST", "pos/direct-payment").value(0).body, json::encode(payment));
        QVERIFY(queue().getPendingPayments()->isEmpty());
    }

    // Three network changes fall into one slow run and must be merged into a single follow-up.
    // With answers held for 300 ms the first run ends after about 300 ms and the second after
    // about 600 ms, and syncFinished comes once, after the second.
    void changesDuringARunGiveExactlyOneMoreRun()
    {
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        // A refusal is chosen on purpose: it leaves the sale queued, so the second run has
        // something to send and can be counted at the server.
        ScriptedHttpServer::Answer slow;
        slow.body = R"({"success":false,"message":"busy"})";
        slow.delayMs = 300;
        server.on("POST", "pos/sale", slow);
        QVERIFY(queue().saveSaleLocally("s-1", Json::parse(R"({"offline_id":"s-1"})")));

        DashboardScreenState dashboard;
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        // The changes must come while the first request is under way; made earlier, they would not
        // test a change during a run.
        QTRY_COMPARE(server.requestsTo("POST", "pos/sale").size(), 1);
        network->setKinds({"wifi"});
        network->setKinds({"ethernet"});
        network->setKinds({"wifi"});
        QVERIFY(finished.wait(5000));
        // Longer than one held answer, so an unwanted third run would have time to send its
        // request or emit a second signal.
        QTest::qWait(500);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dashboard.syncRuns(), 2);
        QCOMPARE(server.requestsTo("POST", "pos/sale").size(), 2); // never two at once
        QCOMPARE(queue().getPendingSales()->size(), 1);            // refused: still queued
    }

    // The server accepted a row while the screen was being closed (sign-out,
    // another tab): the row goes all the same, and nothing is sent twice.
    void acceptedRowIsRemovedEvenWhenTheScreenClosed_data()
    {
        QTest::addColumn<QString>("route");
        QTest::newRow("sale") << "pos/sale";
        QTest::newRow("cash-out") << "pos/transfer";
    }

    // Destroys the screen between the server receiving the request and answering it. Removing the
    // row therefore cannot depend on the screen being alive when the answer comes.
    void acceptedRowIsRemovedEvenWhenTheScreenClosed()
    {
        QFETCH(QString, route);
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        ScriptedHttpServer::Answer held;
        held.body = R"({"success":true,"invoice":"INV-1"})";
        // Long enough for the request to be noticed and the screen destroyed before the answer
        // leaves the server.
        held.delayMs = 300;
        server.on("POST", route, held);
        server.respond("GET", "pos/sales-history", 200, R"({"success":true,"sales":[]})");
        // Only the queue that belongs to the route is filled, so the run sends this one row and
        // the other queue is empty from the start.
        if (route == "pos/sale")
            QVERIFY(queue().saveSaleLocally("s-1", Json::parse(R"({"offline_id":"s-1"})")));
        else
            QVERIFY(queue().savePaymentLocally(
                    "c-1", Json::parse(R"({"amount":1500.0,"source":"cash","remarks":"","is_cash_out":true})")));

        auto dashboard = std::make_unique<DashboardScreenState>();
        // Waiting until the server has the request matters: a screen closed before that would
        // leave open whether the row was accepted at all.
        QTRY_COMPARE(server.requestsTo("POST", route).size(), 1);
        dashboard.reset(); // the answer is still held by the server
        // The screen is gone and can emit nothing, so the queue itself is polled until the late
        // answer has been handled.
        QTRY_VERIFY(queue().getPendingSales()->isEmpty() && queue().getPendingPayments()->isEmpty());

        DashboardScreenState next; // the next start finds nothing to send
        QTRY_VERIFY(!next.syncing());
        // Gives a late duplicate some time to arrive before the requests are counted.
        QTest::qWait(100);
        QCOMPARE(server.requestsTo("POST", route).size(), 1);
    }

    // Each replayed row carries its offline_id; the reference back office
    // applies a key once and answers a repeat with the first answer.
    void replayedRowsAreRecognisedByTheBackOffice()
    {
        QTemporaryDir serverDir;
        backoffice::ServerConfig config;
        config.databasePath = serverDir.filePath("backoffice.db");
        config.demo = true;
        backoffice::BackofficeServer backOffice(config);
        QString error;
        QVERIFY2(backOffice.start(&error), qPrintable(error));
        setUpTerminal(backOffice.apiUrl().toString(), {"ethernet"});
        ApiService api;
        QCOMPARE(QCoro::waitFor(api.login("cashier@kassora.demo", "demo1234")).value("success", false), true);

        // The same key serves all four calls below. Only the amount differs in the last one, so
        // the key and the body can be told apart as grounds for the answer.
        const ApiService::Replay key{"c-7"};
        for (int i = 0; i < 3; ++i) {
            const Json result = QCoro::waitFor(api.submitCashOut("cash", "bank", 25, key));
            QCOMPARE(result.value("success", false), true);
        }
        // The same key with another body is not taken for a replay.
        const Json other = QCoro::waitFor(api.submitCashOut("cash", "bank", 99, key));
        // The default is true, so an answer without the field fails the check instead of passing
        // for a refusal.
        QCOMPARE(other.value("success", true), false);
        // The table is read directly because the answers look alike whether one transfer was
        // stored or three.
        QSqlQuery transfers = backOffice.store().exec(
                QStringLiteral("SELECT idempotency_key, amount_paise FROM cash_transfers WHERE idempotency_key IS NOT NULL"), {});
        QVERIFY(transfers.next());
        QCOMPARE(transfers.value(0).toString(), QString("c-7"));
        // Amounts are stored in paise: 25 rupees become 2500. The refused call would have shown up
        // as 9900.
        QCOMPARE(transfers.value(1).toLongLong(), 2500);
        // No second row: the two repeats and the call with the other amount left nothing behind.
        QVERIFY(!transfers.next());
    }

    // A server that never answers one replayed row holds up neither the rows
    // behind it nor the next run.
    void hungReplayIsAbandonedAndTheRowKept()
    {
        // The limit is static and so shared by later tests. The guard puts the old value back on
        // every way out, including the early return of a failed check.
        const auto before = ApiService::replayInactivityLimit();
        // Far below the five seconds waited for each run, so a run that gives up on the silent
        // request still finishes in time.
        ApiService::setReplayInactivityLimit(std::chrono::milliseconds(400));
        auto restore = qScopeGuard([before] { ApiService::setReplayInactivityLimit(before); });
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        server.on("POST", "pos/sale", ScriptedHttpServer::Answer::hang());
        server.respond("POST", "pos/transfer", 200, R"({"success":true})");
        server.respond("GET", "pos/sales-history", 200, R"({"success":true,"sales":[]})");
        QVERIFY(queue().saveSaleLocally("s-1", Json::parse(R"({"offline_id":"s-1"})")));
        QVERIFY(queue().savePaymentLocally(
                "c-1", Json::parse(R"({"amount":10.0,"source":"cash","remarks":"","is_cash_out":true})")));

        DashboardScreenState dashboard;
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        QVERIFY(finished.wait(5000));
        // The cash-out was sent although the sale before it never got an answer, so giving up ends
        // that one request and not the run.
        QCOMPARE(server.requestsTo("POST", "pos/transfer").size(), 1);
        QCOMPARE(queue().getPendingPayments()->size(), 0);
        QCOMPARE(queue().getPendingSales()->size(), 1);

        network->setKinds({"wifi"}); // the next run starts and tries the sale again
        QVERIFY(finished.wait(5000));
        QCOMPARE(server.requestsTo("POST", "pos/sale").size(), 2);
        // The second attempt carries the row's offline_id as its key, so a server that did apply
        // the first one can recognise the repeat.
        QCOMPARE(server.requestsTo("POST", "pos/sale").at(1).header("idempotency-key"), QByteArray("s-1"));
    }

    // Puts a file that is no database where the queue belongs. The screen must finish loading,
    // report the error and leave the file byte for byte as it was.
    void unreadableQueueSaysSoAndKeepsTheFile()
    {
        ScriptedHttpServer server;
        server.respond("GET", "pos/sales-history", 200, R"({"success":true,"sales":[]})");
        // The profile is made by hand because the file has to be in place before the registry and
        // its DatabaseHelper are built.
        profile = std::make_unique<TestProfile>();
        QDir().mkpath(profile->dataDir());
        const QString path = profile->dataDir() + "/pos_offline.db";
        // 15 characters repeated 300 times give 4500 bytes. They do not begin with the header of
        // an SQLite file, so SQLite does not accept them as a database.
        const QByteArray garbage = QByteArray("not a database ").repeated(300);
        {
            // The inner block closes the file, which writes out the buffered bytes before the
            // queue opens it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        setUpTerminalKeepingProfile(server.baseUrl(), {"ethernet"});
        DashboardScreenState dashboard;
        QTRY_VERIFY(!dashboard.loading());
        QVERIFY2(dashboard.queueError().startsWith("The offline queue cannot be read ("), qPrintable(dashboard.queueError()));
        QVERIFY(dashboard.queueError().contains("nothing was deleted"));
        QVERIFY(server.requestsTo("POST", "pos/sale").isEmpty());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing the whole content also catches a queue that was recreated or partly
        // overwritten under the same name.
        QCOMPARE(file.readAll(), garbage);
    }

    // A payload nested far too deep (a damaged or planted row) would overflow
    // the stack at every start: it is shown as unreadable, kept and not sent.
    void deeplyNestedQueuedPayloadIsKeptNotSent()
    {
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        server.respond("GET", "pos/sales-history", 200, R"({"success":true,"sales":[]})");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "plant");
            db.setDatabaseName(queue().filePath());
            QVERIFY(queue().getPendingSales()); // created with its tables
            QVERIFY(db.open());
            QSqlQuery insert(db);
            QVERIFY(insert.prepare("INSERT INTO offline_sales (offline_id, payload) VALUES ('deep', ?)"));
            // 50000 opening and 50000 closing brackets make 100000 characters of well-formed JSON,
            // so depth alone is what makes the row unreadable.
            insert.addBindValue(QString(QString(50000, '[') + QString(50000, ']')));
            QVERIFY(insert.exec());
        }
        // The block above has ended, so no object uses the connection when it is removed.
        QSqlDatabase::removeDatabase("plant");

        DashboardScreenState dashboard;
        // Sync and loading are separate states; both must be over before the rows and requests are
        // final.
        QTRY_VERIFY(!dashboard.syncing());
        QTRY_VERIFY(!dashboard.loading());
        QCOMPARE(dashboard.recentSales().size(), 1);
        QVERIFY(dashboard.recentSales().at(0).toMap().value("unreadable").toBool());
        QVERIFY(server.requestsTo("POST", "pos/sale").isEmpty());
        // Not sending is only half of it: the row must also stay in the queue, where it can still
        // be examined.
        QCOMPARE(queue().getPendingSales()->size(), 1);
    }

    // A recent-sales list from the server may hold anything: what is not a
    // sale record is skipped, and deleting a sale beside it still works.
    void malformedSaleEntriesAreSkipped()
    {
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        // Of the five entries a number, a text, a null and a list are skipped, and one sale
        // remains.
        server.respond("GET", "pos/sales-history", 200,
                       R"({"success":true,"summary":[],"sales":[7,"x",null,[1],{"id":42,"invoice_number":"INV-42","total_amount":10}]})");
        server.respond("DELETE", "pos/sale/42", 200, R"({"success":true})");
        DashboardScreenState dashboard;
        QTRY_VERIFY(!dashboard.loading());
        QCOMPARE(dashboard.recentSales().size(), 1);
        QSignalSpy snack(&dashboard, &DashboardScreenState::snackBar);
        // No sale has this id. The single message expected below shows that this call added none
        // of its own. The id 42 arrives as a number and is still found by the text "42".
        dashboard.deleteSale("x");
        dashboard.deleteSale("42");
        QTRY_COMPARE(server.requestsTo("DELETE", "pos/sale/42").size(), 1);
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("Sale Deleted Successfully"));
    }

    // Flags of the wrong kind, from the server or the queue, are not true (and
    // reading them never throws): a sale's "success":1 is no success, a sale
    // marked "is_offline":"no" is a server sale, and a queued payment whose
    // "is_cash_out" is text is kept rather than sent as either kind.
    void flagsOfTheWrongKindAreNotTrue()
    {
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        server.respond("GET", "pos/sales-history", 200,
                       R"({"success":true,"sales":[{"id":5,"invoice_number":"INV-5","is_offline":"no","unreadable":1}]})");
        server.respond("POST", "pos/sale", 200, R"({"success":1})");
        server.respond("POST", "pos/transfer", 200, R"({"success":true})");
        server.respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        QVERIFY(queue().saveSaleLocally("s-1", Json::parse(R"({"offline_id":"s-1","total_amount":10.0})")));
        QVERIFY(queue().savePaymentLocally("c-1", Json::parse(R"({"amount":50.0,"source":"cash","is_cash_out":"yes"})")));
        // Here the flag is a proper true but the amount is a text that is no finite number, so the
        // cash-out is held back as well.
        QVERIFY(queue().savePaymentLocally("c-2", Json::parse(R"({"amount":"inf","source":"cash","is_cash_out":true})")));

        DashboardScreenState dashboard;
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        QVERIFY(finished.wait(5000));
        QTRY_VERIFY(!dashboard.loading());
        QCOMPARE(server.requestsTo("POST", "pos/sale").size(), 1);
        QCOMPARE(queue().getPendingSales()->size(), 1); // "success":1 did not take it off the queue
        QVERIFY(server.requestsTo("POST", "pos/transfer").isEmpty());
        QVERIFY(server.requestsTo("POST", "pos/direct-payment").isEmpty());
        // Both payments are kept: c-1 for its flag and c-2 for its amount.
        QCOMPARE(queue().getPendingPayments()->size(), 2);
        const QVariantList rows = dashboard.recentSales();
        QCOMPARE(rows.size(), 2); // the queued sale and the server's
        // The queued sale is listed first, so the server's sale has index 1.
        const QVariantMap fromServer = rows.at(1).toMap();
        QCOMPARE(fromServer.value("invoice").toString(), QString("INV-5"));
        QVERIFY(!fromServer.value("offline").toBool());
        // The server sent "unreadable":1, and a number is not taken for true.
        QVERIFY(!fromServer.value("unreadable").toBool());
    }

    void formatTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Without a zone this is local time. The UTC row below converts it and must come back as
        // 09:05 PM, whatever zone the test machine uses.
        const QDateTime local(QDate(2026, 12, 15), QTime(21, 5));
        QTest::newRow("local ISO") << local.toString(Qt::ISODate) << "09:05 PM";
        QTest::newRow("UTC ISO") << local.toUTC().toString(Qt::ISODateWithMs) << "09:05 PM";
        QTest::newRow("morning") << QDateTime(QDate(2026, 1, 2), QTime(7, 30)).toString(Qt::ISODate) << "07:30 AM";
        // Month 13 and day 45 make no date, so the hour and minute are shown as they stand in the
        // text, with no AM or PM.
        QTest::newRow("unparsable, ISO layout") << "2026-13-45T18:42:00" << "18:42";
        QTest::newRow("empty") << "" << "";
    }

    // The function is static and needs no terminal; cleanup() still runs afterwards and copes with
    // the empty pointers.
    void formatTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DashboardScreenState::formatTime(text), expected);
    }
};

// Supplies a main() with an event loop but no GUI. The moc file has to be included below because
// the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestDashboardSync)
#include "test_dashboard_sync.moc"
