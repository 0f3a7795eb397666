#pragma once

#include "api.h"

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

} // namespace backoffice
