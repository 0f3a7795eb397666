#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoroTask>

#include "common/json.h"

#include <functional>
#include <optional>

class Preferences;

// Hands out the terminal's offline ids: "OFF-" + epoch milliseconds, then
// "-" + (part of) the terminal's id once it is known. Two checkouts in the same
// millisecond (or after the wall clock stepped back) would otherwise share
// an id, so the next id is always at least one millisecond past the last
// one handed out; the terminal's id keeps two terminals' sales of one
// millisecond apart (the back office would take the second for a replay).
class OfflineIdClock
{
public:
    using TimeSource = std::function<qint64()>;

    // Without a source: the wall clock.
    explicit OfflineIdClock(TimeSource now = {});

    QString next();
    void setTerminal(const QString &terminal) { m_terminal = terminal; }

    // The one clock of this process; every checkout takes its ids from it.
    static OfflineIdClock &shared();

private:
    TimeSource m_now;
    qint64 m_last = 0;
    QString m_terminal;
};

// What the checkout builds a restaurant sale from: the active slot as the
// ordering screen holds it.
struct ResCheckoutInput {
    Json cart = Json::array();   // the slot's lines, exactly as in the master carts
    Json heldAtSale = Json::array(); // the slot as it was, cancellations owed to the kitchen included
    double discountPercent = 0;
    Json taxRates;               // the server's `tax` record, or null
    Json customer;               // the chosen customer record, or null
    QString paymentMethod;       // "CASH", "UPI" or "CARD"
    QString paidText;            // the "PAID AMOUNT" field as typed
    QString slotKey;             // the active slot
};

// One built sale: the record sent or queued, and the values the receipt uses.
struct ResSale {
    Json record;
    QString offlineId;
    double total = 0;    // whole rupees
    double paid = 0;
    double discount = 0; // rupees, unrounded
};

// How the order was placed. Fallback: online, but sending failed and the
// sale went to the queue.
// Refused: the server knows the order as paid already (another terminal sold
// it); nothing is queued.
enum class CheckoutPath { Online, Fallback, Offline, Refused };

// What the receipt shows for a placed order.
struct PlacedOrder {
    QString invoiceNumber;
    QString customerName;
    double due = 0;
};

namespace rescheckout {

// The typed paid amount; nullopt when empty, not a number, not finite or
// negative (the order total is taken then).
std::optional<double> paidAmountOf(const QString &text);

// The restaurant sale record, members in their order. Takes one id from the
// clock.
ResSale buildSale(const ResCheckoutInput &input, OfflineIdClock &clock);

// The customer's ledger balance as a decimal number; 0 without a customer,
// or when it is absent or not a number.
double ledgerBalanceOf(const Json &customer);

// Only a sale placed while offline shows a due amount: the ledger balance
// plus what this order leaves unpaid.
double dueAmount(CheckoutPath path, double ledgerBalance, double total, double paid);

// Invoice number, customer name and due amount for the receipt. `answer` is
// the server's answer on the online path (its `invoice`, else the offline id).
PlacedOrder placedOrder(CheckoutPath path, const ResSale &sale, const Json &customer, const Json &answer = Json());

} // namespace rescheckout

// The terminal's queue of restaurant sales not yet on the server, kept as a
// JSON array under `offline_sales` in the preference store. Owned by the
// ordering screen; what it stores outlives it.
class ResOfflineSales : public QObject
{
    Q_OBJECT
public:
    // A stored value that cannot be read as a list is moved here (with the
    // time in milliseconds appended) instead of being overwritten.
    static constexpr auto kUnreadablePrefix = "offline_sales_unreadable_";

    // `store` null: the registered one.
    explicit ResOfflineSales(Preferences *store = nullptr, QObject *parent = nullptr);

    // Appends one record. False when it could not be written to disk (it is
    // still queued for this process).
    QCoro::Task<bool> saveOfflineSale(Json record);

    // Sends what is queued in batches the back office accepts (at most
    // kMaxBatchSales records and kMaxBatchBytes of body each), oldest first.
    // Each batch leaves the queue only once the server took it (records
    // queued meanwhile stay for the next run); a batch that fails stops the
    // run and keeps itself and the rest. When anything was sent, synced() is
    // emitted with the green snack bar while this object lives. True when
    // records were sent and removed.
    QCoro::Task<bool> syncOfflineData();
    static constexpr qsizetype kMaxBatchSales = 500;
    static constexpr qsizetype kMaxBatchBytes = 512 * 1024;

    // Online: sends the sale, and queues it when that fails in any way.
    // Offline: queues it. Returns the path taken and the server's answer
    // (null unless online).
    struct Submitted {
        CheckoutPath path = CheckoutPath::Offline;
        Json answer;
    };
    QCoro::Task<Submitted> submit(Json record, bool online);

    // The queue as stored (an empty list when absent); nullopt when the
    // stored value cannot be read as a list.
    std::optional<Json> queued() const;

signals:
    void synced(int count);
    void snackBar(const QString &text, const QString &style, int durationMs);

private:
    Preferences *store() const;

    QPointer<Preferences> m_store;
};
