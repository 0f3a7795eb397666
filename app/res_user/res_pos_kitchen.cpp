/*
 * Prints the dishes ordered or cancelled since the last kitchen ticket. printKot() freezes the
 * ticket and the printer list in m_pending, sendTo() picks a printer by its position in that list,
 * and sendTask() sends the ticket. Lines are marked as printed only after the printer
 * acknowledged, so a failed ticket leaves them to be sent again.
 */
#include "res_pos_kitchen.h"
#include "common/logging.h"

#include "kitchen_raster.h"
#include "kitchen_ticket.h"
#include "printers.h"
#include "res_pos_screen.h"

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

ResPosKitchen::ResPosKitchen(ResPosScreenState &screen)
    : m_screen(screen)
{
    m_overlayTimer.setSingleShot(true);
    m_overlayTimer.setInterval(1500);
    connect(&m_overlayTimer, &QTimer::timeout, this, [this] { setShowOverlay(false); });
}

void ResPosKitchen::setShowOverlay(bool shown)
{
    if (shown == m_showOverlay)
        return;
    m_showOverlay = shown;
    emit showOverlayChanged();
}

void ResPosKitchen::printKot()
{
    if (m_sending)
        return; // the ticket on its way holds these dishes already
    const Json cart = m_screen.currentCart();
    if (cart.empty()) {
        emit m_screen.showErrorModal(tr("Cart is empty! Nothing to print."));
        return;
    }
    if (!kitchen_ticket::hasKitchenNews(cart)) {
        emit m_screen.showErrorModal(tr("No new items to send to Kitchen."));
        return;
    }
    const QString slot = m_screen.activeSlot();
    PendingTicket ticket;
    ticket.slot = slot;
    // The title is padded on the left to 29 characters: one of 11 gets 18 spaces before it.
    ticket.text = kitchen_ticket::generateReceiptText(QString::fromLatin1(kitchen_ticket::kTitle).rightJustified(29),
                                                      slot, cart, m_screen.cart()->customerOrNull());
    // Text, new lines and cancellations come from the same copy of the cart, so what is marked
    // later is what was printed.
    ticket.lines = kitchen_ticket::linesToSend(cart);
    ticket.cancelled = kitchen_ticket::linesToCancel(cart);
    ticket.items = kitchen_ticket::sentItems(cart);
    for (const Json &line : ticket.cancelled) // shown as "-2x Paneer Tikka"
        ticket.items.push_back({{"name", line.value("name", Json())}, {"qty", -kitchen_ticket::cancelledQtyOf(line)}});
    ticket.printers = m_screen.printerSettings()->records();
    if (ticket.printers.empty()) {
        emit m_screen.showErrorModal(tr("No printers found! Please add a printer in settings."));
        return;
    }
    // Same order as ticket.printers: the index given to sendTo() points into that stored list,
    // even if the settings change meanwhile.
    QVariantList offered;
    for (const Json &printer : ticket.printers)
        offered.append(QVariantMap{{QStringLiteral("name"), printers::nameOf(printer)},
                                   {QStringLiteral("address"), printers::ipOf(printer) + QLatin1Char(':')
                                                                   + printers::portOf(printer)}});
    m_pending = std::move(ticket);
    emit m_screen.showKotPrinterChoice(offered);
}

void ResPosKitchen::sendTo(int printerIndex)
{
    if (m_sending || !m_pending || printerIndex < 0 || size_t(printerIndex) >= m_pending->printers.size())
        return;
    sendTask(m_pending->printers.at(size_t(printerIndex)));
}

QCoro::Task<void> ResPosKitchen::sendTask(Json printer)
{
    QPointer<ResPosKitchen> self(this);
    const PendingTicket ticket = *m_pending;
    // Taken out at once, so the ticket cannot be sent twice. After a failure PRINT KOT must be
    // pressed again, which builds a new one.
    m_pending.reset();
    const QString name = printers::nameOf(printer);
    const QString ip = printers::ipOf(printer);
    // Checked before m_sending is raised, so leaving here has nothing to undo.
    if (ip.trimmed().isEmpty()) {
        emit m_screen.showErrorModal(tr("Network Error: Could not reach ") + ip);
        co_return;
    }
    m_sending = true;
    emit sendingChanged();
    QByteArray bytes = ticket.text.toUtf8();
    if (printers::printsAsImage(printer)) {
        // Drawn off the UI thread: a long ticket takes longer than a frame.
        QFuture<QByteArray> drawing = QtConcurrent::run(
            [text = ticket.text, dots = printers::paperDotsOf(printer)] { return kitchen_raster::ticketBytes(text, dots); });
        bytes = co_await drawing;
        if (!self)
            co_return;
    }
    const bool printed = co_await printers::printBytesToIp(ip, printers::portOf(printer), bytes);
    if (!self)
        co_return;
    // Lowered before the result is looked at, so a failed ticket can be followed by a new one.
    m_sending = false;
    emit sendingChanged();
    qCDebug(lcPrint).noquote() << "kitchen ticket of" << bytes.size() << "bytes to" << name << ip
                               << (printed ? "acknowledged" : "not acknowledged");
    if (!printed) {
        emit m_screen.showErrorModal(name + QStringLiteral(" is offline or out of paper."));
        co_return;
    }
    // Only what was on the ticket is marked, in the slot it was printed for.
    MasterCarts &carts = m_screen.carts();
    // The slot may have been removed while printing; setCart() is then skipped so it does not come
    // back. The cart is read anew to keep dishes added meanwhile.
    if (carts.contains(ticket.slot))
        carts.setCart(ticket.slot,
                      kitchen_ticket::markPrinted(carts.cart(ticket.slot), ticket.lines, ticket.cancelled));
    m_screen.cartsChanged();
    m_screen.saveCartAndSync();
    setShowOverlay(true);
    // Starting a running timer begins its time again, so a second ticket shows the mark for the
    // full 1.5 s.
    m_overlayTimer.start();
    emit m_screen.showKotSuccess(json::toVariant(ticket.items).toList(), name);
}
