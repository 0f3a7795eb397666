/*
 * Answers the pos/ requests of a shop till: catalogue and customers, sales and their deletion,
 * today's history, the drawer figures, cash taken out and customer payments. Each handler that
 * takes a body checks it first and throws a Refusal on bad input, then writes through Store,
 * inside one transaction where several statements belong together. Sums are kept in whole paise
 * and become rupees again in the JSON, while the price of a cart line stays a double in rupees.
 * Sales, payments and deletions share the customer's ledger_paise and the product's
 * stock_quantity, so a change to how one of them moves these figures must be matched in the
 * others. A sale or payment may carry an offline id, and sending it again returns the first record
 * instead of booking it twice.
 */
#include "retail_routes.h"

#include "records.h"
#include "router.h"
#include "server_config.h"
#include "store.h"

#include <QRegularExpression>

#include <cmath>

namespace backoffice {

namespace {

// The length limits count QString units, not bytes, and text over a limit is refused rather than
// cut.
constexpr qsizetype kMaxNameLength = 100;
// Measured after spaces and dashes are removed, so layout does not use up the limit.
constexpr qsizetype kMaxMobileLength = 20;
constexpr qsizetype kMaxRemarksLength = 500;
constexpr qsizetype kMaxCartLines = 500;
constexpr double kMaxQuantity = 1e6;

// Input is lower-cased before it is looked up here, so the entries must stay in lower case.
const QStringList kPaymentMethods = {QStringLiteral("cash"), QStringLiteral("upi"),
                                     QStringLiteral("card"), QStringLiteral("credit")};
// The methods that bring in money at once, which is why credit is absent. The list limits customer
// payments and the source of a transfer, and its entries are also the keys of the stats in
// dailyStats, so a new entry shows up there too.
const QStringList kCollectionMethods = {QStringLiteral("cash"), QStringLiteral("upi"),
                                        QStringLiteral("card")};

// A positive amount in paise from a member that is a number or numeric text.
qint64 positiveAmount(const Json &body, const char *name, const QString &refusal)
{
    // An absent member is refused like an invalid one. The amount is tested again after conversion
    // because a tiny value such as 0.001 rupees is above 0 and still comes to 0 paise.
    double amount = 0;
    if (readNumber(body, name, &amount) != Read::Ok || amount <= 0 || amount > kMaxRupees
        || toPaise(amount) <= 0)
        throw Refusal{422, refusal};
    return toPaise(amount);
}

// Remarks are optional: an absent member gives an empty string, and only a value that is not text
// or is too long is refused.
QString remarksOf(const Json &body)
{
    QString remarks;
    if (readText(body, "remarks", &remarks) == Read::Invalid)
        throw Refusal{422, QStringLiteral("The remarks must be text.")};
    if (remarks.size() > kMaxRemarksLength)
        throw Refusal{422, QStringLiteral("The remarks are too long.")};
    return remarks;
}

// ---- catalogue and customers ----

Json productsJson(Store &store)
{
    // The columns are read by position below, so the SELECT list and the indexes must change
    // together.
    QSqlQuery query = store.exec(QStringLiteral(
            "SELECT id, name, sku, selling_paise, stock_quantity, allow_loose_sale, unit_weight, "
            "unit_type FROM products ORDER BY id"));
    Json list = Json::array();
    while (query.next()) {
        Json product = Json::object();
        product["id"] = storedInt(query.value(0), "products.id");
        product["name"] = toStdString(query.value(1).toString());
        product["sku"] = toStdString(query.value(2).toString());
        product["selling_price"] = toRupees(storedInt(query.value(3), "products.selling_paise"));
        product["stock_quantity"] = storedReal(query.value(4), "products.stock_quantity");
        // Goes out as the stored integer, not as a JSON boolean.
        product["allow_loose_sale"] = storedInt(query.value(5), "products.allow_loose_sale");
        product["unit_weight"] = storedReal(query.value(6), "products.unit_weight");
        product["unit_type"] = toStdString(query.value(7).toString());
        list.push_back(std::move(product));
    }
    return list;
}

ApiReply posData(Store &store)
{
    Json body = Json::object();
    body["success"] = true;
    body["products"] = productsJson(store);
    body["customers"] = customersJson(store);
    return {200, std::move(body), {}};
}

// Digits with an optional leading '+'; spaces and dashes are only layout.
std::optional<QString> normalisedMobile(const QString &typed)
{
    // The star lets an empty string through, since a customer may have no mobile. A '+' is
    // accepted only as the very first character, so "12+34" gives nullopt.
    static const QRegularExpression allowed(QStringLiteral("^\\+?[0-9 \\-]*$"));
    if (!allowed.match(typed).hasMatch())
        return std::nullopt;
    QString mobile = typed;
    // Only layout goes and a leading '+' stays: "+91 98-76" becomes "+919876". The same digits
    // with and without the prefix therefore remain two different numbers.
    mobile.remove(u' ');
    mobile.remove(u'-');
    return mobile;
}

// The name is required and the mobile is optional. The number is normalised before both the
// duplicate lookup and the insert, so "98 76" and "98-76" count as the same number.
ApiReply createCustomer(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const Json body = requestObject(config, request);
    QString name;
    if (readText(body, "name", &name) != Read::Ok)
        throw Refusal{422, QStringLiteral("The customer name is required.")};
    if (name.size() > kMaxNameLength)
        throw Refusal{422, QStringLiteral("The customer name is too long.")};
    QString typedMobile;
    // Only a value of the wrong kind is refused here; an absent mobile goes on as an empty string.
    if (readText(body, "mobile", &typedMobile) == Read::Invalid)
        throw Refusal{422, QStringLiteral("The mobile number must be text.")};
    const auto mobile = normalisedMobile(typedMobile);
    if (!mobile || mobile->size() > kMaxMobileLength)
        throw Refusal{422, QStringLiteral("The mobile number may hold only digits, spaces, "
                                          "'+' and '-'.")};

    qint64 id = 0;
    // The insert relies on the answer of the lookup, so both belong in one transaction. An empty
    // mobile skips the lookup, otherwise the second customer without a number would be refused as
    // a duplicate.
    store.transaction([&] {
        if (!mobile->isEmpty()
            && store.exec(QStringLiteral("SELECT 1 FROM customers WHERE mobile = ?"), {*mobile})
                       .next())
            throw Refusal{422, QStringLiteral("A customer with this mobile number already exists.")};
        QSqlQuery insert = store.exec(
                QStringLiteral("INSERT INTO customers (name, mobile, ledger_paise, created_at) "
                               "VALUES (?, ?, 0, ?)"),
                {name, *mobile, timestampNow()});
        id = storedInt(insert.lastInsertId(), "customers.id");
    });

    Json answer = Json::object();
    answer["success"] = true;
    answer["message"] = "Customer created";
    // The zero is the opening ledger and repeats the literal 0 in the INSERT, so the two must
    // agree.
    answer["customer"] = customerJson(id, name, *mobile, 0);
    return {201, std::move(answer), {}};
}

// ---- sales ----

struct SaleLine {
    qint64 productId = 0;
    QString name;
    // Rupees for one unit of quantity, kept as a double and stored like that in sale_items.
    double price = 0;
    // Counts units, or for a loose line the measure in which the product's unit_weight is given;
    // stockChange turns the latter into units.
    double quantity = 0;
    // Taken off the line as a whole, not off each unit.
    qint64 discountPaise = 0;
    bool loose = false;
    // Price times quantity less the line's discount. It falls below zero when the discount is
    // larger than the amount.
    qint64 subtotalPaise = 0;
};

struct SaleInput {
    std::optional<QString> offlineId;
    QList<SaleLine> lines;
    // Sum of the line subtotals, so line discounts are already off and the discount on the whole
    // sale is not.
    qint64 totalPaise = 0;
    qint64 discountPaise = 0;
    QString paymentMethod;
    // Required for a credit sale. Other sales may name a customer too, and then the ledger is read
    // but not changed.
    std::optional<qint64> customerId;

    bool credit() const { return paymentMethod == u"credit"; }
    // What the customer owes or pays, never below zero: a total of 500 paise with a discount of
    // 700 gives 0, not -200.
    qint64 finalPaise() const { return qMax<qint64>(0, totalPaise - discountPaise); }
};

// Checks one cart line and works out its subtotal without touching the store; whether the product
// exists is settled later in recordSale. The index serves only the refusal texts.
SaleLine parseSaleLine(const Json &line, qsizetype index)
{
    const QString where = QStringLiteral("Cart line %1").arg(index + 1);
    if (!line.is_object())
        throw Refusal{422, where + QStringLiteral(" is not an object.")};
    SaleLine parsed;
    if (readId(line, "id", &parsed.productId) != Read::Ok)
        throw Refusal{422, where + QStringLiteral(" has no product id.")};
    if (readNumber(line, "quantity", &parsed.quantity) != Read::Ok || parsed.quantity <= 0
        || parsed.quantity > kMaxQuantity)
        throw Refusal{422, where + QStringLiteral(" needs a quantity above 0.")};
    if (readNumber(line, "price", &parsed.price) != Read::Ok || parsed.price < 0
        || parsed.price > kMaxRupees)
        throw Refusal{422, where + QStringLiteral(" has no valid price.")};
    // An absent discount stays 0; only an invalid, negative or too large one is refused.
    double discount = 0;
    if (readNumber(line, "discount", &discount) == Read::Invalid || discount < 0
        || discount > kMaxRupees)
        throw Refusal{422, where + QStringLiteral(" has an invalid discount.")};
    parsed.discountPaise = toPaise(discount);
    // The preset value stands when the member is absent, so a line without unit_mode is sold by
    // unit.
    QString mode = QStringLiteral("unit");
    if (readText(line, "unit_mode", &mode) == Read::Invalid)
        throw Refusal{422, where + QStringLiteral(" has an invalid unit_mode.")};
    mode = mode.toLower();
    if (mode != u"unit" && mode != u"loose")
        throw Refusal{422, where + QStringLiteral(" is sold neither by unit nor loose.")};
    parsed.loose = mode == u"loose";
    // The result is not checked because a missing name is no error: recordSale puts the catalogue
    // name in place of an empty one.
    readText(line, "name", &parsed.name);
    // Price and quantity can each be within their limits while their product is far beyond them,
    // so the product is tested before it is turned into whole paise.
    const double amount = parsed.price * parsed.quantity;
    if (amount > kMaxRupees)
        throw Refusal{422, where + QStringLiteral(" is too large.")};
    // A price of 12.50 times 3 is 37.50 rupees or 3750 paise; with a discount of 2 rupees the
    // subtotal is 3750 - 200 = 3550.
    parsed.subtotalPaise = toPaise(amount) - parsed.discountPaise;
    return parsed;
}

// Turns the whole body into a SaleInput or throws, before a transaction is opened. The lines come
// first because the check of total_amount needs their sum, and the payment method is settled
// before the customer because credit() depends on it.
SaleInput parseSale(const Json &body)
{
    SaleInput sale;
    sale.offlineId = offlineIdOf(body);

    const auto cart = body.find("cart");
    if (cart == body.end() || !cart->is_array() || cart->empty())
        throw Refusal{422, QStringLiteral("The cart is empty.")};
    if (qsizetype(cart->size()) > kMaxCartLines)
        throw Refusal{422, QStringLiteral("The cart has too many lines.")};
    for (qsizetype i = 0; i < qsizetype(cart->size()); ++i) {
        sale.lines.append(parseSaleLine((*cart)[size_t(i)], i));
        sale.totalPaise += sale.lines.last().subtotalPaise;
    }

    // The till sends the sum of its lines; a different figure means the
    // body was damaged or hand-made, and an invoice must match its lines.
    double total = 0;
    switch (readNumber(body, "total_amount", &total)) {
    case Read::Invalid:
        throw Refusal{422, QStringLiteral("The total amount is not a number.")};
    case Read::Ok: {
        // The till may round its sum differently, so the margin grows with the cart: one line
        // allows 1 paisa, five lines allow 1 + 5 / 2 = 3. The sum computed here is what gets
        // stored, not the figure that was sent.
        const qint64 tolerance = 1 + sale.lines.size() / 2; // rounding of each line, in paise
        if (std::fabs(total) > kMaxRupees
            || std::llabs(toPaise(total) - sale.totalPaise) > tolerance)
            throw Refusal{422, QStringLiteral("The total amount does not match the cart.")};
        break;
    }
    // The total is optional; without it the computed sum stands unchecked.
    case Read::Absent:
        break;
    }

    double discount = 0;
    if (readNumber(body, "discount", &discount) == Read::Invalid || discount < 0
        || discount > kMaxRupees)
        throw Refusal{422, QStringLiteral("The discount must be a number of 0 or more.")};
    sale.discountPaise = toPaise(discount);

    QString type;
    if (readText(body, "payment_type", &type) == Read::Invalid)
        throw Refusal{422, QStringLiteral("The payment type must be text.")};
    type = type.toLower();
    QString method;
    if (readText(body, "payment_method", &method) == Read::Invalid)
        throw Refusal{422, QStringLiteral("The payment method must be text.")};
    method = method.toLower();
    // Without a method the type decides: "credit" gives credit, anything else, including no type
    // at all, gives cash.
    if (method.isEmpty())
        method = type == u"credit" ? QStringLiteral("credit") : QStringLiteral("cash");
    if (!kPaymentMethods.contains(method))
        throw Refusal{422, QStringLiteral("Unknown payment method \"%1\".").arg(method)};
    // Only the split between credit and not credit has to agree. Type "cash" with method "upi"
    // passes, type "credit" with method "upi" does not, and an empty type fits every known method.
    if (!type.isEmpty() && (type == u"credit") != (method == u"credit"))
        throw Refusal{422, QStringLiteral("The payment type and method disagree.")};
    sale.paymentMethod = method;

    qint64 customerId = 0;
    switch (readId(body, "customer_id", &customerId)) {
    // A malformed id gets the same answer as an unknown customer, which recordSale reports once it
    // has looked.
    case Read::Invalid:
        throw Refusal{422, QStringLiteral("Customer not found.")};
    case Read::Ok:
        sale.customerId = customerId;
        break;
    case Read::Absent:
        break;
    }
    if (sale.credit() && !sale.customerId)
        throw Refusal{422, QStringLiteral("A credit sale needs a customer.")};
    return sale;
}

struct SaleResult {
    qint64 id = 0;
    QString invoice;
    // The ledger right after the sale, or 0 for a sale without a customer. For a duplicate it is
    // the balance stored at that time, not today's.
    qint64 balancePaise = 0;
    bool duplicate = false;
};

// What a sale needs from the products table: the name as a fallback, the unit type to copy into
// the sale item and the weight to convert a loose quantity into units.
struct CatalogueEntry {
    QString name;
    QString unitType;
    double unitWeight = 1;
};

// Returns nullopt for an unknown product and leaves the refusal to the caller, which knows the
// context.
std::optional<CatalogueEntry> catalogueEntry(Store &store, qint64 productId)
{
    QSqlQuery query = store.exec(
            QStringLiteral("SELECT name, unit_type, unit_weight FROM products WHERE id = ?"),
            {productId});
    if (!query.next())
        return std::nullopt;
    return CatalogueEntry{query.value(0).toString(), query.value(1).toString(),
                          storedReal(query.value(2), "products.unit_weight")};
}

// Stock moves are kept to four decimals, so that a sale and its deletion
// cancel out exactly.
double stockChange(const SaleLine &line, double unitWeight)
{
    // A loose quantity is divided by the weight of one unit: 0.5 sold from a product with unit
    // weight 2 takes 0.25 units off the stock. A line sold by unit counts as it is.
    const double units = line.loose ? line.quantity / unitWeight : line.quantity;
    // With a quantity of 1 and a unit weight of 3 the result is 0.3333. The UPDATE statements on
    // stock_quantity round to four decimals too, so both places must keep the same precision.
    return std::round(units * 10000.0) / 10000.0;
}

// Looks for a sale already stored under this offline id. The query does not test deleted_at, so
// sending a deleted sale again returns its old invoice and does not book it anew.
std::optional<SaleResult> recordedSale(Store &store, const QString &offlineId)
{
    QSqlQuery query = store.exec(QStringLiteral("SELECT id, invoice_number, balance_after_paise "
                                                "FROM sales WHERE offline_id = ?"),
                                 {offlineId});
    if (!query.next())
        return std::nullopt;
    return SaleResult{storedInt(query.value(0), "sales.id"), query.value(1).toString(),
                      storedInt(query.value(2), "sales.balance_after_paise"), true};
}

// Books a parsed sale in one transaction: ledger, invoice number, sale row, items and stock. The
// duplicate test, the customer and all products come before the first write, so a refusal for one
// of these is thrown while nothing has been changed yet.
SaleResult recordSale(Store &store, const SaleInput &sale, qint64 userId)
{
    SaleResult result;
    store.transaction([&] {
        if (sale.offlineId) {
            // The result is filled from the earlier record and the lambda ends here, so neither
            // stock nor ledger moves a second time.
            if (auto earlier = recordedSale(store, *sale.offlineId)) {
                result = *earlier;
                return;
            }
        }
        std::optional<qint64> ledger;
        if (sale.customerId) {
            ledger = customerLedger(store, *sale.customerId);
            if (!ledger)
                throw Refusal{422, QStringLiteral("Customer not found.")};
        }
        // Holds one entry for each line in the same order, since the loop that writes the items
        // pairs the two lists by index. A product that stands on two lines has two entries.
        QList<CatalogueEntry> entries;
        for (const SaleLine &line : sale.lines) {
            auto entry = catalogueEntry(store, line.productId);
            if (!entry)
                throw Refusal{422, QStringLiteral("Product #%1 is not in the catalogue.")
                                           .arg(line.productId)};
            entries.append(*entry);
        }

        const qint64 finalPaise = sale.finalPaise();
        // Only credit raises the ledger. The local copy is raised along with the row, because
        // balance_after_paise is taken from it: 1000 paise before and a sale of 250 store 1250.
        // The dereference of customerId relies on parseSale having refused credit without a
        // customer.
        if (sale.credit()) {
            store.exec(QStringLiteral("UPDATE customers SET ledger_paise = ledger_paise + ? "
                                      "WHERE id = ?"),
                       {finalPaise, *sale.customerId});
            *ledger += finalPaise;
        }
        // Drawn after the checks, so a cart with an unknown product or customer does not get as
        // far as taking a number.
        result.invoice = nextInvoiceNumber(store, QStringLiteral("INV"));
        result.balancePaise = ledger.value_or(0);
        // A missing offline id or customer is stored as NULL. The payment_type column knows just
        // credit and cash, so upi and card sales are "cash" there and differ only in
        // payment_method; deleteSale relies on this column. A credit sale has paid_paise 0, other
        // sales the full final amount.
        QSqlQuery insert = store.exec(
                QStringLiteral("INSERT INTO sales (invoice_number, offline_id, user_id, "
                               "customer_id, total_paise, discount_paise, final_paise, "
                               "payment_type, payment_method, paid_paise, balance_after_paise, "
                               "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {result.invoice, sale.offlineId ? QVariant(*sale.offlineId) : QVariant(),
                 userId, sale.customerId ? QVariant(*sale.customerId) : QVariant(),
                 sale.totalPaise, sale.discountPaise, finalPaise,
                 sale.credit() ? QStringLiteral("credit") : QStringLiteral("cash"),
                 sale.paymentMethod, sale.credit() ? 0 : finalPaise, result.balancePaise,
                 timestampNow()});
        // The items refer to this id, so the sale row has to be inserted before them.
        result.id = storedInt(insert.lastInsertId(), "sales.id");

        for (qsizetype i = 0; i < sale.lines.size(); ++i) {
            const SaleLine &line = sale.lines[i];
            const CatalogueEntry &entry = entries[i];
            const double change = stockChange(line, entry.unitWeight);
            // Name, unit type and stock change are stored with the item, so history and deletion
            // do not depend on later edits to the product.
            store.exec(QStringLiteral("INSERT INTO sale_items (sale_id, product_id, name, "
                                      "unit_type, unit_mode, price, quantity, discount_paise, "
                                      "subtotal_paise, stock_change) "
                                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {result.id, line.productId, line.name.isEmpty() ? entry.name : line.name,
                        entry.unitType,
                        line.loose ? QStringLiteral("loose") : QStringLiteral("unit"), line.price,
                        line.quantity, line.discountPaise, line.subtotalPaise, change});
            // Subtracts in SQL from the current value, so two lines with the same product add up
            // properly.
            store.exec(QStringLiteral("UPDATE products SET stock_quantity = "
                                      "ROUND(stock_quantity - ?, 4) WHERE id = ?"),
                       {change, line.productId});
        }
    });
    return result;
}

// A repeated sale also answers 200, with the first invoice, balance and id; the message and the
// extra "duplicate" member tell it apart.
ApiReply submitSale(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const SaleInput sale = parseSale(requestObject(config, request));
    const SaleResult result = recordSale(store, sale, request.session->user.id);
    Json answer = Json::object();
    answer["success"] = true;
    answer["message"] = result.duplicate ? "Sale already recorded" : "Sale recorded";
    answer["invoice"] = toStdString(result.invoice);
    answer["new_balance"] = toRupees(result.balancePaise);
    answer["sale_id"] = result.id;
    if (result.duplicate)
        answer["duplicate"] = true;
    return {200, std::move(answer), {}};
}

// Marks the sale as deleted instead of removing its row, and undoes what recordSale did to stock
// and ledger. The invoice number and the items stay stored.
ApiReply deleteSale(Store &store, const ApiRequest &request)
{
    bool ok = false;
    const qint64 id = request.params.value(QStringLiteral("id")).toLongLong(&ok);
    // One refusal serves an id that is not a number, an unknown id and a sale that is already
    // deleted.
    const Refusal notFound{404, QStringLiteral("Sale not found.")};
    if (!ok)
        throw notFound;
    store.transaction([&] {
        // The test on deleted_at keeps a second deletion from returning the stock and lowering the
        // ledger again.
        QSqlQuery sale = store.exec(QStringLiteral("SELECT customer_id, final_paise, "
                                                   "payment_type FROM sales "
                                                   "WHERE id = ? AND deleted_at IS NULL"),
                                    {id});
        if (!sale.next())
            throw notFound;
        const QVariant customerId = sale.value(0);
        const qint64 finalPaise = storedInt(sale.value(1), "sales.final_paise");
        const bool credit = sale.value(2).toString() == u"credit";

        QSqlQuery items = store.exec(QStringLiteral("SELECT product_id, stock_change FROM "
                                                    "sale_items WHERE sale_id = ?"),
                                     {id});
        while (items.next()) {
            if (items.value(0).isNull())
                continue; // the product left the catalogue since
            // Adds back the stored change rather than working it out anew, since unit_weight may
            // have been edited since the sale. A stock of 10 went to 9.6667 with a change of
            // 0.3333 and returns to 10.
            store.exec(QStringLiteral("UPDATE products SET stock_quantity = "
                                      "ROUND(stock_quantity + ?, 4) WHERE id = ?"),
                       {storedReal(items.value(1), "sale_items.stock_change"), items.value(0)});
        }
        // Mirrors the credit branch of recordSale; other sales never raised the ledger, so there
        // is nothing to take back.
        if (credit && !customerId.isNull())
            store.exec(QStringLiteral("UPDATE customers SET ledger_paise = ledger_paise - ? "
                                      "WHERE id = ?"),
                       {finalPaise, customerId});
        // Part of the same transaction as the restored stock and ledger, as this mark is what
        // blocks a repeat.
        store.exec(QStringLiteral("UPDATE sales SET deleted_at = ? WHERE id = ?"),
                   {timestampNow(), id});
    });
    Json answer = Json::object();
    answer["success"] = true;
    answer["message"] = "Sale deleted; stock restored";
    return {200, std::move(answer), {}};
}

// Lists the items of a sale in the order they were inserted, which is the cart's order. Names and
// unit types come from the sale item, not from the products table, so renaming a product leaves
// old sales as they were.
Json saleItemsJson(Store &store, qint64 saleId)
{
    QSqlQuery query = store.exec(
            QStringLiteral("SELECT product_id, name, unit_type, unit_mode, price, quantity, "
                           "discount_paise, subtotal_paise FROM sale_items WHERE sale_id = ? "
                           "ORDER BY id"),
            {saleId});
    Json items = Json::array();
    while (query.next()) {
        Json item = Json::object();
        // A null id marks a product that is no longer in the catalogue; its name and figures are
        // still there.
        item["product_id"] = query.value(0).isNull()
                ? Json(nullptr)
                : Json(storedInt(query.value(0), "sale_items.product_id"));
        Json product = Json::object();
        product["name"] = toStdString(query.value(1).toString());
        product["unit_type"] = toStdString(query.value(2).toString());
        item["product"] = std::move(product);
        item["name"] = toStdString(query.value(1).toString());
        item["unit_mode"] = toStdString(query.value(3).toString());
        item["price"] = storedReal(query.value(4), "sale_items.price");
        item["quantity"] = storedReal(query.value(5), "sale_items.quantity");
        item["discount"] = toRupees(storedInt(query.value(6), "sale_items.discount_paise"));
        item["subtotal"] = toRupees(storedInt(query.value(7), "sale_items.subtotal_paise"));
        items.push_back(std::move(item));
    }
    return items;
}

ApiReply salesHistory(Store &store)
{
    // The range includes its start and excludes its end, so a sale on the boundary belongs to one
    // day only.
    const auto [from, to] = todayRange();
    // The LEFT JOIN keeps sales without a customer, which an inner join would drop from the list
    // and from the sums. The id breaks ties between sales with the same time.
    QSqlQuery query = store.exec(
            QStringLiteral("SELECT s.id, s.invoice_number, s.final_paise, s.discount_paise, "
                           "s.total_paise, s.payment_method, s.created_at, c.id, c.name, "
                           "c.mobile FROM sales s LEFT JOIN customers c ON c.id = s.customer_id "
                           "WHERE s.deleted_at IS NULL AND s.created_at >= ? AND s.created_at < ? "
                           "ORDER BY s.created_at DESC, s.id DESC"),
            {from, to});
    qint64 totalPaise = 0;
    qint64 collectedPaise = 0;
    QHash<QString, qint64> byMethod;
    Json sales = Json::array();
    while (query.next()) {
        const qint64 id = storedInt(query.value(0), "sales.id");
        const qint64 finalPaise = storedInt(query.value(2), "sales.final_paise");
        const QString method = query.value(5).toString();
        totalPaise += finalPaise;
        // Credit counts as sold but not as collected: a cash sale of 100 and a credit sale of 50
        // give total_sales_amount 150 and total_sold_amount 100.
        if (method != u"credit")
            collectedPaise += finalPaise;
        byMethod[method] += finalPaise;

        Json sale = Json::object();
        sale["id"] = id;
        sale["invoice_number"] = toStdString(query.value(1).toString());
        // The amount after the discount on the sale; sub_total is the one before it.
        sale["total_amount"] = toRupees(finalPaise);
        sale["sub_total"] = toRupees(storedInt(query.value(4), "sales.total_paise"));
        sale["discount"] = toRupees(storedInt(query.value(3), "sales.discount_paise"));
        sale["payment_method"] = toStdString(method);
        sale["created_at"] = clientTime(query.value(6).toString());
        // Tests the joined customer's id, so the member "customer" is left out entirely when there
        // is none.
        if (!query.value(7).isNull()) {
            Json customer = Json::object();
            customer["id"] = storedInt(query.value(7), "customers.id");
            customer["name"] = toStdString(query.value(8).toString());
            customer["mobile"] = toStdString(query.value(9).toString());
            sale["customer"] = std::move(customer);
        }
        // Runs one more query for each sale in the list.
        sale["items"] = saleItemsJson(store, id);
        sales.push_back(std::move(sale));
    }

    Json summary = Json::object();
    summary["total_sales_amount"] = toRupees(totalPaise);
    summary["total_sold_amount"] = toRupees(collectedPaise);
    // A method without sales today is not in the hash, and value() then gives 0.
    summary["cash_collection"] = toRupees(byMethod.value(QStringLiteral("cash")));
    summary["upi_collection"] = toRupees(byMethod.value(QStringLiteral("upi")));
    summary["card_collection"] = toRupees(byMethod.value(QStringLiteral("card")));
    summary["credit_amount"] = toRupees(byMethod.value(QStringLiteral("credit")));
    summary["sales_count"] = qint64(sales.size());

    Json answer = Json::object();
    answer["success"] = true;
    answer["summary"] = std::move(summary);
    answer["sales"] = std::move(sales);
    return {200, std::move(answer), {}};
}

// ---- the drawer ----

// Paise per method of one day's rows of a table, e.g. cash sales.
QHash<QString, qint64> sumsByMethod(Store &store, const QString &sql, const QString &from,
                                    const QString &to)
{
    // The statement must select the method first and the sum in paise second, and take the start
    // and end of the range as its two placeholders.
    QHash<QString, qint64> sums;
    QSqlQuery query = store.exec(sql, {from, to});
    while (query.next())
        sums[query.value(0).toString()] += storedInt(query.value(1), "daily sum");
    return sums;
}

// For each collection method the figure is sales plus customer payments less transfers: cash sales
// of 500, payments of 200 and a transfer of 300 show 400. Credit sales are summed by the query but
// not shown, as the loop runs over kCollectionMethods.
ApiReply dailyStats(Store &store)
{
    const auto [from, to] = todayRange();
    const auto sales = sumsByMethod(
            store,
            QStringLiteral("SELECT payment_method, SUM(final_paise) FROM sales "
                           "WHERE deleted_at IS NULL AND created_at >= ? AND created_at < ? "
                           "GROUP BY payment_method"),
            from, to);
    // Charges are left out by the type filter: they raise a ledger without bringing in money.
    const auto payments = sumsByMethod(
            store,
            QStringLiteral("SELECT payment_method, SUM(amount_paise) FROM customer_payments "
                           "WHERE type = 'payment' AND created_at >= ? AND created_at < ? "
                           "GROUP BY payment_method"),
            from, to);
    const auto transfers = sumsByMethod(
            store,
            QStringLiteral("SELECT source, SUM(amount_paise) FROM cash_transfers "
                           "WHERE created_at >= ? AND created_at < ? GROUP BY source"),
            from, to);

    Json stats = Json::object();
    for (const QString &method : kCollectionMethods)
        stats[toStdString(method)] = toRupees(sales.value(method) + payments.value(method)
                                              - transfers.value(method));

    QSqlQuery query = store.exec(
            QStringLiteral("SELECT id, amount_paise, source, remarks, created_at FROM "
                           "cash_transfers WHERE created_at >= ? AND created_at < ? "
                           "ORDER BY created_at DESC, id DESC"),
            {from, to});
    Json logs = Json::array();
    while (query.next()) {
        Json log = Json::object();
        log["id"] = storedInt(query.value(0), "cash_transfers.id");
        log["amount"] = toRupees(storedInt(query.value(1), "cash_transfers.amount_paise"));
        log["source"] = toStdString(query.value(2).toString());
        log["remarks"] = toStdString(query.value(3).toString());
        log["created_at"] = clientTime(query.value(4).toString());
        logs.push_back(std::move(log));
    }

    Json answer = Json::object();
    answer["success"] = true;
    answer["stats"] = std::move(stats);
    answer["logs"] = std::move(logs);
    return {200, std::move(answer), {}};
}

// Records money taken out of one of the takings. Nothing else is updated, since dailyStats
// subtracts these rows when it is asked, so the single INSERT needs no transaction around it.
ApiReply transfer(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const Json body = requestObject(config, request);
    const qint64 amount = positiveAmount(body, "amount",
                                         QStringLiteral("Enter an amount above 0."));
    // Cash is the source when the member is absent.
    QString source = QStringLiteral("cash");
    if (readText(body, "source", &source) == Read::Invalid)
        throw Refusal{422, QStringLiteral("The source must be text.")};
    source = source.toLower();
    if (!kCollectionMethods.contains(source))
        throw Refusal{422, QStringLiteral("Money can only leave the cash, upi or card takings.")};
    const QString remarks = remarksOf(body);
    const QString key = idempotencyKeyOf(request);
    // A request without a key stores NULL, so such rows do not share an empty string as their key.
    store.exec(QStringLiteral("INSERT INTO cash_transfers (amount_paise, source, remarks, user_id, "
                              "created_at, idempotency_key) VALUES (?, ?, ?, ?, ?, ?)"),
               {amount, source, remarks, request.session->user.id, timestampNow(),
                key.isEmpty() ? QVariant() : QVariant(key)});
    Json answer = Json::object();
    answer["success"] = true;
    answer["message"] = "Cash out recorded";
    return {200, std::move(answer), {}};
}

// ---- customer ledger ----

ApiReply directPayment(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const Json body = requestObject(config, request);
    const auto offlineId = offlineIdOf(body);
    qint64 customerId = 0;
    if (readId(body, "customer_id", &customerId) != Read::Ok)
        throw Refusal{422, QStringLiteral("Customer not found.")};
    QString type;
    // The result need not be checked, because the next test refuses everything but the two exact
    // values. Unlike the method, the type is not lower-cased, so "Payment" is refused.
    readText(body, "type", &type);
    if (type != u"payment" && type != u"adjustment_charge")
        throw Refusal{422, QStringLiteral("The type must be \"payment\" or "
                                          "\"adjustment_charge\".")};
    const bool payment = type == u"payment";
    const qint64 amount = positiveAmount(body, "amount",
                                         QStringLiteral("Enter an amount above 0."));
    // Stays empty for a charge and is then stored as NULL; a payment without a method counts as
    // cash.
    QString method;
    if (payment) {
        method = QStringLiteral("cash");
        if (readText(body, "payment_method", &method) == Read::Invalid)
            throw Refusal{422, QStringLiteral("The payment method must be text.")};
        method = method.toLower();
        if (!kCollectionMethods.contains(method))
            throw Refusal{422, QStringLiteral("A payment is made by cash, upi or card.")};
    }
    const QString remarks = remarksOf(body);

    qint64 balance = 0;
    qint64 paymentId = 0;
    bool duplicate = false;
    // The offline id is looked up before the ledger is read, so a repeat changes nothing and
    // returns the balance stored with the first record.
    store.transaction([&] {
        if (offlineId) {
            QSqlQuery earlier = store.exec(QStringLiteral("SELECT id, balance_after_paise FROM "
                                                          "customer_payments WHERE offline_id = ?"),
                                           {*offlineId});
            if (earlier.next()) {
                paymentId = storedInt(earlier.value(0), "customer_payments.id");
                balance = storedInt(earlier.value(1), "customer_payments.balance_after_paise");
                duplicate = true;
                return;
            }
        }
        const auto ledger = customerLedger(store, customerId);
        if (!ledger)
            throw Refusal{422, QStringLiteral("Customer not found.")};
        // From a ledger of 500 rupees, a payment of 200 leaves 300 and a charge of 200 makes 700.
        balance = payment ? *ledger - amount : *ledger + amount;
        // Writes a finished balance rather than adding in SQL, so the ledger must be read in this
        // same transaction; a balance read earlier could overwrite another change.
        store.exec(QStringLiteral("UPDATE customers SET ledger_paise = ? WHERE id = ?"),
                   {balance, customerId});
        QSqlQuery insert = store.exec(
                QStringLiteral("INSERT INTO customer_payments (offline_id, customer_id, type, "
                               "amount_paise, payment_method, remarks, balance_after_paise, "
                               "user_id, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                {offlineId ? QVariant(*offlineId) : QVariant(), customerId, type, amount,
                 payment ? QVariant(method) : QVariant(), remarks, balance,
                 request.session->user.id, timestampNow()});
        paymentId = storedInt(insert.lastInsertId(), "customer_payments.id");
    });

    Json answer = Json::object();
    answer["success"] = true;
    answer["message"] = duplicate ? "Already recorded"
                                  : (payment ? "Payment recorded" : "Charge added");
    answer["new_balance"] = toRupees(balance);
    answer["payment_id"] = paymentId;
    if (duplicate)
        answer["duplicate"] = true;
    return {200, std::move(answer), {}};
}

} // namespace

// Binds each path to its handler. The lambdas hold store and config by reference, so both must
// outlive the router.
void addRetailRoutes(Router &router, Store &store, const ServerConfig &config)
{
    using Method = Router::Method;
    router.add(Method::Get, u"pos/data", refusing(Shape::Success, [&store](const ApiRequest &) {
                   return posData(store);
               }));
    router.add(Method::Post, u"pos/customer", refusing(Shape::Success, [&store, &config](const ApiRequest &r) {
                   return createCustomer(store, config, r);
               }));
    // The three routes that book money are wrapped in idempotent, with refusing on the inside, so
    // a Refusal meets refusing first. For sales and direct payments this comes on top of the
    // offline id in the body, which is checked in the handlers' own transactions.
    router.add(Method::Post, u"pos/sale",
               idempotent(store, Shape::Success,
                          refusing(Shape::Success, [&store, &config](const ApiRequest &r) {
                              return submitSale(store, config, r);
                          })));
    router.add(Method::Delete, u"pos/sale/{id}", refusing(Shape::Success, [&store](const ApiRequest &r) {
                   return deleteSale(store, r);
               }));
    router.add(Method::Get, u"pos/sales-history", refusing(Shape::Success, [&store](const ApiRequest &) {
                   return salesHistory(store);
               }));
    router.add(Method::Get, u"pos/daily-stats", refusing(Shape::Success, [&store](const ApiRequest &) {
                   return dailyStats(store);
               }));
    router.add(Method::Post, u"pos/transfer",
               idempotent(store, Shape::Success,
                          refusing(Shape::Success, [&store, &config](const ApiRequest &r) {
                              return transfer(store, config, r);
                          })));
    router.add(Method::Post, u"pos/direct-payment",
               idempotent(store, Shape::Success,
                          refusing(Shape::Success, [&store, &config](const ApiRequest &r) {
                              return directPayment(store, config, r);
                          })));
}

} // namespace backoffice
