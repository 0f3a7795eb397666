/*
 * Keeps a terminal's open orders as one JSON object from slot key to cart lines, and does the
 * arithmetic on those lines. Maps from outside are read by readSlots() and then folded into
 * m_carts, the one piece of state, under one of three rules: merge(), mergeShared() or
 * applyServerCopy(). None of these checks sizes; withinLimits() is a separate test for the caller
 * to make beforehand. Moves, splits and sales match lines by their members and read counts through
 * lineQtyOf() and lineSentQtyOf(), so counts sent as text and as numbers add up alike. CartMoney
 * turns one slot's lines into the amounts of a bill.
 */
#include "master_carts.h"
#include "slot_stamps.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The slots of `value` in order up to an element that is not an object;
// *complete is false when one stopped the reading.
Json readSlots(const Json &value, bool *complete)
{
    Json found = Json::object();
    *complete = true;
    // A value that is not an object gives no slots but still counts as complete, so a caller that
    // must tell the two apart tests is_object() itself.
    if (!value.is_object())
        return found;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (!it.value().is_array())
            continue;
        Json lines = Json::array();
        for (const Json &element : it.value()) {
            if (!element.is_object()) {
                *complete = false;
                // The slot being read has not been put into `found` yet, so it is dropped whole
                // and never taken half read.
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

namespace {

// Walks a value recursively, with the depth telling how far inside a line it is. A line starts at
// 1 and its members are at 2, so a member may itself be a list or object of plain values, but a
// list inside that one is at 3 and is refused. The member limit holds for nested lists and objects
// too.
bool valueWithinLimits(const Json &value, int depth)
{
    if (value.is_string())
        return value.get_ref<const std::string &>().size() <= MasterCarts::kMaxTextBytes;
    if (!value.is_structured())
        return true;
    // A line's members are plain values; a little nesting is carried along.
    if (depth > 2 || value.size() > MasterCarts::kMaxMembersPerLine)
        return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (value.is_object() && it.key().size() > MasterCarts::kMaxKeyBytes)
            return false;
        if (!valueWithinLimits(it.value(), depth + 1))
            return false;
    }
    return true;
}

} // namespace

bool MasterCarts::withinLimits(const Json &received)
{
    if (!received.is_object() || received.size() > kMaxSlots)
        return false;
    for (auto slot = received.begin(); slot != received.end(); ++slot) {
        if (slot.key().size() > kMaxKeyBytes)
            return false;
        const Json &lines = slot.value();
        // The stamps member has limits of its own and must be picked out before the list test, or
        // it would be measured as if it were a slot of cart lines.
        if (slot.key() == slot_stamps::kMember) {
            if (!slot_stamps::memberWithinLimits(lines))
                return false;
            continue;
        }
        if (!lines.is_array()) {
            // Readers skip a member that is not a list, yet it still takes memory. Starting at
            // depth 2 allows it one level of plain values.
            if (!valueWithinLimits(lines, 2))
                return false;
            continue;
        }
        if (lines.size() > kMaxLinesPerSlot)
            return false;
        for (const Json &line : lines)
            if (!valueWithinLimits(line, 1))
                return false;
    }
    return true;
}

bool MasterCarts::merge(const Json &received)
{
    bool complete = true;
    Json found = readSlots(received, &complete);
    // Only slots that were read are replaced, each one whole; a key already here is overwritten
    // and not added a second time.
    for (auto it = found.begin(); it != found.end(); ++it)
        m_carts[it.key()] = std::move(it.value());
    return complete;
}

bool MasterCarts::isOrderKey(const QString &key)
{
    // Only the start of the key counts, in any letter case: "Pickup #3" and "pickup-7" are orders,
    // "Table 3" is not.
    const QString lower = key.toLower();
    return lower.startsWith(QLatin1String("delivery")) || lower.startsWith(QLatin1String("pickup"));
}

bool MasterCarts::isOrderKey(const std::string &key)
{
    return isOrderKey(json::toQString(key));
}

bool MasterCarts::mergeShared(const Json &received, EmptyOrders empty)
{
    bool complete = true;
    Json found = readSlots(received, &complete);
    for (auto it = found.begin(); it != found.end(); ++it) {
        if (it.value().empty() && isOrderKey(it.key())) {
            // Three cases for an order received empty: a local copy with lines is erased, a local
            // empty one is left as it is, and one not here at all is made only when the caller
            // asked for Create.
            const auto local = m_carts.find(it.key());
            if (local != m_carts.end() && local->is_array() && !local->empty())
                m_carts.erase(local);
            else if (local == m_carts.end() && empty == EmptyOrders::Create)
                m_carts[it.key()] = Json::array();
            continue;
        }
        m_carts[it.key()] = std::move(it.value());
    }
    return complete;
}

bool MasterCarts::applyServerCopy(const Json &liveCarts, const QSet<QString> &hold)
{
    bool complete = true;
    const Json found = readSlots(liveCarts, &complete);
    // Nothing has been changed up to here, so a copy that was only partly read is refused whole.
    // The object test matters as well: without it, a null answer would look like a server that
    // lists no slots, and the second loop would empty every table not on hold.
    if (!complete || !liveCarts.is_object())
        return false;
    bool changed = false;
    const QStringList before = keys();
    for (auto it = found.begin(); it != found.end(); ++it) {
        if (hold.contains(json::toQString(it.key())))
            continue;
        const auto local = m_carts.find(it.key());
        if (it.value().empty() && isOrderKey(it.key())) {
            // Placed: an open order of ours goes; none is made.
            if (local != m_carts.end() && local->is_array() && !local->empty()) {
                m_carts.erase(local);
                changed = true;
            }
            continue;
        }
        // A slot absent here compares as an empty list, so an empty table that this terminal does
        // not know adds no key and reports no change.
        const Json &mine = local != m_carts.end() ? *local : Json::array();
        // The comparison is of the encoded text, so a `qty` of 2 against "2" counts as a
        // difference and the server's form is taken.
        if (json::encode(mine) != json::encode(it.value())) {
            m_carts[it.key()] = it.value();
            changed = true;
        }
    }
    for (const QString &key : before) {
        const std::string name = key.toStdString();
        // Looks in the raw copy and not in `found`: a slot the server lists with something other
        // than a list was skipped by the reader, but it is not missing and must not be emptied.
        if (liveCarts.contains(name) || hold.contains(key))
            continue;
        const auto local = m_carts.find(name);
        // An empty table is already what the rule asks for, and an empty order may just have been
        // opened here, so neither is touched or reported as a change.
        if (local == m_carts.end() || (local->is_array() && local->empty()))
            continue;
        if (isOrderKey(key))
            m_carts.erase(local); // placed on another terminal
        else
            *local = Json::array();
        changed = true;
    }
    return changed;
}

MasterCarts MasterCarts::fromJson(const Json &value)
{
    // The flag is dropped on purpose of the format: slots read before a bad element are kept and
    // the caller is not told that the reading stopped.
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

// Returns a copy, so changing the result leaves the slot as it was; entry() is the way to edit in
// place.
Json MasterCarts::cart(const QString &key) const
{
    const auto it = m_carts.find(key.toStdString());
    return it != m_carts.end() && it->is_array() ? *it : Json::array();
}

// The reference points into the map. Finish with it before another slot is added or removed, as
// that can move the entries. An entry that is not a list is replaced by an empty one.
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

// Fills gaps: with #1 and #3 present the result is #2, and a number is free again once its key has
// been removed.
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
    // When the first table is an object its name is the answer and the fallback is not consulted.
    if (tableList.is_array() && !tableList.empty()) {
        const Json &first = tableList.front();
        if (first.is_object())
            return json::toText(first.value("name", Json()));
    }
    return fallback == Fallback::WalkIn ? QString::fromLatin1(kWalkIn) : QString();
}

void MasterCarts::removeLine(Json &lines, size_t index)
{
    if (!lines.is_array() || index >= lines.size())
        return;
    Json &line = lines[index];
    // `sent_qty` is left alone, so its distance from the new 0 still tells how many to cancel: qty
    // "2" with 2 sent becomes qty "0" with 2 sent, still as text.
    if (line.is_object() && lineSentQtyOf(line) >= 1)
        line["qty"] = countLike(line.value("qty", Json()), 0);
    else
        lines.erase(lines.begin() + qsizetype(index));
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
    // The conversion accepts words such as "inf" and "nan", hence the finite test; one such rate
    // would spoil every amount computed from it.
    return ok && std::isfinite(value) ? value : 0.0;
}

double CartMoney::taxRate(const Json &taxRates, const char *key)
{
    return decimalOf(taxRates, key);
}

// For 2 × 100 and 1 × 50 with 10 % discount and cgst and sgst at 2.5 each: 3 items, subtotal 250,
// discount 25, 225 after it, 5.625 for each tax, 11.25 tax in all, and 236.25 rounded to a total
// of 236. Tax is taken on the discounted amount, and lines that are not objects are passed over.
CartMoney CartMoney::of(const Json &cart, double discountPercent, const Json &taxRates)
{
    CartMoney money;
    if (cart.is_array()) {
        for (const Json &line : cart) {
            if (!line.is_object())
                continue;
            money.totalItems += lineQtyOf(line);
            money.subTotal += linePriceOf(line) * double(lineQtyOf(line));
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

// Ids are compared as JSON values, so the number 7 does not match the text "7". A line without an
// `id` reads as null and is counted when `productId` is null.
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

namespace {

// A JSON number or numeric text as a double; nullopt otherwise.
std::optional<double> numberIn(const Json &value)
{
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return std::nullopt;
    bool ok = false;
    const double parsed = json::toText(value).trimmed().toDouble(&ok);
    // Text can still yield an infinity or NaN here; lineCountOf() and linePriceOf() test for that
    // before using the result.
    return ok ? std::optional<double>(parsed) : std::nullopt;
}

} // namespace

qint64 lineCountOf(const Json &line, const char *key, qint64 fallback)
{
    if (!line.is_object())
        return fallback;
    const auto it = line.find(key);
    if (it == line.end())
        return fallback;
    // Only signed integers take this path. An unsigned one may be too large for qint64 and would
    // turn negative in the conversion, so it goes through the double below, which is exact for
    // whole numbers up to the limit of 1e12.
    if (it->is_number_integer() && !it->is_number_unsigned())
        return std::clamp<qint64>(it->get<qint64>(), -1'000'000'000'000, 1'000'000'000'000);
    const std::optional<double> value = numberIn(*it);
    // Fractions are refused, not rounded: 3.0 and "3" give 3, while 2.5 gives the fallback.
    if (!value || !std::isfinite(*value) || *value != std::trunc(*value))
        return fallback;
    // Kept within a range no till reaches, so a hostile count cannot overflow a sum.
    return qint64(std::clamp(*value, -1e12, 1e12));
}

// A value that is not an object also gives 1, so code that sums quantities has to pass over such
// elements itself.
qint64 lineQtyOf(const Json &line)
{
    return lineCountOf(line, "qty", 1);
}

qint64 lineSentQtyOf(const Json &line)
{
    return lineCountOf(line, "sent_qty", 0);
}

double linePriceOf(const Json &line)
{
    if (!line.is_object())
        return 0.0;
    const auto it = line.find("price");
    const std::optional<double> value = it == line.end() ? std::nullopt : numberIn(*it);
    return value && std::isfinite(*value) ? *value : 0.0;
}

// With a count of 3, a `like` of "2" gives "3", 2.0 gives 3.0, and 2 or an absent member gives 3.
Json countLike(const Json &like, qint64 count)
{
    if (like.is_string())
        return Json(QString::number(count).toStdString());
    if (like.is_number_float())
        return Json(double(count));
    return Json(count);
}

namespace {

// Adds a line to a cart: onto a line of the same dish and size (and notes,
// when asked) if there is one, counts and sent counts summed in its kind.
void addLineInto(Json &lines, const Json &line, bool sameNotes)
{
    // A missing member compares as null, so two lines without a `variant` match, but one without
    // it and one with "" do not. `line` must be an object, which the callers see to.
    auto same = std::find_if(lines.begin(), lines.end(), [&line, sameNotes](const Json &existing) {
        return existing.is_object() && existing.value("id", Json()) == line.value("id", Json())
            && existing.value("variant", Json()) == line.value("variant", Json())
            && (!sameNotes || existing.value("notes", Json()) == line.value("notes", Json()));
    });
    if (same == lines.end()) {
        lines.push_back(line);
        return;
    }
    // Copied before `qty` is overwritten. Both counts take the kind of the target's `qty`; its
    // name, price and other members stay as they were.
    const Json qtyKind = same->value("qty", Json());
    (*same)["qty"] = countLike(qtyKind, lineQtyOf(*same) + lineQtyOf(line));
    (*same)["sent_qty"] = countLike(qtyKind, lineSentQtyOf(*same) + lineSentQtyOf(line));
}

} // namespace

void MasterCarts::swapInto(const QString &source, const QString &target)
{
    if (source == target)
        return; // nothing would move, and emptying the source would lose the order
    // A copy of the lines, because entry() may add the target and move the map's entries while
    // they are still needed.
    const Json moving = cart(source);
    Json &lines = entry(target);
    for (const Json &line : moving)
        if (line.is_object())
            addLineInto(lines, line, false);
    setCart(source, Json::array());
}

// Absent members become null, keeping the four positions fixed. Price and counts are left out, so
// a line keeps its key when its quantity changes.
QString MasterCarts::lineKey(const Json &line)
{
    return QString::fromUtf8(json::encode(Json::array({line.value("id", Json()), line.value("name", Json()),
                                                       line.value("variant", Json()), line.value("notes", Json())})));
}

// Suppose A × 2 and B × 1 were held and sold, and the slot now has A × 3, B × 1 and C × 1. B is
// unchanged and goes, A is owed 2 and keeps 1, and C was not sold and stays whole.
Json MasterCarts::withoutSold(const Json &lines, const Json &sold, const Json &heldAtSale)
{
    Json left = Json::array();
    // A slot identical to the one that was sold has nothing left over.
    if (!lines.is_array() || lines == heldAtSale)
        return left;
    QHash<QString, qint64> soldLeft;
    for (const Json &line : sold)
        if (line.is_object())
            soldLeft[lineKey(line)] += lineQtyOf(line);
    QList<QByteArray> unchanged;
    for (const Json &line : heldAtSale)
        unchanged.append(json::encode(line));
    QList<const Json *> changed;
    for (const Json &line : lines) {
        // removeOne() uses up one held line per match, so of two identical lines where only one
        // was held, the second counts as changed. The quantity of a matched line is taken off what
        // was sold, so that it is not charged again to a changed line with the same key.
        if (unchanged.removeOne(json::encode(line))) {
            if (line.is_object())
                soldLeft[lineKey(line)] -= lineQtyOf(line);
            continue;
        }
        changed.append(&line);
    }
    // A second pass, because unchanged lines must have claimed their share first, wherever they
    // stand in the list.
    for (const Json *line : std::as_const(changed)) {
        if (!line->is_object()) {
            left.push_back(*line);
            continue;
        }
        const qint64 qty = lineQtyOf(*line);
        qint64 &owed = soldLeft[lineKey(*line)];
        const qint64 taken = qBound<qint64>(0, owed, qty);
        owed -= taken;
        // The test for a positive quantity keeps a line at 0, which may still be waiting for its
        // cancellation to reach the kitchen; 0 taken of 0 would otherwise drop it.
        if (qty > 0 && taken == qty)
            continue;
        Json kept = *line;
        if (taken > 0) {
            kept["qty"] = countLike(kept["qty"], qty - taken);
            // Sold dishes count as sent ones first, down to 0: with 3 sent and 2 taken, 1 stays
            // sent.
            if (kept.contains("sent_qty"))
                kept["sent_qty"] = countLike(kept["sent_qty"], qMax<qint64>(0, lineSentQtyOf(*line) - taken));
        }
        left.push_back(std::move(kept));
    }
    return left;
}

// Unlike nextOrderKey(), an emptied slot is used again: if "T1 split 1" has lines and "T1 split 2"
// is empty, the result is "T1 split 2".
QString MasterCarts::nextSplitKey(const QString &slot) const
{
    for (qint64 n = 1;; ++n) {
        const QString key = slot + QStringLiteral(" split ") + QString::number(n);
        if (!contains(key) || cart(key).empty())
            return key;
    }
}

bool MasterCarts::isSplitKey(const QString &key)
{
    // Accepts what nextSplitKey() makes, so "T1 split 2" matches, while "T1 split 0", "T1 split
    // 02" and a key with nothing before " split" do not.
    static const QRegularExpression split(QStringLiteral("^.+ split [1-9][0-9]*$"));
    return split.match(key).hasMatch();
}

qint64 MasterCarts::moveDishes(const QString &source, const QString &target, const QList<DishMove> &moves)
{
    const auto found = m_carts.find(source.toStdString());
    if (source == target || found == m_carts.end() || !found->is_array() || target.isEmpty())
        return 0;
    Json &from = *found;
    Json moved = Json::array();
    std::vector<bool> emptied(from.size(), false);
    qint64 count = 0;
    for (const DishMove &move : moves) {
        if (move.quantity < 1)
            continue;
        // Each choice takes from the first line with its key that still has a quantity. Counts are
        // lowered in place, so a later choice of the same line sees only what is left and cannot
        // move a dish twice.
        for (size_t i = 0; i < from.size(); ++i) {
            Json &line = from[i];
            const qint64 qty = lineQtyOf(line);
            if (!line.is_object() || qty < 1 || lineKey(line) != move.lineKey)
                continue;
            const qint64 quantity = std::min(move.quantity, qty);
            const qint64 sent = lineSentQtyOf(line);
            // With qty 3 and 2 sent, moving 2 takes both sent ones and leaves qty 1 with 0 sent.
            // With qty 1 and 3 sent, moving 1 takes one sent and leaves qty 0 with 2 sent, which
            // are still to be cancelled.
            const qint64 sentMoving = std::min(quantity, std::max<qint64>(sent, 0));
            Json copy = line;
            copy["qty"] = countLike(line.value("qty", Json()), quantity);
            copy["sent_qty"] = countLike(line.value("qty", Json()), sentMoving);
            moved.push_back(std::move(copy));
            line["qty"] = countLike(line.value("qty", Json()), qty - quantity);
            line["sent_qty"] = countLike(line.value("qty", Json()), sent - sentMoving);
            count += quantity;
            emptied[i] = qty == quantity;
            break;
        }
    }
    // Returning before entry() is called means that a move that takes nothing makes no target
    // slot.
    if (count == 0)
        return 0;
    // Lines the move emptied go, but not one that still owes the kitchen a
    // cancellation; any other line stays exactly as it was.
    Json kept = Json::array();
    for (size_t i = 0; i < from.size(); ++i)
        if (!emptied[i] || lineSentQtyOf(from[i]) > 0)
            kept.push_back(std::move(from[i]));
    // The source keeps its key even when no line is left.
    from = std::move(kept);
    // Must come after `from` is written back: adding the target may move the map's entries, and
    // `from` would then no longer refer to the source.
    Json &to = entry(target);
    // Notes are compared here, unlike in swapInto(), so a dish with a special request stays a line
    // of its own on the split bill.
    for (const Json &line : moved)
        addLineInto(to, line, true);
    return count;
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
    // The table loop adds the active slot like any other table, so it is taken out here; the loop
    // over the keys has already passed over it.
    candidates.removeOne(activeSlot);
    return candidates;
}
