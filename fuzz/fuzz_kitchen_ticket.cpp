// Kitchen tickets from hostile carts. Input: a cart (array of lines) or a
// whole map (each slot a cart under its key), then optionally NUL + the
// customer record, NUL + the slot text.

#include "fuzz_support.h"

#include "res_user/kitchen_ticket.h"
#include "res_user/master_carts.h"

namespace {

const QString kCut = QString::fromLatin1("\x1D" "VB" "\0", 4);

void checkTicket(const QString &slot, const Json &cart, const Json &customer)
{
    const QDateTime now(QDate(2026, 1, 2), QTime(13, 45));
    const QString title = QString::fromLatin1(kitchen_ticket::kTitle).rightJustified(29);
    const QString text = kitchen_ticket::generateReceiptText(title, slot, cart, customer, now);
    // The printer's cut ends the ticket, and nothing from the input acts as a command.
    FUZZ_CHECK(text.endsWith(kCut));
    FUZZ_CHECK(text.toUtf8().endsWith(QByteArray("\x1D\x56\x42\x00", 4)));
    FUZZ_CHECK(!fuzz::hasControl(text.chopped(kCut.size())));
    FUZZ_CHECK(fuzz::encodesCleanly(text));

    const Json lines = kitchen_ticket::linesToSend(cart);
    FUZZ_CHECK(kitchen_ticket::hasUnsentItems(cart) == !lines.empty());
    FUZZ_CHECK(kitchen_ticket::sentItems(cart).size() == lines.size());
    for (const Json &line : lines)
        FUZZ_CHECK(kitchen_ticket::unsentQtyOf(line) >= 1);

    // After the printer took the ticket nothing of it is left to send, and
    // no line's sent count goes down.
    const Json marked = kitchen_ticket::markSent(cart, lines);
    FUZZ_CHECK(marked.is_array());
    FUZZ_CHECK(marked.size() == (cart.is_array() ? cart.size() : 0));
    FUZZ_CHECK(kitchen_ticket::linesToSend(marked).empty());
    for (size_t i = 0; i < marked.size(); ++i) {
        if (!cart[i].is_object()) {
            FUZZ_CHECK(marked[i] == cart[i]);
            continue;
        }
        FUZZ_CHECK(kitchen_ticket::sentQtyOf(marked[i]) >= kitchen_ticket::sentQtyOf(cart[i]));
        FUZZ_CHECK(kitchen_ticket::ticketQtyOf(marked[i]) == kitchen_ticket::ticketQtyOf(cart[i]));
    }
    // Marking twice changes nothing more.
    FUZZ_CHECK(kitchen_ticket::markSent(marked, lines) == marked);

    // Cancellations: listed after the new items exactly when there are any,
    // and told once: afterwards the kitchen owes nothing, and only a line
    // left with no dish and nothing sent went.
    const Json cancelled = kitchen_ticket::linesToCancel(cart);
    FUZZ_CHECK(text.contains(QStringLiteral("\nCANCELLED\n")) == !cancelled.empty());
    FUZZ_CHECK(kitchen_ticket::hasKitchenNews(cart) == (!lines.empty() || !cancelled.empty()));
    const Json printed = kitchen_ticket::markPrinted(cart, lines, cancelled);
    FUZZ_CHECK(printed.is_array());
    FUZZ_CHECK(kitchen_ticket::linesToSend(printed).empty() && kitchen_ticket::linesToCancel(printed).empty());
    FUZZ_CHECK(printed.size() <= marked.size());
    for (const Json &line : printed)
        FUZZ_CHECK(!line.is_object() || !kitchen_ticket::isCancelledLine(line) || kitchen_ticket::sentQtyOf(line) > 0
                   || kitchen_ticket::ticketQtyOf(line) > 0);
    for (const Json &line : kitchen_ticket::orderedLines(cart))
        FUZZ_CHECK(!kitchen_ticket::isCancelledLine(line));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> input = fuzz::parts(data, size, 3);
    const std::optional<Json> value = json::parse(input[0]);
    if (!value)
        return 0;
    const Json customer = json::parse(input[1]).value_or(Json());
    const QString slot = QString::fromUtf8(input[2]);
    (void)kitchen_ticket::customerLabel(customer);
    (void)kitchen_ticket::slotLabel(slot);

    if (value->is_object()) {
        Json previous = Json::array();
        for (auto it = value->begin(); it != value->end(); ++it) {
            checkTicket(json::toQString(it.key()), *it, customer);
            // The cart changed while the printer was reached: another slot's lines.
            const Json changed = kitchen_ticket::markSent(*it, kitchen_ticket::linesToSend(previous));
            FUZZ_CHECK(changed.size() == (it->is_array() ? it->size() : 0));
            previous = *it;
        }
    } else {
        checkTicket(slot, *value, customer);
    }
    return 0;
}
