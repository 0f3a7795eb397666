/*
 * Sells the active slot's order, prints an estimate of it, and prints the receipt on show. place()
 * checks the order and copies all that the sale needs into one input. placeTask() then submits it,
 * clears what was sold from the slot and opens the receipt. printBill() goes straight to
 * openReceipt() and leaves the cart as it is. openReceipt() keeps the receipt under a new id, by
 * which printReceipt() finds it again.
 */
#include "res_pos_checkout.h"

#include "common/display_text.h"
#include "kitchen_ticket.h"
#include "platform/service_registry.h"
#include "receipt_printing.h"
#include "res_pos_screen.h"

#include <QPointer>

ResPosCheckout::ResPosCheckout(ResPosScreenState &screen)
    : m_screen(screen)
    , m_offlineSales(std::make_unique<ResOfflineSales>())
{
}

void ResPosCheckout::place(const QString &paidText)
{
    if (m_screen.loading())
        return; // an order is being placed
    // Dishes cancelled but not yet told to the kitchen are not sold.
    const Json cart = kitchen_ticket::orderedLines(m_screen.currentCart());
    if (cart.empty()) {
        emit m_screen.showErrorModal(tr("Cart is empty! Cannot checkout."));
        return;
    }
    const QString slotKey = m_screen.activeSlot();
    // Lower case serves the prefix test only; the carts are addressed by slotKey as it is written.
    const QString slot = slotKey.toLower();
    const ResPosCart &order = *m_screen.cart();
    if ((slot.startsWith(QLatin1String("delivery")) || slot.startsWith(QLatin1String("pickup"))) && !order.customer()) {
        // Returns before loading is set, so the order can be placed again once a customer is
        // chosen.
        emit m_screen.closeCartModal();
        emit m_screen.showCustomerModal();
        return;
    }
    ResCheckoutInput input;
    input.cart = cart;
    // The whole cart, cancelled dishes included, beside the lines really sold. placeTask() needs
    // both to work out what stays in the slot.
    input.heldAtSale = m_screen.currentCart();
    input.discountPercent = order.discountPercent();
    input.taxRates = m_screen.taxRates();
    input.customer = order.customerOrNull();
    input.paymentMethod = order.paymentMethod();
    input.paidText = paidText;
    // Kept with the sale because another slot may become active while the answer is awaited.
    input.slotKey = slotKey;
    // Raised before the task starts, so a second press is turned away at the top of place().
    m_screen.setLoading(true);
    placeTask(std::move(input));
}

QCoro::Task<void> ResPosCheckout::placeTask(ResCheckoutInput input)
{
    QPointer<ResPosCheckout> self(this);
    const ResSale sale = rescheckout::buildSale(input, OfflineIdClock::shared());
    ResOfflineSales *queue = m_offlineSales.get();
    const ResOfflineSales::Submitted submitted = co_await queue->submit(sale.record, m_screen.online());
    if (!self)
        co_return; // the sale is sent or queued; the screen is gone
    // The cart is left untouched and no receipt opens; only the server's message is shown.
    if (submitted.path == CheckoutPath::Refused) {
        // Sold on another terminal meanwhile: its sale empties the slot here too.
        m_screen.setLoading(false);
        emit m_screen.showErrorModal(display::serverText(json::memberText(submitted.answer, "message")));
        co_return;
    }
    const PlacedOrder placed = rescheckout::placedOrder(submitted.path, sale, input.customer, submitted.answer);
    // The customer is null when none was chosen, so its type is checked before the mobile is read.
    const QString mobile = input.customer.is_object() ? json::memberText(input.customer, "mobile") : QString();

    // The order placed is the slot it was placed from, whatever is active now.
    const QString slot = input.slotKey;
    const QString lower = slot.toLower();
    MasterCarts &carts = m_screen.carts();
    // Dishes another terminal added while the sale was on its way were not
    // sold: they stay, as the start of the slot's next order.
    // The order sold: the slot's next stamp names it for the other terminals.
    for (const Json &line : input.heldAtSale)
        if (const QString order = LiveCartSync::orderOfLine(line); !order.isEmpty()) {
            m_screen.sync()->orderSold(slot, order);
            // One line that names its order is enough; lines without a name are passed over.
            break;
        }
    // The cart is read again here, after the wait, so changes made meanwhile are taken into
    // account.
    Json left = MasterCarts::withoutSold(carts.cart(slot), input.cart, input.heldAtSale);
    for (Json &line : left)
        if (line.is_object())
            line.erase(LiveCartSync::kOrderMember); // not the order just paid: a new one
    // Three endings: leftover dishes keep any slot alive, an emptied pickup or delivery order is
    // removed, and an emptied table stays with an empty cart.
    if (!left.empty()) {
        carts.setCart(slot, std::move(left));
    } else if (lower.startsWith(QLatin1String("delivery")) || lower.startsWith(QLatin1String("pickup"))) {
        carts.remove(slot);
        m_screen.sync()->orderPlaced(slot); // so no other copy brings it back
        // Another slot is picked only if the user is still on the sold one, and after the removal,
        // so the choice is made from the remaining carts.
        if (m_screen.activeSlot() == slot)
            m_screen.pills()->setActive(carts.defaultSlot(m_screen.tables(), MasterCarts::Fallback::None));
    } else {
        carts.setCart(slot, Json::array());
    }
    m_screen.cart()->resetOrder();
    m_screen.setLoading(false);
    m_screen.cartsChanged();
    m_screen.saveCartAndSync();
    emit m_screen.closeCartModal();
    res_receipt::Input receipt;
    receipt.invoice = placed.invoiceNumber;
    receipt.customerName = placed.customerName;
    receipt.slot = slot;
    receipt.mobile = mobile;
    // The lines as sold, not the slot's cart, which may already hold the next order.
    receipt.lines = input.cart;
    receipt.total = sale.total;
    receipt.due = placed.due;
    receipt.paid = sale.paid;
    receipt.discount = sale.discount;
    openReceipt(receipt);
}

void ResPosCheckout::printBill(const QString &paidText)
{
    // The same filter as in place(), so the estimate lists the dishes that would be sold.
    const Json cart = kitchen_ticket::orderedLines(m_screen.currentCart());
    if (cart.empty()) {
        emit m_screen.showErrorModal(tr("Cart is empty! Nothing to print."));
        return;
    }
    // An estimate: nothing is stored or sent.
    const CartMoney m = m_screen.money();
    const std::optional<double> paid = rescheckout::paidAmountOf(paidText);
    const ResPosCart &order = *m_screen.cart();
    const Json customer = order.customerOrNull();
    res_receipt::Input receipt;
    receipt.invoice = QStringLiteral("ESTIMATE");
    receipt.customerName = order.customer() ? json::memberText(customer, "name") : QStringLiteral("Walk-in Customer");
    receipt.slot = m_screen.activeSlot();
    receipt.lines = cart;
    receipt.total = m.total;
    // Without a paid amount the bill counts as paid in full. This must be set before the due
    // below, which reads it.
    receipt.paid = paid.value_or(m.total);
    // The customer's earlier balance plus what this bill leaves open: balance 100, total 500 and
    // paid 300 give 100 + (500 - 300) = 300.
    receipt.due = rescheckout::ledgerBalanceOf(customer) + (m.total - receipt.paid);
    receipt.discount = m.discountAmount;
    openReceipt(receipt);
}

void ResPosCheckout::openReceipt(const res_receipt::Input &receipt)
{
    const ResPosCart &order = *m_screen.cart();
    // Each opening takes a new id, so a PRINT carrying an older receipt's id is ignored.
    ShownReceipt shownReceipt{++m_lastReceiptId, receipt, order.customerOrNull(), order.paymentMethod(),
                              ResPosScreenState::now()};
    QVariantMap shown{
        {QStringLiteral("receiptId"), shownReceipt.id},
        {QStringLiteral("invoice"), receipt.invoice},
        {QStringLiteral("customerName"), receipt.customerName},
        {QStringLiteral("lines"), json::toVariant(receipt.lines)},
        {QStringLiteral("total"), receipt.total},
        {QStringLiteral("due"), receipt.due},
        {QStringLiteral("paid"), receipt.paid},
        {QStringLiteral("discount"), receipt.discount},
        {QStringLiteral("mobile"), receipt.mobile},
        {QStringLiteral("slot"), receipt.slot},
    };
    shown.insert(QStringLiteral("view"),
                 res_receipt::dialogView(receipt, m_screen.business(), m_screen.taxRates(), shownReceipt.customer,
                                         shownReceipt.paymentMethod, shownReceipt.at));
    // Moved only after the view has read from it, and stored before the signal, so a PRINT sent
    // straight from the dialog finds it.
    m_shownReceipt = std::move(shownReceipt);
    emit m_screen.showReceiptDialog(shown);
}

void ResPosCheckout::printReceipt(int receiptId)
{
    if (m_receiptPrinting || !m_shownReceipt || m_shownReceipt->id != receiptId)
        return; // printing already, or a receipt no longer on show
    const ShownReceipt &r = *m_shownReceipt;
    // Each PRINT builds the document anew, with the time of that press.
    const QByteArray pdf = res_receipt::buildPdf(r.input, m_screen.business(), m_screen.taxRates(), r.customer,
                                                 r.paymentMethod, ResPosScreenState::now());
    m_receiptPrinting = true;
    emit receiptPrintingChanged();
    // The document and its name are passed by value, so opening another receipt meanwhile does not
    // affect this job. An estimate's job is named "Receipt_ESTIMATE".
    printReceiptTask(pdf, QStringLiteral("Receipt_") + r.input.invoice);
}

QCoro::Task<void> ResPosCheckout::printReceiptTask(QByteArray pdf, QString jobName)
{
    using namespace std::chrono_literals;
    QPointer<ResPosCheckout> self(this);
    ServiceRegistry *services = ServiceRegistry::current();
    const receipt_printing::Result result = co_await receipt_printing::print(
        services ? services->printService() : nullptr, services ? services->preferences() : nullptr, pdf, jobName,
        5s, 5s);
    if (!self)
        co_return;
    // Lowered for every outcome, including a cancelled print, so PRINT works again.
    m_receiptPrinting = false;
    emit receiptPrintingChanged();
    if (result.status == receipt_printing::Result::Cancelled)
        co_return; // the receipt stays open to try again
    // The receipt closes before the message about the result opens.
    emit m_screen.closeReceiptDialog();
    switch (result.status) {
    case receipt_printing::Result::Printed:
        emit m_screen.showSuccessModal();
        break;
    case receipt_printing::Result::NotPrinted:
        emit m_screen.showErrorModal(tr("Printer Error: Could not connect to printer."));
        break;
    // Every other status ends here, with the error text of the result added to the message.
    default:
        emit m_screen.showErrorModal(tr("Printing failed! Please check connection.\n") + result.error);
        break;
    }
}
