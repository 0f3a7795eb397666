/*
 * Runs the API client against a local HTTP server with scripted answers and checks both ends of
 * each exchange: the request that arrives and the JSON text the caller gets back. Most tests are
 * tables whose rows name an operation; run() looks that name up, awaits the matching coroutine on
 * a new ApiService, and the test compares the returned text. A fresh profile, server and
 * preferences are set up around each row, with the base URL pointing at that server, so answers
 * must be scripted before the call is made. The remaining tests cover broken, refused and stalled
 * connections, log output, replay keys, the answer size cap and the choice of token.
 */
#include "api_service.h"
#include "platform/secret_store.h"
#include "preferences.h"
#include "scripted_http_server.h"
#include "test_env.h"

#include <QCoroTask>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QTcpServer>
#include <QtTest>

#include <functional>

namespace {

// The body on the wire is compared with json::encode of this same value, so a member that the
// client adds, drops or rewrites fails the test. The replay test also passes this offline_id as
// the idempotency key.
const Json kSale = Json::parse(
    R"({"offline_id":"5f0c1c9e-8d7a-4b1e-9a51-2f3c4d5e6f70","cart":[{"id":3,"name":"Atta","price":48.5,"quantity":2.0,)"
    R"("stock":10,"discount":0.0,"unit_mode":"unit"}],"total_amount":240.0,"discount":40.0,"payment_type":"cash",)"
    R"("payment_method":"upi","customer_id":null})");
// Sent as it stands by submitDirectPayment; the body must equal this value's encoding both with
// and without a replay key.
const Json kPayment = Json::parse(
    R"({"offline_id":"0b7e4c52-3f1a-4d2e-8c9b-6a5f4e3d2c1b","customer_id":"7","type":"payment","amount":500.0,)"
    R"("remarks":"","payment_method":"cash"})");
// One table with an item and one with an empty list. The client wraps the whole object under
// "carts", and the empty list has to be sent too.
const Json kCarts = Json::parse(R"({"T1":[{"id":4,"name":"Paneer Tikka","qty":2,"sent_qty":0}],"P-1":[]})");
const Json kResSale = Json::parse(R"({"offline_id":"r-1","table_name":"T1","total_amount":420.0})");
// A bare array; the client is expected to send it wrapped as {"sales":[...]}.
const Json kResSales = Json::parse(R"([{"offline_id":"r-2"},{"offline_id":"r-3"}])");

// Every operation, called with fixed arguments; the result as JSON text,
// "<absent>" for no result and "<none>" for an operation without one.
using Call = std::function<QCoro::Task<QString>(ApiService &)>;

// Results are compared as text, not as parsed values, so expected strings must follow the member
// order and number format that json::encode writes, for example 1500.0 and not 1500.
QString text(const Json &value)
{
    return QString::fromUtf8(json::encode(value));
}
QString text(const std::optional<Json> &value)
{
    // The marker is not valid JSON, so an empty optional cannot be mistaken for a JSON null or for
    // an empty object.
    return value ? text(*value) : QStringLiteral("<absent>");
}

// The table is built on the first call and shared afterwards. Its keys double as row names in the
// data functions, so renaming one means renaming the rows that use it. A key with a suffix, such
// as "deleteSale ../x", is the same operation with another argument. The lambdas capture nothing,
// so their coroutines do not depend on a closure staying alive.
const QMap<QString, Call> &operations()
{
    static const QMap<QString, Call> ops = {
        {"fetchPosData", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.fetchPosData()); }},
        {"createCustomer", [](ApiService &api) -> QCoro::Task<QString> {
             co_return text(co_await api.createCustomer("Ravi Kumar", "98765 43210"));
         }},
        {"submitSale", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.submitSale(kSale)); }},
        {"deleteSale", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.deleteSale("42")); }},
        {"deleteSale ../x", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.deleteSale("../x")); }},
        {"deleteSale 7?y", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.deleteSale("7?y")); }},
        {"fetchSalesHistory", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.fetchSalesHistory()); }},
        {"fetchDailyStats", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.fetchDailyStats()); }},
        {"submitCashOut", [](ApiService &api) -> QCoro::Task<QString> {
             // The arguments are source, remarks and amount. The integer 1500 is expected on the
             // wire as 1500.0, and the empty remarks as an empty string, not left out.
             co_return text(co_await api.submitCashOut("cash", "", 1500));
         }},
        {"submitDirectPayment", [](ApiService &api) -> QCoro::Task<QString> {
             co_return text(co_await api.submitDirectPayment(kPayment));
         }},
        {"fetchResPosData", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.fetchResPosData()); }},
        {"syncLiveResCart", [](ApiService &api) -> QCoro::Task<QString> {
             // Nothing comes back from this call, so the marker below only shows that it ran to
             // its end without throwing.
             co_await api.syncLiveResCart(kCarts);
             co_return QStringLiteral("<none>");
         }},
        {"submitResSale", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.submitResSale(kResSale)); }},
        {"syncOfflineResSales", [](ApiService &api) -> QCoro::Task<QString> {
             co_return text(co_await api.syncOfflineResSales(kResSales));
         }},
        {"fetchResSalesHistory", [](ApiService &api) -> QCoro::Task<QString> {
             co_return text(co_await api.fetchResSalesHistory());
         }},
        {"deleteResSale", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.deleteResSale(17)); }},
        {"verifyDeletePasscode", [](ApiService &api) -> QCoro::Task<QString> {
             co_return text(co_await api.verifyDeletePasscode("1234"));
         }},
        {"fetchLiveTables", [](ApiService &api) -> QCoro::Task<QString> { co_return text(co_await api.fetchLiveTables()); }},
        {"createResTable", [](ApiService &api) -> QCoro::Task<QString> {
             // The second argument travels as floor_name.
             co_return text(co_await api.createResTable("T9", "Ground Floor"));
         }},
    };
    return ops;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and again for each row of a
// data-driven one, so rows share no server, profile or preferences. A slot whose name ends in
// _data fills the table for the slot of the same name.
class TestApiEndpoints : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProfile> profile;
    // Records the requests it receives and plays back the scripted answers; a test reads both
    // through this one object.
    std::unique_ptr<ScriptedHttpServer> server;
    // ApiService gets only a raw pointer to this, so it must outlive the services built on it.
    std::unique_ptr<Preferences> prefs;

    // Builds a new ApiService per call, so nothing carries over between calls except what the
    // preferences and the static settings hold. The coroutine is driven to its end before this
    // returns, which lets tests read server->requests() straight afterwards.
    QString run(const QString &op)
    {
        ApiService api(prefs.get());
        // value() returns a copy of the function that lives until the end of this full expression,
        // so it outlasts the wait. A name missing from the table yields an empty std::function,
        // and calling that throws std::bad_function_call.
        return QCoro::waitFor(operations().value(op)(api));
    }

    // "…" in an expectation stands for an error description of the HTTP or
    // JSON library (raw strings here keep their quotes balanced: moc misreads
    // them otherwise).
    static void compareResult(const QString &got, const QString &expected)
    {
        // Looks for the ellipsis character U+2026, not three dots; an expectation without it is
        // compared whole.
        const qsizetype gap = expected.indexOf(QChar(0x2026));
        if (gap >= 0) {
            const QString before = expected.left(gap);
            const QString after = expected.mid(gap + 1);
            // The size check stops prefix and suffix from overlapping and demands at least three
            // characters of description. For the expectation with "Network error: …" the prefix is
            // 43 characters and the suffix 2, so the result must be longer than 47.
            QVERIFY2(got.startsWith(before) && got.endsWith(after) && got.size() > before.size() + after.size() + 2,
                     qPrintable(got));
        } else {
            QCOMPARE(got, expected);
        }
    }

private slots:
    // Order matters here: the server must exist before its URL can be stored, and the preferences
    // need the profile's directory.
    void init()
    {
        profile = std::make_unique<TestProfile>();
        server = std::make_unique<ScriptedHttpServer>();
        // The base URL is set through a static call and some tests redirect it to a dead port, so
        // it has to be set again before each test.
        TestProfile::setBaseUrl(server->baseUrl());
        prefs = std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>());
        // Both steps are awaited, so the store is open and holds the token before a request is
        // built.
        QCoro::waitFor(prefs->open());
        // The wire tests expect this value as "Bearer tok-1", and the log test checks that it
        // never shows up in a message.
        QCoro::waitFor(prefs->setString("auth_token", "tok-1"));
    }

    // Tears down in the reverse order of init(): the preferences were created on the profile's
    // directory, so the profile goes last.
    void cleanup()
    {
        prefs.reset();
        server.reset();
        profile.reset();
    }

    // The row name is also the operation key, so it must exist in operations(). A row without a
    // body states that the request carries neither a body nor a content type.
    void requestsAreExactOnTheWire_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body"); // JSON bodies use the write header set
        auto row = [](const char *name, const char *method, const char *path, const QByteArray &body = {}) {
            QTest::newRow(name) << QString(name) << QByteArray(method) << QString(path) << body;
        };
        row("fetchPosData", "GET", "pos/data");
        row("createCustomer", "POST", "pos/customer", R"({"name":"Ravi Kumar","mobile":"98765 43210"})");
        row("submitSale", "POST", "pos/sale", json::encode(kSale));
        row("deleteSale", "DELETE", "pos/sale/42");
        // The slash in the id is escaped to %2F, so the id stays a single path segment; sent raw,
        // "pos/sale/../x" could be resolved to "pos/x", another endpoint.
        row("deleteSale ../x", "DELETE", "pos/sale/..%2Fx");
        // An unescaped question mark would end the path at "pos/sale/7" and turn the rest into a
        // query, which names a different sale.
        row("deleteSale 7?y", "DELETE", "pos/sale/7%3Fy");
        row("fetchSalesHistory", "GET", "pos/sales-history");
        row("fetchDailyStats", "GET", "pos/daily-stats");
        row("submitCashOut", "POST", "pos/transfer", R"({"amount":1500.0,"source":"cash","remarks":""})");
        row("submitDirectPayment", "POST", "pos/direct-payment", json::encode(kPayment));
        row("fetchResPosData", "GET", "res/pos-data");
        // The expected text is assembled around the encoded carts, so it pins the wrapper's exact
        // form, without spaces or further members.
        row("syncLiveResCart", "POST", "res/sync-live-cart", "{\"carts\":" + json::encode(kCarts) + "}");
        row("submitResSale", "POST", "res/sales", json::encode(kResSale));
        row("syncOfflineResSales", "POST", "res/sync-sales", "{\"sales\":" + json::encode(kResSales) + "}");
        row("fetchResSalesHistory", "GET", "res/sales-history");
        row("deleteResSale", "DELETE", "res/sales/17");
        row("verifyDeletePasscode", "POST", "res/verify-passcode", R"({"passcode":"1234"})");
        row("fetchLiveTables", "GET", "res/live-tables");
        row("createResTable", "POST", "res/tables/create", R"({"name":"T9","floor_name":"Ground Floor"})");
    }

    void requestsAreExactOnTheWire()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        // An empty object with status 200 is enough here, because this test looks at the request
        // alone and ignores the result.
        server->respond(method, path, 200, "{}");
        run(op);

        // Besides ruling out extra requests, this ends the test before first() is called on an
        // empty list.
        QCOMPARE(server->requests().size(), 1);
        const auto &request = server->requests().first();
        QCOMPARE(request.method, method);
        // Answers are scripted relative to the API root, while recorded paths include "/api/".
        // Percent escapes are still in place here, so the "../x" row compares against
        // "/api/pos/sale/..%2Fx".
        QCOMPARE(request.path, "/api/" + path);
        QCOMPARE(request.header("accept"), QByteArray("application/json"));
        QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(request.body, body);
        // The message argument prints the unexpected content type if a request without a body
        // carries one.
        if (body.isEmpty())
            QVERIFY2(!request.headers.contains("content-type"), request.header("content-type").constData());
        else
            QCOMPARE(request.header("content-type"), QByteArray("application/json"));
    }

    // Each row scripts one status and body and gives the text the operation must return. Together
    // the rows pin which statuses an operation accepts, whose message wins, and how an unreadable
    // body is reported.
    void answers_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        // Stands in for a page that is not JSON. The status comes from the row and not from this
        // text, so it can arrive with a 200 and get past the status check to the parser.
        const QByteArray html = "<!DOCTYPE html><html><body>502 Bad Gateway</body></html>";
        // The name is separate from the operation because one operation has several rows.
        auto row = [](const QString &name, const char *op, const char *method, const char *path, int status,
                      const QByteArray &body, const QString &expected) {
            QTest::newRow(qPrintable(name)) << QString(op) << QByteArray(method) << QString(path) << status << body
                                            << expected;
        };
        // retail: the accepted statuses hand the body back unchanged
        row("pos/data ok", "fetchPosData", "GET", "pos/data", 200, R"({"success":true,"products":[{"id":1}],"customers":[]})",
            R"({"success":true,"products":[{"id":1}],"customers":[]})");
        // A refusal without a message gets a default one; the next row shows that a message from
        // the server is kept.
        row("pos/data refused, no message", "fetchPosData", "GET", "pos/data", 200, R"({"success":false})",
            R"({"success":false,"message":"Failed to load POS data"})");
        row("pos/data refused with message", "fetchPosData", "GET", "pos/data", 200,
            R"({"success":false,"message":"Shop closed"})", R"({"success":false,"message":"Shop closed"})");
        // The status is judged before the body: a 500 is a failure even though its body claims
        // success.
        row("pos/data 500", "fetchPosData", "GET", "pos/data", 500, R"({"success":true})",
            R"({"success":false,"message":"Server returned error: 500"})");
        row("pos/data html", "fetchPosData", "GET", "pos/data", 200, html, R"({"success":false,"message":"Network error: …"})");
        // An array is valid JSON but not an object, and it is reported with the same prefix as a
        // body that does not parse.
        row("pos/data list", "fetchPosData", "GET", "pos/data", 200, "[]", R"({"success":false,"message":"Network error: …"})");
        row("customer 200", "createCustomer", "POST", "pos/customer", 200, R"({"success":true})", R"({"success":true})");
        // Creating a customer accepts 200, 201 and 422, and the body is handed back for all three,
        // so a validation message reaches the caller.
        row("customer 201", "createCustomer", "POST", "pos/customer", 201, R"({"success":true,"customer":{"id":5}})",
            R"({"success":true,"customer":{"id":5}})");
        row("customer 422", "createCustomer", "POST", "pos/customer", 422, R"({"success":false,"message":"Mobile taken"})",
            R"({"success":false,"message":"Mobile taken"})");
        row("customer 500", "createCustomer", "POST", "pos/customer", 500, "{}", R"({"success":false,"message":"Server error: 500"})");
        row("customer html", "createCustomer", "POST", "pos/customer", 201, html,
            R"({"success":false,"message":"Failed to create customer: …"})");
        row("sale 200", "submitSale", "POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-7","new_balance":"120.50"})",
            R"({"success":true,"invoice":"INV-7","new_balance":"120.50"})");
        row("sale 422", "submitSale", "POST", "pos/sale", 422, R"({"success":false,"message":"Out of stock"})",
            R"({"success":false,"message":"Out of stock"})");
        // Unlike customer creation, a sale does not accept 201: the result is a failure although
        // the body says success.
        row("sale 201", "submitSale", "POST", "pos/sale", 201, R"({"success":true})", R"({"success":false,"message":"Server error: 201"})");
        row("sale html", "submitSale", "POST", "pos/sale", 200, html, R"({"success":false,"message":"Failed to process sale: …"})");
        row("delete 200", "deleteSale", "DELETE", "pos/sale/42", 200, R"({"success":true})", R"({"success":true})");
        // For a status that is not accepted, the body is dropped and the message is made from the
        // status number.
        row("delete 404", "deleteSale", "DELETE", "pos/sale/42", 404, R"({"success":false})", R"({"success":false,"message":"Server error: 404"})");
        row("delete html", "deleteSale", "DELETE", "pos/sale/42", 200, html, R"({"success":false,"message":"Network error: …"})");
        row("history 200", "fetchSalesHistory", "GET", "pos/sales-history", 200, R"({"success":true,"summary":{},"sales":[]})",
            R"({"success":true,"summary":{},"sales":[]})");
        row("history 500", "fetchSalesHistory", "GET", "pos/sales-history", 500, "{}", R"({"success":false,"message":"Server error: 500"})");
        // An empty body with status 200 counts as unreadable, not as an empty object.
        row("history empty body", "fetchSalesHistory", "GET", "pos/sales-history", 200, "",
            R"({"success":false,"message":"Network error: …"})");
        row("stats 200", "fetchDailyStats", "GET", "pos/daily-stats", 200, R"({"success":true,"stats":{"cash":10.0}})",
            R"({"success":true,"stats":{"cash":10.0}})");
        // The server's own wording for a 401 is replaced by the generic message with the status.
        row("stats 401", "fetchDailyStats", "GET", "pos/daily-stats", 401, R"({"message":"Unauthenticated."})",
            R"({"success":false,"message":"Server error: 401"})");
        row("stats html", "fetchDailyStats", "GET", "pos/daily-stats", 200, html, R"({"success":false,"message":"Network error: …"})");
        row("cash-out 200", "submitCashOut", "POST", "pos/transfer", 200, R"({"success":true,"message":"Done"})",
            R"({"success":true,"message":"Done"})");
        row("cash-out 422", "submitCashOut", "POST", "pos/transfer", 422, R"({"success":false,"message":"Too much"})",
            R"({"success":false,"message":"Too much"})");
        row("cash-out 500", "submitCashOut", "POST", "pos/transfer", 500, "{}", R"({"success":false,"message":"Server error: 500"})");
        // 422 is an accepted status here, so the body is parsed and the failure is about its
        // content, not "Server error: 422".
        row("cash-out html", "submitCashOut", "POST", "pos/transfer", 422, html, R"({"success":false,"message":"Network error: …"})");
        row("payment 200", "submitDirectPayment", "POST", "pos/direct-payment", 200, R"({"success":true})", R"({"success":true})");
        row("payment 422", "submitDirectPayment", "POST", "pos/direct-payment", 422, R"({"success":false,"message":"No customer"})",
            R"({"success":false,"message":"No customer"})");
        row("payment 503", "submitDirectPayment", "POST", "pos/direct-payment", 503, "{}",
            R"({"success":false,"message":"Server error: 503"})");
        row("payment html", "submitDirectPayment", "POST", "pos/direct-payment", 200, html,
            R"({"success":false,"message":"Failed to process payment: …"})");
        // restaurant fetches: the data member of a 200 answer, else nothing
        row("res data", "fetchResPosData", "GET", "res/pos-data", 200, R"({"status":true,"data":{"tables":[],"tax":{"cgst":2.5}}})",
            R"({"tables":[],"tax":{"cgst":2.5}})");
        // A 200 answer without the data member gives the caller the same result as a failed
        // request.
        row("res data without data", "fetchResPosData", "GET", "res/pos-data", 200, R"({"status":true})", "<absent>");
        // The data member must be an object; an array in its place is treated as if it were
        // missing.
        row("res data of the wrong kind", "fetchResPosData", "GET", "res/pos-data", 200, R"({"data":[1,2]})", "<absent>");
        row("res data 500", "fetchResPosData", "GET", "res/pos-data", 500, R"({"data":{}})", "<absent>");
        row("res data html", "fetchResPosData", "GET", "res/pos-data", 200, html, "<absent>");
        // This operation returns the full body with its data member still wrapped, unlike the
        // other two restaurant fetches.
        row("res history whole body", "fetchResSalesHistory", "GET", "res/sales-history", 200,
            R"({"status":true,"data":{"sales":[]}})", R"({"status":true,"data":{"sales":[]}})");
        row("res history 500", "fetchResSalesHistory", "GET", "res/sales-history", 500, "{}", "<absent>");
        row("live tables", "fetchLiveTables", "GET", "res/live-tables", 200, R"({"data":{"dine_in":[],"special":[]}})",
            R"({"dine_in":[],"special":[]})");
        row("live tables 404", "fetchLiveTables", "GET", "res/live-tables", 404, R"({"data":{}})", "<absent>");
        row("live cart push failure is swallowed", "syncLiveResCart", "POST", "res/sync-live-cart", 500, html, "<none>");
        // status/message
        row("res sale 201", "submitResSale", "POST", "res/sales", 201, R"({"status":true,"invoice":"R-1"})",
            R"({"status":true,"invoice":"R-1"})");
        // The body's message "dup" is lost: for 409 the caller sees only the text built from the
        // status.
        row("res sale 409", "submitResSale", "POST", "res/sales", 409, R"({"status":false,"message":"dup"})",
            R"({"status":false,"message":"Server returned error 409"})");
        row("res sale html", "submitResSale", "POST", "res/sales", 200, html, R"({"status":false,"message":"Network Error: …"})");
        row("sync 200", "syncOfflineResSales", "POST", "res/sync-sales", 200, R"({"status":true})", R"({"status":true})");
        row("sync 500", "syncOfflineResSales", "POST", "res/sync-sales", 500, "{}",
            R"({"status":false,"message":"Sync failed with status 500"})");
        // The body is empty here, not HTML. Status 204 gets past the status check, so the result
        // is the parse failure and not "Sync failed with status 204".
        row("sync html", "syncOfflineResSales", "POST", "res/sync-sales", 204, "", R"({"status":false,"message":"Network Error: …"})");
        row("res delete 200", "deleteResSale", "DELETE", "res/sales/17", 200, R"({"status":true,"message":"Deleted"})",
            R"({"status":true,"message":"Deleted"})");
        // A JSON body is passed on even with a 404, so the server's reason is kept; creating a
        // table does the same with a 422.
        row("res delete 404 body", "deleteResSale", "DELETE", "res/sales/17", 404, R"({"status":false,"message":"Not found"})",
            R"({"status":false,"message":"Not found"})");
        // The message is fixed and carries no description, so this expectation is compared whole.
        row("res delete html", "deleteResSale", "DELETE", "res/sales/17", 500, html, R"({"status":false,"message":"Network Error"})");
        row("table 422 body", "createResTable", "POST", "res/tables/create", 422, R"({"status":false,"message":"Table exists"})",
            R"({"status":false,"message":"Table exists"})");
        row("table html", "createResTable", "POST", "res/tables/create", 200, html, R"({"status":false,"message":"Network Error"})");
        // success/message for the passcode
        row("passcode ok", "verifyDeletePasscode", "POST", "res/verify-passcode", 200, R"({"success":true})", R"({"success":true})");
        // The answer has no success member; the result gains success false and keeps the server's
        // message.
        row("passcode 403 message", "verifyDeletePasscode", "POST", "res/verify-passcode", 403, R"({"message":"x"})",
            R"({"success":false,"message":"x"})");
        // With neither member in the answer, the wrong passcode gets a default message.
        row("passcode 403 empty", "verifyDeletePasscode", "POST", "res/verify-passcode", 403, "{}",
            R"({"success":false,"message":"Invalid Passcode"})");
        row("passcode 403 html", "verifyDeletePasscode", "POST", "res/verify-passcode", 403, html,
            R"({"success":false,"message":"Network Error"})");
    }

    void answers()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // The content type follows the first byte of the body, so the HTML rows are served as
        // text/html and the others, including the empty ones, as application/json.
        server->respond(method, path, status, body, body.startsWith('<') ? "text/html" : "application/json");
        // A failed comparison returns only from compareResult, so the request count below is
        // checked as well.
        compareResult(run(op), expected);
        QCOMPARE(server->requests().size(), 1); // never retried
    }

    // The expected results match those for an unreadable answer: an operation reports a refused
    // connection with the same prefix, or the same absence of a result. Callers therefore cannot
    // tell the two apart except by the description.
    void refusedConnection_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fetchPosData") << "fetchPosData" << R"({"success":false,"message":"Network error: …"})";
        QTest::newRow("createCustomer") << "createCustomer" << R"({"success":false,"message":"Failed to create customer: …"})";
        QTest::newRow("submitSale") << "submitSale" << R"({"success":false,"message":"Failed to process sale: …"})";
        QTest::newRow("deleteSale") << "deleteSale" << R"({"success":false,"message":"Network error: …"})";
        QTest::newRow("fetchSalesHistory") << "fetchSalesHistory" << R"({"success":false,"message":"Network error: …"})";
        QTest::newRow("fetchDailyStats") << "fetchDailyStats" << R"({"success":false,"message":"Network error: …"})";
        QTest::newRow("submitCashOut") << "submitCashOut" << R"({"success":false,"message":"Network error: …"})";
        QTest::newRow("submitDirectPayment") << "submitDirectPayment" << R"({"success":false,"message":"Failed to process payment: …"})";
        QTest::newRow("fetchResPosData") << "fetchResPosData" << "<absent>";
        QTest::newRow("syncLiveResCart") << "syncLiveResCart" << "<none>";
        QTest::newRow("submitResSale") << "submitResSale" << R"({"status":false,"message":"Network Error: …"})";
        QTest::newRow("syncOfflineResSales") << "syncOfflineResSales" << R"({"status":false,"message":"Network Error: …"})";
        QTest::newRow("fetchResSalesHistory") << "fetchResSalesHistory" << "<absent>";
        QTest::newRow("deleteResSale") << "deleteResSale" << R"({"status":false,"message":"Network Error"})";
        QTest::newRow("verifyDeletePasscode") << "verifyDeletePasscode" << R"({"success":false,"message":"Network Error"})";
        QTest::newRow("fetchLiveTables") << "fetchLiveTables" << "<absent>";
        QTest::newRow("createResTable") << "createResTable" << R"({"status":false,"message":"Network Error"})";
    }

    void refusedConnection()
    {
        QFETCH(QString, op);
        QFETCH(QString, expected);
        QTcpServer closed;
        // Port 0 lets the system pick a free port. Closing the listener again leaves a number
        // nobody listens on, so a connection is refused at once instead of running into a timeout.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        // Replaces the URL stored by init(); the scripted server takes no part in this test.
        TestProfile::setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/").arg(port));
        compareResult(run(op), expected);
    }

    // The console stays quiet by default; kassora.api, once turned on, names
    // each request and its outcome, never its token, password or body.
    void diagnosticsNameRequestsNotSecrets()
    {
        // The message handler is a plain function pointer, so its lambda cannot capture and needs
        // a static list to write to. The list outlives the test, hence the clear before use.
        static QList<std::pair<QString, QString>> logged;
        logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &message) {
                // The category pointer can be null. Messages from other categories are swallowed
                // while this handler is installed.
                if (QByteArray(context.category ? context.category : "").startsWith("kassora."))
                    logged.append({QString::fromLatin1(context.category), message});
            });
        // Runs on each way out, including the early return of a failed check, so later tests get
        // the old handler and the default filter rules back.
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
        });
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const QString refused = QStringLiteral("http://127.0.0.1:%1/api/").arg(port);

        TestProfile::setBaseUrl(refused);
        run("fetchPosData");
        // The request just made has failed, and even that must not produce a line while the filter
        // is off. value(0) gives an empty pair for an empty list, so the message argument is valid
        // in both cases.
        QVERIFY2(logged.isEmpty(), qPrintable(logged.value(0).second));

        QLoggingCategory::setFilterRules("kassora.*.debug=true");
        ApiService api(prefs.get());
        // The login carries a password and an account name, neither of which may appear in the
        // log; the loop below checks for both.
        QCoro::waitFor(api.login("cashier@kassora.demo", "pw-SECRET-42"));
        run("fetchPosData");
        TestProfile::setBaseUrl("http://192.0.2.7/api/"); // plain http off this machine: never sent
        run("submitSale");
        TestProfile::setBaseUrl(server->baseUrl());
        // Scripted for the last call only, which is the one request in this test that gets an
        // answer.
        server->respond("GET", "pos/data", 200, R"({"success":true,"products":[]})");
        run("fetchPosData");

        QStringList lines;
        // The text checks come before the count and the order, so a leaked token or password is
        // reported first, with the offending line.
        for (const auto &[category, message] : logged) {
            QCOMPARE(category, QString("kassora.api"));
            QVERIFY2(!message.contains("tok-1") && !message.contains("pw-SECRET-42") && !message.contains("cashier@"),
                     qPrintable(message));
            lines << message;
        }
        // One line per request made since logging was turned on: the refused login, the refused
        // fetch, the rejected sale and the answered fetch. The indexes below rely on this count.
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith("POST login failed:") && lines[0].contains("ConnectionRefusedError"), qPrintable(lines[0]));
        QVERIFY2(lines[1].startsWith("GET pos/data failed:") && lines[1].contains("ConnectionRefusedError"), qPrintable(lines[1]));
        QVERIFY2(lines[2].startsWith("POST pos/sale not sent: the base URL was rejected"), qPrintable(lines[2]));
        QVERIFY2(lines[3].startsWith("GET pos/data 200 "), qPrintable(lines[3]));
    }

    // A connection that closes after the whole request was read, before any
    // answer: the HTTP layer must not send the request again on its own.
    void changesGoOutAtMostOnce_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("reset");
        // These are the POST and DELETE operations. The passcode check is among them although it
        // only asks a question.
        const QList<std::tuple<const char *, const char *, const char *>> changes = {
            {"createCustomer", "POST", "pos/customer"},     {"submitSale", "POST", "pos/sale"},
            {"deleteSale", "DELETE", "pos/sale/42"},        {"submitCashOut", "POST", "pos/transfer"},
            {"submitDirectPayment", "POST", "pos/direct-payment"},
            {"syncLiveResCart", "POST", "res/sync-live-cart"}, {"submitResSale", "POST", "res/sales"},
            {"syncOfflineResSales", "POST", "res/sync-sales"}, {"deleteResSale", "DELETE", "res/sales/17"},
            {"verifyDeletePasscode", "POST", "res/verify-passcode"},
            {"createResTable", "POST", "res/tables/create"},
        };
        for (const auto &[op, method, path] : changes) {
            // Two rows per operation, such as "submitSale reset" and "submitSale closed", one for
            // each way the server can end the connection.
            QTest::addRow("%s reset", op) << QString(op) << QByteArray(method) << QString(path) << true;
            QTest::addRow("%s closed", op) << QString(op) << QByteArray(method) << QString(path) << false;
        }
    }

    void changesGoOutAtMostOnce()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(bool, reset);
        // This answer must be scripted before the success below: the first request meets the
        // broken connection, and only a second one would reach the success.
        server->on(method, path, reset ? ScriptedHttpServer::Answer::drop() : ScriptedHttpServer::Answer::close());
        server->respond(method, path, 200, R"({"success":true,"status":true})"); // what a resend would get
        const QString result = run(op);
        QTest::qWait(200); // a late resend would land now
        QCOMPARE(server->requestsTo(method, path).size(), 1);
        // A resend that went through would bring back "success":true or "status":true, so the word
        // alone gives it away. The live cart call returns its fixed marker and passes as well.
        QVERIFY2(!result.contains("true"), qPrintable(result));
    }

    // Pins the wording for this case: the caller learns that the connection closed before an
    // answer, which leaves open whether the server carried out the change.
    void closedConnectionSaysTheRequestWasNotResent()
    {
        server->on("POST", "pos/transfer", ScriptedHttpServer::Answer::close());
        const QString result = run("submitCashOut");
        QVERIFY2(result.contains("Network error: the connection closed before the answer arrived"), qPrintable(result));
    }

    void replayCarriesItsKeyAndNothingElseChanges()
    {
        server->respond("POST", "pos/sale", 200, R"({"success":true})");
        server->respond("POST", "pos/transfer", 200, R"({"success":true})");
        server->respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        ApiService api(prefs.get());
        // Sent without a key as the baseline; the replayed sale after it must have an identical
        // body.
        QCoro::waitFor(api.submitSale(kSale));
        QCoro::waitFor(api.submitSale(kSale, ApiService::Replay{"5f0c1c9e-8d7a-4b1e-9a51-2f3c4d5e6f70"}));
        // Here the remarks are filled, so the body check below also shows that source and remarks
        // are not swapped.
        QCoro::waitFor(api.submitCashOut("cash", "bank", 1500, ApiService::Replay{"c-1"}));
        QCoro::waitFor(api.submitDirectPayment(kPayment, ApiService::Replay{"p-1"}));
        const auto &requests = server->requests();
        // Must hold before the entries are indexed below.
        QCOMPARE(requests.size(), 4);
        QVERIFY(!requests[0].headers.contains("idempotency-key")); // online requests are unchanged
        QCOMPARE(requests[1].header("idempotency-key"), QByteArray("5f0c1c9e-8d7a-4b1e-9a51-2f3c4d5e6f70"));
        QCOMPARE(requests[2].header("idempotency-key"), QByteArray("c-1"));
        QCOMPARE(requests[3].header("idempotency-key"), QByteArray("p-1"));
        QCOMPARE(requests[1].body, requests[0].body);
        QCOMPARE(requests[2].body, QByteArray(R"({"amount":1500.0,"source":"cash","remarks":"bank"})"));
        QCOMPARE(requests[3].body, json::encode(kPayment));
        // The key is an addition: the usual content type and token are still present on all four
        // requests.
        for (const auto &request : requests) {
            QCOMPARE(request.header("content-type"), QByteArray("application/json"));
            QCOMPARE(request.header("authorization"), QByteArray("Bearer tok-1"));
        }
    }

    void stalledReplayIsAbandoned()
    {
        // The limit is a static setting shared by all instances, so the old value is saved and put
        // back on each way out of the test.
        const auto before = ApiService::replayInactivityLimit();
        ApiService::setReplayInactivityLimit(std::chrono::milliseconds(300));
        auto restore = qScopeGuard([before] { ApiService::setReplayInactivityLimit(before); });
        // The server takes the request and stays silent, so only the shortened limit of 300 ms can
        // end the wait.
        server->on("POST", "pos/sale", ScriptedHttpServer::Answer::hang());
        ApiService api(prefs.get());
        const Json result = QCoro::waitFor(api.submitSale(kSale, ApiService::Replay{"k-1"}));
        // The default is true, so a result that lacks the success member fails the check instead
        // of passing by accident.
        QCOMPARE(result.value("success", true), false);
        QVERIFY2(json::toText(result.value("message", Json())).startsWith("Failed to process sale: no progress"),
                 result.dump().c_str());
        // Giving up must not lead to a second attempt.
        QCOMPARE(server->requests().size(), 1);
    }

    void answerAboveTheCapIsAFailure()
    {
        // Valid JSON, only too large: the size alone refuses it.
        QByteArray body(ApiService::kMaxAnswerBytes, ' ');
        // The spaces already fill the cap exactly, and this text pushes the body over it. Leading
        // spaces are legal in JSON, so a parser would accept the whole.
        body += R"({"success":true,"products":[],"customers":[]})";
        server->respond("GET", "pos/data", 200, body);
        // Drops the test's own reference to the large buffer before the client starts receiving
        // its copy.
        body = {};
        // There is no placeholder in this expectation, so the wording has to match exactly,
        // including the size it names.
        compareResult(run("fetchPosData"), R"({"success":false,"message":"Network error: the answer is larger than 128 MB"})");
    }

    // With only the older token key set, the passcode check goes out without an authorization
    // header, while another request falls back to that older token.
    void passcodeCheckUsesAuthTokenAlone()
    {
        // Swaps the preferences filled by init() for ones on an empty secret store, so the
        // auth_token written there is out of play.
        prefs = std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>());
        QCoro::waitFor(prefs->open());
        QCoro::waitFor(prefs->setString("authToken", "fallback")); // as an older install left it
        server->respond("POST", "res/verify-passcode", 200, R"({"success":true})");
        server->respond("GET", "res/live-tables", 200, R"({"data":{}})");
        run("verifyDeletePasscode");
        run("fetchLiveTables");
        // Guards the at() calls below; the order of the two requests is the order of the runs
        // above.
        QCOMPARE(server->requests().size(), 2);
        QVERIFY(!server->requests().at(0).headers.contains("authorization"));
        QCOMPARE(server->requests().at(1).header("authorization"), QByteArray("Bearer fallback"));
    }
};

// Supplies a main() with a QCoreApplication and no GUI, so no display is needed. The generated moc
// file is included below because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestApiEndpoints)
#include "test_api_endpoints.moc"
