#pragma once

#include <QString>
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

    // The server's copy seen by the periodic poll: each array member replaces
    // its slot when the JSON texts differ; a non-empty slot the server does
    // not list is emptied (its key stays). True when anything changed. A copy
    // holding an element that is not an object changes nothing.
    bool applyServerCopy(const Json &liveCarts);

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

    // Where the active slot's order can move: the table names in server
    // order, then the other keys in map order, without the active slot.
    QStringList swapCandidates(const Json &tableList, const QString &activeSlot) const;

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

// A line's `qty`; 0 when it is not a number.
qint64 lineQtyOf(const Json &line);
// A line's count member (`qty`, `sent_qty`); 0 when it is not a number.
qint64 lineCountOf(const Json &line, const char *key);

// Sum of `qty` over the lines of `cart` whose `id` equals `productId`.
qint64 cartQuantityOf(const Json &cart, const Json &productId);
