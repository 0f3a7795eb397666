#pragma once

#include "api.h"

#include <QString>

namespace backoffice {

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

} // namespace backoffice
