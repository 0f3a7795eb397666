#include "res_pos_pills.h"

#include "kitchen_ticket.h"
#include "res_pos_screen.h"

#include <QSet>

#include <algorithm>

namespace {

// Whether a slot's lines hold a dish that is ordered (not only cancelled).
bool holdsOrderedDish(const Json &lines)
{
    if (!lines.is_array())
        return false;
    return std::any_of(lines.begin(), lines.end(), [](const Json &line) { return !kitchen_ticket::isCancelledLine(line); });
}

} // namespace

ResPosPills::ResPosPills(ResPosScreenState &screen)
    : m_screen(screen)
{
}

bool ResPosPills::booked(const QString &key) const
{
    const Json &map = m_screen.carts().toJson();
    const auto it = map.find(key.toStdString());
    return it != map.end() && holdsOrderedDish(*it);
}

void ResPosPills::setActive(const QString &key)
{
    if (key == m_active)
        return;
    m_active = key;
    emit activeChanged();
}

void ResPosPills::cartsChanged()
{
    QStringList tables;
    QSet<QString> tableNames;
    for (const Json &table : m_screen.tables()) {
        if (!table.is_object())
            continue;
        const QString name = json::memberText(table, "name");
        tableNames.insert(name);
        tables.append(name.isEmpty() ? QStringLiteral("Table") : name);
    }
    QStringList orders;
    // Which slots hold ordered dishes: the pills redraw their "Booked" mark only
    // when that changes, not on every dish tap.
    QSet<QString> bookedNow;
    const Json &map = m_screen.carts().toJson();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QString key = json::toQString(it.key());
        const bool isBooked = holdsOrderedDish(it.value());
        if (isBooked)
            bookedNow.insert(key);
        if ((key.startsWith(QLatin1String("Delivery")) || key.startsWith(QLatin1String("Pickup")))
            && !tableNames.contains(key))
            orders.append(key);
        // A bill split off a table shows while it holds dishes (or is the one in hand).
        else if (MasterCarts::isSplitKey(key) && !tableNames.contains(key) && (isBooked || key == m_active))
            orders.append(key);
    }
    std::sort(orders.begin(), orders.end()); // plain text order: 10 before 2
    // A dish tap changes no pill: the rows are remade only when they differ.
    if (orders != m_orderPills || tables != m_tablePills) {
        m_orderPills = std::move(orders);
        m_tablePills = std::move(tables);
        emit pillsChanged();
    }
    if (bookedNow != m_booked) {
        m_booked = std::move(bookedNow);
        ++m_revision;
        emit revisionChanged();
    }
}

void ResPosPills::select(const QString &key)
{
    setActive(key);
    m_screen.cart()->forgetCustomer();
    m_screen.cartsChanged();
}

void ResPosPills::create(const QString &kind)
{
    const char *prefix = kind == QLatin1String("Delivery") ? MasterCarts::kDeliveryPrefix : MasterCarts::kPickupPrefix;
    const QString key = m_screen.carts().nextOrderKey(prefix);
    m_screen.carts().setCart(key, Json::array());
    setActive(key);
    m_screen.cart()->forgetCustomer();
    m_screen.cartsChanged();
    m_screen.saveCartAndSync();
}

QStringList ResPosPills::swapCandidates() const
{
    return m_screen.carts().swapCandidates(m_screen.tables(), m_active);
}

void ResPosPills::swapTo(const QString &target)
{
    if (target.isEmpty() || target == m_active)
        return;
    m_screen.carts().swapInto(m_active, target);
    setActive(target);
    m_screen.cartsChanged();
    m_screen.saveCartAndSync();
    emit m_screen.snackBar(tr("Swapped to ") + target, QStringLiteral("success"), 2000);
}
