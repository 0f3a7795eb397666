// The back office's shop and restaurant over real HTTP on loopback: the
// catalogue, stock, ledgers, invoices, the day's figures, replayed offline
// records, shared carts, tables, the delete passcode, and the faults tests
// of the tills ask for.

#include "backoffice_server.h"
#include "credentials.h"
#include "demo_data.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cmath>
#include <memory>
#include <optional>

using namespace backoffice;

namespace {

// Upper limit for one request. When it passes, call() gives up and returns an Answer whose status
// is still -1, so a stuck server fails a comparison instead of blocking the whole run.
constexpr int kWaitMs = 20'000;
// The two demo accounts the fixture signs in with. The cashier's token is the default for get(),
// post() and remove(); the restaurant user's token is passed where a test acts as the waiter.
const char kCashier[] = "cashier@kassora.demo";
const char kRestaurant[] = "restaurant@kassora.demo";
const char kPasscode[] = "2468"; // not the built-in default: the server must take the setting

// Outcome of one request. A status of 0 differs from -1: the reply did finish, but without an HTTP
// status line, as after an aborted transfer or a dropped connection.
struct Answer {
    int status = -1; // -1: no answer in time
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
    QByteArray body;
    Json json; // discarded when the body is not JSON
};

// JSON text of a value, for comparisons that print well when they fail.
QByteArray text(const Json &value)
{
    // The dump is compact and keeps the kind of number, so 599 and 599.0 give different texts.
    // Tests rely on that to check the form of an amount as well as its value.
    return QByteArray::fromStdString(value.dump());
}

// Both sides go through text(), so a failure prints readable JSON. QCOMPARE returns from the
// enclosing function on a mismatch, so use this in functions that return void. Json(0) does not
// match 0.0 here.
#define JSON_COMPARE(actual, expected) QCOMPARE(text(actual), text(expected))

// The last argument switches exceptions off: bytes that are not JSON, an empty body included, give
// a discarded value that the caller can test for.
Json parse(const QByteArray &bytes)
{
    return Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
}

// Converts an amount to whole hundredths so that sums compare exactly. Rounding matters: 19.99 *
// 100 is slightly below 1999 in a double, and a plain cast would give 1998. Anything that is not a
// number becomes a value no real amount in these tests has, so the comparison with an expected
// amount fails instead of throwing.
qint64 paise(const Json &amount)
{
    return amount.is_number() ? std::llround(amount.get<double>() * 100) : -999'999'999;
}

// A random id per call, so two records get the same offline id when a test passes one on
// deliberately, not by accident. As a default argument of saleBody() it is evaluated anew on each
// call.
QString newOfflineId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Linear search by the numeric "id" member; an element without one counts as -1 and is passed
// over. The result points into the list, so the list must outlive it, and it is null when nothing
// matches.
const Json *findById(const Json &list, qint64 id)
{
    for (const Json &item : list)
        if (item.value("id", qint64(-1)) == id)
            return &item;
    return nullptr;
}

// A retail cart line as the till builds it.
Json saleLine(const Json &product, double quantity, bool loose, double discount = 0)
{
    // For a loose line the price is per unit of weight and the quantity is a weight: a 25 kg bag
    // at 1250 gives 50 per kg, and 2.5 kg of it costs 125. For a unit line the price is that of
    // the whole unit.
    const double selling = product["selling_price"].get<double>();
    Json line = Json::object();
    line["id"] = product["id"];
    line["name"] = product["name"];
    line["price"] = loose ? selling / product["unit_weight"].get<double>() : selling;
    line["quantity"] = quantity;
    // Copied from the product record as it was when the caller fetched it. With m_loose and
    // m_piece that is the stock at the start of the run, so tests that check stock read it again
    // through product().
    line["stock"] = product["stock_quantity"];
    line["discount"] = discount;
    line["unit_mode"] = loose ? "loose" : "unit";
    return line;
}

// Body of a retail sale. The customer id goes through unchanged, because the tests send it as
// null, as a number and as text.
Json saleBody(const Json &cart, double discount, const char *method, const Json &customerId,
              const QString &offlineId = newOfflineId())
{
    // The total is what the lines add up to after their own discounts but before the discount on
    // the whole cart, which travels in its own member. The server refuses a total that does not
    // match the lines, so computing it here keeps the default body valid.
    double total = 0;
    for (const Json &line : cart)
        total += line["price"].get<double>() * line["quantity"].get<double>()
                - line["discount"].get<double>();
    Json body = Json::object();
    body["offline_id"] = offlineId.toStdString();
    body["cart"] = cart;
    body["total_amount"] = total;
    body["discount"] = discount;
    // The type says whether the sale is owed or paid: "upi" and "card" are sent with type "cash"
    // and are told apart by payment_method. The std::string is needed because comparing two char
    // pointers would compare addresses.
    body["payment_type"] = std::string(method) == "credit" ? "credit" : "cash";
    body["payment_method"] = method;
    body["customer_id"] = customerId;
    return body;
}

// A restaurant cart line as the ordering screen builds it.
Json resLine(qint64 id, const char *name, double price, int qty, const char *variant = "base",
             const char *notes = "")
{
    // The category is the same for each dish, chicken included; the history test expects that text
    // back. The price is a double and so is written as 260.0, while qty is an int and is written
    // as 2.
    Json line = Json::object();
    line["id"] = id;
    line["name"] = name;
    line["sku"] = "Veg Main Course";
    line["price"] = price;
    line["qty"] = qty;
    line["sent_qty"] = 0;
    line["unit"] = "plate";
    line["variant"] = variant;
    line["notes"] = notes;
    return line;
}

// Body of a restaurant sale. Unlike saleBody() it takes the total from the caller and does not add
// up the cart: two dishes at 280 make 560, and the tests pass 588, which is 5 % more. By default
// the sale is paid in full, so nothing goes on a ledger.
Json resSale(const char *table, const Json &cart, const char *method, double total,
             const Json &customerId = nullptr, const QString &offlineId = {})
{
    Json sale = Json::object();
    // An empty id means "make a fresh one": OFF- followed by the 32 hex digits of a random UUID.
    // Tests about replays and shared ids pass their own.
    sale["offline_id"] = (offlineId.isEmpty()
                                  ? QStringLiteral("OFF-%1").arg(QUuid::createUuid().toString(
                                            QUuid::Id128))
                                  : offlineId)
                                 .toStdString();
    sale["cart"] = cart;
    sale["total_amount"] = total;
    sale["paid_amount"] = total;
    sale["discount"] = 0.0;
    sale["payment_method"] = method;
    sale["table_name"] = table;
    sale["customer_id"] = customerId;
    sale["cgst"] = 0.0;
    sale["sgst"] = 0.0;
    sale["igst"] = 0.0;
    return sale;
}

// Where collectMessage() puts log lines. It has to be a global because a Qt message handler is a
// plain function that cannot capture anything. It is null except while checksTheDeletePasscode()
// sends its request.
QStringList *g_logged = nullptr;

// While installed, this replaces the normal handler, so the messages are collected and not
// printed.
void collectMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (g_logged)
        g_logged->append(message);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one server and one
// database file. What one test records is still there for the next, so tests compare with figures
// read at their start, or use their own customers, tables and order numbers. A slot ending in
// _data supplies the rows for the slot of the same name without the suffix.
class BusinessTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, the _data slots included, which is why those can build
    // bodies from m_piece and m_loose. If it fails, Qt Test runs none of the tests.
    void initTestCase();
    // Runs after each test function, and after each row of a test that has rows.
    void cleanup();

    void demoDataFillsShopAndRestaurant();
    void demoBusinessGoesIntoADatabaseWithOnlyUsers();
    void createsCustomers_data();
    void createsCustomers();
    void saleMovesStockAndDeletionRestoresIt();
    void refusesBadSales_data();
    void refusesBadSales();
    void replayedRecordsChangeNothing_data();
    void replayedRecordsChangeNothing();
    void sharedOfflineIdKeepsDifferentSalesApart();
    void ledgerFollowsCreditSalesAndPayments();
    void refusesBadPaymentsAndTransfers_data();
    void refusesBadPaymentsAndTransfers();
    void summaryAndDrawerCountTodayOnly();
    void liveCartsReplaceKeepAndClearSlots();
    void queuedSaleEndsOnlyItsOwnOrder_data();
    void queuedSaleEndsOnlyItsOwnOrder();
    void stalePushDoesNotReopenAPaidOrder();
    void stampedPushesKeepTheNewerSlot();
    void paidOrderIsKnownByItsId();
    void replayedPickupSaleKeepsTheNewerOrder();
    void refusesBadRestaurantSales_data();
    void refusesBadRestaurantSales();
    void historyAggregatesAndDeletion();
    void restaurantAnswersShowLocalMinutesAndNumbers();
    void checksTheDeletePasscode_data();
    void checksTheDeletePasscode();
    void wrongPasscodesLockTheTerminalOut();
    void createsTables_data();
    void createsTables();
    void faultsAnswerAsAsked_data();
    void faultsAnswerAsAsked();
    void faultDelaysHangsAndDrops();
    void faultControlRefusesBadRules_data();
    void faultControlRefusesBadRules();
    void withoutTheFlagThereAreNoFaults();

private:
    // The one place where a request is sent; the helpers below go through it. An empty token sends
    // no Authorization header, a timeout of 0 sets no transfer timeout, and without a base the
    // request goes to the fixture's own server.
    Answer call(const QByteArray &verb, const QString &path, const QByteArray &body = {},
                const QString &token = {}, int transferTimeoutMs = 0,
                std::optional<QUrl> base = std::nullopt);
    // For these three helpers an empty token means the cashier, not "signed out". A request
    // without any token has to use call() directly.
    Answer get(const QString &path, const QString &token = {});
    Answer post(const QString &path, const Json &body, const QString &token = {});
    Answer remove(const QString &path, const QString &token = {});
    Answer faultControl(const QByteArray &verb, const QByteArray &body = {});
    QString signIn(const QString &email, std::optional<QUrl> base = std::nullopt);
    // The same database under a new server (a new port).
    void restartServer();
    // Moves the time an order slot was closed by a sale into the past.
    void backdateClosedOrder(const char *slot, int minutes)
    {
        // Writes straight into the server's database, because no request can change this time. It
        // works while the server takes the age of a closed order from this table at each push.
        m_server->store().exec("UPDATE closed_orders SET closed_at = ? WHERE slot = ?",
                               {QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs),
                                QString::fromLatin1(slot)});
    }

    // Each call of these helpers sends a new request, so the result shows the state at that
    // moment. A test that needs a before and an after has to keep a copy.
    Json posData() { return get(QStringLiteral("pos/data")).json; }
    Json resData() { return get(QStringLiteral("res/pos-data")).json["data"]; }
    Json liveCarts() { return resData()["live_carts"]; }
    Answer pushCarts(const Json &carts)
    {
        // Sends the carts as the waiter. A "_stamps" member inside them, added by stamped(), makes
        // it a stamped push; without it the push is one from a till that does not stamp.
        Json body = Json::object();
        body["carts"] = carts;
        return post(QStringLiteral("res/sync-live-cart"), body, m_waiter);
    }
    // The id must be in the listing, as the pointer is used without a check. The listing is a
    // temporary that lives until the end of the statement, long enough for the returned copy to be
    // made.
    Json product(qint64 id) { return *findById(posData()["products"], id); }
    qint64 ledger(qint64 customerId)
    {
        // The customer's balance in hundredths, read anew from the listing. A positive value is
        // owed to the shop and a negative one is the customer's credit.
        return paise((*findById(posData()["customers"], customerId))["ledger_balance"]);
    }
    qint64 newCustomer(const QString &name);
    // Everything the replay and refusal tests must find unchanged.
    QByteArray snapshot();

    // Declared before the server, so it is destroyed after it: the server lets go of its database
    // before the folder is removed.
    QTemporaryDir m_dir;
    // A pointer, so that restartServer() can destroy the server and build another on the same
    // database in the middle of a test.
    std::unique_ptr<BackofficeServer> m_server;
    QNetworkAccessManager m_nam;
    // Both tokens are fetched once in initTestCase() and stay in use after restartServer(), so
    // they have to be valid on a new server over the same database.
    QString m_cashier;
    QString m_waiter;
    Json m_loose; // a product sold loose, stocked by the bag
    Json m_piece; // a product sold by the piece
};

// The order matters: the server must be running before signIn(), and the cashier's token must be
// set before posData(), which sends it by default.
void BusinessTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The server listens on loopback. Without this a proxy set on the machine could be asked for
    // the requests.
    m_nam.setProxy(QNetworkProxy::NoProxy);
    ServerConfig config;
    config.databasePath = m_dir.filePath(QStringLiteral("business.db"));
    config.demo = true;
    config.deletePasscode = QString::fromLatin1(kPasscode);
    // Turns on the /_faults address that faultControl() uses. Without the flag that address
    // answers 404, as the last test checks.
    config.faultInjection = true;
    m_server = std::make_unique<BackofficeServer>(config);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
    m_cashier = signIn(kCashier);
    m_waiter = signIn(kRestaurant);
    QVERIFY(!m_cashier.isEmpty() && !m_waiter.isEmpty());

    // Picks the first product that fits each role, so the tests do not depend on particular ids. A
    // unit weight above 1 makes the loose price differ from the price of the bag, and so a mix-up
    // of the two shows. More than 10 pieces in stock covers the ledger test's sale of 10.
    const Json products = posData()["products"];
    for (const Json &p : products) {
        if (m_loose.is_null() && p["allow_loose_sale"] == 1 && p["unit_weight"].get<double>() > 1)
            m_loose = p;
        if (m_piece.is_null() && p["allow_loose_sale"] == 0 && p["stock_quantity"].get<double>() > 10)
            m_piece = p;
    }
    QVERIFY(m_loose.is_object() && m_piece.is_object());
}

void BusinessTest::cleanup()
{
    // Some rules are set without "times" and would stay in force: the hang and the drop, or the
    // POST rule of the row where no fault is expected. Clearing here keeps a test that stopped
    // halfway from disturbing the next one.
    m_server->faults().clear();
}

Answer BusinessTest::call(const QByteArray &verb, const QString &path, const QByteArray &body,
                          const QString &token, int transferTimeoutMs, std::optional<QUrl> base)
{
    // The path is relative and is resolved against the API's address, so "pos/data" lands below
    // it. An empty path leaves the base as it is, which is how the fault control address is
    // reached.
    QNetworkRequest request(base.value_or(m_server->apiUrl()).resolved(QUrl(path)));
    request.setRawHeader("Accept", "application/json");
    if (!body.isEmpty())
        request.setRawHeader("Content-Type", "application/json");
    // Login and fault control are sent with an empty token and so carry no such header.
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    // Qt aborts the reply itself when this time passes. The reply then finishes with
    // OperationCanceledError, long before kWaitMs runs out.
    if (transferTimeoutMs > 0)
        request.setTransferTimeout(transferTimeoutMs);
    // The reply is owned here and goes away when the function returns, on the early return too.
    // That is why the body is copied into the Answer first.
    std::unique_ptr<QNetworkReply> reply(m_nam.sendCustomRequest(request, verb, body));
    // The spy is connected before the check for isFinished(), so the signal cannot slip through in
    // between. wait() runs the event loop, which the network access needs to make progress.
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    Answer answer;
    if (!reply->isFinished() && !finished.wait(kWaitMs))
        return answer;
    answer.error = reply->error();
    // Without an HTTP answer the attribute is an invalid QVariant and toInt() gives 0, so after
    // this line a status of 0 means "finished, but no response".
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (reply->isOpen()) // not after an abort
        answer.body = reply->readAll();
    // An empty or non-JSON body leaves a discarded value, not an exception. Tests that look at
    // members check first, or expect JSON by contract.
    answer.json = parse(answer.body);
    return answer;
}

Answer BusinessTest::get(const QString &path, const QString &token)
{
    return call("GET", path, {}, token.isEmpty() ? m_cashier : token);
}

Answer BusinessTest::post(const QString &path, const Json &body, const QString &token)
{
    // The body is serialised from a Json value, so it is well formed. Rows with broken JSON or
    // exact bytes use call() instead.
    return call("POST", path, text(body), token.isEmpty() ? m_cashier : token);
}

Answer BusinessTest::remove(const QString &path, const QString &token)
{
    return call("DELETE", path, {}, token.isEmpty() ? m_cashier : token);
}

Answer BusinessTest::faultControl(const QByteArray &verb, const QByteArray &body)
{
    // The leading slash replaces the whole path of the API's address and keeps host and port,
    // because fault control lives beside the API and not below it. No token is sent.
    return call(verb, {}, body, {}, 0, m_server->apiUrl().resolved(QUrl("/_faults")));
}

// Signs in with the password the demo accounts share and returns the token, or an empty string on
// failure. Each call starts a session of its own, which the passcode tests use to keep lock-outs
// apart. It uses call() and not post(), since signing in must not carry another token and may go
// to another server.
QString BusinessTest::signIn(const QString &email, std::optional<QUrl> base)
{
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = kDefaultDemoPassword;
    const Answer answer = call("POST", QStringLiteral("login"), text(body), {}, 0, base);
    // Checked before the body is read, since a refused login need not contain "data".
    if (answer.status != 200)
        return {};
    return QString::fromStdString(answer.json["data"].value("token", std::string()));
}

void BusinessTest::restartServer()
{
    // Copied before reset(), because the configuration belongs to the server that is about to be
    // destroyed.
    const ServerConfig config = m_server->config();
    // The old server goes first, so that two servers do not hold the same database file at the
    // same time.
    m_server.reset();
    m_server = std::make_unique<BackofficeServer>(config);
    QString error;
    QVERIFY2(m_server->start(&error), qPrintable(error));
}

qint64 BusinessTest::newCustomer(const QString &name)
{
    Json body = Json::object();
    // The name need not be unique, and the mobile is left empty, which the server accepts. Tests
    // can therefore add customers without clashing with a number already taken.
    body["name"] = name.toStdString();
    body["mobile"] = "";
    const Answer answer = post(QStringLiteral("pos/customer"), body);
    // A refused customer gives -1. That is no id in the listing, so ledger() must not be called
    // with it.
    return answer.status == 201 ? answer.json["customer"]["id"].get<qint64>() : -1;
}

// Joins the raw bodies of five listings: products, customers and stock, retail sales, the drawer,
// restaurant sales, and tables with their live carts. A change in any of them changes the bytes.
// This needs answers that repeat exactly while nothing happens: a member showing the current time
// would break the refusal and replay tests.
QByteArray BusinessTest::snapshot()
{
    return get(QStringLiteral("pos/data")).body + get(QStringLiteral("pos/sales-history")).body
            + get(QStringLiteral("pos/daily-stats")).body
            + get(QStringLiteral("res/sales-history")).body
            + get(QStringLiteral("res/pos-data")).body;
}

void BusinessTest::demoDataFillsShopAndRestaurant()
{
    // Both demo users can use both sides.
    for (const QString &token : {m_cashier, m_waiter})
        for (const char *path : {"pos/data", "pos/sales-history", "pos/daily-stats",
                                 "res/pos-data", "res/sales-history", "res/live-tables"})
            QCOMPARE(get(QString::fromLatin1(path), token).status, 200);

    // Checks the kinds of the members and lower bounds on the counts, not exact values, so the
    // demo data can grow without changes here.
    const Json shop = posData();
    JSON_COMPARE(shop["success"], Json(true));
    QVERIFY(shop["products"].size() >= 40);
    QSet<QString> categories;
    int loose = 0;
    for (const Json &p : shop["products"]) {
        QVERIFY2(p["id"].is_number_integer() && p["name"].is_string() && p["sku"].is_string()
                         && p["selling_price"].is_number() && p["stock_quantity"].is_number()
                         && p["unit_weight"].is_number() && p["unit_type"].is_string(),
                 p.dump().c_str());
        categories.insert(QString::fromStdString(p["sku"].get<std::string>()));
        // The flag is the number 1, not true; comparing it with a boolean would not match.
        if (p["allow_loose_sale"] == 1 && p["unit_weight"].get<double>() > 1)
            ++loose;
    }
    for (const char *category : {"Grocery", "Dairy", "Snacks", "Beverages", "Household",
                                 "Personal Care"})
        QVERIFY2(categories.contains(QLatin1String(category)), category);
    QVERIFY(loose >= 5);
    // Adds 1 for each customer with a positive balance, as the comparison converts to 0 or 1. At
    // least two must owe something, so the ledger screens have content.
    int owing = 0;
    for (const Json &c : shop["customers"])
        owing += paise(c["ledger_balance"]) > 0;
    QVERIFY(shop["customers"].size() >= 3 && owing >= 2);

    const Json restaurant = resData();
    QVERIFY(restaurant["products"].size() >= 25);
    int nonVeg = 0, sized = 0, halves = 0;
    for (const Json &dish : restaurant["products"]) {
        // "non-veg" contains "veg", so the check on the next line accepts both marks, and the
        // non-vegetarian dishes are then counted on their own. Lower case makes the spelling of
        // the mark irrelevant.
        const QString sku = QString::fromStdString(dish["sku"].get<std::string>()).toLower();
        QVERIFY2(sku.contains(u"veg"), dish.dump().c_str()); // every dish carries its mark
        nonVeg += sku.contains(u"non-veg");
        // "sized" counts dishes with both a small and a large price, "halves" those that may be
        // sold in part and have a price for it. The ordering screen's variants need some of each.
        sized += dish["price_small"].get<double>() > 0 && dish["price_large"].get<double>() > 0;
        halves += dish["allow_loose_sale"] == 1 && dish["price_per_sub_unit"].get<double>() > 0;
    }
    QVERIFY(nonVeg >= 5 && sized >= 2 && halves >= 3);
    QSet<QString> floors;
    for (const Json &table : restaurant["tables"])
        floors.insert(QString::fromStdString(table["floor_name"].get<std::string>()));
    QVERIFY(floors.size() >= 2);
    // Compared as text, so the order of the members and the form 0.0, not 0, are part of what is
    // checked.
    QCOMPARE(text(restaurant["tax"]), QByteArray(R"({"cgst":2.5,"sgst":2.5,"igst":0.0})"));
    for (const char *key : {"name", "address", "gst", "mobile"})
        QVERIFY2(restaurant["business"][key].is_string(), key);
    QVERIFY(restaurant["live_carts"].is_object());
}

// Starts from a database that already has a user but no products. The demo business must be added,
// the demo users must not, and a second start must leave the data alone.
void BusinessTest::demoBusinessGoesIntoADatabaseWithOnlyUsers()
{
    ServerConfig config;
    config.databasePath = m_dir.filePath(QStringLiteral("users-only.db"));
    config.demo = true;
    {
        // The store has its own block so that it is closed before a server opens the same file.
        // The server below has one for the same reason.
        Store store(config.databasePath);
        QString error;
        QVERIFY2(store.open(&error), qPrintable(error));
        store.addUser({"Owner", "owner@shop.example", "manager", 0, hashPassword("x", 1000)});
    }
    {
        BackofficeServer server(config);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(server.seededDemoData());
        QCOMPARE(server.store().userCount(), qint64(1)); // no demo users next to a real one
    }
    // Second start on the same file, now with products in it: nothing may be seeded again.
    BackofficeServer again(config);
    QString error;
    QVERIFY2(again.start(&error), qPrintable(error));
    QVERIFY(!again.seededDemoData());
    // A table name cannot be bound as a parameter, so it is put into the statement's text. The
    // names come from the literals below. -1 means the query gave no row, which fails the
    // comparisons.
    const auto count = [&](const char *table) {
        QSqlQuery query = again.store().exec(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        return query.next() ? query.value(0).toInt() : -1;
    };
    QVERIFY(count("products") >= 40);
    QVERIFY(count("menu_items") >= 25); // seeded once, not twice
    // One seeding adds at least 25 dishes, so two would reach 50 or more. The upper bound catches
    // a second seeding without fixing the exact number.
    QVERIFY(count("menu_items") < 50);
}

void BusinessTest::createsCustomers_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // The blanks around the name are there for createsCustomers(), which checks that the stored
    // name is trimmed.
    QTest::newRow("name and mobile") << QByteArray(R"({"name":" Kavya Rao ","mobile":"+91 90000-11111"})") << 201;
    QTest::newRow("no mobile") << QByteArray(R"({"name":"Walk-in Regular","mobile":""})") << 201;
    QTest::newRow("blank name") << QByteArray(R"({"name":"   ","mobile":"9000000001"})") << 422;
    QTest::newRow("no name") << QByteArray(R"({"mobile":"9000000002"})") << 422;
    // The demo customer Ramesh Kumar has 9876543210.
    QTest::newRow("mobile taken, spaced differently")
            << QByteArray(R"({"name":"Another Ramesh","mobile":"98765 43210"})") << 422;
    QTest::newRow("letters in mobile") << QByteArray(R"({"name":"X","mobile":"call me"})") << 422;
    // 400 is for a body that cannot be parsed; a body that parses but breaks a rule gets 422. The
    // other tables of bad input keep to the same split.
    QTest::newRow("not JSON") << QByteArray("{name") << 400;
}

void BusinessTest::createsCustomers()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // Counted again for each row, because the accepted rows before it added customers.
    const qsizetype before = posData()["customers"].size();
    // The row's bytes go out as they are. post() would need a Json value and could not send the
    // broken one.
    const Answer answer = call("POST", QStringLiteral("pos/customer"), body, m_cashier);
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.json.is_object(), answer.body.constData());
    const Json customers = posData()["customers"];
    // A refusal must carry a message for the till to show and must leave the number of customers
    // unchanged.
    if (status != 201) {
        JSON_COMPARE(answer.json["success"], Json(false));
        QVERIFY(answer.json["message"].is_string());
        QCOMPARE(qsizetype(customers.size()), before);
        return;
    }
    JSON_COMPARE(answer.json["success"], Json(true));
    const Json &customer = answer.json["customer"];
    QVERIFY(customer["id"].is_number_integer());
    QCOMPARE(paise(customer["ledger_balance"]), 0);
    const QString name = QString::fromStdString(customer["name"].get<std::string>());
    // Equal to its own trimmed form means no blanks are left at either end, whichever row is
    // running.
    QCOMPARE(name, name.trimmed());
    QCOMPARE(qsizetype(customers.size()), before + 1);
    // The customer in the answer must be identical to the one in the listing, member by member, so
    // a till can add it to its list without loading everything again.
    QCOMPARE(text(*findById(customers, customer["id"].get<qint64>())), text(customer));
}

void BusinessTest::saleMovesStockAndDeletionRestoresIt()
{
    const qint64 looseId = m_loose["id"].get<qint64>();
    const qint64 pieceId = m_piece["id"].get<qint64>();
    // Read now and not taken from m_loose and m_piece, whose stock dates from the start of the
    // run.
    const double looseStock = product(looseId)["stock_quantity"].get<double>();
    const double pieceStock = product(pieceId)["stock_quantity"].get<double>();
    const double unitWeight = m_loose["unit_weight"].get<double>();

    // Kept in a variable because the end of the test sends the same sale again under the same id.
    const QString offlineId = newOfflineId();
    Json cart = Json::array({saleLine(m_loose, 2.5, true), saleLine(m_piece, 3, false)});
    const Answer first = post(QStringLiteral("pos/sale"), saleBody(cart, 0, "cash", nullptr, offlineId));
    QCOMPARE(first.status, 200);
    JSON_COMPARE(first.json["success"], Json(true));
    const QString invoice = QString::fromStdString(first.json["invoice"].get<std::string>());
    // The group captures the running number, which is compared with that of the next sale further
    // down.
    const QRegularExpression invoiceForm(QStringLiteral("^INV-\\d{4}-(\\d{6})$"));
    QVERIFY2(invoiceForm.match(invoice).hasMatch(), qPrintable(invoice));
    QCOMPARE(paise(first.json["new_balance"]), 0); // walk-in

    // A loose line takes its share of a unit: 2.5 kg of a 25 kg bag.
    QCOMPARE(product(looseId)["stock_quantity"].get<double>(), looseStock - 2.5 / unitWeight);
    QCOMPARE(product(pieceId)["stock_quantity"].get<double>(), pieceStock - 3);

    const Answer second = post(QStringLiteral("pos/sale"),
                               saleBody(Json::array({saleLine(m_piece, 1, false)}), 0, "upi", nullptr));
    // The number must grow but need not grow by exactly one.
    const QString nextInvoice = QString::fromStdString(second.json["invoice"].get<std::string>());
    QVERIFY2(invoiceForm.match(nextInvoice).captured(1).toInt()
                     > invoiceForm.match(invoice).captured(1).toInt(),
             qPrintable(nextInvoice));

    const QString firstId = QString::number(first.json["sale_id"].get<qint64>());
    const Answer deleted = remove(QStringLiteral("pos/sale/") + firstId);
    QCOMPARE(deleted.status, 200);
    JSON_COMPARE(deleted.json["success"], Json(true));
    // Both lines give back what they took. The piece stays one short because the second sale, of
    // one piece, still stands: -3 - 1 + 3 = -1.
    QCOMPARE(product(looseId)["stock_quantity"].get<double>(), looseStock);
    QCOMPARE(product(pieceId)["stock_quantity"].get<double>(), pieceStock - 1);
    const Json sales = get(QStringLiteral("pos/sales-history")).json["sales"];
    for (const Json &sale : sales)
        QVERIFY(sale["invoice_number"] != invoice.toStdString());

    // Deleted is deleted: not twice, and a late replay of its queued copy
    // does not bring it back.
    for (const QString &id : {firstId, QStringLiteral("abc"), QStringLiteral("999999")}) {
        // The sale already deleted, an id that is no number and an id that does not exist all get
        // the same 404.
        const Answer again = remove(QStringLiteral("pos/sale/") + id);
        QCOMPARE(again.status, 404);
        JSON_COMPARE(again.json["success"], Json(false));
    }
    const QByteArray before = snapshot();
    // The cart and the id are those of the first sale, so the server has to remember it beyond its
    // deletion. It answers 200 with the old invoice, which lets the till drop the record from its
    // queue, and the snapshot shows that no stock moved.
    const Answer replay = post(QStringLiteral("pos/sale"), saleBody(cart, 0, "cash", nullptr, offlineId));
    QCOMPARE(replay.status, 200);
    JSON_COMPARE(replay.json["invoice"], first.json["invoice"]);
    QCOMPARE(snapshot(), before);
}

void BusinessTest::refusesBadSales_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    const Json line = saleLine(m_piece, 1, false);
    // Builds a valid sale and replaces one member, leaving the rest as it was.
    const auto with = [&](const char *key, const Json &value) {
        Json body = saleBody(Json::array({line}), 0, "cash", nullptr);
        body[key] = value;
        return text(body);
    };
    // For changes inside the line the body is built around the changed line, so its total is
    // computed from that line and a mismatch of totals is not the reason for the refusal.
    Json unknownProduct = line;
    unknownProduct["id"] = 999999;
    Json zeroQuantity = line;
    zeroQuantity["quantity"] = 0.0;
    Json badMode = line;
    badMode["unit_mode"] = "crate";

    QTest::newRow("empty cart") << with("cart", Json::array()) << 422;
    QTest::newRow("cart not a list") << with("cart", "rice") << 422;
    QTest::newRow("unknown product") << text(saleBody(Json::array({unknownProduct}), 0, "cash", nullptr)) << 422;
    QTest::newRow("zero quantity") << text(saleBody(Json::array({zeroQuantity}), 0, "cash", nullptr)) << 422;
    QTest::newRow("unknown unit mode") << text(saleBody(Json::array({badMode}), 0, "cash", nullptr)) << 422;
    QTest::newRow("credit without customer") << text(saleBody(Json::array({line}), 0, "credit", nullptr)) << 422;
    QTest::newRow("unknown customer") << with("customer_id", "999999") << 422;
    QTest::newRow("customer id not a number") << with("customer_id", "ramesh") << 422;
    QTest::newRow("negative discount") << with("discount", -5.0) << 422;
    QTest::newRow("unknown payment method") << with("payment_method", "cheque") << 422;
    // The other members are those of a valid sale, so this row depends on the server adding up the
    // lines itself.
    QTest::newRow("total not matching the lines") << with("total_amount", 1.0) << 422;
    QTest::newRow("offline_id not text") << with("offline_id", 42) << 422;
    QTest::newRow("not JSON") << QByteArray("{\"cart\":") << 400;
}

void BusinessTest::refusesBadSales()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const QByteArray before = snapshot();
    // Sends the row's bytes unchanged, as one of them is not JSON.
    const Answer answer = call("POST", QStringLiteral("pos/sale"), body, m_cashier);
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.json.is_object() && answer.json["success"] == Json(false)
                     && answer.json["message"].is_string(),
             answer.body.constData());
    // A refused sale must leave no trace: no stock moved, no balance changed, no cart touched.
    QCOMPARE(snapshot(), before);
}

void BusinessTest::replayedRecordsChangeNothing_data()
{
    QTest::addColumn<QString>("firstPath");
    QTest::addColumn<QByteArray>("firstBody");
    QTest::addColumn<QString>("replayPath");
    QTest::addColumn<QByteArray>("replayBody");
    QTest::addColumn<QStringList>("sameMembers"); // JSON pointers: first answer, replay answer

    // A customer of the demo data. The credit sale and the payment both move this balance, which
    // makes a record counted twice visible in the snapshot.
    const qint64 customer = 2;
    // The body is built once and used for both requests, so the replay has the same offline id and
    // the same content. Calling saleBody() twice would make two different sales.
    const Json credit = saleBody(Json::array({saleLine(m_loose, 1.5, true), saleLine(m_piece, 2, false)}),
                                 5, "credit", std::to_string(customer));
    QTest::newRow("retail credit sale")
            << "pos/sale" << text(credit) << "pos/sale" << text(credit)
            << QStringList({"/invoice", "/invoice", "/new_balance", "/new_balance"});

    // A payment is a record with an offline id too, so replaying it must not lower the balance by
    // 120.50 a second time.
    Json payment = Json::object();
    payment["offline_id"] = newOfflineId().toStdString();
    payment["customer_id"] = std::to_string(customer);
    payment["type"] = "payment";
    payment["amount"] = 120.5;
    payment["remarks"] = "";
    payment["payment_method"] = "upi";
    QTest::newRow("direct payment")
            << "pos/direct-payment" << text(payment) << "pos/direct-payment" << text(payment)
            << QStringList({"/new_balance", "/new_balance", "/payment_id", "/payment_id"});

    const Json placed = resSale("T3", Json::array({resLine(9, "Paneer Butter Masala", 280, 2)}),
                                "card", 588, customer);
    QTest::newRow("restaurant sale") << "res/sales" << text(placed) << "res/sales" << text(placed)
                                     << QStringList({"/invoice", "/invoice"});

    const Json queued = resSale("Pickup #9", Json::array({resLine(10, "Dal Makhani", 140, 1, "Half")}),
                                "cash", 147);
    Json batch = Json::object();
    // The sync address takes a list of sales, and its answer has one entry per sale under
    // "invoices", hence the different pointers in this row.
    batch["sales"] = Json::array({queued});
    QTest::newRow("queued restaurant sale synced twice")
            << "res/sync-sales" << text(batch) << "res/sync-sales" << text(batch)
            << QStringList({"/invoices/0/invoice", "/invoices/0/invoice"});

    // The same sale sent through two addresses: placed directly first, then synced from the queue.
    // Recognising a replay must therefore not depend on the address a sale came in by.
    const Json late = resSale("T4", Json::array({resLine(11, "Kadai Veg", 230, 1)}), "upi", 242);
    Json lateBatch = Json::object();
    lateBatch["sales"] = Json::array({late});
    QTest::newRow("restaurant sale placed, then also synced")
            << "res/sales" << text(late) << "res/sync-sales" << text(lateBatch)
            << QStringList({"/invoice", "/invoices/0/invoice"});
}

void BusinessTest::replayedRecordsChangeNothing()
{
    QFETCH(QString, firstPath);
    QFETCH(QByteArray, firstBody);
    QFETCH(QString, replayPath);
    QFETCH(QByteArray, replayBody);
    QFETCH(QStringList, sameMembers);

    const QByteArray untouched = snapshot();
    const Answer first = call("POST", firstPath, firstBody, m_cashier);
    QCOMPARE(first.status, 200);
    const QByteArray recorded = snapshot();
    // Without this check a first request that recorded nothing would make the comparisons below
    // pass for no reason.
    QVERIFY(recorded != untouched); // the first one counted

    // Replayed after a crash, maybe more than once.
    for (int round = 0; round < 2; ++round) {
        const Answer replay = call("POST", replayPath, replayBody, m_cashier);
        QCOMPARE(replay.status, 200);
        // The retail addresses report the outcome as "success", the restaurant ones as "status".
        const Json &ok = replay.json.contains("success") ? replay.json["success"] : replay.json["status"];
        JSON_COMPARE(ok, Json(true));
        // Walks the list two at a time: entry i is the place in the first answer, entry i + 1 the
        // place in the replay's answer.
        for (qsizetype i = 0; i + 1 < sameMembers.size(); i += 2) {
            const Json::json_pointer original(sameMembers[i].toStdString());
            const Json::json_pointer again(sameMembers[i + 1].toStdString());
            // The pointer is tested first, as at() throws when the member is missing and the test
            // would end without a useful message.
            QVERIFY2(first.json.contains(original), first.body.constData());
            QCOMPARE(text(replay.json.at(again)), text(first.json.at(original)));
        }
        // The sync address answers 200 for a known sale as well, so its counters have to tell the
        // two cases apart.
        if (replayPath == u"res/sync-sales") {
            JSON_COMPARE(replay.json["synced"], Json(0));
            JSON_COMPARE(replay.json["already_recorded"], Json(1));
        }
        QCOMPARE(snapshot(), recorded);
    }
}

// Tills make offline ids from a millisecond clock: two of them can send
// different sales under one id. Only the same content is a replay.
void BusinessTest::sharedOfflineIdKeepsDifferentSalesApart()
{
    // One id in the form the tills make, used below for four sales with different content.
    const QString sharedId = QStringLiteral("OFF-%1").arg(QDateTime::currentMSecsSinceEpoch());
    const auto history = [&] { return get(QStringLiteral("res/sales-history"), m_waiter).json["data"]["sales"]; };
    // The invoices recorded for one table or order, sorted so that the result does not depend on
    // the order of the history. The size shows whether a sale was recorded twice.
    const auto invoicesOf = [&](const char *table) {
        QStringList invoices;
        for (const Json &sale : history())
            if (sale["table_name"] == table)
                invoices.append(QString::fromStdString(sale["invoice_number"].get<std::string>()));
        invoices.sort();
        return invoices;
    };

    const Json dineIn = resSale("T11", Json::array({resLine(9, "Paneer Butter Masala", 280, 2)}), "card", 588,
                                nullptr, sharedId);
    const Json pickup = resSale("Pickup #21", Json::array({resLine(10, "Dal Makhani", 140, 1)}), "cash", 147,
                                nullptr, sharedId);
    Json paidLess = dineIn; // differs in the amounts only
    paidLess["table_name"] = "T12";
    // Copied before paid_amount is changed on the next line, so otherNotes keeps the full 588. The
    // order of these lines is what makes each sale differ from its source in just the way its
    // comment says.
    Json otherNotes = paidLess; // differs from paidLess in a line only
    paidLess["paid_amount"] = 500.0;
    otherNotes["cart"][0]["notes"] = "less spicy";

    const Answer first = post(QStringLiteral("res/sales"), dineIn, m_waiter);
    const Answer second = post(QStringLiteral("res/sales"), pickup, m_waiter);
    QCOMPARE(first.status, 200);
    QCOMPARE(second.status, 200);
    QVERIFY(!second.json.contains("duplicate"));
    // The second sale has the same id but another table, cart and total, so it must get its own
    // invoice.
    QVERIFY(first.json["invoice"] != second.json["invoice"]);

    // One batch: the two known sales again, and two new ones under the id.
    Json batch = Json::object();
    // Known and new sales alternate, so a server that stopped at the first known one, or took the
    // whole batch for a replay, would give other counts.
    batch["sales"] = Json::array({pickup, paidLess, dineIn, otherNotes});
    const Answer synced = post(QStringLiteral("res/sync-sales"), batch, m_waiter);
    QCOMPARE(synced.status, 200);
    JSON_COMPARE(synced.json["synced"], Json(2));
    JSON_COMPARE(synced.json["already_recorded"], Json(2));
    // The answer's list follows the order of the batch: entry 0 is the pickup and entry 2 the
    // dine-in sale, both with the invoices from before.
    JSON_COMPARE(synced.json["invoices"][0]["invoice"], second.json["invoice"]);
    JSON_COMPARE(synced.json["invoices"][2]["invoice"], first.json["invoice"]);
    const QByteArray recorded = snapshot();
    QCOMPARE(invoicesOf("T11").size(), 1);
    QCOMPARE(invoicesOf("Pickup #21").size(), 1);
    // paidLess and otherNotes both belong to T12 and are both recorded, though they differ in
    // little more than an amount and a note.
    QCOMPARE(invoicesOf("T12").size(), 2);

    // Each replayed once more, the first one after its deletion.
    QCOMPARE(remove(QStringLiteral("res/sales/%1").arg(first.json["sale_id"].get<qint64>()), m_waiter).status, 200);
    const QByteArray afterDeletion = snapshot();
    QVERIFY(afterDeletion != recorded);
    // The deleted sale is still recognised by its content and is not recorded again; the last
    // snapshot of this test confirms that it stays deleted.
    const Answer again = post(QStringLiteral("res/sales"), dineIn, m_waiter);
    JSON_COMPARE(again.json["duplicate"], Json(true));
    JSON_COMPARE(again.json["invoice"], first.json["invoice"]);
    const Answer replayed = post(QStringLiteral("res/sync-sales"), batch, m_waiter);
    JSON_COMPARE(replayed.json["synced"], Json(0));
    // The two sales the first batch recorded now count as known as well, so 2 + 2 gives 4.
    JSON_COMPARE(replayed.json["already_recorded"], Json(4));
    for (size_t i = 0; i < 4; ++i)
        JSON_COMPARE(replayed.json["invoices"][i]["invoice"], synced.json["invoices"][i]["invoice"]);
    QCOMPARE(snapshot(), afterDeletion);
}

void BusinessTest::ledgerFollowsCreditSalesAndPayments()
{
    const qint64 customer = newCustomer(QStringLiteral("Ledger Test Traders"));
    QVERIFY(customer > 0);
    // The till sends the id as text on credit sales and payments. Further down the paid sale sends
    // the same id as a number, so both forms have to work.
    const std::string id = std::to_string(customer);
    const Json piece = saleLine(m_piece, 10, false);
    const double amount = piece["price"].get<double>() * 10;

    // A credit sale adds its final total (total - discount)...
    Answer answer = post(QStringLiteral("pos/sale"), saleBody(Json::array({piece}), 50, "credit", id));
    QCOMPARE(answer.status, 200);
    // In hundredths: ten pieces less a discount of 50.00, which is 5000. If a piece cost 100.00,
    // this would be 100000 - 5000 = 95000.
    const qint64 owed = std::llround(amount * 100) - 5000;
    QCOMPARE(paise(answer.json["new_balance"]), owed);
    QCOMPARE(ledger(customer), owed);
    const qint64 creditSale = answer.json["sale_id"].get<qint64>();

    // ...floored at 0 when the discount is larger than the cart.
    answer = post(QStringLiteral("pos/sale"),
                  saleBody(Json::array({saleLine(m_piece, 1, false)}), 100000, "credit", id));
    // One piece less a discount of 100000 would be far below zero. The sale counts as 0, so the
    // balance stays where it was and does not turn into credit.
    QCOMPARE(paise(answer.json["new_balance"]), owed);
    // A paid sale for a known customer leaves the ledger alone.
    answer = post(QStringLiteral("pos/sale"), saleBody(Json::array({piece}), 0, "card", customer));
    QCOMPARE(paise(answer.json["new_balance"]), owed);
    QCOMPARE(ledger(customer), owed);

    Json payment = Json::object();
    payment["offline_id"] = newOfflineId().toStdString();
    payment["customer_id"] = id;
    payment["type"] = "payment";
    payment["amount"] = 200.0;
    payment["remarks"] = "part payment";
    payment["payment_method"] = "cash";
    answer = post(QStringLiteral("pos/direct-payment"), payment);
    QCOMPARE(answer.status, 200);
    // A payment of 200.00 lowers the balance by 20000 hundredths.
    QCOMPARE(paise(answer.json["new_balance"]), owed - 20000);

    Json charge = Json::object();
    charge["offline_id"] = newOfflineId().toStdString();
    charge["customer_id"] = id;
    // The other kind of entry: it raises the balance, here by 75.25, and needs no payment method.
    charge["type"] = "adjustment_charge";
    charge["amount"] = 75.25;
    charge["remarks"] = "delivery charge";
    answer = post(QStringLiteral("pos/direct-payment"), charge);
    QCOMPARE(paise(answer.json["new_balance"]), owed - 20000 + 7525);
    QCOMPARE(ledger(customer), owed - 20000 + 7525);

    // Deleting the credit sale takes its total off the ledger again.
    QCOMPARE(remove(QStringLiteral("pos/sale/%1").arg(creditSale)).status, 200);
    // The floored sale was worth 0, so after the deletion only the payment and the charge remain:
    // -20000 + 7525 = -12475, a credit of 124.75 for the customer.
    QCOMPARE(ledger(customer), -20000 + 7525);
}

void BusinessTest::refusesBadPaymentsAndTransfers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");

    // A valid payment with one member replaced. A discarded value stands for "leave this member
    // out", because null would be a value of its own and so a different case.
    const auto payment = [](const char *key, const Json &value) {
        Json body = Json::object();
        body["offline_id"] = newOfflineId().toStdString();
        body["customer_id"] = "1";
        body["type"] = "payment";
        body["amount"] = 10.0;
        body["remarks"] = "";
        body["payment_method"] = "cash";
        if (value.is_discarded())
            body.erase(key);
        else
            body[key] = value;
        return text(body);
    };
    const Json drop = Json(Json::value_t::discarded);
    QTest::newRow("payment, unknown customer") << "pos/direct-payment" << payment("customer_id", "999999");
    QTest::newRow("payment, no customer") << "pos/direct-payment" << payment("customer_id", drop);
    QTest::newRow("payment, amount 0") << "pos/direct-payment" << payment("amount", 0.0);
    QTest::newRow("payment, negative amount") << "pos/direct-payment" << payment("amount", -5.0);
    QTest::newRow("payment, amount a word") << "pos/direct-payment" << payment("amount", "ten");
    QTest::newRow("payment, unknown type") << "pos/direct-payment" << payment("type", "refund");
    QTest::newRow("payment, unknown method") << "pos/direct-payment" << payment("payment_method", "cheque");

    // Same convention as above: a discarded amount produces a transfer without one.
    const auto transfer = [](const Json &amount, const char *source) {
        Json body = Json::object();
        if (!amount.is_discarded())
            body["amount"] = amount;
        body["source"] = source;
        body["remarks"] = "Bank deposit";
        return text(body);
    };
    QTest::newRow("transfer, amount 0") << "pos/transfer" << transfer(0.0, "cash");
    QTest::newRow("transfer, negative amount") << "pos/transfer" << transfer(-5.0, "cash");
    QTest::newRow("transfer, amount a word") << "pos/transfer" << transfer("abc", "cash");
    QTest::newRow("transfer, no amount") << "pos/transfer" << transfer(drop, "cash");
    QTest::newRow("transfer, unknown source") << "pos/transfer" << transfer(10.0, "cheque");
}

void BusinessTest::refusesBadPaymentsAndTransfers()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    const QByteArray before = snapshot();
    const Answer answer = call("POST", path, body, m_cashier);
    QCOMPARE(answer.status, 422);
    // Both addresses must explain the refusal in the same form, a false "success" and a text.
    QVERIFY2(answer.json["success"] == Json(false) && answer.json["message"].is_string(),
             answer.body.constData());
    QCOMPARE(snapshot(), before);
}

void BusinessTest::summaryAndDrawerCountTodayOnly()
{
    // Earlier tests sold things today as well, so the assertions below compare the growth since
    // these two readings and not the totals.
    const Json summary0 = get(QStringLiteral("pos/sales-history")).json["summary"];
    const Json stats0 = get(QStringLiteral("pos/daily-stats")).json["stats"];
    const qint64 customer = newCustomer(QStringLiteral("Summary Stores"));
    const Json one = saleLine(m_piece, 1, false);
    const qint64 price = paise(one["price"]);

    // A big cash sale made "yesterday" must not count today.
    Answer old = post(QStringLiteral("pos/sale"), saleBody(Json::array({saleLine(m_piece, 5, false)}), 0, "cash", nullptr));
    // Sales are stored with a UTC time, so the shifted time is written in the same form.
    const QString yesterday = QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs);
    // The sale is recorded normally and then moved back a day in the database. If it still
    // counted, the cash figures below would be five pieces too high.
    m_server->store().exec("UPDATE sales SET created_at = ? WHERE id = ?",
                           {yesterday, old.json["sale_id"].get<qint64>()});

    QCOMPARE(post(QStringLiteral("pos/sale"), saleBody(Json::array({one, one}), 10, "cash", nullptr)).status, 200);
    QCOMPARE(post(QStringLiteral("pos/sale"), saleBody(Json::array({one}), 0, "upi", nullptr)).status, 200);
    QCOMPARE(post(QStringLiteral("pos/sale"), saleBody(Json::array({one}), 0, "card", customer)).status, 200);
    const Answer credit = post(QStringLiteral("pos/sale"),
                               saleBody(Json::array({saleLine(m_loose, 0.5, true)}), 0, "credit",
                                        std::to_string(customer)));
    QCOMPARE(credit.status, 200);
    // Half a unit of weight at the loose price, rounded once at the end. For a 25 kg bag at 1250
    // that is 50 * 0.5 = 25.00, or 2500.
    const qint64 creditTotal = std::llround(m_loose["selling_price"].get<double>()
                                            / m_loose["unit_weight"].get<double>() * 0.5 * 100);

    Json payment = Json::object();
    // This payment has neither an offline id nor remarks; the server accepts it without them.
    payment["customer_id"] = std::to_string(customer);
    payment["type"] = "payment";
    payment["amount"] = 40.0;
    payment["payment_method"] = "cash";
    QCOMPARE(post(QStringLiteral("pos/direct-payment"), payment).status, 200);
    Json cashOut = Json::object();
    cashOut["amount"] = 30.0;
    cashOut["source"] = "cash";
    cashOut["remarks"] = "Bank deposit";
    const Answer transferred = post(QStringLiteral("pos/transfer"), cashOut);
    QCOMPARE(transferred.status, 200);
    JSON_COMPARE(transferred.json["success"], Json(true));

    const Answer history = get(QStringLiteral("pos/sales-history"));
    const Json &summary = history.json["summary"];
    // Two pieces less the discount of 10.00. With a piece at 100.00 this is 20000 - 1000 = 19000.
    const qint64 cashSales = 2 * price - 1000;
    // total_sales_amount includes the credit sale; total_sold_amount, checked next, leaves it out.
    // The 2 * price stands for the upi and the card sale.
    QCOMPARE(paise(summary["total_sales_amount"]) - paise(summary0["total_sales_amount"]),
             cashSales + 2 * price + creditTotal);
    QCOMPARE(paise(summary["total_sold_amount"]) - paise(summary0["total_sold_amount"]),
             cashSales + 2 * price);
    // The customer's cash payment of 40.00 is not part of this figure, which counts sales alone.
    // It appears in the drawer's cash further down.
    QCOMPARE(paise(summary["cash_collection"]) - paise(summary0["cash_collection"]), cashSales);
    QCOMPARE(paise(summary["upi_collection"]) - paise(summary0["upi_collection"]), price);
    QCOMPARE(paise(summary["card_collection"]) - paise(summary0["card_collection"]), price);

    // Newest first; the record as the dashboard and the receipt read it.
    const Json &sales = history.json["sales"];
    // The credit sale was posted last, so it has to be first in the list; the card and upi sales
    // follow at 1 and 2.
    JSON_COMPARE(sales[0]["id"], credit.json["sale_id"]);
    JSON_COMPARE(sales[0]["invoice_number"], credit.json["invoice"]);
    JSON_COMPARE(sales[0]["payment_method"], Json("credit"));
    QCOMPARE(paise(sales[0]["total_amount"]), creditTotal);
    JSON_COMPARE(sales[0]["customer"]["name"], Json("Summary Stores"));
    QVERIFY(sales[0]["discount"].is_number());
    const QDateTime created = QDateTime::fromString(
            QString::fromStdString(sales[0]["created_at"].get<std::string>()), Qt::ISODate);
    QVERIFY(created.isValid());
    // A wide margin for a slow run, yet narrow enough to catch a time shown in the wrong zone.
    QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);
    const Json &item = sales[0]["items"][0];
    JSON_COMPARE(item["unit_mode"], Json("loose"));
    JSON_COMPARE(item["quantity"], Json(0.5));
    JSON_COMPARE(item["product"]["unit_type"], m_loose["unit_type"]);
    QCOMPARE(paise(item["subtotal"]), creditTotal);
    JSON_COMPARE(sales[1]["customer"]["name"], Json("Summary Stores")); // the card sale
    QVERIFY(!sales[2].contains("customer"));                         // the walk-in upi sale
    for (const Json &sale : sales)
        QVERIFY(sale["id"] != old.json["sale_id"]);

    // The drawer: cash taken today (sales and payments) less cash taken out.
    const Answer daily = get(QStringLiteral("pos/daily-stats"));
    const Json &stats = daily.json["stats"];
    // Cash sales, plus the payment of 40.00, less the 30.00 taken out: the drawer grows by
    // cashSales + 1000.
    QCOMPARE(paise(stats["cash"]) - paise(stats0["cash"]), cashSales + 4000 - 3000);
    QCOMPARE(paise(stats["upi"]) - paise(stats0["upi"]), price);
    QCOMPARE(paise(stats["card"]) - paise(stats0["card"]), price);
    const Json &log = daily.json["logs"][0];
    // The log must start with the transfer made above.
    QCOMPARE(paise(log["amount"]), 3000);
    JSON_COMPARE(log["source"], Json("cash"));
    JSON_COMPARE(log["remarks"], Json("Bank deposit"));
    QVERIFY(QDateTime::fromString(QString::fromStdString(log["created_at"].get<std::string>()),
                                  Qt::ISODate)
                    .isValid());
}

void BusinessTest::liveCartsReplaceKeepAndClearSlots()
{
    // The three lines have different dishes and prices, so a slot that got the wrong cart shows
    // both in its text and in its total.
    const Json a = resLine(1, "Paneer Tikka", 260, 2);
    const Json b = resLine(20, "Butter Naan", 50, 4);
    const Json c = resLine(14, "Butter Chicken", 210, 1, "Half", "less spicy");

    Json carts = Json::object();
    carts["T5"] = Json::array({a});
    carts["T6"] = Json::array({b});
    QCOMPARE(pushCarts(carts).status, 200);
    QCOMPARE(text(liveCarts()["T5"]), text(Json::array({a})));
    QCOMPARE(text(liveCarts()["T6"]), text(Json::array({b})));

    // A push replaces the slots it names and keeps the others.
    carts = Json::object();
    carts["T5"] = Json::array({c, a});
    QCOMPARE(pushCarts(carts).status, 200);
    QCOMPARE(text(liveCarts()["T5"]), text(Json::array({c, a})));
    QCOMPARE(text(liveCarts()["T6"]), text(Json::array({b})));

    // An empty list clears a table's slot and removes an order's; a member
    // that is no list is skipped.
    carts = Json::object();
    carts["Pickup #2"] = Json::array({a});
    carts["Delivery #2"] = Json::array({b});
    QCOMPARE(pushCarts(carts).status, 200);
    carts = Json::object();
    // Three kinds of member in one push: a table cleared, a value that is no list, and an order
    // removed. The bad member must not stop the other two.
    carts["T6"] = Json::array();
    carts["T7"] = "not a cart";
    carts["Pickup #2"] = Json::array();
    QCOMPARE(pushCarts(carts).status, 200);
    // A table keeps its slot with an empty list, while an order's slot disappears. The tills see
    // the difference in the map, so both forms are checked exactly.
    QCOMPARE(text(liveCarts()["T6"]), QByteArray("[]"));
    QVERIFY(!liveCarts().contains("T7"));
    QVERIFY(!liveCarts().contains("Pickup #2"));
    QCOMPARE(text(liveCarts()["Delivery #2"]), text(Json::array({b})));

    // A damaged push is refused whole.
    carts = Json::object();
    // Clearing T5 would be valid by itself. The number among T6's lines spoils the push, and T5
    // keeping its cart shows that nothing was applied before the damage was found.
    carts["T5"] = Json::array();
    carts["T6"] = Json::array({a, 3});
    Answer refused = pushCarts(carts);
    QCOMPARE(refused.status, 422);
    JSON_COMPARE(refused.json["status"], Json(false));
    QCOMPARE(text(liveCarts()["T5"]), text(Json::array({c, a})));
    // Here "carts" itself is a list where a map of slots is needed.
    refused = post(QStringLiteral("res/sync-live-cart"), Json::object({{"carts", Json::array()}}), m_waiter);
    QCOMPARE(refused.status, 422);

    // The tables board sees the same carts.
    Json board = get(QStringLiteral("res/live-tables"), m_waiter).json["data"];
    // Finds a board entry by its name and returns a copy, or a null value when there is none. The
    // end of the test uses the null to show that an order has left the board.
    const auto entry = [](const Json &list, const char *name) {
        for (const Json &e : list)
            if (e["name"] == name)
                return e;
        return Json();
    };
    const Json t5 = entry(board["dine_in"], "T5");
    JSON_COMPARE(t5["status"], Json("occupied"));
    // One Butter Chicken at 210 and two Paneer Tikka at 260: 210 + 520 = 730.00.
    QCOMPARE(paise(t5["total"]), 21000 + 52000);
    QCOMPARE(text(t5["cart"]), text(Json::array({c, a})));
    QVERIFY(t5["floor_name"].is_string() && t5.contains("id"));
    const Json t6 = entry(board["dine_in"], "T6");
    JSON_COMPARE(t6["status"], Json("available"));
    QCOMPARE(paise(t6["total"]), 0);
    QCOMPARE(text(t6["cart"]), QByteArray("[]"));
    QCOMPARE(text(board["tax"]), text(resData()["tax"]));

    // A queued sale synced later leaves the table's new order alone...
    Json batch = Json::object();
    // The queued sale was for other dishes than the table holds now, so it must be recorded
    // without touching the slot.
    batch["sales"] = Json::array({resSale("T5", Json::array({b}), "cash", 210)});
    JSON_COMPARE(post(QStringLiteral("res/sync-sales"), batch, m_waiter).json["synced"], Json(1));
    QCOMPARE(text(liveCarts()["T5"]), text(Json::array({c, a})));

    // ...a sale placed live ends it: a table keeps an empty slot, an order's slot goes.
    QCOMPARE(post(QStringLiteral("res/sales"), resSale("T5", Json::array({c, a}), "cash", 766), m_waiter).status, 200);
    QCOMPARE(text(liveCarts()["T5"]), QByteArray("[]"));
    carts = Json::object();
    carts["Pickup #3"] = Json::array({b});
    carts["Delivery #3"] = Json::array({a});
    QCOMPARE(pushCarts(carts).status, 200);
    board = get(QStringLiteral("res/live-tables"), m_waiter).json["data"];
    JSON_COMPARE(entry(board["special"], "Pickup #3")["status"], Json("occupied"));
    JSON_COMPARE(entry(board["special"], "Pickup #3")["floor_name"], Json("Pickup"));
    JSON_COMPARE(entry(board["special"], "Delivery #3")["floor_name"], Json("Delivery"));
    QCOMPARE(post(QStringLiteral("res/sales"), resSale("Pickup #3", Json::array({b}), "upi", 210), m_waiter).status, 200);
    // Selling one order must not take the other along: Delivery #3 was pushed together with it and
    // stays.
    QVERIFY(!liveCarts().contains("Pickup #3"));
    QVERIFY(liveCarts().contains("Delivery #3"));
    board = get(QStringLiteral("res/live-tables"), m_waiter).json["data"];
    QVERIFY(entry(board["special"], "Pickup #3").is_null());
}

void BusinessTest::queuedSaleEndsOnlyItsOwnOrder_data()
{
    QTest::addColumn<QString>("slot");
    QTest::addColumn<QByteArray>("live"); // what the terminals hold under the slot
    QTest::addColumn<QByteArray>("cart"); // what the queued sale was for
    QTest::addColumn<bool>("ended");

    const Json naan = resLine(20, "Butter Naan", 50, 4);
    const Json curry = resLine(14, "Butter Chicken", 210, 1, "Half", "less spicy");
    // The same line as another till keeps it: sent to the kitchen, members
    // in another order, a whole price without its fraction.
    Json sentCurry = Json::object();
    for (const char *key : {"notes", "variant", "unit", "qty", "price", "sku", "name", "id"})
        sentCurry[key] = curry[key];
    sentCurry["sent_qty"] = 1;
    sentCurry["price"] = 210;
    Json morePlates = naan;
    morePlates["qty"] = 5;

    // The lines also come in another sequence than in the sale, so the match cannot go by
    // position.
    QTest::newRow("the same order, as another till keeps it")
            << "Delivery #61" << text(Json::array({sentCurry, naan})) << text(Json::array({naan, curry}))
            << true;
    QTest::newRow("a new order with another dish")
            << "Pickup #62" << text(Json::array({curry})) << text(Json::array({naan})) << false;
    QTest::newRow("a new order with more plates")
            << "Pickup #63" << text(Json::array({morePlates})) << text(Json::array({naan})) << false;
    // Even the same lines do not let a queued sale clear a table: the guests sitting there now may
    // have ordered the same again.
    QTest::newRow("a table holding the same lines")
            << "T9" << text(Json::array({naan})) << text(Json::array({naan})) << false;
}

// A queued sale reaches the server late: the order number may hold a new
// order by then, which must stay.
void BusinessTest::queuedSaleEndsOnlyItsOwnOrder()
{
    QFETCH(QString, slot);
    QFETCH(QByteArray, live);
    QFETCH(QByteArray, cart);
    QFETCH(bool, ended);
    const std::string key = slot.toStdString();
    Json carts = Json::object();
    // The row holds JSON text, because a test column carries byte arrays here; it is turned back
    // into a value for the push.
    carts[key] = parse(live);
    QCOMPARE(pushCarts(carts).status, 200);

    Json batch = Json::object();
    batch["sales"] = Json::array({resSale(key.c_str(), parse(cart), "cash", 250)});
    const Answer synced = post(QStringLiteral("res/sync-sales"), batch, m_waiter);
    JSON_COMPARE(synced.json["synced"], Json(1));
    // An order that was ended has to be gone from the map. One that stays must be exactly what was
    // pushed, down to the form of its numbers.
    if (ended)
        QVERIFY(!liveCarts().contains(key));
    else
        QCOMPARE(text(liveCarts()[key]), live);
}

namespace {

// Puts the stamps beside the slots under a reserved name. The map is taken by value, so the
// caller's copy stays without them.
Json stamped(Json carts, const Json &stamps)
{
    carts["_stamps"] = stamps;
    return carts;
}

// Makes one stamp. "gone" is added when it is true and is otherwise left out, because the tests
// compare stamps as text and a false member would not match the server's copy.
Json stamp(qint64 counter, const char *terminal, bool gone = false)
{
    Json value = Json::object({{"c", counter}, {"t", terminal}});
    if (gone)
        value["gone"] = true;
    return value;
}

} // namespace

// Tills push their whole map, with a stamp per slot: a slot is taken only
// when its stamp is newer than the one kept, so a till's old copy of a slot
// another till changed since never replaces it; a placed order's stamp says
// gone; a sale stamps its slot after every copy the tills had.
void BusinessTest::stampedPushesKeepTheNewerSlot()
{
    // Stamps as tills make them: milliseconds of the wall clock.
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    const Json a = resLine(1, "Paneer Tikka", 260, 2);
    const Json b = resLine(20, "Butter Naan", 50, 4);
    const Json c = resLine(9, "Paneer Butter Masala", 280, 1);
    QCOMPARE(pushCarts(stamped(Json::object({{"Stamp T5", Json::array({a})}}), Json::object({{"Stamp T5", stamp(t0 + 100, "a")}}))).status, 200);
    // Older, or the same time from a lower id: not taken.
    for (const Json &old : {stamp(t0 + 99, "z"), stamp(t0 + 100, "0")}) {
        // The first old stamp has a lower counter although its terminal id is higher; the second
        // has the same counter and a lower id. So the counter decides first and the id settles a
        // tie.
        const Answer stale = pushCarts(stamped(Json::object({{"Stamp T5", Json::array({b})}}), Json::object({{"Stamp T5", old}})));
        QCOMPARE(stale.status, 200);
        // A stale slot is no error: the till gets 200, and the count of slots taken is 0.
        JSON_COMPARE(stale.json["slots"], Json(0));
        QCOMPARE(text(liveCarts()["Stamp T5"]), text(Json::array({a})));
    }
    QCOMPARE(pushCarts(stamped(Json::object({{"Stamp T5", Json::array({b})}}), Json::object({{"Stamp T5", stamp(t0 + 101, "a")}}))).status, 200);
    QCOMPARE(text(liveCarts()["Stamp T5"]), text(Json::array({b})));
    JSON_COMPARE(liveCarts()["_stamps"]["Stamp T5"], stamp(t0 + 101, "a"));
    // From a till that does not stamp: taken as the latest, and stamped after
    // what the others know so they take it too.
    QCOMPARE(pushCarts(Json::object({{"Stamp T5", Json::array({c})}})).status, 200);
    QCOMPARE(text(liveCarts()["Stamp T5"]), text(Json::array({c})));
    // The server adds one to the counter it kept, from t0 + 101 to t0 + 102, and signs with its
    // own name. A till that holds t0 + 101 therefore sees a newer stamp and takes the cart.
    JSON_COMPARE(liveCarts()["_stamps"]["Stamp T5"], stamp(t0 + 102, "~server"));

    // A placed order, said by its stamp alone: gone, and no older copy brings it back.
    QCOMPARE(pushCarts(stamped(Json::object({{"Pickup #909", Json::array({a})}}),
                               Json::object({{"Pickup #909", stamp(t0 + 200, "a")}}))).status, 200);
    // The map of carts is empty; the stamp alone carries the removal.
    QCOMPARE(pushCarts(stamped(Json::object(), Json::object({{"Pickup #909", stamp(t0 + 201, "b", true)}}))).status, 200);
    QVERIFY(!liveCarts().contains("Pickup #909"));
    JSON_COMPARE(liveCarts()["_stamps"]["Pickup #909"], stamp(t0 + 201, "b", true));
    // This copy is newer than nothing the server knows: its counter, t0 + 200, is below the t0 +
    // 201 of the removal, so the stamp has to be kept after the slot itself is gone.
    QCOMPARE(pushCarts(stamped(Json::object({{"Pickup #909", Json::array({a, b})}}),
                               Json::object({{"Pickup #909", stamp(t0 + 200, "c")}}))).status, 200);
    QVERIFY(!liveCarts().contains("Pickup #909"));
    // Its number taken again by a newer order.
    QCOMPARE(pushCarts(stamped(Json::object({{"Pickup #909", Json::array({b})}}),
                               Json::object({{"Pickup #909", stamp(t0 + 300, "c")}}))).status, 200);
    // A counter of t0 + 300 is above that of the removal, so the number is free for a new order.
    QCOMPARE(text(liveCarts()["Pickup #909"]), text(Json::array({b})));

    // A sale clears its table with a stamp after the copy the tills had.
    QCOMPARE(pushCarts(stamped(Json::object({{"Stamp T6", Json::array({a})}}), Json::object({{"Stamp T6", stamp(t0 + 400, "a")}}))).status, 200);
    QCOMPARE(post(QStringLiteral("res/sales"), resSale("Stamp T6", Json::array({a}), "cash", 546), m_waiter).status, 200);
    QCOMPARE(text(liveCarts()["Stamp T6"]), QByteArray("[]"));
    // One above the t0 + 400 of the pushed cart, so the next push, another till's copy with t0 +
    // 400, loses against it.
    JSON_COMPARE(liveCarts()["_stamps"]["Stamp T6"], stamp(t0 + 401, "~server"));
    QCOMPARE(pushCarts(stamped(Json::object({{"Stamp T6", Json::array({a})}}), Json::object({{"Stamp T6", stamp(t0 + 400, "b")}}))).status, 200);
    QCOMPARE(text(liveCarts()["Stamp T6"]), QByteArray("[]"));
    // And an order's sale leaves it gone.
    QCOMPARE(post(QStringLiteral("res/sales"), resSale("Pickup #909", Json::array({b}), "cash", 210), m_waiter).status, 200);
    QVERIFY(!liveCarts().contains("Pickup #909"));
    // The sale of an order leaves a gone stamp, again one above the last counter: t0 + 300 becomes
    // t0 + 301. A sale at a table, as above, has no such mark, since the table stays.
    JSON_COMPARE(liveCarts()["_stamps"]["Pickup #909"], stamp(t0 + 301, "~server", true));
    QCOMPARE(pushCarts(stamped(Json::object({{"Pickup #909", Json::array({b})}}),
                               Json::object({{"Pickup #909", stamp(t0 + 300, "c")}}))).status, 200);
    QVERIFY(!liveCarts().contains("Pickup #909"));
}

// Each line names its order: a sale closes that order of its slot, so a
// second sale of it (another till at the same moment, or a stale copy) is
// refused with the invoice that paid it, and a till's pushed copy of its
// lines is dropped. A replay of the first sale is still the first sale.
void BusinessTest::paidOrderIsKnownByItsId()
{
    // Takes the line by value and returns it with the id of its order, leaving the original as it
    // was.
    const auto inOrder = [](Json line, const char *order) {
        line["order"] = order;
        return line;
    };
    // Two lines of the first order and one of a second order on the same table. The last two are
    // the same dish, so the order id is the one thing that tells them apart.
    const Json a = inOrder(resLine(1, "Paneer Tikka", 260, 2), "t1-1");
    const Json d = inOrder(resLine(20, "Butter Naan", 50, 1), "t1-1");
    const Json e = inOrder(resLine(20, "Butter Naan", 50, 1), "t1-2");
    // Counts in the database itself, so that a sale missing from the history would be noticed too.
    // -1 means the query gave no row.
    const auto saleCount = [this] {
        QSqlQuery query = m_server->store().exec("SELECT COUNT(*) FROM res_sales");
        return query.next() ? query.value(0).toLongLong() : -1;
    };
    // Has a fixed offline id because the same body is sent again below as a replay.
    const Json first = resSale("Paid T7", Json::array({a}), "cash", 546, nullptr, "OFF-1-first");
    const Answer paid = post(QStringLiteral("res/sales"), first, m_waiter);
    QCOMPARE(paid.status, 200);
    const qint64 count = saleCount();

    const Answer again = post(QStringLiteral("res/sales"), resSale("Paid T7", Json::array({a}), "card", 546), m_waiter);
    // A new offline id and another payment method make this a second sale and not a replay, and
    // its lines name an order already paid. The conflict carries the first invoice so that the
    // till can show it.
    QCOMPARE(again.status, 409);
    JSON_COMPARE(again.json["already_paid"], Json(true));
    JSON_COMPARE(again.json["invoice"], paid.json["invoice"]);
    QVERIFY(again.json["message"].get<std::string>().find(paid.json["invoice"].get<std::string>()) != std::string::npos);
    QCOMPARE(saleCount(), count);
    const Answer replay = post(QStringLiteral("res/sales"), first, m_waiter);
    // A replay has to be recognised before the order is checked for payment; otherwise the till
    // that made the sale would be told 409 for its own record.
    QCOMPARE(replay.status, 200);
    JSON_COMPARE(replay.json["invoice"], paid.json["invoice"]);

    Json batch = Json::object();
    // An added dish does not turn it into a new order, as the lines still name the paid one. In a
    // batch the refusal appears under "rejected" and the request as a whole succeeds.
    batch["sales"] = Json::array({resSale("Paid T7", Json::array({a, d}), "cash", 600)});
    const Answer synced = post(QStringLiteral("res/sync-sales"), batch, m_waiter);
    JSON_COMPARE(synced.json["synced"], Json(0));
    QCOMPARE(synced.json["rejected"].size(), 1u);
    QCOMPARE(saleCount(), count);

    // A pushed copy of the paid order's lines is dropped, however newer its stamp;
    // the slot's new stamp makes every till take the server's copy.
    QCOMPARE(pushCarts(stamped(Json::object({{"Paid T7", Json::array({a, d, e})}}),
                               Json::object({{"Paid T7", stamp(QDateTime::currentMSecsSinceEpoch() + 1000, "b")}}))).status, 200);
    // The two lines of the paid order are taken out, although the push has the newest stamp, and
    // the line of the next order is kept.
    QCOMPARE(text(liveCarts()["Paid T7"]), text(Json::array({e})));
    QCOMPARE(liveCarts()["_stamps"]["Paid T7"]["t"].get<std::string>(), std::string("~server"));
    // The same order id on another slot is another order.
    QCOMPARE(pushCarts(Json::object({{"Paid T8", Json::array({a})}})).status, 200);
    // An order is known by its slot and its id together, so the same id on another table can be
    // pushed and sold.
    QCOMPARE(text(liveCarts()["Paid T8"]), text(Json::array({a})));
    QCOMPARE(post(QStringLiteral("res/sales"), resSale("Paid T8", Json::array({a}), "cash", 546), m_waiter).status, 200);

    // A queued sale that arrives after dishes of a new order joined its slot
    // takes its own order's lines out and leaves the new dishes.
    const Json f = inOrder(resLine(9, "Paneer Butter Masala", 280, 1), "t2-1");
    const Json g = inOrder(resLine(1, "Paneer Tikka", 260, 1), "t2-2");
    QCOMPARE(pushCarts(Json::object({{"Pickup #77", Json::array({f, g})}})).status, 200);
    batch["sales"] = Json::array({resSale("Pickup #77", Json::array({f}), "cash", 294)});
    JSON_COMPARE(post(QStringLiteral("res/sync-sales"), batch, m_waiter).json["synced"], Json(1));
    // Taking out lines changes the slot, so the server stamps it anew. Without that, tills with
    // the older copy would not learn that the paid dish is gone.
    QCOMPARE(text(liveCarts()["Pickup #77"]), text(Json::array({g})));
    QCOMPARE(liveCarts()["_stamps"]["Pickup #77"]["t"].get<std::string>(), std::string("~server"));

    // A placed order's gone stamp names it: another order under the number stays.
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    Json gone = stamp(t0, "b", true);
    // The slot now holds the order t2-2, but the stamp names t2-9, so the removal does not apply
    // to it.
    gone["o"] = "t2-9";
    QCOMPARE(pushCarts(stamped(Json::object(), Json::object({{"Pickup #77", gone}}))).status, 200);
    QCOMPARE(text(liveCarts()["Pickup #77"]), text(Json::array({g})));
    // The cart is kept, yet the stamp still moves one past the pushed counter, so that the till
    // that sent the removal takes the order back.
    JSON_COMPARE(liveCarts()["_stamps"]["Pickup #77"], stamp(t0 + 1, "~server"));
    // The counter must be above the t0 + 1 the server has just given, or the push would be ignored
    // as stale. This time the named order is the one in the slot.
    gone = stamp(t0 + 2, "b", true);
    gone["o"] = "t2-2";
    QCOMPARE(pushCarts(stamped(Json::object(), Json::object({{"Pickup #77", gone}}))).status, 200);
    QVERIFY(!liveCarts().contains("Pickup #77"));
    JSON_COMPARE(liveCarts()["_stamps"]["Pickup #77"], gone);
}

// A till pushes its whole map, so one that still holds a paid order's lines
// would push the order back as open.
void BusinessTest::stalePushDoesNotReopenAPaidOrder()
{
    const Json a = resLine(1, "Paneer Tikka", 260, 2);
    const Json b = resLine(20, "Butter Naan", 50, 4);
    const Json c = resLine(14, "Butter Chicken", 210, 1, "Half");
    // The other till has sent the dishes to the kitchen, so its copy is not identical to the one
    // that was sold. It still has to be recognised as the same order.
    Json sentA = a; // the other till's copy, sent to the kitchen
    sentA["sent_qty"] = 2;
    // Gives the slot's cart as text, or "gone" when the map has no such slot. That keeps a removed
    // order apart from a table's empty list.
    const auto slotOf = [&](const char *slot) {
        const Json carts = liveCarts();
        return carts.contains(slot) ? text(carts[slot]) : QByteArray("gone");
    };

    QCOMPARE(pushCarts(Json::object({{"Pickup #71", Json::array({a, b})}})).status, 200);
    QCOMPARE(post(QStringLiteral("res/sales"), resSale("Pickup #71", Json::array({a, b}), "cash", 720), m_waiter).status,
             200);
    // The paying till sends the removal once; the other till's next push
    // still carries the old lines beside its other carts.
    QCOMPARE(pushCarts(Json::object({{"Pickup #71", Json::array()}})).status, 200);
    // Carries the paid order's lines in another sequence, together with a cart that is still
    // valid. The first must be dropped and the second taken, so the push cannot be refused as a
    // whole.
    const Answer stale = pushCarts(Json::object({{"Pickup #71", Json::array({b, sentA})}, {"T10", Json::array({c})}}));
    QCOMPARE(stale.status, 200);
    QCOMPARE(slotOf("Pickup #71"), QByteArray("gone"));
    QCOMPARE(slotOf("T10"), text(Json::array({c})));

    // What is known about closed orders has to be in the database: a new server without it would
    // take the next push as an open order.
    restartServer();
    QCOMPARE(pushCarts(Json::object({{"Pickup #71", Json::array({sentA, b})}})).status, 200);
    QCOMPARE(slotOf("Pickup #71"), QByteArray("gone"));

    // A new order under the number ends the memory: from then on the slot
    // is that order's, whatever lines it gets.
    QCOMPARE(pushCarts(Json::object({{"Pickup #71", Json::array({c})}})).status, 200);
    QCOMPARE(slotOf("Pickup #71"), text(Json::array({c})));
    // These are the very lines that were paid before. They are accepted now because the order
    // pushed in between ended the memory.
    QCOMPARE(pushCarts(Json::object({{"Pickup #71", Json::array({a, b})}})).status, 200);
    QCOMPARE(slotOf("Pickup #71"), text(Json::array({a, b})));

    // A queued sale synced later closes its order too, for ten minutes.
    QCOMPARE(pushCarts(Json::object({{"Delivery #72", Json::array({c})}})).status, 200);
    // The order is removed before its sale arrives, as from a till that had to queue the sale.
    QCOMPARE(pushCarts(Json::object({{"Delivery #72", Json::array()}})).status, 200);
    Json batch = Json::object();
    batch["sales"] = Json::array({resSale("Delivery #72", Json::array({c}), "upi", 220)});
    JSON_COMPARE(post(QStringLiteral("res/sync-sales"), batch, m_waiter).json["synced"], Json(1));
    QCOMPARE(pushCarts(Json::object({{"Delivery #72", Json::array({c})}})).status, 200);
    QCOMPARE(slotOf("Delivery #72"), QByteArray("gone"));
    // Nine and eleven minutes lie on either side of the ten-minute limit, far enough from it that
    // the running time of the test does not matter.
    backdateClosedOrder("Delivery #72", 9);
    QCOMPARE(pushCarts(Json::object({{"Delivery #72", Json::array({c})}})).status, 200);
    QCOMPARE(slotOf("Delivery #72"), QByteArray("gone"));
    backdateClosedOrder("Delivery #72", 11);
    QCOMPARE(pushCarts(Json::object({{"Delivery #72", Json::array({c})}})).status, 200);
    QCOMPARE(slotOf("Delivery #72"), text(Json::array({c})));

    // Placed on a till that had to queue the sale: the removal alone closes
    // the order, so another till's stale copy stays out before any sale.
    QCOMPARE(pushCarts(Json::object({{"Pickup #73", Json::array({a})}})).status, 200);
    QCOMPARE(pushCarts(Json::object({{"Pickup #73", Json::array()}})).status, 200);
    // The second member empties T10, which was filled earlier in this test, so the valid part of
    // the push is seen to work here as well.
    QCOMPARE(pushCarts(Json::object({{"Pickup #73", Json::array({sentA})}, {"T10", Json::array()}})).status, 200);
    QCOMPARE(slotOf("Pickup #73"), QByteArray("gone"));
    QCOMPARE(slotOf("T10"), QByteArray("[]"));
}

// The till's res/sales timed out, so it queued the sale; the original got
// through after all and the queue replays it. Meanwhile a new order took
// the number, here with the same dish.
void BusinessTest::replayedPickupSaleKeepsTheNewerOrder()
{
    // One dish is used for the old and the new order on purpose: the lines cannot tell them apart,
    // so the server has to recognise the sale itself as a replay.
    const Json dal = resLine(10, "Dal Makhani", 140, 1);
    const Json sale = resSale("Pickup #81", Json::array({dal}), "cash", 147);
    Json batch = Json::object();
    batch["sales"] = Json::array({sale});

    QCOMPARE(pushCarts(Json::object({{"Pickup #81", Json::array({dal})}})).status, 200);
    const Answer original = post(QStringLiteral("res/sales"), sale, m_waiter);
    QCOMPARE(original.status, 200);
    QVERIFY(!liveCarts().contains("Pickup #81"));
    // Moves the closing past the ten-minute limit. Otherwise the next push would be taken for a
    // stale copy of the paid order and dropped.
    backdateClosedOrder("Pickup #81", 11);
    QCOMPARE(pushCarts(Json::object({{"Pickup #81", Json::array({dal})}})).status, 200);

    const Answer again = post(QStringLiteral("res/sales"), sale, m_waiter);
    QCOMPARE(again.status, 200);
    JSON_COMPARE(again.json["sale_id"], original.json["sale_id"]);
    JSON_COMPARE(again.json["invoice"], original.json["invoice"]);
    // The replay is tried through both addresses, and neither may run the step that ends the order
    // in the slot.
    const Answer synced = post(QStringLiteral("res/sync-sales"), batch, m_waiter);
    QCOMPARE(synced.status, 200);
    JSON_COMPARE(synced.json["invoices"][0]["invoice"], original.json["invoice"]);
    QCOMPARE(text(liveCarts()["Pickup #81"]), text(Json::array({dal})));

    const Answer history = get(QStringLiteral("res/sales-history"), m_waiter);
    Json saleIds = Json::array();
    for (const Json &recorded : history.json["data"]["sales"])
        if (recorded["table_name"] == "Pickup #81")
            saleIds.push_back(recorded["id"]);
    // Exactly one sale is on record for the number, with the original id.
    JSON_COMPARE(saleIds, Json::array({original.json["sale_id"]}));
}

void BusinessTest::refusesBadRestaurantSales_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    const Json good = resSale("T2", Json::array({resLine(1, "Paneer Tikka", 260, 1)}), "cash", 273);
    // As in the payment rows, a discarded value removes the member instead of replacing it.
    const auto with = [&](const char *key, const Json &value) {
        Json body = good;
        if (value.is_discarded())
            body.erase(key);
        else
            body[key] = value;
        return text(body);
    };
    // Changes one member of the line and then hands the cart to the helper above, so the rest of
    // the body stays valid.
    const auto withLine = [&](const char *key, const Json &value) {
        Json line = resLine(1, "Paneer Tikka", 260, 1);
        if (value.is_discarded())
            line.erase(key);
        else
            line[key] = value;
        return with("cart", Json::array({line}));
    };
    const Json drop = Json(Json::value_t::discarded);
    QTest::newRow("empty cart") << with("cart", Json::array()) << 422;
    QTest::newRow("line not an object") << with("cart", Json::array({"naan"})) << 422;
    QTest::newRow("line without name") << withLine("name", drop) << 422;
    QTest::newRow("quantity 0") << withLine("qty", 0) << 422;
    // Restaurant quantities are whole numbers; portions are expressed by the variant.
    QTest::newRow("half a quantity") << withLine("qty", 1.5) << 422;
    QTest::newRow("price a word") << withLine("price", "free") << 422;
    QTest::newRow("no table") << with("table_name", drop) << 422;
    QTest::newRow("no total") << with("total_amount", drop) << 422;
    QTest::newRow("negative total") << with("total_amount", -1.0) << 422;
    QTest::newRow("unknown payment method") << with("payment_method", "barter") << 422;
    QTest::newRow("unknown customer") << with("customer_id", 999999) << 422;
    QTest::newRow("not JSON") << QByteArray("<html>") << 400;
}

void BusinessTest::refusesBadRestaurantSales()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const QByteArray before = snapshot();
    const Answer answer = call("POST", QStringLiteral("res/sales"), body, m_waiter);
    QCOMPARE(answer.status, status);
    QVERIFY2(answer.json["status"] == Json(false) && answer.json["message"].is_string(),
             answer.body.constData());
    // The snapshot includes the tables and live carts, so a refused sale that had already cleared
    // its slot would be found here.
    QCOMPARE(snapshot(), before);
}

void BusinessTest::historyAggregatesAndDeletion()
{
    const auto history = [&] { return get(QStringLiteral("res/sales-history"), m_waiter).json["data"]; };
    // Taken first because earlier tests placed orders today; the checks below look at the growth.
    const Json before = history()["aggregates"];
    const qint64 customer = newCustomer(QStringLiteral("History Customer"));

    Json curry = resLine(14, "Butter Chicken", 360, 1, "Full", "extra gravy");
    const Answer dineIn = post(QStringLiteral("res/sales"), resSale("T8", Json::array({curry}), "cash", 378), m_waiter);
    Json delivery = resSale("Delivery #6", Json::array({resLine(25, "Chicken Biryani", 190, 2, "Half")}),
                            "upi", 399, customer);
    // Two halves at 190 make 380, and 9.5 for each of the two taxes brings the sum to the total of
    // 399.
    delivery["cgst"] = 9.5;
    delivery["sgst"] = 9.5;
    delivery["paid_amount"] = 300.0;
    const Answer delivered = post(QStringLiteral("res/sales"), delivery, m_waiter);
    QCOMPARE(delivered.status, 200);
    QCOMPARE(post(QStringLiteral("res/sales"), resSale("Pickup #6", Json::array({curry}), "card", 378), m_waiter).status, 200);
    // Unpaid part of a known customer's order goes on the ledger.
    QCOMPARE(ledger(customer), 9900);

    // Yesterday's sale is not in today's figures.
    const Answer old = post(QStringLiteral("res/sales"), resSale("T8", Json::array({curry}), "cash", 378), m_waiter);
    m_server->store().exec("UPDATE res_sales SET created_at = ? WHERE id = ?",
                           {QDateTime::currentDateTimeUtc().addDays(-1).toString(Qt::ISODateWithMs),
                            old.json["sale_id"].get<qint64>()});

    Json data = history();
    Json aggregates = data["aggregates"];
    // The order of 399 counts in full here and in the upi total, although only 300 of it was paid.
    QCOMPARE(paise(aggregates["total_sales"]) - paise(before["total_sales"]), 37800 + 39900 + 37800);
    QCOMPARE(paise(aggregates["cash_total"]) - paise(before["cash_total"]), 37800);
    QCOMPARE(paise(aggregates["upi_total"]) - paise(before["upi_total"]), 39900);
    QCOMPARE(paise(aggregates["card_total"]) - paise(before["card_total"]), 37800);
    // One sale of each kind was placed today. The kind follows from the table name: T8 is dine-in,
    // while the others start with Delivery and Pickup.
    for (const char *count : {"dine_in_count", "delivery_count", "pickup_count"})
        QCOMPARE(aggregates[count].get<int>() - before[count].get<int>(), 1);
    // The fixture sets a passcode. The last test checks the other value on a server without one.
    JSON_COMPARE(aggregates["has_passcode"], Json(true));

    const Json &newest = data["sales"][1]; // the pickup came last
    JSON_COMPARE(data["sales"][0]["table_name"], Json("Pickup #6"));
    JSON_COMPARE(newest["id"], delivered.json["sale_id"]);
    JSON_COMPARE(newest["invoice_number"], delivered.json["invoice"]);
    QVERIFY(QRegularExpression("^RES-\\d{4}-\\d{6}$")
                    .match(QString::fromStdString(newest["invoice_number"].get<std::string>()))
                    .hasMatch());
    JSON_COMPARE(newest["order_type"], Json("Delivery"));
    JSON_COMPARE(newest["customer_name"], Json("History Customer"));
    QVERIFY(newest["customer_mobile"].is_string());
    QCOMPARE(paise(newest["total_amount"]), 39900);
    QCOMPARE(paise(newest["cgst"]), 950);
    QCOMPARE(paise(newest["igst"]), 0);
    JSON_COMPARE(newest["payment_method"], Json("upi"));
    // Compared as text, this fixes the members of a stored line and their order, and the price as
    // 190.0. What was sent to the kitchen is not part of the record.
    QCOMPARE(text(newest["items"][0]), QByteArray(R"({"id":25,"name":"Chicken Biryani",)"
                                                  R"("sku":"Veg Main Course","price":190.0,"qty":2,)"
                                                  R"("variant":"Half","notes":"","unit":"plate"})"));
    JSON_COMPARE(data["sales"][2]["customer_name"], Json("Walk-in Customer"));
    JSON_COMPARE(data["sales"][2]["id"], dineIn.json["sale_id"]);
    for (const Json &sale : data["sales"])
        QVERIFY(sale["id"] != old.json["sale_id"]);

    const QString path = QStringLiteral("res/sales/%1").arg(delivered.json["sale_id"].get<qint64>());
    const Answer deleted = remove(path, m_waiter);
    QCOMPARE(deleted.status, 200);
    JSON_COMPARE(deleted.json["status"], Json(true));
    // Deleting the order takes its unpaid 99.00 off the ledger again.
    QCOMPARE(ledger(customer), 0);
    aggregates = history()["aggregates"];
    QCOMPARE(paise(aggregates["upi_total"]), paise(before["upi_total"]));
    JSON_COMPARE(aggregates["delivery_count"], before["delivery_count"]);
    // The order just deleted and an id that is no number are answered alike.
    for (const QString &gone : {path, QStringLiteral("res/sales/x")}) {
        const Answer again = remove(gone, m_waiter);
        QCOMPARE(again.status, 404);
        JSON_COMPARE(again.json["status"], Json(false));
        QVERIFY(again.json["message"].is_string());
    }
}

// The tills show a restaurant sale's time as it comes, so it is local
// "YYYY-MM-DD HH:MM"; the day is still cut at local midnight. Amounts are
// numbers in one form, also where a till sent 599 for 599.0. (The test runs
// in a zone away from UTC, see CMakeLists.txt.)
void BusinessTest::restaurantAnswersShowLocalMinutesAndNumbers()
{
    // The price is set again as an integer, and the amounts below as an integer and as text. The
    // server has to bring the three forms to one.
    Json dish = resLine(6, "Tandoori Chicken", 450, 1);
    dish["price"] = 599;
    Json sale = resSale("T4", Json::array({dish}), "cash", 0);
    sale["total_amount"] = 599;
    sale["paid_amount"] = "599";
    // Read before and after the sale, because the minute can change in between. The time shown may
    // match either reading.
    const QDateTime before = QDateTime::currentDateTime();
    const Answer placed = post(QStringLiteral("res/sales"), sale, m_waiter);
    const Answer atMidnight = post(QStringLiteral("res/sales"), resSale("T4", Json::array({dish}), "upi", 599), m_waiter);
    const Answer dayBefore = post(QStringLiteral("res/sales"), resSale("T4", Json::array({dish}), "card", 599), m_waiter);
    QCOMPARE(placed.status, 200);
    QCOMPARE(atMidnight.status, 200);
    QCOMPARE(dayBefore.status, 200);
    // startOfDay() gives the first moment of the local day, also on a day when the clocks change
    // at midnight.
    const QDateTime midnight = QDate::currentDate().startOfDay();
    const auto storeTime = [&](const Answer &answer, const QDateTime &time) {
        m_server->store().exec("UPDATE res_sales SET created_at = ? WHERE id = ?",
                               {time.toUTC().toString(Qt::ISODateWithMs), answer.json["sale_id"].get<qint64>()});
    };
    storeTime(atMidnight, midnight);
    // The two stored times are one millisecond apart, on either side of the start of the day. The
    // sale at midnight must be listed and the one before it must not.
    storeTime(dayBefore, midnight.addMSecs(-1));

    const Answer history = get(QStringLiteral("res/sales-history"), m_waiter);
    const QDateTime after = QDateTime::currentDateTime();
    const Json &sales = history.json["data"]["sales"];
    const Json *shown = findById(sales, placed.json["sale_id"].get<qint64>());
    QVERIFY(shown);
    const QString createdAt = QString::fromStdString((*shown)["created_at"].get<std::string>());
    QVERIFY2(createdAt == before.toString(u"yyyy-MM-dd HH:mm") || createdAt == after.toString(u"yyyy-MM-dd HH:mm"),
             qPrintable(createdAt));
    const Json *first = findById(sales, atMidnight.json["sale_id"].get<qint64>());
    QVERIFY(first);
    // Midnight has to be shown as 00:00 of today. A server that formatted the stored UTC time
    // would give another hour, or even another date, in the test's zone.
    JSON_COMPARE((*first)["created_at"], Json(midnight.toString(u"yyyy-MM-dd 00:00").toStdString()));
    QVERIFY(!findById(sales, dayBefore.json["sale_id"].get<qint64>()));

    for (const char *amount : {"total_amount", "paid_amount", "discount", "cgst"})
        QVERIFY2((*shown)[amount].is_number_float(), amount);
    QCOMPARE(text((*shown)["total_amount"]), QByteArray("599.0"));
    QCOMPARE(text((*shown)["paid_amount"]), QByteArray("599.0"));
    QCOMPARE(text((*shown)["items"][0]["price"]), QByteArray("599.0"));
    QVERIFY(history.json["data"]["aggregates"]["total_sales"].is_number_float());

    // Live carts keep what the tills sent, but an amount reads as one.
    Json numericText = dish;
    // Text in a cart's price is converted, but text and number lines keep their own values; the
    // two lines are added up below.
    numericText["price"] = "250.5";
    QCOMPARE(pushCarts(Json::object({{"T4", Json::array({dish, numericText})}})).status, 200);
    const Json lines = liveCarts()["T4"];
    QCOMPARE(text(lines[0]["price"]), QByteArray("599.0"));
    QCOMPARE(text(lines[1]["price"]), QByteArray("250.5"));
    // The quantity stays the integer 1; turning amounts into decimals must not touch it.
    JSON_COMPARE(lines[0]["qty"], Json(1));
    const Answer board = get(QStringLiteral("res/live-tables"), m_waiter);
    Json table;
    for (const Json &entry : board.json["data"]["dine_in"])
        if (entry["name"] == "T4")
            table = entry;
    QCOMPARE(text(table["cart"]), text(lines));
    // 599 + 250.5, so the price that came as text is included in the table's total.
    QCOMPARE(text(table["total"]), QByteArray("849.5"));
}

void BusinessTest::checksTheDeletePasscode_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("right") << QByteArray(R"({"passcode":"2468"})") << 200
                           << QByteArray(R"({"success":true,"message":"Passcode verified"})");
    // A passcode sent as a number is accepted when its digits match.
    QTest::newRow("right, as a number") << QByteArray(R"({"passcode":2468})") << 200
                                        << QByteArray(R"({"success":true,"message":"Passcode verified"})");
    QTest::newRow("wrong") << QByteArray(R"({"passcode":"1234"})") << 403
                           << QByteArray(R"({"success":false,"message":"Invalid Passcode"})");
    // The passcode is compared as sent, without trimming.
    QTest::newRow("right with a blank") << QByteArray(R"({"passcode":"2468 "})") << 403
                                        << QByteArray(R"({"success":false,"message":"Invalid Passcode"})");
    // An empty expected answer tells the test to check the form of the reply and not its exact
    // text.
    QTest::newRow("missing") << QByteArray(R"({})") << 422 << QByteArray();
}

void BusinessTest::checksTheDeletePasscode()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    const QString token = signIn(kRestaurant); // a lock-out here must not spill over
    QStringList logged;
    // The list is a local variable, so the pointer must be cleared again before the function ends.
    g_logged = &logged;
    const QtMessageHandler previous = qInstallMessageHandler(collectMessage);
    const Answer reply = call("POST", QStringLiteral("res/verify-passcode"), body, token);
    // The previous handler is put back before the first comparison. A failing QCOMPARE leaves the
    // function at once, and a handler left behind would keep swallowing messages.
    qInstallMessageHandler(previous);
    g_logged = nullptr;

    QCOMPARE(reply.status, status);
    if (!answer.isEmpty())
        QCOMPARE(reply.body, answer);
    else
        QVERIFY(reply.json["success"] == Json(false) && reply.json["message"].is_string());
    QVERIFY(!logged.isEmpty()); // the request was logged...
    for (const QString &line : logged)
        QVERIFY2(!line.contains(QLatin1String(kPasscode)), qPrintable(line)); // ...not the passcode
}

void BusinessTest::wrongPasscodesLockTheTerminalOut()
{
    // Two sessions of the same user: the lock-out applies to the session that guessed, not to the
    // account.
    const QString guesser = signIn(kRestaurant);
    const QString other = signIn(kRestaurant);
    const QByteArray wrong = R"({"passcode":"0000"})";
    const QByteArray right = R"({"passcode":"2468"})";
    for (int i = 0; i < 5; ++i)
        QCOMPARE(call("POST", QStringLiteral("res/verify-passcode"), wrong, guesser).status, 403);
    // After five wrong tries even the right passcode is refused, so the answer does not tell a
    // guesser that it was found.
    const Answer locked = call("POST", QStringLiteral("res/verify-passcode"), right, guesser);
    QCOMPARE(locked.status, 429);
    JSON_COMPARE(locked.json["success"], Json(false));
    QVERIFY(locked.json["message"].is_string());
    QCOMPARE(call("POST", QStringLiteral("res/verify-passcode"), right, other).status, 200);
}

void BusinessTest::createsTables_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("floor"); // stored floor of a created table
    QTest::newRow("new table") << QByteArray(R"({"name":" R1 ","floor_name":"Terrace"})") << 201 << "Terrace";
    // An empty floor is replaced by the default one, which the row expects back.
    QTest::newRow("no floor") << QByteArray(R"({"name":"Bar 1","floor_name":""})") << 201 << "Main Floor";
    // The next three rows show that a table's name is unique across floors and regardless of case.
    // Live carts are kept by table name alone, so two tables with one name would share a cart.
    QTest::newRow("same name, same floor") << QByteArray(R"({"name":"T1","floor_name":"Ground Floor"})") << 409 << "";
    QTest::newRow("same name, other floor") << QByteArray(R"({"name":"T1","floor_name":"Terrace"})") << 409 << "";
    QTest::newRow("same name, other case") << QByteArray(R"({"name":"t1","floor_name":"Ground Floor"})") << 409 << "";
    QTest::newRow("blank name") << QByteArray(R"({"name":"  ","floor_name":"Terrace"})") << 422 << "";
    // A name that starts like an order's would make its slot be treated as an order, which is
    // removed when cleared, so such a table is refused.
    QTest::newRow("named like an order") << QByteArray(R"({"name":"Pickup Counter","floor_name":""})") << 422 << "";
}

void BusinessTest::createsTables()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, floor);
    const qsizetype before = resData()["tables"].size();
    const Answer answer = call("POST", QStringLiteral("res/tables/create"), body, m_waiter);
    QCOMPARE(answer.status, status);
    JSON_COMPARE(answer.json["status"], Json(status == 201));
    QVERIFY(answer.json["message"].is_string());
    const Json tables = resData()["tables"];
    if (status != 201) {
        QCOMPARE(qsizetype(tables.size()), before);
        return;
    }
    const Json &table = answer.json["table"];
    JSON_COMPARE(table["floor_name"], Json(floor.toStdString()));
    // The new table comes last in the listing and looks the same there as in the answer.
    QCOMPARE(text(tables.back()), text(table));
    bool onBoard = false;
    const Json board = get(QStringLiteral("res/live-tables"), m_waiter).json["data"]["dine_in"];
    for (const Json &entry : board)
        if (entry["name"] == table["name"]) {
            // A new table must be on the board at once, free and with an empty list as its cart,
            // although no till has pushed anything for it yet.
            onBoard = entry["status"] == "available" && paise(entry["total"]) == 0
                    && entry["cart"] == Json::array() && entry["floor_name"] == table["floor_name"];
        }
    QVERIFY(onBoard);
}

void BusinessTest::faultsAnswerAsAsked_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("HTML error page")
            << QByteArray(R"({"path":"pos/data","status":503,"content_type":"text/html",)"
                          R"("body":"<html><body>Bad gateway</body></html>","times":1})")
            << 503 << QByteArray("text/html") << QByteArray("<html><body>Bad gateway</body></html>");
    // This row gives the path with its /api prefix, the others without; both forms must match.
    // With no content type in the rule the answer is still marked as JSON.
    QTest::newRow("empty body")
            << QByteArray(R"({"method":"GET","path":"/api/pos/data","status":200,"times":1})")
            << 200 << QByteArray("application/json") << QByteArray();
    // The star covers the paths below pos/. The body is a list where the till expects an object, a
    // case its parser has to survive.
    QTest::newRow("JSON of the wrong kind")
            << QByteArray(R"({"path":"pos/*","status":200,"body":[{"success":true}],"times":1})")
            << 200 << QByteArray("application/json") << QByteArray(R"([{"success":true}])");
    // The rule is for POST and the test sends GET, so it does not fire and stays in the list until
    // cleanup() removes it.
    QTest::newRow("other method: no fault")
            << QByteArray(R"({"method":"POST","path":"pos/data","status":500})")
            << 200 << QByteArray("application/json") << QByteArray();
}

void BusinessTest::faultsAnswerAsAsked()
{
    QFETCH(QByteArray, rule);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    const Answer added = faultControl("POST", rule);
    QCOMPARE(added.status, 201);
    QVERIFY(added.json["id"].is_number_integer());

    const Answer faulted = get(QStringLiteral("pos/data"));
    QCOMPARE(faulted.status, status);
    QCOMPARE(faulted.contentType, contentType);
    // The row is recognised by its name, so the text here and in the data function must stay the
    // same. Its answer is the real listing, which is too long to write down as an expected body.
    if (QByteArray(QTest::currentDataTag()) == "other method: no fault") {
        JSON_COMPARE(faulted.json["success"], Json(true));
        return;
    }
    QCOMPARE(faulted.body, body);
    // Used up: the next request is served normally.
    const Answer next = get(QStringLiteral("pos/data"));
    // The rule had "times":1, so one answer uses it up.
    QCOMPARE(next.status, 200);
    JSON_COMPARE(next.json["success"], Json(true));
}

void BusinessTest::faultDelaysHangsAndDrops()
{
    // Delay: the answer comes, but not before its time.
    QCOMPARE(faultControl("POST", R"({"path":"pos/daily-stats","status":502,"body":"late","delay_ms":400,"times":1})").status, 201);
    // Started after the rule is in place, so the time measured is that of the delayed request
    // alone.
    QElapsedTimer clock;
    clock.start();
    Answer answer = get(QStringLiteral("pos/daily-stats"));
    QVERIFY2(clock.elapsed() >= 400, QByteArray::number(clock.elapsed()).constData());
    QCOMPARE(answer.status, 502);
    QCOMPARE(answer.body, QByteArray("late"));

    // Hang: no answer at all; the client gives up, the server carries on.
    QCOMPARE(faultControl("POST", R"({"path":"res/live-tables","action":"hang"})").status, 201);
    // A transfer timeout of 300 ms ends the wait on the client's side. The reply then finishes
    // without a response, so the status is 0 and not the -1 of a request that ran into kWaitMs.
    answer = call("GET", QStringLiteral("res/live-tables"), {}, m_waiter, 300);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.error, QNetworkReply::OperationCanceledError);
    // A request to another path is still answered while the hanging one is open.
    QCOMPARE(get(QStringLiteral("pos/data")).status, 200);

    // Drop: the connection closes without an answer (every attempt, as
    // clients may resend once on a fresh connection).
    QCOMPARE(faultControl("POST", R"({"method":"post","path":"res/sales","action":"drop"})").status, 201);
    answer = post(QStringLiteral("res/sales"),
                  resSale("T2", Json::array({resLine(1, "Paneer Tikka", 260, 1)}), "cash", 273),
                  m_waiter);
    QCOMPARE(answer.status, 0);
    QCOMPARE(answer.error, QNetworkReply::RemoteHostClosedError);

    const Answer listed = faultControl("GET");
    // Three rules were added, but the delayed one was limited to a single use and has gone. The
    // hang and the drop have no limit and remain.
    QCOMPARE(listed.json["faults"].size(), size_t(2));
    const Answer cleared = faultControl("DELETE");
    QCOMPARE(cleared.status, 200);
    JSON_COMPARE(cleared.json["cleared"], Json(2));
    // The address that hung before answers again, so clearing takes effect at once.
    QCOMPARE(get(QStringLiteral("res/live-tables"), m_waiter).status, 200);
}

void BusinessTest::faultControlRefusesBadRules_data()
{
    QTest::addColumn<QByteArray>("rule");
    QTest::addColumn<int>("status");
    QTest::newRow("not JSON") << QByteArray("path=pos/data") << 400;
    QTest::newRow("no path") << QByteArray(R"({"status":500})") << 422;
    QTest::newRow("unknown action") << QByteArray(R"({"path":"pos/data","action":"explode"})") << 422;
    QTest::newRow("status out of range") << QByteArray(R"({"path":"pos/data","status":700})") << 422;
    QTest::newRow("negative delay") << QByteArray(R"({"path":"pos/data","delay_ms":-1})") << 422;
    // In the raw string the backslashes reach the server, whose JSON parser turns them into a line
    // break. Written into a response header it would start a second header line, so the rule is
    // refused.
    QTest::newRow("content type over two lines")
            << QByteArray(R"({"path":"pos/data","content_type":"text/html\r\nX-Evil: 1"})") << 422;
}

void BusinessTest::faultControlRefusesBadRules()
{
    QFETCH(QByteArray, rule);
    QFETCH(int, status);
    const Answer answer = faultControl("POST", rule);
    QCOMPARE(answer.status, status);
    JSON_COMPARE(answer.json["status"], Json(false));
    // Looks into the server directly: a refused rule must not have been added in part.
    QVERIFY(m_server->faults().rules().isEmpty());
}

void BusinessTest::withoutTheFlagThereAreNoFaults()
{
    ServerConfig config;
    config.databasePath = m_dir.filePath(QStringLiteral("no-faults.db"));
    config.demo = true;
    // Without a passcode the server reports has_passcode as false and accepts any passcode, as the
    // end of this test checks.
    config.deletePasscode.clear(); // deleting needs no passcode
    BackofficeServer server(config);
    QString error;
    QVERIFY2(server.start(&error), qPrintable(error));
    const QUrl base = server.apiUrl();
    const Answer control = call("POST", {}, R"({"path":"pos/data","status":500})", {}, 0,
                                base.resolved(QUrl("/_faults")));
    // The same answer as for an unknown address, so nothing shows that fault control exists.
    QCOMPARE(control.status, 404);
    QCOMPARE(control.body, QByteArray(R"({"message":"Not found."})"));

    // This server has its own database, so the fixture's tokens are not used here; a new one is
    // fetched from it.
    const QString token = signIn(kRestaurant, base);
    QVERIFY(!token.isEmpty());
    QCOMPARE(call("GET", QStringLiteral("pos/data"), {}, token, 0, base).status, 200);
    const Answer history = call("GET", QStringLiteral("res/sales-history"), {}, token, 0, base);
    JSON_COMPARE(history.json["data"]["aggregates"]["has_passcode"], Json(false));
    const Answer verified = call("POST", QStringLiteral("res/verify-passcode"),
                                 R"({"passcode":"1"})", token, 0, base);
    QCOMPARE(verified.status, 200);
    JSON_COMPARE(verified.json["success"], Json(true));
}

// Runs the tests under a QCoreApplication, which gives the network code its event loop and needs
// no display.
QTEST_GUILESS_MAIN(BusinessTest)
#include "test_backoffice_business.moc"
