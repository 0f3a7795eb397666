#include "master_carts.h"

#include <algorithm>
#include <cmath>

namespace {

double priceOf(const Json &line)
{
    const auto it = line.find("price");
    return it != line.end() && it->is_number() ? it->get<double>() : 0.0;
}

} // namespace

namespace {

// The slots of `value` in order up to an element that is not an object;
// *complete is false when one stopped the reading.
Json readSlots(const Json &value, bool *complete)
{
    Json found = Json::object();
    *complete = true;
    if (!value.is_object())
        return found;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_array())
            continue;
        Json lines = Json::array();
        for (const Json &element : it.value()) {
            if (!element.is_object()) {
                *complete = false;
                return found;
            }
            Json line = Json::object();
            for (auto member = element.begin(); member != element.end(); ++member)
                line[member.key()] = member.value();
            lines.push_back(std::move(line));
        }
        found[it.key()] = std::move(lines);
    }
    return found;
}

} // namespace

bool MasterCarts::merge(const Json &received)
{
    bool complete = true;
    Json found = readSlots(received, &complete);
    for (auto it = found.begin(); it != found.end(); ++it)
        m_carts[it.key()] = std::move(it.value());
    return complete;
}

bool MasterCarts::applyServerCopy(const Json &liveCarts)
{
    bool complete = true;
    const Json found = readSlots(liveCarts, &complete);
    if (!complete || !liveCarts.is_object())
        return false;
    bool changed = false;
    const QStringList before = keys();
    for (auto it = found.begin(); it != found.end(); ++it) {
        const auto local = m_carts.find(it.key());
        const Json &mine = local != m_carts.end() ? *local : Json::array();
        if (json::encode(mine) != json::encode(it.value())) {
            m_carts[it.key()] = it.value();
            changed = true;
        }
    }
    for (const QString &key : before) {
        if (liveCarts.contains(key.toStdString()))
            continue;
        Json &lines = m_carts[key.toStdString()];
        if (!lines.is_array() || !lines.empty()) {
            lines = Json::array();
            changed = true;
        }
    }
    return changed;
}

MasterCarts MasterCarts::fromJson(const Json &value)
{
    MasterCarts carts;
    bool complete = true;
    carts.m_carts = readSlots(value, &complete);
    return carts;
}

std::optional<MasterCarts> MasterCarts::fromText(const QByteArray &text)
{
    const std::optional<Json> value = json::parse(text);
    if (!value || !value->is_object())
        return std::nullopt;
    return fromJson(*value);
}

QByteArray MasterCarts::toText() const
{
    return json::encode(m_carts);
}

bool MasterCarts::contains(const QString &key) const
{
    return m_carts.contains(key.toStdString());
}

QStringList MasterCarts::keys() const
{
    QStringList keys;
    for (auto it = m_carts.begin(); it != m_carts.end(); ++it)
        keys.append(json::toQString(it.key()));
    return keys;
}

QString MasterCarts::firstKey() const
{
    return m_carts.empty() ? QString() : json::toQString(m_carts.begin().key());
}

Json MasterCarts::cart(const QString &key) const
{
    const auto it = m_carts.find(key.toStdString());
    return it != m_carts.end() && it->is_array() ? *it : Json::array();
}

Json &MasterCarts::entry(const QString &key)
{
    Json &lines = m_carts[key.toStdString()];
    if (!lines.is_array())
        lines = Json::array();
    return lines;
}

void MasterCarts::setCart(const QString &key, Json lines)
{
    m_carts[key.toStdString()] = lines.is_array() ? std::move(lines) : Json::array();
}

void MasterCarts::remove(const QString &key)
{
    m_carts.erase(key.toStdString());
}

QString MasterCarts::nextOrderKey(const char *prefix) const
{
    for (qint64 n = 1;; ++n) {
        const QString key = QString::fromLatin1(prefix) + QString::number(n);
        if (!contains(key))
            return key;
    }
}

QString MasterCarts::defaultSlot(const Json &tableList, Fallback fallback) const
{
    if (!isEmpty())
        return firstKey();
    if (tableList.is_array() && !tableList.empty()) {
        const Json &first = tableList.front();
        if (first.is_object())
            return json::toText(first.value("name", Json()));
    }
    return fallback == Fallback::WalkIn ? QString::fromLatin1(kWalkIn) : QString();
}

Json MasterCarts::makeLine(const Json &id, const QString &name, const QString &sku, double price, qint64 qty,
                           const QString &unit, const QString &variant, const QString &notes)
{
    Json line = Json::object();
    line["id"] = id;
    line["name"] = name.toStdString();
    line["sku"] = sku.toStdString();
    line["price"] = price;
    line["qty"] = qty;
    line["sent_qty"] = 0;
    line["unit"] = unit.toStdString();
    line["variant"] = variant.toStdString();
    line["notes"] = notes.toStdString();
    return line;
}

double decimalOf(const Json &record, const char *key)
{
    if (!record.is_object())
        return 0.0;
    const auto it = record.find(key);
    if (it == record.end())
        return 0.0;
    bool ok = false;
    const double value = json::toText(*it).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : 0.0;
}

double CartMoney::taxRate(const Json &taxRates, const char *key)
{
    return decimalOf(taxRates, key);
}

CartMoney CartMoney::of(const Json &cart, double discountPercent, const Json &taxRates)
{
    CartMoney money;
    if (cart.is_array()) {
        for (const Json &line : cart) {
            if (!line.is_object())
                continue;
            money.totalItems += lineQtyOf(line);
            money.subTotal += priceOf(line) * double(lineQtyOf(line));
        }
    }
    money.discountAmount = money.subTotal * (discountPercent / 100.0);
    money.amountAfterDiscount = money.subTotal - money.discountAmount;
    const double taxable = money.subTotal - money.discountAmount;
    money.cgstAmount = (taxRate(taxRates, "cgst") / 100.0) * taxable;
    money.sgstAmount = (taxRate(taxRates, "sgst") / 100.0) * taxable;
    money.igstAmount = (taxRate(taxRates, "igst") / 100.0) * taxable;
    money.taxAmount = money.cgstAmount + money.sgstAmount + money.igstAmount;
    money.total = std::round(money.amountAfterDiscount + money.taxAmount);
    return money;
}

qint64 cartQuantityOf(const Json &cart, const Json &productId)
{
    qint64 sum = 0;
    if (!cart.is_array())
        return sum;
    for (const Json &line : cart)
        if (line.is_object() && line.value("id", Json()) == productId)
            sum += lineQtyOf(line);
    return sum;
}

qint64 lineQtyOf(const Json &line)
{
    return lineCountOf(line, "qty");
}

qint64 lineCountOf(const Json &line, const char *key)
{
    if (!line.is_object())
        return 0;
    const auto it = line.find(key);
    if (it == line.end() || !it->is_number())
        return 0;
    if (it->is_number_integer() && !it->is_number_unsigned())
        return it->get<qint64>();
    // Kept within a range no till reaches, so a hostile count cannot overflow a sum.
    const double value = it->get<double>();
    return std::isfinite(value) ? qint64(std::clamp(value, -1e12, 1e12)) : 0;
}


void MasterCarts::swapInto(const QString &source, const QString &target)
{
    if (source == target)
        return; // nothing would move, and emptying the source would lose the order
    const Json moving = cart(source);
    Json &lines = entry(target);
    for (const Json &line : moving) {
        if (!line.is_object())
            continue;
        auto same = std::find_if(lines.begin(), lines.end(), [&line](const Json &existing) {
            return existing.is_object() && existing.value("id", Json()) == line.value("id", Json())
                && existing.value("variant", Json()) == line.value("variant", Json());
        });
        if (same == lines.end()) {
            lines.push_back(line);
            continue;
        }
        (*same)["qty"] = lineCountOf(*same, "qty") + lineCountOf(line, "qty");
        (*same)["sent_qty"] = lineCountOf(*same, "sent_qty") + lineCountOf(line, "sent_qty");
    }
    setCart(source, Json::array());
}

QStringList MasterCarts::swapCandidates(const Json &tableList, const QString &activeSlot) const
{
    QStringList candidates;
    if (tableList.is_array())
        for (const Json &table : tableList) {
            if (!table.is_object())
                continue;
            // An unnamed table goes by the name its pill shows, never by an empty key.
            const QString name = json::toText(table.value("name", Json()));
            candidates.append(name.isEmpty() ? QStringLiteral("Table") : name);
        }
    for (const QString &key : keys())
        if (!candidates.contains(key) && key != activeSlot)
            candidates.append(key);
    candidates.removeOne(activeSlot);
    return candidates;
}
