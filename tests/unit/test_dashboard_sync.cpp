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
    std::unique_ptr<ServiceRegistry> services;
    FakeConnectivityMonitor *network = nullptr;

    DatabaseHelper &queue() { return *services->database(); }

    void setUpTerminal(const QString &baseUrl, const QStringList &kinds)
    {
        profile = std::make_unique<TestProfile>();
        TestProfile::setBaseUrl(baseUrl);
        services = std::make_unique<ServiceRegistry>();
        auto monitor = std::make_unique<FakeConnectivityMonitor>(kinds);
        network = monitor.get();
        services->setConnectivity(std::move(monitor));
        services->setPreferences(std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>()));
        services->setDatabase(std::make_unique<DatabaseHelper>(profile->dataDir()));
        ServiceRegistry::setCurrent(services.get());
        QCoro::waitFor(services->preferences()->open());
    }

    static Json sale(const Json &product, double quantity)
    {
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
    void cleanup()
    {
        ServiceRegistry::setCurrent(nullptr);
        services.reset();
        profile.reset();
    }

    void queuedSalesReachTheBackOfficeWhenTheNetworkReturns()
    {
        QTemporaryDir serverDir;
        backoffice::ServerConfig config;
        config.databasePath = serverDir.filePath("backoffice.db");
        config.demo = true;
        backoffice::BackofficeServer server(config);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));

        setUpTerminal(server.apiUrl().toString(), {"none"});
        ApiService api;
        QVERIFY(QCoro::waitFor(api.login("cashier@kassora.demo", "demo1234")).value("success", false));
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
            raw.setDatabaseName(queue().filePath());
            QVERIFY(raw.open());
            QSqlQuery update(raw);
            QVERIFY(update.exec("UPDATE offline_sales SET payload = '{not json' WHERE offline_id = 'broken-row'"));
            raw.close();
        }
        QSqlDatabase::removeDatabase("raw");
        Json cashOut = Json::object();
        cashOut["amount"] = 0.5;
        cashOut["source"] = "cash";
        cashOut["remarks"] = "to bank";
        cashOut["is_cash_out"] = true;
        QVERIFY(queue().savePaymentLocally("c-1", cashOut));

        // Offline at start: the queue is on show, nothing is sent.
        DashboardScreenState dashboard; // its first run ends at once: no connection
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        QCOMPARE(dashboard.syncRuns(), 1);
        QTRY_VERIFY(!dashboard.loading());
        QCOMPARE(dashboard.offlineSales().size(), 4u);
        const QVariantMap firstRow = dashboard.recentSales().at(0).toMap();
        QCOMPARE(firstRow.value("invoice").toString(), QString("PENDING SYNC"));
        QCOMPARE(firstRow.value("timeText").toString(), QString("Waiting to Sync"));
        QVERIFY(firstRow.value("offline").toBool());
        QCOMPARE(dashboard.summaryCards().value("totalSales").toString(), QString("₹0.00"));

        // The network returns: sent one at a time, removed when accepted.
        network->setKinds({"ethernet"});
        QVERIFY(finished.wait(10000));
        QTRY_VERIFY(!dashboard.loading());
        QStringList left;
        const auto pending = queue().getPendingSales();
        QVERIFY(pending);
        for (const auto &row : *pending)
            left << row.offlineId;
        left.sort();
        QStringList expectedLeft{json::toText(refused.at("offline_id")), "broken-row"};
        expectedLeft.sort();
        QCOMPARE(left, expectedLeft);
        QVERIFY(queue().getPendingPayments()->isEmpty());

        const Json history = QCoro::waitFor(api.fetchSalesHistory());
        QCOMPARE(history.at("sales").size(), 2u);
        QCOMPARE(dashboard.serverSales().size(), 2u);
        const Json stats = QCoro::waitFor(api.fetchDailyStats());
        QCOMPARE(stats.at("logs").size(), 1u);
        bool unreadableShown = false;
        for (const QVariant &row : dashboard.recentSales())
            unreadableShown = unreadableShown || row.toMap().value("unreadable").toBool();
        QVERIFY(unreadableShown);

        // Another run sends nothing twice.
        network->setKinds({"wifi"});
        QVERIFY(finished.wait(10000));
        QCOMPARE(QCoro::waitFor(api.fetchSalesHistory()).at("sales").size(), 2u);
    }

    void cashOutIsSentWithoutItsQueueMarks()
    {
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        server.respond("POST", "pos/transfer", 200, R"({"success":true})");
        server.respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        Json cashOut = Json::parse(R"({"amount":1500.0,"source":"cash","remarks":"bank","is_cash_out":true})");
        Json payment = Json::parse(R"({"offline_id":"p-1","customer_id":"7","type":"payment","amount":200.0,"remarks":"","payment_method":"upi"})");
        QVERIFY(queue().savePaymentLocally("c-1", cashOut));
        QVERIFY(queue().savePaymentLocally("p-1", payment));

        DashboardScreenState dashboard;
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(server.requestsTo("POST", "pos/transfer").value(0).body,
                 QByteArray(R"({"amount":1500.0,"source":"cash","remarks":"bank"})"));
        QCOMPARE(server.requestsTo("POST", "pos/direct-payment").value(0).body, json::encode(payment));
        QVERIFY(queue().getPendingPayments()->isEmpty());
    }

    void changesDuringARunGiveExactlyOneMoreRun()
    {
        ScriptedHttpServer server;
        setUpTerminal(server.baseUrl(), {"ethernet"});
        ScriptedHttpServer::Answer slow;
        slow.body = R"({"success":false,"message":"busy"})";
        slow.delayMs = 300;
        server.on("POST", "pos/sale", slow);
        QVERIFY(queue().saveSaleLocally("s-1", Json::parse(R"({"offline_id":"s-1"})")));

        DashboardScreenState dashboard;
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        QTRY_COMPARE(server.requestsTo("POST", "pos/sale").size(), 1);
        network->setKinds({"wifi"});
        network->setKinds({"ethernet"});
        network->setKinds({"wifi"});
        QVERIFY(finished.wait(5000));
        QTest::qWait(500);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dashboard.syncRuns(), 2);
        QCOMPARE(server.requestsTo("POST", "pos/sale").size(), 2); // never two at once
        QCOMPARE(queue().getPendingSales()->size(), 1);            // refused: still queued
    }

    void formatTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QDateTime local(QDate(2026, 12, 15), QTime(21, 5));
        QTest::newRow("local ISO") << local.toString(Qt::ISODate) << "09:05 PM";
        QTest::newRow("UTC ISO") << local.toUTC().toString(Qt::ISODateWithMs) << "09:05 PM";
        QTest::newRow("morning") << QDateTime(QDate(2026, 1, 2), QTime(7, 30)).toString(Qt::ISODate) << "07:30 AM";
        QTest::newRow("unparsable, ISO layout") << "2026-13-45T18:42:00" << "18:42";
        QTest::newRow("empty") << "" << "";
    }

    void formatTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(DashboardScreenState::formatTime(text), expected);
    }
};

QTEST_GUILESS_MAIN(TestDashboardSync)
#include "test_dashboard_sync.moc"
