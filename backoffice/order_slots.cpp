#include "order_slots.h"

#include "records.h"
#include "store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace backoffice {

namespace {

// A blank or missing member becomes the fallback. An unreadable one is returned raw, so that two
// carts differing only there still get different digests.
Json textMember(const Json &line, const char *name, const char *fallback)
{
    QString value = QString::fromLatin1(fallback);
    if (readText(line, name, &value) == Read::Invalid)
        return line[name];
    return toStdString(value);
}

// The member as a double, null when absent, as it is when unreadable.
Json numberMember(const Json &line, const char *name)
{
    double value = 0;
    switch (readNumber(line, name, &value)) {
    case Read::Ok:
        return value;
    case Read::Absent:
        return nullptr;
    case Read::Invalid:
        break;
    }
    return line[name];
}

} // namespace

// Only the start of the key counts, in any case: "PICKUP-3" is an order slot, "Table 4" is not.
bool isOrderSlot(const QString &slot)
{
    const QString lower = slot.toLower();
    return lower.startsWith(u"pickup") || lower.startsWith(u"delivery");
}

Json normalisedLine(const Json &line)
{
    if (!line.is_object())
        return line;
    Json normal = Json::object();
    qint64 id = 0;
    const Read idRead = readId(line, "id", &id);
    normal["id"] = idRead == Read::Ok ? Json(id) : idRead == Read::Absent ? Json(nullptr) : line["id"];
    normal["name"] = textMember(line, "name", "");
    normal["sku"] = textMember(line, "sku", "");
    // 599, 599.0 and "599" all become 59900 here. Null and unreadable values pass through
    // unchanged, and so does a number beyond kMaxRupees, which keeps the rounding in toPaise()
    // within range.
    Json price = numberMember(line, "price");
    if (price.is_number_float() && std::fabs(price.get<double>()) <= kMaxRupees)
        price = toPaise(price.get<double>());
    normal["price"] = std::move(price);
    Json qty = numberMember(line, "qty");
    // "quantity" is looked at only when "qty" is missing or null.
    normal["qty"] = qty.is_null() ? numberMember(line, "quantity") : std::move(qty);
    normal["variant"] = textMember(line, "variant", "base");
    normal["notes"] = textMember(line, "notes", "");
    normal["unit"] = textMember(line, "unit", "unit");
    return normal;
}

QString cartDigest(const Json &lines)
{
    std::vector<std::string> texts;
    if (lines.is_array()) {
        for (const Json &line : lines)
            texts.push_back(normalisedLine(line).dump(-1, ' ', false,
                                                      Json::error_handler_t::replace));
    }
    // Sorting makes the order of the lines irrelevant. Equal lines are kept, so a cart with the
    // same line twice differs from a cart with it once.
    std::sort(texts.begin(), texts.end());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string &text : texts) {
        hash.addData(QByteArrayView(text.data(), qsizetype(text.size())));
        hash.addData("\n"); // a line's text holds no raw newline
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Clears expired rows of all slots on the way, then keeps one row per slot: closing the same slot
// again replaces the digest and restarts its time.
void rememberClosedOrder(Store &store, const QString &slot, const QString &digest)
{
    store.exec(QStringLiteral("DELETE FROM closed_orders WHERE closed_at < ?"),
               {timestampAgo(kClosedOrderMemoryMs)});
    store.exec(QStringLiteral("INSERT INTO closed_orders (slot, digest, closed_at) VALUES (?, ?, ?) "
                              "ON CONFLICT(slot) DO UPDATE SET digest = excluded.digest, "
                              "closed_at = excluded.closed_at"),
               {slot, digest, timestampNow()});
}

std::optional<QString> closedOrderDigest(Store &store, const QString &slot)
{
    // The age is tested here too, since expired rows stay in the table until the next order is
    // closed.
    QSqlQuery query = store.exec(QStringLiteral("SELECT digest FROM closed_orders "
                                                "WHERE slot = ? AND closed_at >= ?"),
                                 {slot, timestampAgo(kClosedOrderMemoryMs)});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

void forgetClosedOrder(Store &store, const QString &slot)
{
    store.exec(QStringLiteral("DELETE FROM closed_orders WHERE slot = ?"), {slot});
}

QHash<QString, SlotStamp> pushedStamps(const Json &carts)
{
    QHash<QString, SlotStamp> stamps;
    const auto member = carts.find(kStampsMember);
    if (member == carts.end() || !member->is_object())
        return stamps;
    for (auto it = member->begin(); it != member->end(); ++it) {
        const Json &entry = it.value();
        if (!entry.is_object())
            continue;
        const auto c = entry.find("c");
        const auto t = entry.find("t");
        const auto gone = entry.find("gone");
        const auto order = entry.find("o");
        if (c == entry.end() || !c->is_number_integer() || c->get<qint64>() < 0 || t == entry.end()
            || !t->is_string() || t->get_ref<const std::string &>().size() > 64
            || (gone != entry.end() && !gone->is_boolean())
            || (order != entry.end() && (!order->is_string() || order->get_ref<const std::string &>().size() > 100)))
            continue;
        stamps.insert(toQString(it.key()),
                      SlotStamp{c->get<qint64>(), toQString(t->get<std::string>()),
                                gone != entry.end() && gone->get<bool>(),
                                order != entry.end() ? toQString(order->get<std::string>()) : QString()});
    }
    return stamps;
}

std::optional<SlotStamp> storedStamp(Store &store, const QString &slot)
{
    QSqlQuery query = store.exec(
            QStringLiteral("SELECT counter, terminal, gone, order_id FROM live_cart_stamps WHERE slot = ?"), {slot});
    if (!query.next())
        return std::nullopt;
    return SlotStamp{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toInt() != 0,
                     query.value(3).toString()};
}

void storeStamp(Store &store, const QString &slot, const SlotStamp &stamp)
{
    store.exec(QStringLiteral("INSERT INTO live_cart_stamps (slot, counter, terminal, gone, order_id) "
                              "VALUES (?, ?, ?, ?, ?) ON CONFLICT(slot) DO UPDATE SET counter = excluded.counter, "
                              "terminal = excluded.terminal, gone = excluded.gone, order_id = excluded.order_id"),
               {slot, stamp.counter, stamp.terminal, stamp.gone ? 1 : 0,
                !stamp.order.isEmpty() ? QVariant(stamp.order) : QVariant()});
}

SlotStamp serverStamp(Store &store, const QString &slot, bool gone, const QString &order)
{
    const std::optional<SlotStamp> stored = storedStamp(store, slot);
    // Never stamped: what the tills hold of it is older than now.
    const qint64 counter = stored ? stored->counter + 1 : QDateTime::currentMSecsSinceEpoch();
    return SlotStamp{counter, QString::fromLatin1(kServerTerminal), gone, order};
}

Json stampsJson(Store &store)
{
    store.exec(QStringLiteral("DELETE FROM live_cart_stamps WHERE gone = 1 AND counter < ?"),
               {QDateTime::currentMSecsSinceEpoch() - 24LL * 3600 * 1000});
    Json stamps = Json::object();
    QSqlQuery query = store.exec(QStringLiteral("SELECT slot, counter, terminal, gone, order_id FROM live_cart_stamps "
                                                "ORDER BY counter, slot"));
    while (query.next()) {
        Json stamp = Json::object();
        stamp["c"] = query.value(1).toLongLong();
        stamp["t"] = toStdString(query.value(2).toString());
        if (query.value(3).toInt() != 0)
            stamp["gone"] = true;
        if (!query.value(4).isNull())
            stamp["o"] = toStdString(query.value(4).toString());
        stamps[toStdString(query.value(0).toString())] = std::move(stamp);
    }
    return stamps;
}

} // namespace backoffice
