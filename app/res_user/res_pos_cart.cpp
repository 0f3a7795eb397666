/*
 * Turns the active slot's cart into ready-to-show rows and totals, and applies the changes made in
 * the dialog. refresh() reads everything through the screen state and signals only real
 * differences. Edits go the other way: changeLine() and moveDishes() write into the screen's
 * carts, then call cartsChanged() and saveCartAndSync(). The chosen customer and the discount live
 * here between taps, and checkout reads them when the order is placed. Creating a customer is the
 * one asynchronous path, guarded by m_savingCustomer.
 */
#include "res_pos_cart.h"

#include "api_service.h"
#include "common/money.h"
#include "kitchen_ticket.h"
#include "master_carts.h"
#include "res_pos_screen.h"

#include <QPointer>

namespace {

// What a shown line stands for: enough to find it again after a reorder.
QString lineKeyOf(const Json &line)
{
    // Rows and the lookup in changeLine() must use the same key, or a tap would find no line.
    return MasterCarts::lineKey(line);
}

} // namespace

ResPosCart::ResPosCart(ResPosScreenState &screen)
    : m_screen(screen)
{
}

void ResPosCart::refresh()
{
    QVariantList lines;
    for (const Json &line : m_screen.currentCart()) {
        if (!line.is_object() || kitchen_ticket::isCancelledLine(line))
            continue; // a cancelled dish waits for the kitchen's ticket, unseen
        const qint64 quantity = kitchen_ticket::ticketQtyOf(line);
        // The amount is the unit price times the ticket quantity: a dish at 120 taken 3 times
        // passes 360 to the formatter.
        lines.append(QVariantMap{
            {QStringLiteral("name"), json::memberText(line, "name")},
            {QStringLiteral("vegMark"), ResPosScreenState::vegMark(json::memberText(line, "sku"))},
            {QStringLiteral("notes"), json::memberText(line, "notes")},
            {QStringLiteral("quantityText"), QString::number(quantity)},
            {QStringLiteral("amountText"), money::noDecimals(linePriceOf(line) * double(quantity))},
            {QStringLiteral("lineKey"), lineKeyOf(line)},
        });
    }
    if (lines != m_lines) {
        m_lines = std::move(lines);
        emit linesChanged();
    }
    // Runs even when the rows are equal, since a new tax rate changes the totals but no row.
    refreshTotals();
}

void ResPosCart::refreshTotals()
{
    const CartMoney m = m_screen.money();
    // A tax of 0 becomes an empty string, not a formatted zero.
    auto taxText = [](double amount) { return amount > 0 ? money::twoDecimals(amount) : QString(); };
    QVariantMap totals{
        {QStringLiteral("subTotal"), money::noDecimals(m.subTotal)},
        // Shown as a line of its own, so the figures on screen add up.
        {QStringLiteral("discount"), m.discountAmount > 0 ? money::twoDecimals(m.discountAmount) : QString()},
        {QStringLiteral("cgst"), taxText(m.cgstAmount)},
        {QStringLiteral("sgst"), taxText(m.sgstAmount)},
        {QStringLiteral("igst"), taxText(m.igstAmount)},
        {QStringLiteral("total"), money::noDecimals(m.total)},
    };
    // The item count is compared separately because the money can stay equal while it changes: two
    // dishes at 100 in place of one at 200.
    if (totals != m_totals || m.totalItems != m_totalItems) {
        m_totals = std::move(totals);
        m_totalItems = m.totalItems;
        emit totalsChanged();
    }
}

void ResPosCart::setDiscountText(const QString &text)
{
    m_discountPercent = money::parseFiniteOr0(text);
    // The rows are left alone, as a discount changes only the totals.
    refreshTotals();
}

void ResPosCart::setPaymentMethod(const QString &method)
{
    if (method == m_paymentMethod)
        return;
    m_paymentMethod = method;
    emit paymentMethodChanged();
}

QString ResPosCart::customerName() const
{
    return m_customer ? json::memberText(*m_customer, "name") : QString();
}

void ResPosCart::forgetCustomer()
{
    if (!m_customer)
        return;
    m_customer.reset();
    emit customerChanged();
}

void ResPosCart::resetOrder()
{
    // Cleared before refreshTotals(), which compares and signals the new figures. The payment
    // method is kept for the next order.
    m_discountPercent = 0;
    forgetCustomer();
    refreshTotals();
}

void ResPosCart::changeLine(int index, const QString &lineKey, const QString &action)
{
    const QString slot = m_screen.activeSlot();
    MasterCarts &carts = m_screen.carts();
    // The slot is checked before entry() is called for it. A negative index is refused here, since
    // cast to size_t, -1 would become a huge position and start the search by key.
    if (slot.isEmpty() || !carts.contains(slot) || index < 0)
        return;
    Json &lines = carts.entry(slot);
    auto matches = [&](size_t i) {
        return lines[i].is_object() && !kitchen_ticket::isCancelledLine(lines[i]) && lineKeyOf(lines[i]) == lineKey;
    };
    // The given position is tried first, then the first line with the same key. Rows leave out
    // cancelled dishes, so the two can differ: with a cancelled dish at 0 and the tapped one at 1,
    // the row index is 0, matches(0) fails and the search finds 1.
    size_t at = size_t(index);
    if (at >= lines.size() || !matches(at)) {
        at = lines.size();
        for (size_t i = 0; i < lines.size(); ++i)
            if (matches(i)) {
                at = i;
                break;
            }
        if (at == lines.size())
            return; // gone meanwhile
    }
    // A reference into the cart itself, so edits need no writing back. It must not be used after
    // removeLine().
    Json &line = lines[at];
    if (action == QLatin1String("plus")) {
        line["qty"] = kitchen_ticket::ticketQtyOf(line) + 1;
    } else if (action == QLatin1String("minus")) {
        // 3 becomes 2, but 1 removes the line, so minus never stores a quantity below 1.
        const qint64 quantity = kitchen_ticket::ticketQtyOf(line);
        if (quantity < 2)
            MasterCarts::removeLine(lines, at);
        else
            line["qty"] = quantity - 1;
    } else if (action == QLatin1String("delete")) {
        MasterCarts::removeLine(lines, at);
    } else {
        // An unknown action leaves before anything is saved or synced.
        return;
    }
    m_screen.cartsChanged();
    m_screen.saveCartAndSync();
}

QVariantList ResPosCart::moveTargets() const
{
    const QString slot = m_screen.activeSlot();
    const MasterCarts &carts = m_screen.carts();
    QVariantList targets;
    auto target = [&targets](const QString &key, const QString &label) {
        targets.append(QVariantMap{{QStringLiteral("key"), key}, {QStringLiteral("label"), label}});
    };
    target(QStringLiteral("new:Pickup"), tr("New Pickup order"));
    target(QStringLiteral("new:Delivery"), tr("New Delivery order"));
    // Splitting is offered only from a plain table, not from a pickup or delivery order or from a
    // bill already split off.
    if (!MasterCarts::isOrderKey(slot) && !MasterCarts::isSplitKey(slot))
        target(QStringLiteral("new:split"), carts.nextSplitKey(slot));
    for (const QString &table : m_screen.pills()->tablePills())
        if (table != slot)
            target(table, table);
    return targets;
}

qint64 ResPosCart::moveDishes(const QString &targetKey, const QVariantList &moves)
{
    const QString slot = m_screen.activeSlot();
    MasterCarts &carts = m_screen.carts();
    QList<MasterCarts::DishMove> chosen;
    for (const QVariant &move : moves) {
        const QVariantMap m = move.toMap();
        chosen.append({m.value(QStringLiteral("lineKey")).toString(), m.value(QStringLiteral("quantity")).toLongLong()});
    }
    // A "new:" key becomes a real slot key only here, so it is worked out from the carts as they
    // are at the move, not as they were when the list was shown.
    QString target = targetKey;
    if (targetKey == QLatin1String("new:Pickup"))
        target = carts.nextOrderKey(MasterCarts::kPickupPrefix);
    else if (targetKey == QLatin1String("new:Delivery"))
        target = carts.nextOrderKey(MasterCarts::kDeliveryPrefix);
    else if (targetKey == QLatin1String("new:split"))
        target = carts.nextSplitKey(slot);
    if (slot.isEmpty() || target.isEmpty() || target == slot)
        return 0;
    const qint64 moved = carts.moveDishes(slot, target, chosen);
    // Nothing moved means nothing to save and no message.
    if (moved == 0)
        return 0;
    m_screen.cartsChanged();
    m_screen.saveCartAndSync();
    emit m_screen.snackBar(tr("Moved %1 to %2").arg(moved == 1 ? tr("1 dish")
                                                                            : tr("%1 dishes").arg(moved),
                                                             target),
                           QStringLiteral("success"), 2000);
    return moved;
}

QVariantList ResPosCart::searchCustomers(const QString &text) const
{
    const QString lower = text.toLower();
    QVariantList found;
    // The key is the position in m_customers, not in the result: if only the customer at 7
    // matches, its row is the first but its key is "7". chooseCustomer() depends on this.
    for (size_t i = 0; i < m_customers.size(); ++i) {
        const Json &customer = m_customers[i];
        if (!customer.is_object())
            continue;
        const QString name = json::memberText(customer, "name");
        const QString mobile = json::memberText(customer, "mobile");
        if (!text.isEmpty() && !name.toLower().contains(lower) && !mobile.contains(text))
            continue;
        found.append(QVariantMap{{QStringLiteral("key"), QString::number(i)},
                                 {QStringLiteral("name"), name},
                                 {QStringLiteral("mobile"), mobile}});
    }
    return found;
}

void ResPosCart::chooseCustomer(const QString &customerKey)
{
    // The list only grows, so a position names its customer for the screen's life.
    bool ok = false;
    const qulonglong at = customerKey.toULongLong(&ok);
    if (!ok || at >= m_customers.size() || !m_customers[at].is_object())
        return;
    // A copy, so replacing the list later does not change the customer of the order in hand.
    m_customer = m_customers[at];
    emit customerChanged();
    emit m_screen.customerChosen();
}

void ResPosCart::createCustomer(const QString &name, const QString &mobile)
{
    if (name.isEmpty() || mobile.isEmpty() || m_savingCustomer)
        return;
    createCustomerTask(name, mobile);
}

// The strings are taken by value because the coroutine goes on after its caller has returned.
QCoro::Task<void> ResPosCart::createCustomerTask(QString name, QString mobile)
{
    QPointer<ResPosCart> self(this);
    m_savingCustomer = true;
    emit savingCustomerChanged();
    ApiService api;
    const Json answer = co_await api.createCustomer(name, mobile);
    // The cart may have been destroyed during the wait, so no member is touched before this check.
    if (!self)
        co_return;
    // Lowered before the answer is judged, so a failed save can be tried again.
    m_savingCustomer = false;
    emit savingCustomerChanged();
    const auto created = answer.find("customer");
    if (!json::isTrue(answer, "success") || created == answer.end() || !created->is_object())
        co_return; // the sheet stays as it is
    Json customer = *created;
    // When the answer brings no mobile, the typed one is filled in, as searchCustomers() and the
    // receipt read it from this object.
    if (json::memberText(customer, "mobile").isEmpty())
        customer["mobile"] = mobile.toStdString();
    // Added to the list too, so the next search finds the new customer without loading the list
    // again.
    m_customers.push_back(customer);
    m_customer = customer;
    emit customerChanged();
    emit m_screen.customerChosen();
}
