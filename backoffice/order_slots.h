#pragma once

#include "api.h"

#include <QHash>
#include <QString>

#include <optional>

namespace backoffice {

class Store;

// Pickup and delivery orders end with their sale; a table keeps its slot.
bool isOrderSlot(const QString &slot);

// A cart line as far as it makes the order: id, name, sku, price (in
// paise), qty, variant, notes, unit, with the defaults a sale applies.
// Kitchen progress (sent_qty), member order and 599 against 599.0 do not
// count; a member that cannot be read is kept as it is.
Json normalisedLine(const Json &line);

// One digest for the same order in any form: the normalised lines, in any
// order.
QString cartDigest(const Json &lines);

// Order numbers are reused once an order is paid, and every till pushes its
// whole cart map, so a till that still holds a paid order's lines would
// bring it back as open. An order slot closed by a sale is therefore
// remembered with the digest of its lines; a push of that slot with the
// same lines is a stale copy and is skipped. The memory ends when the slot
// is pushed with other lines (a new order under the number) or after ten
// minutes. Limits: a new order with exactly the paid lines within that time
// is taken for the stale copy until its lines change; a stale copy that
// differs from what was paid (a line added after payment) is not caught.
inline constexpr qint64 kClosedOrderMemoryMs = 10 * 60 * 1000;

// Call inside the transaction that closes the order.
void rememberClosedOrder(Store &store, const QString &slot, const QString &digest);
// The digest of the order this slot last closed, while it is remembered.
std::optional<QString> closedOrderDigest(Store &store, const QString &slot);
void forgetClosedOrder(Store &store, const QString &slot);

// Which copy of a shared slot is newer: the tills stamp every slot they
// change (counter, then terminal id) and send the stamps beside the slots in
// a member that is not a list ("_stamps"), which every reader of the map skips.
struct SlotStamp {
    qint64 counter = 0;
    QString terminal;
    bool gone = false; // a placed order
    QString order;     // the order a sale placed from the slot with this change
    bool newerThan(const SlotStamp &other) const
    {
        return counter != other.counter ? counter > other.counter : terminal > other.terminal;
    }
};
inline constexpr auto kStampsMember = "_stamps";
// The terminal id of changes the server makes itself (a sale clearing its
// slot); it sorts after every till's id, so it wins a tie.
inline constexpr auto kServerTerminal = "~server";

// The stamps of a pushed map; entries that cannot be read are left out.
QHash<QString, SlotStamp> pushedStamps(const Json &carts);
std::optional<SlotStamp> storedStamp(Store &store, const QString &slot);
void storeStamp(Store &store, const QString &slot, const SlotStamp &stamp);
// The stamp of a change the server makes to a slot: just after the stored one.
// `order`: the order a sale placed from the slot, if one did.
SlotStamp serverStamp(Store &store, const QString &slot, bool gone, const QString &order = {});
// Every stamp kept, as the map's member; placed orders' stamps are kept a day.
Json stampsJson(Store &store);

} // namespace backoffice
