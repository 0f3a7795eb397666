#pragma once

#include <QString>
#include <QSet>
#include <QStringList>

#include "common/json.h"

#include <optional>

// Every open restaurant order of a terminal: slot key (a table name,
// "Pickup #N", "Delivery #N", "Walk-in 1", or whatever another terminal
// sent) → the slot's cart lines, in insertion order. The first key is the
// oldest slot still present; an empty list still holds its key.
class MasterCarts
{
public:
    static constexpr auto kWalkIn = "Walk-in 1";
    static constexpr auto kPickupPrefix = "Pickup #";
    static constexpr auto kDeliveryPrefix = "Delivery #";

    MasterCarts() = default;

    // What a map from outside (datagram, poll, first load) may hold, far
    // above any restaurant: more is refused whole, so a noisy device or a
    // broken server cannot take the till's memory or its screen.
    static constexpr size_t kMaxSlots = 1000;
    static constexpr size_t kMaxLinesPerSlot = 500;
    static constexpr size_t kMaxMembersPerLine = 32;
    static constexpr size_t kMaxKeyBytes = 256;
    static constexpr size_t kMaxTextBytes = 4096;
    // True when `received` is an object within those limits (a member that
    // is not a list is skipped by every reader, but still counts).
    static bool withinLimits(const Json &received);
    int slotCount() const { return int(m_carts.size()); }

    // The stored / pushed / broadcast form: one object, slot keys in map
    // order, each an array of line objects. A member that is not an array
    // is skipped; an element that is not an object stops the reading there
    // (its slot is not taken, the slots read before it stay).
    static MasterCarts fromJson(const Json &value);
    // nullopt when the text is not a JSON object.
    static std::optional<MasterCarts> fromText(const QByteArray &text);
    const Json &toJson() const { return m_carts; }
    QByteArray toText() const;

    bool isEmpty() const { return m_carts.empty(); }
    bool contains(const QString &key) const;
    QStringList keys() const;
    QString firstKey() const;

    // The slot's lines; an empty array when the slot has no entry.
    Json cart(const QString &key) const;
    // The slot's own list, created empty when absent.
    Json &entry(const QString &key);
    // Replaces the whole list (a new key goes to the end).
    void setCart(const QString &key, Json lines);
    void remove(const QString &key);

    // A map from outside (the stored copy, the server's first answer, a
    // datagram): each member that is an array replaces that slot whole,
    // `sent_qty` included; other members are skipped; slots it does not
    // mention stay. An element that is not an object stops the reading there
    // and false is returned; the slots read before it are merged.
    bool merge(const Json &received);

    // The same, for what other terminals share: a pickup or delivery order
    // received as an empty list was placed elsewhere, so a local copy that
    // holds lines is removed; an empty one of ours stays (it may be an order
    // just opened here). A datagram's empty order makes no slot (it may be
    // the news of an order this terminal never had); the server's first
    // answer may (an order just opened on another terminal). Tables keep the
    // plain rule.
    enum class EmptyOrders { Skip, Create };
    bool mergeShared(const Json &received, EmptyOrders empty = EmptyOrders::Skip);

    // The server's copy seen by the periodic poll: each array member replaces
    // its slot when the JSON texts differ; a non-empty table the server does
    // not list is emptied (its key stays), a non-empty pickup or delivery
    // order it does not list (or lists empty) was placed and is removed.
    // Slots in `hold` (changed here more recently than the copy was asked
    // for) are left alone. True when anything changed. A copy holding an
    // element that is not an object changes nothing.
    bool applyServerCopy(const Json &liveCarts, const QSet<QString> &hold = {});

    // Pickup and delivery orders: their key is removed when they are placed.
    static bool isOrderKey(const QString &key);
    static bool isOrderKey(const std::string &key);

    // "Pickup #N" / "Delivery #N" with the lowest N ≥ 1 not present as a key
    // (an empty list counts as taken).
    QString nextOrderKey(const char *prefix) const;

    // The slot chosen when none is given: the first key, else the first
    // table's name, else "Walk-in 1" for a product tap or "" elsewhere.
    enum class Fallback { WalkIn, None };
    QString defaultSlot(const Json &tableList, Fallback fallback) const;

    // Moves every line of `source` into `target`: a line whose `id` and
    // `variant` match a target line adds its `qty` and `sent_qty` to it (notes
    // are not compared), any other is appended. The source keeps its key with
    // an empty cart; a target without an entry gets one.
    void swapInto(const QString &source, const QString &target);

    // Moving some dishes of one slot to another (splitting a bill): each
    // choice names a line by lineKey() and how many of it go. A line alike in
    // the target (same `id`, `variant` and `notes`) takes them, else a copy
    // with that quantity is appended; what the kitchen was sent moves with the
    // dishes, sent ones first. A source line left with nothing goes (one that
    // still owes the kitchen a cancellation stays). The count moved.
    struct DishMove {
        QString lineKey;
        qint64 quantity = 0;
    };
    qint64 moveDishes(const QString &source, const QString &target, const QList<DishMove> &moves);
    // What names a line for the cart dialog and a move: its `id`, `name`,
    // `variant` and `notes`, as JSON text.
    static QString lineKey(const Json &line);
    // "<slot> split N" with the lowest N ≥ 1 whose slot is absent or empty.
    QString nextSplitKey(const QString &slot) const;
    static bool isSplitKey(const QString &key);

    // What is left of a slot's `lines` once a sale took `sold` out of it;
    // `heldAtSale` is the slot as it was when the sale was made. The lines
    // it held unchanged go; a line changed since loses what was sold of it;
    // a dish added meanwhile (on another terminal) stays.
    static Json withoutSold(const Json &lines, const Json &sold, const Json &heldAtSale);

    // Where the active slot's order can move: the table names in server
    // order, then the other keys in map order, without the active slot.
    QStringList swapCandidates(const Json &tableList, const QString &activeSlot) const;

    // Takes the line at `index` out of a slot's `lines`. One the kitchen was
    // sent stays, with `qty` 0, until the next ticket has told the kitchen.
    static void removeLine(Json &lines, size_t index);

    // A new cart line with its members in their order.
    static Json makeLine(const Json &id, const QString &name, const QString &sku, double price, qint64 qty,
                         const QString &unit, const QString &variant, const QString &notes);

private:
    Json m_carts = Json::object();
};

// What one slot's cart comes to. Nothing is rounded but `total`, which is
// whole rupees, halves away from zero.
struct CartMoney {
    qint64 totalItems = 0;
    double subTotal = 0.0;
    double discountAmount = 0.0;
    double amountAfterDiscount = 0.0;
    double cgstAmount = 0.0;
    double sgstAmount = 0.0;
    double igstAmount = 0.0;
    double taxAmount = 0.0;
    double total = 0.0;

    // `taxRates` is the server's `tax` record (cgst, sgst, igst percentages),
    // or null when there is none.
    static CartMoney of(const Json &cart, double discountPercent, const Json &taxRates);
    // A rate as number or numeric text; anything else (or absent) is 0.
    static double taxRate(const Json &taxRates, const char *key);
};

// A member read as a decimal number from its text (a number, or numeric
// text); absent, not numeric or not finite → 0.
double decimalOf(const Json &record, const char *key);

// The one reader of a cart line's numbers, wherever a line is counted,
// charged, printed, merged or moved: a JSON number or its text, as another
// terminal or an older server may send either.
// `qty`: 1 when absent or not a whole number (the kitchen ticket's rule).
qint64 lineQtyOf(const Json &line);
// `sent_qty`: 0 when absent or not a whole number.
qint64 lineSentQtyOf(const Json &line);
// `price`: 0 when absent, not a number or not finite.
double linePriceOf(const Json &line);
// A count member read that way; `fallback` when absent or not a whole number.
qint64 lineCountOf(const Json &line, const char *key, qint64 fallback = 0);
// A count to store beside `like` (a line's `qty`) in the same JSON kind, so a
// terminal that sent text gets text back.
Json countLike(const Json &like, qint64 count);

// Sum of `qty` over the lines of `cart` whose `id` equals `productId`.
qint64 cartQuantityOf(const Json &cart, const Json &productId);
