/*
 * Decides whether a pushed cart is the one a slot was just paid for. Each cart line is brought to
 * one normal form, the forms are sorted and hashed, and the resulting digest is stored per slot in
 * closed_orders when a sale closes the order. A later lookup returns that digest only within
 * kClosedOrderMemoryMs, and the comparison is left to the caller. Both sides must therefore come
 * from cartDigest(): a change to the normal form makes digests already stored stop matching.
 */
#include "order_slots.h"

#include "records.h"
#include "store.h"

#include <QCryptographicHash>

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

} // namespace backoffice
