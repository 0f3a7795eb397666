// The shared carts fed a map from outside (datagram, poll answer, stored
// map). Input: received map, then optionally NUL + the local map, NUL + a
// tax record; without a local map a small realistic one is used.

#include "fuzz_support.h"

#include "res_user/master_carts.h"
#include "res_user/slot_stamps.h"

#include <cmath>

namespace {

// Used when the second input part is empty. It has filled and empty slots under several key forms,
// and numbers written both as numbers and as strings, so a received map alone can reach the
// branches for filled, empty and absent local slots.
const QByteArray kLocal = R"({"T1":[{"id":1,"name":"Dal","price":120.0,"qty":2,"sent_qty":1,"variant":"","notes":""}],)"
                          R"("T2":[],"Pickup #1":[{"id":5,"price":"80","qty":"1"}],"Delivery #2":[],"Walk-in 1":[]})";

// Looks the key up with find(), so an absent key gives false instead of a bad access.
bool isArrayMember(const Json &map, const std::string &key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_array();
}

// The value of a slot, or a marker for an absent one.
Json slotOf(const MasterCarts &carts, const std::string &key)
{
    const Json &map = carts.toJson();
    const auto it = map.find(key);
    // The marker is a string, so it can't equal a JSON array, and the comparisons below tell an
    // absent slot from one holding an empty list.
    return it == map.end() ? Json("<absent>") : *it;
}

// True when every element of every array member is an object (nothing stops the reading).
bool readsWhole(const Json &received)
{
    // Mirrors the result expected from the merges. A received value that is no object has nothing
    // to stop at and counts as whole. {"T1":5} is whole too, because members that are no arrays
    // are passed over, while {"T1":[{"id":1},5]} is not.
    if (!received.is_object())
        return true;
    for (const Json &member : received)
        if (member.is_array())
            for (const Json &line : member)
                if (!line.is_object())
                    return false;
    return true;
}

// Compares texts, not structures: what toText() writes must be readable, and reading and writing
// it again must give the same bytes.
void checkRoundTrip(const MasterCarts &carts)
{
    const QByteArray text = carts.toText();
    const std::optional<MasterCarts> again = MasterCarts::fromText(text);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->toText() == text);
}

qint64 qtySum(const Json &cart)
{
    qint64 sum = 0;
    for (const Json &line : cart)
        if (line.is_object())
            sum += lineQtyOf(line);
    return sum;
}

// What can be moved: lines of a hostile map may hold negative counts.
qint64 movableSum(const Json &cart)
{
    qint64 sum = 0;
    for (const Json &line : cart)
        if (line.is_object())
            sum += std::max<qint64>(lineQtyOf(line), 0);
    return sum;
}

// Keeps qtySum() far from overflow: with at most 1,000,000,000 a line, a qint64 sum would need
// billions of lines to overflow. checkSwap() therefore tests both carts before it adds them up.
bool smallCounts(const Json &cart)
{
    for (const Json &line : cart)
        if (line.is_object() && (std::llabs(lineQtyOf(line)) > 1'000'000'000 || std::llabs(lineSentQtyOf(line)) > 1'000'000'000))
            return false;
    return true;
}

void checkMerge(const MasterCarts &local, const Json &received)
{
    MasterCarts carts = local;
    const bool complete = carts.merge(received);
    FUZZ_CHECK(complete == readsWhole(received));
    // Slots the received map doesn't name must stay as they were, also when the merge stopped
    // halfway.
    for (const QString &key : local.keys()) {
        const std::string name = key.toStdString();
        if (!received.is_object() || !received.contains(name))
            FUZZ_CHECK(slotOf(carts, name) == slotOf(local, name));
    }
    // After an incomplete merge it is open which received slots were taken, so exact contents are
    // compared only when all was read.
    if (complete && received.is_object())
        for (auto it = received.begin(); it != received.end(); ++it)
            if (it->is_array())
                FUZZ_CHECK(slotOf(carts, it.key()) == *it);
    checkRoundTrip(carts);
}

void checkMergeShared(const MasterCarts &local, const Json &received, MasterCarts::EmptyOrders empty)
{
    MasterCarts carts = local;
    const bool complete = carts.mergeShared(received, empty);
    FUZZ_CHECK(complete == readsWhole(received));
    for (const QString &key : local.keys()) {
        const std::string name = key.toStdString();
        if (!received.is_object() || !received.contains(name))
            FUZZ_CHECK(slotOf(carts, name) == slotOf(local, name));
    }
    if (complete && received.is_object())
        for (auto it = received.begin(); it != received.end(); ++it) {
            if (!it->is_array())
                continue;
            const Json before = slotOf(local, it.key());
            const Json after = slotOf(carts, it.key());
            // Only an empty list under an order key is special. If the order has lines here, the
            // slot must vanish; if the slot is absent here, Create adds [] and Skip adds nothing;
            // if it is already empty, it stays. Other lists, empty or not, simply replace the
            // slot.
            if (!it->empty() || !MasterCarts::isOrderKey(it.key()))
                FUZZ_CHECK(after == *it);
            else if (before.is_array() && !before.empty())
                FUZZ_CHECK(after == Json("<absent>")); // placed elsewhere
            else if (before == Json("<absent>"))
                FUZZ_CHECK(after == (empty == MasterCarts::EmptyOrders::Create ? Json::array() : before));
            else
                FUZZ_CHECK(after == before);
        }
    checkRoundTrip(carts);
}

void checkServerCopy(const MasterCarts &local, const Json &received, const QSet<QString> &hold)
{
    MasterCarts carts = local;
    const bool changed = carts.applyServerCopy(received, hold);
    // "True when anything changed", and a refused copy changes nothing.
    FUZZ_CHECK(changed == (carts.toText() != local.toText()));
    // Unlike the merges, which may apply part of a map, a server copy with one unreadable line is
    // refused as a whole.
    if (!received.is_object() || !readsWhole(received)) {
        FUZZ_CHECK(!changed);
        return;
    }
    // Keys from before and after together, so slots that were removed and slots that were added
    // are both examined. A key found on both sides is merely checked twice.
    QStringList all = local.keys();
    all += carts.keys();
    for (const QString &key : all) {
        const std::string name = key.toStdString();
        const Json before = slotOf(local, name);
        const Json after = slotOf(carts, name);
        // Hold is tested first because it outranks the rest: a held slot is neither replaced,
        // emptied nor removed.
        if (hold.contains(key)) {
            FUZZ_CHECK(after == before);
            continue;
        }
        if (isArrayMember(received, name)) {
            const Json &theirs = received.at(name);
            if (!theirs.empty() || !MasterCarts::isOrderKey(key))
                FUZZ_CHECK(after == theirs);
            else
                FUZZ_CHECK(after == Json("<absent>") || after == Json::array());
        } else if (received.contains(name)) {
            FUZZ_CHECK(after == before); // a member that is no list is skipped
        } else if (before.is_array() && !before.empty()) {
            // The server copy stands for the whole map, so lines under a key it lacks go away: an
            // order key disappears, another slot stays with an empty list.
            FUZZ_CHECK(after == (MasterCarts::isOrderKey(key) ? Json("<absent>") : Json::array()));
        } else {
            FUZZ_CHECK(after == before);
        }
    }
    checkRoundTrip(carts);
}

// A move empties the source but keeps its key, and the target gets both carts' quantities. With
// source and target the same nothing may change, which is why that case returns before the checks
// for an emptied source.
void checkSwap(const MasterCarts &local, const QString &source, const QString &target)
{
    MasterCarts carts = local;
    const Json from = local.cart(source);
    const Json to = local.cart(target);
    carts.swapInto(source, target);
    if (source == target) {
        FUZZ_CHECK(carts.toText() == local.toText());
        return;
    }
    FUZZ_CHECK(carts.contains(source) && carts.cart(source).empty());
    FUZZ_CHECK(carts.contains(target));
    // Nothing ordered is lost or made up by a move.
    if (smallCounts(from) && smallCounts(to))
        FUZZ_CHECK(qtySum(carts.cart(target)) == qtySum(from) + qtySum(to));
    checkRoundTrip(carts);
}

// Moving dishes: what is ordered and what the kitchen was sent stay the same
// in sum; the count moved is no more than the source had.
void checkMove(const MasterCarts &local, const QString &source, const QString &target)
{
    MasterCarts carts = local;
    const Json from = local.cart(source);
    const Json to = local.cart(target);
    QList<MasterCarts::DishMove> moves;
    for (size_t i = 0; i < from.size() && i < 4; ++i)
        if (from[i].is_object())
            moves.append({MasterCarts::lineKey(from[i]), qint64(i % 3) + 1});
    const qint64 moved = carts.moveDishes(source, target, moves);
    if (source == target || moved == 0) {
        FUZZ_CHECK(moved == 0);
        FUZZ_CHECK(carts.toText() == local.toText()); // nothing moved, nothing changed
        return;
    }
    if (smallCounts(from) && smallCounts(to)) {
        FUZZ_CHECK(moved <= movableSum(from));
        FUZZ_CHECK(qtySum(carts.cart(source)) + qtySum(carts.cart(target)) == qtySum(from) + qtySum(to));
    }
    checkRoundTrip(carts);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> input = fuzz::parts(data, size, 3);
    const std::optional<Json> received = json::parse(input[0]);
    if (!received)
        return 0;
    // What the terminal does with a map it reads: refuse it whole when out of limits.
    (void)MasterCarts::withinLimits(*received);
    // The stamps it carries read back as written; a stamp that reads is one a terminal could have sent.
    const SlotStamps stamps = slot_stamps::read(*received);
    Json rewritten = Json::object();
    rewritten[slot_stamps::kMember] = slot_stamps::write(stamps);
    FUZZ_CHECK(slot_stamps::read(rewritten) == stamps);
    for (const SlotStamp &stamp : stamps)
        FUZZ_CHECK(stamp.counter >= 0 && stamp.terminal.toUtf8().size() <= slot_stamps::kMaxTerminalBytes);

    const std::optional<MasterCarts> read = MasterCarts::fromText(input[0]);
    FUZZ_CHECK(read.has_value() == received->is_object());
    if (read)
        checkRoundTrip(*read);

    const std::optional<MasterCarts> parsedLocal = MasterCarts::fromText(input[1].isEmpty() ? kLocal : input[1]);
    const MasterCarts local = parsedLocal ? *parsedLocal : MasterCarts();

    // Held: the keys of odd length on either side (changed here meanwhile).
    QSet<QString> hold;
    QStringList keys = local.keys();
    if (read)
        keys += read->keys();
    for (const QString &key : keys)
        if (key.size() % 2)
            hold.insert(key);

    checkMerge(local, *received);
    checkMergeShared(local, *received, MasterCarts::EmptyOrders::Skip);
    checkMergeShared(local, *received, MasterCarts::EmptyOrders::Create);
    checkServerCopy(local, *received, {});
    checkServerCopy(local, *received, hold);

    MasterCarts merged = local;
    merged.merge(*received);
    const QStringList mergedKeys = merged.keys();
    if (!mergedKeys.isEmpty()) {
        checkSwap(merged, mergedKeys.front(), mergedKeys.back());
        checkSwap(merged, mergedKeys.back(), mergedKeys.front());
        checkSwap(merged, mergedKeys.front(), QStringLiteral("T-new"));
        checkMove(merged, mergedKeys.front(), mergedKeys.back());
        checkMove(merged, mergedKeys.front(), merged.nextSplitKey(mergedKeys.front()));
    }

    const Json tax = json::parse(input[2]).value_or(Json());
    const double discount = decimalOf(tax, "discount");
    for (const QString &key : mergedKeys) {
        const CartMoney money = CartMoney::of(merged.cart(key), std::isfinite(discount) ? discount : 0.0, tax);
        (void)money;
        (void)cartQuantityOf(merged.cart(key), Json(1));
    }

    for (const char *prefix : {MasterCarts::kPickupPrefix, MasterCarts::kDeliveryPrefix}) {
        const QString next = merged.nextOrderKey(prefix);
        FUZZ_CHECK(next.startsWith(QLatin1String(prefix)) && !merged.contains(next));
    }
    (void)merged.defaultSlot(tax, MasterCarts::Fallback::WalkIn);
    (void)merged.swapCandidates(tax, merged.firstKey());
    return 0;
}
