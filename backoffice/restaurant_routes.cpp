#include "restaurant_routes.h"

#include "order_slots.h"
#include "records.h"
#include "router.h"
#include "server_config.h"
#include "store.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSet>

#include <cmath>
#include <memory>

Q_LOGGING_CATEGORY(lcRestaurant, "kassora.backoffice.restaurant", QtInfoMsg)

namespace backoffice {

namespace {

// Counted in UTF-16 units, as QString::size() does. It bounds a sale's table_name as well as a
// pushed slot, so a slot that could be pushed can also be named by the sale that ends it.
constexpr qsizetype kMaxSlotLength = 100;
// Applies to floor names too. It stays below kMaxSlotLength because a table's name is also the key
// of its live cart.
constexpr qsizetype kMaxTableNameLength = 50;
// One limit for a pushed cart and for a sale's cart; if they differed, a cart could be shared
// between tills and then be refused at checkout.
constexpr qsizetype kMaxCartLines = 500;
// A sync runs in a single transaction, so this also bounds how long that transaction can get.
constexpr qsizetype kMaxSyncedSales = 1000;
// Far below the point where a double stops holding whole numbers exactly, so the cast to qint64 in
// parseResLine loses nothing.
constexpr qint64 kMaxQty = 100000;
// The fifth miss in a row is the one that starts the lock.
constexpr int kMaxPasscodeFailures = 5;
constexpr int kPasscodeLockMs = 60'000;

// Written in lower case because parseResSale lower-cases the method before looking it up here.
// salesHistory names these four again for its totals, so a method added here needs a total there.
const QStringList kPaymentMethods = {QStringLiteral("cash"), QStringLiteral("upi"),
                                     QStringLiteral("card"), QStringLiteral("credit")};

// The common start of a success reply; callers add their own members to the object it returns.
Json okReply(const char *message)
{
    Json body = Json::object();
    body["status"] = true;
    body["message"] = message;
    return body;
}

// ---- settings ----

Json taxJson(Store &store)
{
    Json tax = Json::object();
    for (const char *key : {"cgst", "sgst", "igst"}) {
        bool ok = false;
        // The key is built from the member name: "cgst" reads the setting "tax_cgst", with "0"
        // standing in when it is not set.
        const double rate = setting(store, QStringLiteral("tax_%1").arg(QLatin1String(key)),
                                    QStringLiteral("0"))
                                    .toDouble(&ok);
        tax[key] = ok && std::isfinite(rate) ? rate : 0.0;
    }
    return tax;
}

// Only the members the business has set.
Json businessJson(Store &store)
{
    Json business = Json::object();
    for (const char *key : {"name", "address", "gst", "mobile"}) {
        const QString value = setting(store, QStringLiteral("business_%1").arg(QLatin1String(key)));
        if (!value.isEmpty())
            business[key] = toStdString(value);
    }
    return business;
}

// ---- menu and tables ----

Json menuJson(Store &store)
{
    // The values are read by position below, so a column added to the SELECT belongs at the end,
    // or the indexes after it must shift.
    QSqlQuery query = store.exec(QStringLiteral(
            "SELECT id, name, sku, selling_paise, small_paise, medium_paise, large_paise, "
            "half_paise, allow_loose_sale, unit_type, notes FROM menu_items ORDER BY id"));
    Json list = Json::array();
    while (query.next()) {
        Json item = Json::object();
        item["id"] = storedInt(query.value(0), "menu_items.id");
        item["name"] = toStdString(query.value(1).toString());
        item["sku"] = toStdString(query.value(2).toString());
        item["selling_price"] = toRupees(storedInt(query.value(3), "menu_items.selling_paise"));
        item["price_small"] = toRupees(storedInt(query.value(4), "menu_items.small_paise"));
        item["price_medium"] = toRupees(storedInt(query.value(5), "menu_items.medium_paise"));
        item["price_large"] = toRupees(storedInt(query.value(6), "menu_items.large_paise"));
        // The column and the reply member have different names here: half_paise goes out as
        // price_per_sub_unit.
        item["price_per_sub_unit"] = toRupees(storedInt(query.value(7), "menu_items.half_paise"));
        item["allow_loose_sale"] = storedInt(query.value(8), "menu_items.allow_loose_sale");
        item["unit_type"] = toStdString(query.value(9).toString());
        item["notes"] = toStdString(query.value(10).toString());
        list.push_back(std::move(item));
    }
    return list;
}

// A table as stored. Its name doubles as the key of its cart in live_carts, which is how
// liveTables joins the two.
struct DiningTable {
    qint64 id = 0;
    QString name;
    QString floorName;
};

// Floors in the order they were first used, tables in the order they were made.
QList<DiningTable> diningTables(Store &store)
{
    // The subquery ranks a floor by its lowest table id. With tables 1 (Main), 2 (Roof) and 3
    // (Main), Main ranks 1 and Roof ranks 2, so the order is 1, 3, 2. Two floors cannot share a
    // lowest id, so the tables of one floor stay together.
    QSqlQuery query = store.exec(QStringLiteral(
            "SELECT id, name, floor_name FROM dining_tables t ORDER BY "
            "(SELECT MIN(id) FROM dining_tables f WHERE f.floor_name = t.floor_name), id"));
    QList<DiningTable> tables;
    while (query.next())
        tables.append({storedInt(query.value(0), "dining_tables.id"), query.value(1).toString(),
                       query.value(2).toString()});
    return tables;
}

// Used by both posData and createTable, so a newly made table has the same members as one from the
// list.
Json tableJson(const DiningTable &table)
{
    Json json = Json::object();
    json["id"] = table.id;
    json["name"] = toStdString(table.name);
    json["floor_name"] = toStdString(table.floorName);
    return json;
}

// A live slot's stored lines: nullopt when the slot has no row; a value
// that is not an array when the stored text is damaged.
std::optional<Json> heldLines(Store &store, const QString &slot)
{
    QSqlQuery query = store.exec(QStringLiteral("SELECT lines FROM live_carts WHERE slot = ?"), {slot});
    if (!query.next())
        return std::nullopt;
    const QByteArray text = query.value(0).toString().toUtf8();
    return Json::parse(text.cbegin(), text.cend(), nullptr, false);
}

// A sale of an order that a sale closed already: the invoice that paid it.
struct AlreadyPaid {
    QString invoice;
};

QString lineOrderId(const Json &line)
{
    const auto order = line.is_object() ? line.find("order") : line.end();
    if (order == line.end() || !order->is_string() || order->get_ref<const std::string &>().empty()
        || order->get_ref<const std::string &>().size() > 100)
        return {};
    return toQString(order->get<std::string>());
}

QStringList orderIdsOf(const Json &lines)
{
    QStringList ids;
    for (const Json &line : lines)
        if (const QString id = lineOrderId(line); !id.isEmpty() && !ids.contains(id))
            ids.append(id);
    return ids;
}

// The invoice that closed this order of the slot, if a sale did.
std::optional<QString> closedBy(Store &store, const QString &slot, const QString &orderId)
{
    QSqlQuery query = store.exec(QStringLiteral("SELECT invoice_number FROM closed_order_ids "
                                                "WHERE slot = ? AND order_id = ?"),
                                 {slot, orderId});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

// The lines of a pushed slot without those of orders a sale closed.
Json withoutPaidLines(Store &store, const QString &slot, const Json &lines, bool *dropped)
{
    Json kept = Json::array();
    QHash<QString, bool> paid;
    for (const Json &line : lines) {
        const QString id = lineOrderId(line);
        if (!id.isEmpty()) {
            const auto known = paid.constFind(id);
            const bool closed = known != paid.cend() ? *known : paid.insert(id, closedBy(store, slot, id).has_value()).value();
            if (closed) {
                *dropped = true;
                continue;
            }
        }
        kept.push_back(line);
    }
    return kept;
}

// Whether every line of the live slot names its order.
bool slotNamesOrders(Store &store, const QString &slot)
{
    const std::optional<Json> lines = heldLines(store, slot);
    if (!lines)
        return true;
    if (!lines->is_array())
        return false;
    return std::all_of(lines->begin(), lines->end(), [](const Json &line) { return !lineOrderId(line).isEmpty(); });
}

// Takes the lines of orders a sale closed out of a live slot (an order slot
// left with none goes); the new stamp makes every till take the result.
void dropPaidLines(Store &store, const QString &slot, const QString &placedOrder = {})
{
    const std::optional<Json> lines = heldLines(store, slot);
    if (!lines || !lines->is_array())
        return;
    bool dropped = false;
    const Json open = withoutPaidLines(store, slot, *lines, &dropped);
    if (!dropped)
        return;
    if (open.empty() && isOrderSlot(slot)) {
        store.exec(QStringLiteral("DELETE FROM live_carts WHERE slot = ?"), {slot});
        storeStamp(store, slot, serverStamp(store, slot, true, placedOrder));
        return;
    }
    store.exec(QStringLiteral("UPDATE live_carts SET lines = ?, updated_at = ? WHERE slot = ?"),
               {QString::fromStdString(open.dump(-1, ' ', false, Json::error_handler_t::replace)), timestampNow(), slot});
    storeStamp(store, slot, serverStamp(store, slot, false, placedOrder));
}

// ---- live carts ----

struct LiveSlot {
    // A table's name, a pickup or delivery order's name, or another name a till chose for a cart.
    QString slot;
    Json lines; // array of line objects
};

// Reads the slots in the order they were first stored: syncLiveCart gives a position on insert and
// keeps it on update. The slot name settles ties.
QList<LiveSlot> liveSlots(Store &store)
{
    QSqlQuery query = store.exec(
            QStringLiteral("SELECT slot, lines FROM live_carts ORDER BY position, slot"));
    QList<LiveSlot> openSlots;
    while (query.next()) {
        const QByteArray text = query.value(1).toString().toUtf8();
        // The last argument turns exceptions off: broken text gives a discarded value, which fails
        // the is_array() test below instead of throwing.
        Json lines = Json::parse(text.cbegin(), text.cend(), nullptr, false);
        if (!lines.is_array()) {
            // Shown empty rather than failing every terminal's poll; the
            // next push for the slot replaces it.
            qCWarning(lcRestaurant) << "damaged live cart, shown empty";
            lines = Json::array();
        }
        // Lines stay as the tills sent them, but a price reads as an
        // amount everywhere else does: 599.0, not 599 or "599".
        for (Json &line : lines) {
            // A price that cannot be read as a number leaves the line exactly as it was sent.
            double price = 0;
            if (line.is_object() && readNumber(line, "price", &price) == Read::Ok)
                line["price"] = price;
        }
        openSlots.append({query.value(0).toString(), std::move(lines)});
    }
    return openSlots;
}

Json liveCartsJson(Store &store)
{
    Json carts = Json::object();
    // The temporary list lives until the loop ends, so the lines can be moved out of it instead of
    // copied.
    for (LiveSlot &slot : liveSlots(store))
        carts[toStdString(slot.slot)] = std::move(slot.lines);
    return carts;
}

// An invalid value falls back just as an absent one does. That leniency suits a running total for
// display; parseResLine is strict where a sale is recorded.
double numberOr(const Json &line, const char *name, double fallback)
{
    double value = 0;
    return readNumber(line, name, &value) == Read::Ok ? value : fallback;
}

// Running amount of a cart before tax; a line's missing quantity counts 1.
double cartTotal(const Json &lines)
{
    // Lines are turned into paise before they are added, so rounding errors of doubles do not pile
    // up over a long cart.
    qint64 paise = 0;
    for (const Json &line : lines) {
        if (!line.is_object())
            continue;
        // "qty" is tried first, then "quantity", then 1. A line with price 120 and quantity 2 adds
        // 240; with neither quantity member it adds 120.
        const double qty = numberOr(line, "qty", numberOr(line, "quantity", 1));
        const double amount = numberOr(line, "price", 0) * qty;
        // The bound comes before toPaise() so that the conversion gets a value in range. NaN fails
        // the comparison too, so such a line adds nothing.
        if (std::fabs(amount) <= kMaxRupees)
            paise += toPaise(amount);
    }
    return toRupees(paise);
}

// The entry shape shared by tables and special orders in liveTables. Whether a table is occupied
// follows from its cart alone; no separate flag is stored.
Json tableEntry(const QString &name, const QString &floorName, const Json &lines)
{
    Json entry = Json::object();
    entry["name"] = toStdString(name);
    entry["floor_name"] = toStdString(floorName);
    entry["status"] = lines.empty() ? "available" : "occupied";
    entry["total"] = cartTotal(lines);
    entry["cart"] = lines;
    return entry;
}

// A placed order's lines are deleted; the digest of what it held is kept,
// so a stale copy of it is known (unless a closed order is remembered already).
void closeOrderSlot(Store &store, const QString &slot)
{
    const std::optional<Json> lines = heldLines(store, slot);
    if (lines && !closedOrderDigest(store, slot) && lines->is_array() && !lines->empty())
        rememberClosedOrder(store, slot, cartDigest(*lines));
    store.exec(QStringLiteral("DELETE FROM live_carts WHERE slot = ?"), {slot});
}

// A placed order's stamp names the order: lines of another order under the
// same number (opened where the news could not reach) stay, stamped after
// the gone one so every till takes them. Stores the stamp; true when lines stayed.
bool keepOtherOrder(Store &store, const QString &slot, const SlotStamp &gone)
{
    Json others = Json::array();
    const std::optional<Json> lines = gone.order.isEmpty() ? std::nullopt : heldLines(store, slot);
    if (lines && lines->is_array())
        for (const Json &line : *lines)
            if (const QString order = lineOrderId(line); !order.isEmpty() && order != gone.order)
                others.push_back(line);
    if (others.empty()) {
        storeStamp(store, slot, gone);
        return false;
    }
    store.exec(QStringLiteral("UPDATE live_carts SET lines = ?, updated_at = ? WHERE slot = ?"),
               {QString::fromStdString(others.dump(-1, ' ', false, Json::error_handler_t::replace)), timestampNow(), slot});
    storeStamp(store, slot, SlotStamp{gone.counter + 1, QString::fromLatin1(kServerTerminal), false, {}});
    return true;
}

ApiReply syncLiveCart(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const Json body = requestObject(config, request);
    const auto carts = body.find("carts");
    if (carts == body.end() || !carts->is_object())
        throw Refusal{422, QStringLiteral("The carts must be an object of slot lists.")};

    // Checked in full before anything is written: a push is taken whole or not at all.
    struct PushedSlot {
        QString slot;
        Json lines;
        QString orderDigest; // set for a pickup/delivery slot with lines
        bool empty = false;
    };
    QList<PushedSlot> pushed;
    for (auto it = carts->begin(); it != carts->end(); ++it) {
        if (!it->is_array())
            continue; // not a slot list; the tills skip such members too
        const QString slot = toQString(it.key());
        if (slot.trimmed().isEmpty())
            continue;
        if (slot.size() > kMaxSlotLength)
            throw Refusal{422, QStringLiteral("A slot name is too long.")};
        if (qsizetype(it->size()) > kMaxCartLines)
            throw Refusal{422, QStringLiteral("The cart of %1 has too many lines.").arg(slot)};
        for (const Json &line : *it) {
            if (!line.is_object())
                throw Refusal{422, QStringLiteral("A line of %1 is not an object.").arg(slot)};
        }
        pushed.append({slot, *it, isOrderSlot(slot) && !it->empty() ? cartDigest(*it) : QString(), it->empty()});
    }
    const QHash<QString, SlotStamp> stamps = pushedStamps(*carts);

    qint64 applied = 0;
    store.transaction([&] {
        const QString now = timestampNow();
        // A stamped slot is taken only when its stamp is newer than the one
        // kept: a till's copy of a slot another till changed since is older.
        const auto isNewer = [&](const QString &slot) {
            const auto stamp = stamps.constFind(slot);
            if (stamp == stamps.cend())
                return true;
            const std::optional<SlotStamp> kept = storedStamp(store, slot);
            return !kept || stamp->newerThan(*kept);
        };
        for (const auto &[slot, lines, orderDigest, empty] : pushed) {
            const auto stamp = stamps.constFind(slot);
            const bool stamped = stamp != stamps.cend();
            if (!isNewer(slot))
                continue;
            if (isOrderSlot(slot)) {
                // A placed order: gone by its stamp, or (from a till that does
                // not stamp) sent once as an empty list. Its number is reused
                // later; that is no new order, so a closed one stays known.
                if (stamped ? stamp->gone : empty) {
                    if (!stamped || !keepOtherOrder(store, slot, *stamp))
                        closeOrderSlot(store, slot);
                    if (!stamped)
                        storeStamp(store, slot, serverStamp(store, slot, true));
                    ++applied;
                    continue;
                }
                if (!orderDigest.isEmpty()) {
                    if (const auto closed = closedOrderDigest(store, slot)) {
                        if (*closed == orderDigest)
                            continue; // a stale copy of the paid order
                        forgetClosedOrder(store, slot);
                    }
                }
            }
            // A till that has not heard of a sale yet still holds its lines.
            bool dropped = false;
            const Json open = withoutPaidLines(store, slot, lines, &dropped);
            if (dropped && open.empty() && isOrderSlot(slot)) {
                closeOrderSlot(store, slot);
                storeStamp(store, slot, SlotStamp{(stamped ? stamp->counter : 0) + 1, QString::fromLatin1(kServerTerminal), true, {}});
                continue;
            }
            ++applied;
            store.exec(QStringLiteral(
                               "INSERT INTO live_carts (slot, lines, position, updated_at) "
                               "VALUES (?, ?, (SELECT COALESCE(MAX(position), 0) + 1 FROM "
                               "live_carts), ?) ON CONFLICT(slot) DO UPDATE SET "
                               "lines = excluded.lines, updated_at = excluded.updated_at"),
                       {slot, QString::fromStdString(open.dump(-1, ' ', false, Json::error_handler_t::replace)), now});
            // Unstamped, or changed here, it is news to the stamping tills
            // too: stamped just after what they know.
            SlotStamp kept = !stamped ? serverStamp(store, slot, false)
                    : dropped          ? SlotStamp{stamp->counter + 1, QString::fromLatin1(kServerTerminal), false, {}}
                                       : *stamp;
            kept.gone = false;
            storeStamp(store, slot, kept);
        }
        // Orders placed, said by their stamp alone.
        for (auto it = stamps.cbegin(); it != stamps.cend(); ++it) {
            if (!it->gone || carts->contains(toStdString(it.key())) || !isOrderSlot(it.key())
                || !isNewer(it.key()))
                continue;
            if (!keepOtherOrder(store, it.key(), *it))
                closeOrderSlot(store, it.key());
            ++applied;
        }
    });
    Json answer = okReply("Live carts saved");
    answer["slots"] = applied;
    return {200, std::move(answer), {}};
}

ApiReply posData(Store &store)
{
    Json tables = Json::array();
    for (const DiningTable &table : diningTables(store))
        tables.push_back(tableJson(table));
    Json data = Json::object();
    data["products"] = menuJson(store);
    data["tables"] = std::move(tables);
    data["customers"] = customersJson(store);
    data["tax"] = taxJson(store);
    data["business"] = businessJson(store);
    data["live_carts"] = liveCartsJson(store);
    data["live_carts"][kStampsMember] = stampsJson(store);
    Json answer = Json::object();
    answer["status"] = true;
    answer["data"] = std::move(data);
    return {200, std::move(answer), {}};
}

// Joins tables and live carts by name in memory: one pass over the tables for "dine_in", then one
// over the slots no table has claimed for "special".
ApiReply liveTables(Store &store)
{
    QList<LiveSlot> openSlots = liveSlots(store);
    // Maps a slot name to its index in openSlots, so that list must not be reordered or moved from
    // until both loops are done.
    QHash<QString, qsizetype> slotIndex;
    for (qsizetype i = 0; i < openSlots.size(); ++i)
        slotIndex.insert(openSlots[i].slot, i);

    Json dineIn = Json::array();
    // Collects the names the first loop has covered; without it, a table's cart would appear again
    // among the special orders.
    QSet<QString> tableNames;
    for (const DiningTable &table : diningTables(store)) {
        tableNames.insert(table.name);
        // A table whose cart was not pushed yet has no slot; it gets an empty array and so shows
        // as available.
        const auto found = slotIndex.constFind(table.name);
        Json entry = tableEntry(table.name, table.floorName,
                                found == slotIndex.cend() ? Json::array()
                                                          : openSlots[*found].lines);
        // tableEntry() has no id because special orders have none, so a table's id is added around
        // the shared members here.
        Json withId = Json::object();
        withId["id"] = table.id;
        withId.update(entry);
        dineIn.push_back(std::move(withId));
    }

    // Open orders: every pickup and delivery slot, and any other slot that
    // is not a table but holds lines (a walk-in cart).
    Json special = Json::array();
    for (const LiveSlot &slot : openSlots) {
        if (tableNames.contains(slot.slot))
            continue;
        // An empty kind marks a slot that is not a pickup or delivery order. Such a slot is listed
        // as a walk-in while it holds lines, whereas an order slot is listed even when its lines
        // are empty, as a damaged cart's are.
        const QString kind = isOrderSlot(slot.slot) ? orderKind(slot.slot) : QString();
        if (kind.isEmpty() && slot.lines.empty())
            continue;
        const QString floor = kind == u"delivery" ? QStringLiteral("Delivery")
                : kind == u"pickup"               ? QStringLiteral("Pickup")
                                                  : QStringLiteral("Walk-in");
        special.push_back(tableEntry(slot.slot, floor, slot.lines));
    }

    Json data = Json::object();
    data["dine_in"] = std::move(dineIn);
    data["special"] = std::move(special);
    data["tax"] = taxJson(store);
    Json answer = Json::object();
    answer["status"] = true;
    answer["data"] = std::move(data);
    return {200, std::move(answer), {}};
}

// Checks the input, then looks up the name and inserts the table in one transaction. The refusals
// for bad input come before the store is touched.
ApiReply createTable(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const Json body = requestObject(config, request);
    QString name;
    if (readText(body, "name", &name) != Read::Ok)
        throw Refusal{422, QStringLiteral("The table name is required.")};
    if (name.size() > kMaxTableNameLength)
        throw Refusal{422, QStringLiteral("The table name is too long.")};
    // Checkout would treat such a table as an order and drop its slot.
    if (isOrderSlot(name))
        throw Refusal{422, QStringLiteral("A table name cannot begin with \"Pickup\" or "
                                          "\"Delivery\".")};
    QString floor;
    // Absent and Invalid part ways here: a missing floor falls through to the default below, while
    // a value of the wrong type is refused.
    if (readText(body, "floor_name", &floor) == Read::Invalid)
        throw Refusal{422, QStringLiteral("The floor name must be text.")};
    if (floor.isEmpty())
        floor = QStringLiteral("Main Floor");
    if (floor.size() > kMaxTableNameLength)
        throw Refusal{422, QStringLiteral("The floor name is too long.")};

    // The id is 0 until the insert below has given the real one.
    DiningTable table{0, name, floor};
    // The lookup and the insert belong in the same transaction; apart, another request could take
    // the name between them.
    store.transaction([&] {
        QSqlQuery existing = store.exec(
                QStringLiteral("SELECT name, floor_name FROM dining_tables WHERE name = ?"),
                {name});
        // One name, one cart: the same name on another floor would share it.
        if (existing.next())
            throw Refusal{409, QStringLiteral("Table \"%1\" already exists on %2.")
                                       .arg(existing.value(0).toString(),
                                            existing.value(1).toString())};
        QSqlQuery insert = store.exec(
                QStringLiteral("INSERT INTO dining_tables (name, floor_name) VALUES (?, ?)"),
                {name, floor});
        table.id = storedInt(insert.lastInsertId(), "dining_tables.id");
    });
    Json answer = okReply("Table created");
    answer["table"] = tableJson(table);
    return {201, std::move(answer), {}};
}

// ---- sales ----

struct ResLine {
    // Empty for a line that names no product id. It is stored as NULL, not 0, and sameResSale
    // keeps the two apart.
    std::optional<qint64> productId;
    QString name;
    QString sku;
    QString variant;
    QString notes;
    QString unit;
    // In rupees as a double, unlike the paise amounts of the sale. It is stored and compared as
    // that same double.
    double price = 0;
    // A whole number from 1 to kMaxQty once parseResLine has returned.
    qint64 qty = 0;
};

struct ResSaleInput {
    std::optional<QString> offlineId;
    QList<ResLine> lines;
    QString cartDigest; // the order the sale ends, see cartDigest()
    QStringList orderIds; // the orders its lines name (the tills' "order" member)
    qint64 totalPaise = 0;
    qint64 paidPaise = 0;
    qint64 discountPaise = 0;
    qint64 cgstPaise = 0;
    qint64 sgstPaise = 0;
    qint64 igstPaise = 0;
    QString paymentMethod;
    QString tableName;
    std::optional<qint64> customerId;
};

// Relies on readText() leaving value untouched unless it reads a text. A member of the wrong type
// therefore gives the fallback too, without a refusal.
QString textOr(const Json &object, const char *name, const QString &fallback)
{
    QString value = fallback;
    readText(object, name, &value);
    return value;
}

// A non-negative amount; fallback when absent.
qint64 amountOf(const Json &object, const char *name, qint64 fallback, const QString &label)
{
    double value = 0;
    switch (readNumber(object, name, &value)) {
    case Read::Absent:
        // Used for a missing member, not for 0. A paid_amount of 0 stays 0 and leaves the whole
        // total due, while a missing one counts as paid in full.
        return fallback;
    case Read::Invalid:
        break;
    case Read::Ok:
        // Tested before the conversion, so toPaise() gets a value in range. A negative or
        // oversized amount leaves the switch and meets the same refusal as an invalid one.
        if (value >= 0 && value <= kMaxRupees)
            return toPaise(value);
        break;
    }
    throw Refusal{422, QStringLiteral("The %1 must be a number of 0 or more.").arg(label)};
}

ResLine parseResLine(const Json &line, qsizetype index)
{
    const QString where = QStringLiteral("Cart line %1").arg(index + 1);
    if (!line.is_object())
        throw Refusal{422, where + QStringLiteral(" is not an object.")};
    ResLine parsed;
    qint64 id = 0;
    switch (readId(line, "id", &id)) {
    case Read::Ok:
        parsed.productId = id;
        break;
    case Read::Invalid:
        throw Refusal{422, where + QStringLiteral(" has an invalid product id.")};
    // A line without an id is allowed; productId stays empty.
    case Read::Absent:
        break;
    }
    if (readText(line, "name", &parsed.name) != Read::Ok)
        throw Refusal{422, where + QStringLiteral(" has no name.")};
    if (readNumber(line, "price", &parsed.price) != Read::Ok || parsed.price < 0
        || parsed.price > kMaxRupees)
        throw Refusal{422, where + QStringLiteral(" has no valid price.")};
    double qty = 0;
    // "quantity" is consulted when "qty" is absent, not when it is invalid: a broken "qty" is
    // refused rather than papered over by the other member.
    if (readNumber(line, "qty", &qty) == Read::Absent)
        readNumber(line, "quantity", &qty);
    // With neither member present qty is still 0 and fails the first test. 2.5 fails the last one,
    // since its truncated value is 2. The range is tested before the cast below, because casting a
    // double that does not fit in qint64 is undefined.
    if (qty < 1 || qty > double(kMaxQty) || std::trunc(qty) != qty)
        throw Refusal{422, where + QStringLiteral(" needs a whole quantity of 1 or more.")};
    parsed.qty = qint64(qty);
    // These four are descriptive, so a missing or mistyped value gets a default instead of costing
    // the till its sale.
    parsed.sku = textOr(line, "sku", {});
    parsed.variant = textOr(line, "variant", QStringLiteral("base"));
    parsed.notes = textOr(line, "notes", {});
    parsed.unit = textOr(line, "unit", QStringLiteral("unit"));
    return parsed;
}

ResSaleInput parseResSale(const Json &body)
{
    if (!body.is_object())
        throw Refusal{422, QStringLiteral("A sale must be an object.")};
    ResSaleInput sale;
    sale.offlineId = offlineIdOf(body);
    const auto cart = body.find("cart");
    if (cart == body.end() || !cart->is_array() || cart->empty())
        throw Refusal{422, QStringLiteral("Cart is empty.")};
    if (qsizetype(cart->size()) > kMaxCartLines)
        throw Refusal{422, QStringLiteral("The cart has too many lines.")};
    for (qsizetype i = 0; i < qsizetype(cart->size()); ++i)
        sale.lines.append(parseResLine((*cart)[size_t(i)], i));
    sale.cartDigest = cartDigest(*cart);
    sale.orderIds = orderIdsOf(*cart);

    double total = 0;
    if (readNumber(body, "total_amount", &total) != Read::Ok || total < 0 || total > kMaxRupees)
        throw Refusal{422, QStringLiteral("The total amount must be a number of 0 or more.")};
    sale.totalPaise = toPaise(total);
    sale.paidPaise = amountOf(body, "paid_amount", sale.totalPaise, QStringLiteral("paid amount"));
    sale.discountPaise = amountOf(body, "discount", 0, QStringLiteral("discount"));
    sale.cgstPaise = amountOf(body, "cgst", 0, QStringLiteral("CGST"));
    sale.sgstPaise = amountOf(body, "sgst", 0, QStringLiteral("SGST"));
    sale.igstPaise = amountOf(body, "igst", 0, QStringLiteral("IGST"));

    sale.paymentMethod = QStringLiteral("cash");
    if (readText(body, "payment_method", &sale.paymentMethod) == Read::Invalid)
        throw Refusal{422, QStringLiteral("The payment method must be text.")};
    sale.paymentMethod = sale.paymentMethod.toLower();
    if (!kPaymentMethods.contains(sale.paymentMethod))
        throw Refusal{422, QStringLiteral("Unknown payment method \"%1\".").arg(sale.paymentMethod)};

    if (readText(body, "table_name", &sale.tableName) != Read::Ok)
        throw Refusal{422, QStringLiteral("The sale names no table or order.")};
    if (sale.tableName.size() > kMaxSlotLength)
        throw Refusal{422, QStringLiteral("The table name is too long.")};

    qint64 customerId = 0;
    switch (readId(body, "customer_id", &customerId)) {
    case Read::Invalid:
        throw Refusal{422, QStringLiteral("Customer not found.")};
    case Read::Ok:
        sale.customerId = customerId;
        break;
    case Read::Absent:
        break;
    }
    return sale;
}

// For a duplicate, id and invoice are those of the sale recorded earlier, and nothing was written
// this time.
struct ResSaleResult {
    qint64 id = 0;
    QString invoice;
    bool duplicate = false;
};

// What a sale does to its live slot: a sale placed live ends its order; a
// queued one synced later ends a pickup/delivery order only while the slot
// still holds it (the number may be reused by now) and leaves tables alone.
enum class Slot { Clear, ClearSameOrder };

// Whether the stored sale holds exactly what `sale` would store: a replay
// of the same record, not another sale under the same offline_id.
bool sameResSale(Store &store, qint64 saleId, const ResSaleInput &sale)
{
    // Compares what the till sent. The invoice number, user, time and due amount are set while
    // recording, so they are left out; a deleted sale is not filtered out either.
    QSqlQuery row = store.exec(QStringLiteral("SELECT customer_id, table_name, total_paise, paid_paise, "
                                              "discount_paise, cgst_paise, sgst_paise, igst_paise, "
                                              "payment_method FROM res_sales WHERE id = ?"),
                               {saleId});
    if (!row.next())
        return false;
    // NULL becomes an empty optional, so a sale without a customer matches just another sale
    // without one.
    const std::optional<qint64> customer = row.value(0).isNull()
            ? std::nullopt
            : std::optional<qint64>(storedInt(row.value(0), "res_sales.customer_id"));
    if (customer != sale.customerId || row.value(1).toString() != sale.tableName
        || storedInt(row.value(2), "res_sales.total_paise") != sale.totalPaise
        || storedInt(row.value(3), "res_sales.paid_paise") != sale.paidPaise
        || storedInt(row.value(4), "res_sales.discount_paise") != sale.discountPaise
        || storedInt(row.value(5), "res_sales.cgst_paise") != sale.cgstPaise
        || storedInt(row.value(6), "res_sales.sgst_paise") != sale.sgstPaise
        || storedInt(row.value(7), "res_sales.igst_paise") != sale.igstPaise
        || row.value(8).toString() != sale.paymentMethod)
        return false;

    QSqlQuery items = store.exec(QStringLiteral("SELECT product_id, name, sku, price, qty, variant, notes, "
                                                "unit FROM res_sale_items WHERE sale_id = ? ORDER BY id"),
                                 {saleId});
    // Counts the stored items matched so far. A stored item too many is caught inside the loop, a
    // sent line too many by the last test: two stored items against three sent lines end with 2 ==
    // 3, which is false.
    qsizetype index = 0;
    while (items.next()) {
        if (index >= sale.lines.size())
            return false;
        const ResLine &line = sale.lines.at(index++);
        const std::optional<qint64> product = items.value(0).isNull()
                ? std::nullopt
                : std::optional<qint64>(storedInt(items.value(0), "res_sale_items.product_id"));
        // The exact comparison of the prices is intended: a replay parses to the same double that
        // was stored the first time.
        if (product != line.productId || items.value(1).toString() != line.name
            || items.value(2).toString() != line.sku
            || storedReal(items.value(3), "res_sale_items.price") != line.price
            || storedInt(items.value(4), "res_sale_items.qty") != line.qty
            || items.value(5).toString() != line.variant || items.value(6).toString() != line.notes
            || items.value(7).toString() != line.unit)
            return false;
    }
    return index == sale.lines.size();
}

// Whether the live slot holds lines other than the order with this digest.
// A damaged slot counts as another order: it is not deleted unseen.
bool holdsOtherOrder(Store &store, const QString &slot, const QString &digest)
{
    const std::optional<Json> lines = heldLines(store, slot);
    if (!lines)
        return false;
    if (!lines->is_array())
        return true;
    return !lines->empty() && cartDigest(*lines) != digest;
}

// Records one sale, or finds the same sale recorded earlier under its
// offline_id (deleted ones included). Call inside a transaction.
ResSaleResult recordResSale(Store &store, const ResSaleInput &sale, qint64 userId, Slot slot)
{
    // Tills pick offline ids by the millisecond, so two of them can send
    // different sales under one id: only the same content is a replay.
    bool idTaken = false;
    if (sale.offlineId) {
        QSqlQuery earlier = store.exec(
                QStringLiteral("SELECT id, invoice_number, offline_id FROM res_sales "
                               "WHERE offline_id = ? OR shared_offline_id = ? ORDER BY id"),
                {*sale.offlineId, *sale.offlineId});
        while (earlier.next()) {
            const qint64 id = storedInt(earlier.value(0), "res_sales.id");
            idTaken = idTaken || !earlier.value(2).isNull();
            if (sameResSale(store, id, sale))
                return {id, earlier.value(1).toString(), true};
        }
    }
    // The same order sold again (two tills at once, or a stale copy of it).
    for (const QString &orderId : sale.orderIds)
        if (const std::optional<QString> invoice = closedBy(store, sale.tableName, orderId))
            throw AlreadyPaid{*invoice};
    // What a known customer leaves unpaid goes on their ledger.
    qint64 duePaise = 0;
    if (sale.customerId) {
        if (!customerLedger(store, *sale.customerId))
            throw Refusal{422, QStringLiteral("Customer not found.")};
        duePaise = qMax<qint64>(0, sale.totalPaise - sale.paidPaise);
        if (duePaise > 0)
            store.exec(QStringLiteral("UPDATE customers SET ledger_paise = ledger_paise + ? "
                                      "WHERE id = ?"),
                       {duePaise, *sale.customerId});
    }

    ResSaleResult result;
    result.invoice = nextInvoiceNumber(store, QStringLiteral("RES"));
    QSqlQuery insert = store.exec(
            QStringLiteral("INSERT INTO res_sales (invoice_number, offline_id, shared_offline_id, "
                           "user_id, customer_id, table_name, total_paise, paid_paise, "
                           "discount_paise, cgst_paise, sgst_paise, igst_paise, due_paise, "
                           "payment_method, created_at) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            {result.invoice,
             sale.offlineId && !idTaken ? QVariant(*sale.offlineId) : QVariant(),
             sale.offlineId && idTaken ? QVariant(*sale.offlineId) : QVariant(), userId,
             sale.customerId ? QVariant(*sale.customerId) : QVariant(), sale.tableName,
             sale.totalPaise, sale.paidPaise, sale.discountPaise, sale.cgstPaise, sale.sgstPaise,
             sale.igstPaise, duePaise, sale.paymentMethod, timestampNow()});
    result.id = storedInt(insert.lastInsertId(), "res_sales.id");
    for (const QString &orderId : sale.orderIds)
        store.exec(QStringLiteral("INSERT INTO closed_order_ids (slot, order_id, invoice_number, closed_at) "
                                  "VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING"),
                   {sale.tableName, orderId, result.invoice, timestampNow()});
    for (const ResLine &line : sale.lines)
        store.exec(QStringLiteral("INSERT INTO res_sale_items (sale_id, product_id, name, sku, "
                                  "price, qty, variant, notes, unit) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {result.id, line.productId ? QVariant(*line.productId) : QVariant(), line.name,
                    line.sku, line.price, line.qty, line.variant, line.notes, line.unit});

    // The slot's new stamp comes after every copy the tills had of the order,
    // so none of them brings the paid dishes back.
    if (!sale.orderIds.isEmpty() && slotNamesOrders(store, sale.tableName)) {
        // Lines that name their order: only the orders sales closed leave
        // (another order under the same number, or dishes added meanwhile, stay).
        dropPaidLines(store, sale.tableName, sale.orderIds.value(0));
        if (isOrderSlot(sale.tableName))
            rememberClosedOrder(store, sale.tableName, sale.cartDigest); // for tills that do not name orders
    } else if (isOrderSlot(sale.tableName)) {
        if (slot == Slot::Clear || !holdsOtherOrder(store, sale.tableName, sale.cartDigest)) {
            store.exec(QStringLiteral("DELETE FROM live_carts WHERE slot = ?"), {sale.tableName});
            rememberClosedOrder(store, sale.tableName, sale.cartDigest);
            storeStamp(store, sale.tableName, serverStamp(store, sale.tableName, true));
        } else {
            dropPaidLines(store, sale.tableName);
        }
    } else if (slot == Slot::Clear) {
        store.exec(QStringLiteral("UPDATE live_carts SET lines = '[]', updated_at = ? "
                                  "WHERE slot = ?"),
                   {timestampNow(), sale.tableName});
        storeStamp(store, sale.tableName, serverStamp(store, sale.tableName, false));
    } else {
        // A queued sale that arrives late leaves the slot's other dishes,
        // but not the lines of the order it paid.
        dropPaidLines(store, sale.tableName);
    }
    return result;
}

ApiReply submitResSale(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const ResSaleInput sale = parseResSale(requestObject(config, request));
    ResSaleResult result;
    // A sale placed live ends its order, so its slot is cleared with it.
    try {
        store.transaction([&] {
            result = recordResSale(store, sale, request.session->user.id, Slot::Clear);
        });
    } catch (const AlreadyPaid &paid) {
        Json answer = Json::object();
        answer["status"] = false;
        answer["already_paid"] = true;
        answer["invoice"] = toStdString(paid.invoice);
        answer["message"] = toStdString(QStringLiteral("This order was paid already (%1).").arg(paid.invoice));
        return {409, std::move(answer), {}};
    }
    Json answer = okReply(result.duplicate ? "Order already recorded" : "Order placed");
    answer["invoice"] = toStdString(result.invoice);
    answer["sale_id"] = result.id;
    if (result.duplicate)
        answer["duplicate"] = true;
    return {200, std::move(answer), {}};
}

ApiReply syncSales(Store &store, const ServerConfig &config, const ApiRequest &request)
{
    const Json body = requestObject(config, request);
    const auto sales = body.find("sales");
    if (sales == body.end() || !sales->is_array())
        throw Refusal{422, QStringLiteral("The sales must be a list.")};
    if (qsizetype(sales->size()) > kMaxSyncedSales)
        throw Refusal{422, QStringLiteral("Too many sales in one sync.")};

    // The till drops its whole queue on success, so a record that can never
    // be accepted is kept aside for a person instead of blocking the rest.
    qint64 synced = 0;
    qint64 duplicates = 0;
    Json rejected = Json::array();
    Json invoices = Json::array();
    store.transaction([&] {
        for (size_t i = 0; i < sales->size(); ++i) {
            const Json &record = (*sales)[i];
            try {
                const ResSaleInput sale = parseResSale(record);
                ResSaleResult result;
                try {
                    result = recordResSale(store, sale, request.session->user.id, Slot::ClearSameOrder);
                } catch (const AlreadyPaid &paid) {
                    // Kept aside for a person: the order was sold twice.
                    throw Refusal{409, QStringLiteral("This order was paid already (%1).").arg(paid.invoice)};
                }
                (result.duplicate ? duplicates : synced) += 1;
                Json invoice = Json::object();
                invoice["offline_id"] = sale.offlineId ? Json(toStdString(*sale.offlineId))
                                                       : Json(nullptr);
                invoice["invoice"] = toStdString(result.invoice);
                invoices.push_back(std::move(invoice));
            } catch (const Refusal &refusal) {
                store.exec(QStringLiteral("INSERT INTO sync_rejects (kind, payload, reason, "
                                          "user_id, created_at) VALUES (?, ?, ?, ?, ?)"),
                           {QStringLiteral("res_sale"), toQString(record.dump(
                                    -1, ' ', false, Json::error_handler_t::replace)),
                            refusal.message, request.session->user.id, timestampNow()});
                Json entry = Json::object();
                entry["index"] = qint64(i);
                entry["offline_id"] = record.is_object() && record.contains("offline_id")
                        ? record["offline_id"]
                        : Json(nullptr);
                entry["message"] = toStdString(refusal.message);
                rejected.push_back(std::move(entry));
            }
        }
    });

    Json answer = okReply("Offline sales synced");
    answer["synced"] = synced;
    answer["already_recorded"] = duplicates;
    answer["rejected"] = std::move(rejected);
    answer["invoices"] = std::move(invoices);
    return {200, std::move(answer), {}};
}

// Uses the member names that parseResLine reads, so an item goes out in the shape a cart line came
// in.
Json resItemsJson(Store &store, qint64 saleId)
{
    QSqlQuery query = store.exec(QStringLiteral("SELECT product_id, name, sku, price, qty, "
                                                "variant, notes, unit FROM res_sale_items "
                                                "WHERE sale_id = ? ORDER BY id"),
                                 {saleId});
    Json items = Json::array();
    while (query.next()) {
        Json item = Json::object();
        // The product's id, not the row's; null for a line that was sold without one.
        item["id"] = query.value(0).isNull()
                ? Json(nullptr)
                : Json(storedInt(query.value(0), "res_sale_items.product_id"));
        item["name"] = toStdString(query.value(1).toString());
        item["sku"] = toStdString(query.value(2).toString());
        item["price"] = storedReal(query.value(3), "res_sale_items.price");
        item["qty"] = storedInt(query.value(4), "res_sale_items.qty");
        item["variant"] = toStdString(query.value(5).toString());
        item["notes"] = toStdString(query.value(6).toString());
        item["unit"] = toStdString(query.value(7).toString());
        items.push_back(std::move(item));
    }
    return items;
}

ApiReply salesHistory(Store &store, const ServerConfig &config)
{
    // The range is half open: from is included and to is not, so a sale exactly on the boundary
    // belongs to one day.
    const auto [from, to] = todayRange();
    QSqlQuery query = store.exec(
            QStringLiteral("SELECT s.id, s.invoice_number, s.created_at, s.table_name, "
                           "s.total_paise, s.paid_paise, s.payment_method, s.discount_paise, "
                           "s.cgst_paise, s.sgst_paise, s.igst_paise, c.name, c.mobile "
                           "FROM res_sales s LEFT JOIN customers c ON c.id = s.customer_id "
                           "WHERE s.deleted_at IS NULL AND s.created_at >= ? AND s.created_at < ? "
                           "ORDER BY s.created_at DESC, s.id DESC"),
            {from, to});
    // totals is keyed by payment method and counts by order kind; both fill in the same pass that
    // builds the list, so the figures match the sales shown.
    QHash<QString, qint64> totals;
    QHash<QString, qint64> counts;
    qint64 totalPaise = 0;
    Json sales = Json::array();
    // A new result of orderKind() needs an entry here, because value() gives a null pointer for a
    // key it does not hold.
    static const QHash<QString, const char *> kOrderTypes = {
            {QStringLiteral("dine_in"), "Dine-In"},
            {QStringLiteral("delivery"), "Delivery"},
            {QStringLiteral("pickup"), "Pickup"}};
    while (query.next()) {
        const qint64 id = storedInt(query.value(0), "res_sales.id");
        const QString tableName = query.value(3).toString();
        const qint64 salePaise = storedInt(query.value(4), "res_sales.total_paise");
        const QString method = query.value(6).toString();
        const QString kind = orderKind(tableName);
        totalPaise += salePaise;
        // The full sale amount is booked under its method, not the part paid: a cash sale of 500
        // with 300 paid adds 500 to the cash total.
        totals[method] += salePaise;
        counts[kind] += 1;

        Json sale = Json::object();
        sale["id"] = id;
        sale["invoice_number"] = toStdString(query.value(1).toString());
        sale["created_at"] = clientMinute(query.value(2).toString());
        sale["table_name"] = toStdString(tableName);
        sale["order_type"] = kOrderTypes.value(kind);
        sale["total_amount"] = toRupees(salePaise);
        sale["paid_amount"] = toRupees(storedInt(query.value(5), "res_sales.paid_paise"));
        sale["payment_method"] = toStdString(method);
        // The LEFT JOIN leaves the customer's columns NULL when the sale has no customer.
        const bool walkIn = query.value(11).isNull();
        sale["customer_name"] = walkIn ? std::string("Walk-in Customer")
                                       : toStdString(query.value(11).toString());
        sale["customer_mobile"] = walkIn ? std::string() : toStdString(query.value(12).toString());
        sale["discount"] = toRupees(storedInt(query.value(7), "res_sales.discount_paise"));
        sale["cgst"] = toRupees(storedInt(query.value(8), "res_sales.cgst_paise"));
        sale["sgst"] = toRupees(storedInt(query.value(9), "res_sales.sgst_paise"));
        sale["igst"] = toRupees(storedInt(query.value(10), "res_sales.igst_paise"));
        sale["items"] = resItemsJson(store, id);
        sales.push_back(std::move(sale));
    }

    Json aggregates = Json::object();
    aggregates["total_sales"] = toRupees(totalPaise);
    // value() gives 0 for a method without sales today, so the member is present regardless.
    aggregates["cash_total"] = toRupees(totals.value(QStringLiteral("cash")));
    aggregates["upi_total"] = toRupees(totals.value(QStringLiteral("upi")));
    aggregates["card_total"] = toRupees(totals.value(QStringLiteral("card")));
    aggregates["credit_total"] = toRupees(totals.value(QStringLiteral("credit")));
    aggregates["dine_in_count"] = counts.value(QStringLiteral("dine_in"));
    aggregates["delivery_count"] = counts.value(QStringLiteral("delivery"));
    aggregates["pickup_count"] = counts.value(QStringLiteral("pickup"));
    // Tells the till whether to ask for a passcode; the passcode itself is not sent.
    aggregates["has_passcode"] = !config.deletePasscode.isEmpty();

    Json data = Json::object();
    data["sales"] = std::move(sales);
    data["aggregates"] = std::move(aggregates);
    Json answer = Json::object();
    answer["status"] = true;
    answer["data"] = std::move(data);
    return {200, std::move(answer), {}};
}

// Marks the sale as deleted and takes its due amount back off the customer's ledger. The live cart
// is not restored.
ApiReply deleteResSale(Store &store, const ApiRequest &request)
{
    bool ok = false;
    const qint64 id = request.params.value(QStringLiteral("id")).toLongLong(&ok);
    // Shared by the two cases below, so an id that is no number and an id without a sale get the
    // same 404.
    const Refusal notFound{404, QStringLiteral("Sale not found.")};
    if (!ok)
        throw notFound;
    // The test for deleted_at and the update share a transaction. A second delete of the same sale
    // finds no row and gets the 404, so the ledger is reduced once.
    store.transaction([&] {
        QSqlQuery sale = store.exec(QStringLiteral("SELECT customer_id, due_paise FROM res_sales "
                                                   "WHERE id = ? AND deleted_at IS NULL"),
                                    {id});
        if (!sale.next())
            throw notFound;
        // The amount stored at recording, so this reverses exactly what recordResSale added, even
        // if the customer has other dues.
        const qint64 duePaise = storedInt(sale.value(1), "res_sales.due_paise");
        if (!sale.value(0).isNull() && duePaise > 0)
            store.exec(QStringLiteral("UPDATE customers SET ledger_paise = ledger_paise - ? "
                                      "WHERE id = ?"),
                       {duePaise, sale.value(0)});
        // The row and its items stay, and recordResSale still finds them by offline id. A till
        // that sends the deleted sale again gets its old invoice instead of bringing it back.
        store.exec(QStringLiteral("UPDATE res_sales SET deleted_at = ? WHERE id = ?"),
                   {timestampNow(), id});
    });
    return {200, okReply("Sale deleted"), {}};
}

// ---- the delete passcode ----

// Four digits are quickly guessed; a terminal that keeps missing is made
// to wait. Counted per signed-in terminal (token).
class PasscodeGuard
{
public:
    explicit PasscodeGuard(const ServerConfig &config)
        : m_config(config)
    {
    }

    // Answers with success, or throws 422 for a missing passcode, 429 while locked and 403 for a
    // wrong one.
    ApiReply verify(const ServerConfig &config, const ApiRequest &request)
    {
        const Json body = requestObject(config, request);
        const auto typed = body.find("passcode");
        // A whole number is accepted as well and compared as decimal text: 1234 equals "1234". A
        // passcode with leading zeros has to come as a string, since JSON numbers cannot carry
        // them.
        if (typed == body.end() || !(typed->is_string() || typed->is_number_integer()))
            throw Refusal{422, QStringLiteral("The passcode is required.")};
        const QString passcode = typed->is_string() ? toQString(typed->get<std::string>())
                                                    : QString::number(typed->get<qint64>());

        Json answer = Json::object();
        // Without a configured passcode whatever was typed passes, and no attempts are counted.
        if (m_config.deletePasscode.isEmpty()) {
            answer["success"] = true;
            answer["message"] = "No passcode is set";
            return {200, std::move(answer), {}};
        }
        // Creates an entry with no failures on a terminal's first try. It is a reference into the
        // hash, so the changes below are kept.
        Attempts &attempts = m_attempts[request.session->tokenId];
        // Comes before the comparison, so even the right passcode is refused during the lock, and
        // tries made meanwhile do not prolong it.
        if (attempts.failures >= kMaxPasscodeFailures && !attempts.lockedUntil.hasExpired())
            throw Refusal{429, QStringLiteral("Too many wrong passcodes. Try again in a minute.")};
        if (!sameText(passcode, m_config.deletePasscode)) {
            // Misses one to five are answered with 403, and the fifth starts the 60 second lock.
            // The count stays at 5 until the lock has run out; the next miss then resets it to 0
            // and counts as 1, so four more are needed for another lock.
            if (attempts.failures >= kMaxPasscodeFailures)
                attempts.failures = 0; // the lock ran out: a fresh round
            if (++attempts.failures >= kMaxPasscodeFailures)
                attempts.lockedUntil = QDeadlineTimer(kPasscodeLockMs);
            throw Refusal{403, QStringLiteral("Invalid Passcode")};
        }
        // Ends the attempts reference, which must not be used after this line. The terminal starts
        // again from zero misses.
        m_attempts.remove(request.session->tokenId);
        answer["success"] = true;
        answer["message"] = "Passcode verified";
        return {200, std::move(answer), {}};
    }

private:
    struct Attempts {
        int failures = 0;
        // Read only once failures has reached the limit, so its default value does not matter.
        QDeadlineTimer lockedUntil;
    };

    // Compares digests, so the time taken says nothing about the passcode.
    static bool sameText(const QString &a, const QString &b)
    {
        // Hashing gives both sides the same length of 32 bytes, which is why the loop may index y
        // up to x.size().
        const QByteArray x = QCryptographicHash::hash(a.toUtf8(), QCryptographicHash::Sha256);
        const QByteArray y = QCryptographicHash::hash(b.toUtf8(), QCryptographicHash::Sha256);
        // Collects differing bits over the full length without leaving early; one differing byte
        // is enough to make it non-zero.
        unsigned char difference = 0;
        for (qsizetype i = 0; i < x.size(); ++i)
            difference |= static_cast<unsigned char>(x[i] ^ y[i]);
        return difference == 0;
    }

    // A reference, so the configuration has to outlive the guard, which lives as long as the route
    // that holds it.
    const ServerConfig &m_config;
    // Keyed by token id and held in memory, so a restart of the server clears the counts.
    QHash<qint64, Attempts> m_attempts;
};

} // namespace

// Registers the handlers. They capture store and config by reference, so both must outlive the
// router.
void addRestaurantRoutes(Router &router, Store &store, const ServerConfig &config)
{
    using Method = Router::Method;
    // Shared ownership keeps the guard alive after this function returns, and copies of the
    // handler still count misses in the same place.
    const auto passcodes = std::make_shared<PasscodeGuard>(config);
    router.add(Method::Get, u"res/pos-data", refusing(Shape::Status, [&store](const ApiRequest &) {
                   return posData(store);
               }));
    router.add(Method::Post, u"res/sync-live-cart",
               refusing(Shape::Status, [&store, &config](const ApiRequest &r) {
                   return syncLiveCart(store, config, r);
               }));
    router.add(Method::Post, u"res/sales",
               refusing(Shape::Status, [&store, &config](const ApiRequest &r) {
                   return submitResSale(store, config, r);
               }));
    router.add(Method::Post, u"res/sync-sales",
               refusing(Shape::Status, [&store, &config](const ApiRequest &r) {
                   return syncSales(store, config, r);
               }));
    router.add(Method::Get, u"res/sales-history",
               refusing(Shape::Status, [&store, &config](const ApiRequest &) {
                   return salesHistory(store, config);
               }));
    // Takes Shape::Success because verify() answers with a "success" member, where the other
    // handlers here answer with "status".
    router.add(Method::Post, u"res/verify-passcode",
               refusing(Shape::Success, [passcodes, &config](const ApiRequest &r) {
                   return passcodes->verify(config, r);
               }));
    // The placeholder's name is the key deleteResSale looks up in request.params, so the two must
    // change together.
    router.add(Method::Delete, u"res/sales/{id}",
               refusing(Shape::Status, [&store](const ApiRequest &r) {
                   return deleteResSale(store, r);
               }));
    router.add(Method::Get, u"res/live-tables",
               refusing(Shape::Status, [&store](const ApiRequest &) {
                   return liveTables(store);
               }));
    router.add(Method::Post, u"res/tables/create",
               refusing(Shape::Status, [&store, &config](const ApiRequest &r) {
                   return createTable(store, config, r);
               }));
}

} // namespace backoffice
