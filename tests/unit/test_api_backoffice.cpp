/*
 * Starts a back office server on a temporary database and drives it through ApiService, one slot
 * for the retail side and one for the restaurant side. Server and profile are made once and shared
 * by both slots, while signIn builds a new Preferences for each, through which the slot's
 * ApiService finds the login. Within a slot the order of calls counts: a customer exists before
 * the credit sale that names it, and the totals and list sizes checked follow from the calls
 * before them. QCoro::waitFor blocks until each call has finished, so nothing overlaps.
 */
#include "api_service.h"
#include "backoffice_server.h"
#include "platform/secret_store.h"
#include "preferences.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDateTime>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

// Every ApiService operation once against the reference back office, signed
// in as its demo users: the calls and the server agree on paths, bodies and
// answers.
class TestApiBackoffice : public QObject
{
    Q_OBJECT
    QTemporaryDir serverDir;
    // Members are destroyed in reverse order, so serverDir, declared above, outlives the server
    // whose database file lies in it.
    std::unique_ptr<backoffice::BackofficeServer> server;
    std::unique_ptr<TestProfile> profile;
    // Each ApiService is handed a raw pointer to this object, so it has to stay in place while one
    // is in use; signIn replaces it.
    std::unique_ptr<Preferences> prefs;

    // Logs in through a short-lived ApiService. The login has to end up in prefs, because the
    // slots build their own ApiService from it afterwards.
    void signIn(const QString &email)
    {
        prefs = std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>());
        QCoro::waitFor(prefs->open());
        ApiService api(prefs.get());
        const Json result = QCoro::waitFor(api.login(email, "demo1234"));
        // The fallback false makes an answer without a success member fail too, and the whole
        // answer is printed as the reason.
        QVERIFY2(result.value("success", false), json::encode(result).constData());
    }

    // QUuid puts braces around the text by default; WithoutBraces leaves the plain 36 characters.
    static QString uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

private slots:
    // Runs once before both slots. The base URL comes from the running server, so start has to
    // succeed before apiUrl is asked for.
    void initTestCase()
    {
        backoffice::ServerConfig config;
        config.databasePath = serverDir.filePath("backoffice.db");
        config.demo = true;
        server = std::make_unique<backoffice::BackofficeServer>(config);
        QString error;
        QVERIFY2(server->start(&error), qPrintable(error));
        profile = std::make_unique<TestProfile>();
        TestProfile::setBaseUrl(server->apiUrl().toString());
    }

    // The server goes while serverDir still exists; the preferences that served its clients go
    // first.
    void cleanupTestCase()
    {
        prefs.reset();
        server.reset();
    }

    void retailOperations()
    {
        signIn("cashier@kassora.demo");
        ApiService api(prefs.get());

        const Json data = QCoro::waitFor(api.fetchPosData());
        QVERIFY(data.value("success", false));
        QVERIFY(data.at("products").size() > 10);
        const Json product = data.at("products").at(0);

        // A new customer owes nothing yet, which the balance check after the credit sale relies
        // on.
        const Json created = QCoro::waitFor(api.createCustomer("Kavya Iyer", "7012345678"));
        QVERIFY2(created.value("success", false), json::encode(created).constData());
        const Json customerId = created.at("customer").at("id");

        const double price = product.at("selling_price").get<double>();
        Json line = Json::object();
        line["id"] = product.at("id");
        line["name"] = product.at("name");
        line["price"] = price;
        line["quantity"] = 2.0;
        line["stock"] = product.at("stock_quantity");
        line["discount"] = 0.0;
        line["unit_mode"] = "unit";
        Json sale = Json::object();
        sale["offline_id"] = uuid().toStdString();
        sale["cart"] = Json::array({line});
        sale["total_amount"] = price * 2;
        sale["discount"] = 0.0;
        // On credit, so the amount goes to the customer's balance and adds nothing to the cash
        // figure checked further down.
        sale["payment_type"] = "credit";
        sale["payment_method"] = "credit";
        sale["customer_id"] = customerId;
        const Json sold = QCoro::waitFor(api.submitSale(sale));
        QVERIFY2(sold.value("success", false), json::encode(sold).constData());
        QVERIFY(json::toText(sold.at("invoice")).startsWith("INV-"));
        // With a price of 50, two units give a new balance of 100.
        QCOMPARE(json::toText(sold.at("new_balance")).toDouble(), price * 2);

        // The same queued sale sent again is recognised, not counted twice.
        const Json replay = QCoro::waitFor(api.submitSale(sale));
        QCOMPARE(replay.at("invoice"), sold.at("invoice"));

        const Json history = QCoro::waitFor(api.fetchSalesHistory());
        QVERIFY(history.value("success", false));
        // Had the replay been stored as a second sale, there would be 2 entries and a total of
        // price * 4.
        QCOMPARE(history.at("sales").size(), 1u);
        QCOMPARE(history.at("summary").at("total_sales_amount").get<double>(), price * 2);

        Json payment = Json::object();
        payment["offline_id"] = uuid().toStdString();
        // Sent as text here, while the sale above passes the id on as the JSON value the server
        // gave.
        payment["customer_id"] = json::toText(customerId).toStdString();
        payment["type"] = "payment";
        payment["amount"] = 1.0;
        payment["remarks"] = "";
        payment["payment_method"] = "cash";
        const Json paid = QCoro::waitFor(api.submitDirectPayment(payment));
        QVERIFY2(paid.value("success", false), json::encode(paid).constData());

        const Json cashOut = QCoro::waitFor(api.submitCashOut("cash", "bank deposit", 0.5));
        QVERIFY2(cashOut.value("success", false), json::encode(cashOut).constData());
        const Json stats = QCoro::waitFor(api.fetchDailyStats());
        QVERIFY(stats.value("success", false));
        QCOMPARE(stats.at("stats").at("cash").get<double>(), 0.5); // 1.0 received − 0.5 taken out
        QCOMPARE(stats.at("logs").size(), 1u);

        const Json refused = QCoro::waitFor(api.submitCashOut("cash", "", -5));
        QCOMPARE(refused.value("success", true), false); // a 422 reaches the caller as an answer
        QVERIFY(!json::toText(refused.at("message")).isEmpty());

        const Json deleted = QCoro::waitFor(api.deleteSale(json::toText(history.at("sales").at(0).at("id"))));
        QVERIFY2(deleted.value("success", false), json::encode(deleted).constData());
        // The slash is escaped as part of the id, so this names no existing sale and is refused.
        // The fallback true makes a missing success member fail the check.
        QCOMPARE(QCoro::waitFor(api.deleteSale("../1")).value("success", true), false);
    }

    void restaurantOperations()
    {
        signIn("restaurant@kassora.demo");
        ApiService api(prefs.get());

        const std::optional<Json> data = QCoro::waitFor(api.fetchResPosData());
        QVERIFY(data);
        QVERIFY(data->at("products").size() > 10);
        QVERIFY(data->at("live_carts").is_object());
        const Json dish = data->at("products").at(0);
        const QString table = json::toText(data->at("tables").at(0).at("name"));

        Json line = Json::object();
        line["id"] = dish.at("id");
        line["name"] = dish.at("name");
        line["sku"] = dish.at("sku");
        line["price"] = dish.at("selling_price").get<double>();
        line["qty"] = 1;
        line["sent_qty"] = 0;
        line["unit"] = "";
        line["variant"] = "";
        line["notes"] = "";
        Json carts = Json::object();
        carts[table.toStdString()] = Json::array({line});
        // This call returns nothing, so its effect is checked by reading the live tables back.
        QCoro::waitFor(api.syncLiveResCart(carts));
        const std::optional<Json> tables = QCoro::waitFor(api.fetchLiveTables());
        QVERIFY(tables);
        bool occupied = false;
        // Only the synced table counts, and only if its cart holds exactly the one line sent.
        for (const Json &entry : tables->at("dine_in"))
            occupied = occupied || (json::toText(entry.at("name")) == table && entry.at("cart").size() == 1);
        QVERIFY(occupied);

        const double price = line.at("price").get<double>();
        Json sale = Json::object();
        sale["offline_id"] = "OFF-" + std::to_string(QDateTime::currentMSecsSinceEpoch());
        sale["cart"] = Json::array({line});
        sale["total_amount"] = price;
        sale["paid_amount"] = price;
        sale["discount"] = 0.0;
        sale["payment_method"] = "upi";
        sale["table_name"] = table.toStdString();
        sale["customer_id"] = nullptr;
        sale["cgst"] = 0.0;
        sale["sgst"] = 0.0;
        sale["igst"] = 0.0;
        const Json placed = QCoro::waitFor(api.submitResSale(sale));
        QVERIFY2(placed.value("status", false), json::encode(placed).constData());

        // Under another offline_id the same content is a sale of its own, so the history below
        // holds 2: the one placed directly and the one synced.
        Json queued = sale;
        queued["offline_id"] = "OFF-1";
        const Json synced = QCoro::waitFor(api.syncOfflineResSales(Json::array({queued})));
        QVERIFY2(synced.value("status", false), json::encode(synced).constData());

        const std::optional<Json> history = QCoro::waitFor(api.fetchResSalesHistory());
        QVERIFY(history);
        QCOMPARE(history->at("data").at("sales").size(), 2u);

        // In these checks the fallback is the opposite of the expected value: true where a refusal
        // is expected, false where success is.
        QCOMPARE(QCoro::waitFor(api.verifyDeletePasscode("0000")).value("success", true), false);
        QVERIFY(QCoro::waitFor(api.verifyDeletePasscode("1234")).value("success", false));
        const qint64 saleId = history->at("data").at("sales").at(0).at("id").get<qint64>();
        QVERIFY(QCoro::waitFor(api.deleteResSale(saleId)).value("status", false));
        // The sale is gone by now, so deleting the same id again has to be refused.
        QCOMPARE(QCoro::waitFor(api.deleteResSale(saleId)).value("status", true), false);

        QVERIFY(QCoro::waitFor(api.createResTable("Terrace 1", "Roof")).value("status", false));
        // A table name can be taken once per floor at most, and the refusal has to carry a
        // message.
        const Json duplicate = QCoro::waitFor(api.createResTable("Terrace 1", "Roof"));
        QCOMPARE(duplicate.value("status", true), false);
        QVERIFY(!json::toText(duplicate.at("message")).isEmpty());
    }
};

// Runs on QCoreApplication, without a display. The moc output is included below because the
// Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestApiBackoffice)
#include "test_api_backoffice.moc"
