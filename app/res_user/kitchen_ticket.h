#pragma once

#include <QDateTime>
#include <QString>

#include "common/json.h"

// The kitchen order ticket: the part of a slot's cart the kitchen has not
// been told about, as 48-column text ending with the printer's cut command.
namespace kitchen_ticket {

inline constexpr int kWidth = 48;
inline constexpr int kNameWidth = 38;
inline constexpr auto kTitle = "*** KOT ***";
inline constexpr auto kWalkInCustomer = "Walk-in Customer";

// A line's `qty` / `sent_qty` read from their text as a decimal integer (a
// line may come from another terminal with any type in them): `qty` is 1 and
// `sent_qty` 0 when missing or not an integer. The cart dialog shows and
// changes a line's quantity by the same reading.
qint64 ticketQtyOf(const Json &line);
qint64 sentQtyOf(const Json &line);
// `qty` − `sent_qty`; a line is on the ticket when this is at least 1.
qint64 unsentQtyOf(const Json &line);
bool hasUnsentItems(const Json &cart);

// The lines of `cart` that go on a ticket, in cart order, each a copy of the
// line as it is now.
Json linesToSend(const Json &cart);

// Cancellations: a line whose quantity went below what the kitchen was sent
// (`sent_qty` − `qty`, at least 1). A dish deleted after its ticket stays in
// its slot with `qty` 0 until the next ticket has told the kitchen; such a
// line is shown, charged and billed nowhere (isCancelledLine).
qint64 cancelledQtyOf(const Json &line);
Json linesToCancel(const Json &cart);
// `qty` 0 or less: only a cancellation waiting for the kitchen.
bool isCancelledLine(const Json &line);
// The lines a person orders, pays and sees: without the cancelled ones.
Json orderedLines(const Json &cart);
// Something the kitchen does not know yet: new dishes or cancellations.
bool hasKitchenNews(const Json &cart);
// {`name`, `qty`: unsent quantity} for each line to send (the "KOT Sent" list).
Json sentItems(const Json &cart);

// "N/A" for no slot, "Delivery" / "Pickup" for an order slot (no number),
// the key itself otherwise.
QString slotLabel(const QString &slot);
// "Walk-in Customer", or the name, a space and "(mobile)" when there is one.
QString customerLabel(const QString &name, const QString &mobile);
QString customerLabel(const Json &customer); // its `name` and `mobile`

// The ticket for `cart` (the active slot's lines): `title` is trimmed and
// centred again; `now` is the local time printed on it. After the new items,
// a "CANCELLED" block lists each cancellation ("-2  Paneer Tikka (Half)",
// its notes under it); without cancellations the ticket is as it always was.
QString generateReceiptText(const QString &title, const QString &slot, const Json &cart, const Json &customer,
                            const QDateTime &now = QDateTime::currentDateTime());

// The slot's cart after a ticket built from `sentLines` (linesToSend() at the
// time the ticket was built) reached the printer: every line that was on it
// has `sent_qty` set to the `qty` it had then. Lines are found again by
// content, not position, because the cart may change while the printer is
// being reached; lines that were not on the ticket keep their `sent_qty`.
// Of two lines alike, one still unsent takes the mark, never a sent one.
Json markSent(const Json &cart, const Json &sentLines);
// markSent, and for each cancellation on the ticket (linesToCancel() then)
// `sent_qty` down to the `qty` the kitchen was told; a line left with no
// dish and nothing sent goes.
Json markPrinted(const Json &cart, const Json &sentLines, const Json &cancelledLines);

} // namespace kitchen_ticket
