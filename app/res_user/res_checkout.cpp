#include "res_checkout.h"
#include "common/logging.h"

#include "res_offline_queue.h"

#include "api_service.h"
#include "master_carts.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

OfflineIdClock::OfflineIdClock(TimeSource now)
    : m_now(now ? std::move(now) : TimeSource([] { return QDateTime::currentMSecsSinceEpoch(); }))
{
}

QString OfflineIdClock::next()
{
    // Never the same id twice, and never an earlier one: the wall clock may
    // be stepped back while sales are queued under the later ids.
    m_last = qMax(m_now(), m_last + 1);
    const QString id = QStringLiteral("OFF-") + QString::number(m_last);
    return m_terminal.isEmpty() ? id : id + QLatin1Char('-') + m_terminal;
}

OfflineIdClock &OfflineIdClock::shared()
{
    static OfflineIdClock clock;
    return clock;
}

namespace rescheckout {

std::optional<double> paidAmountOf(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // A negative amount would be refused by the server and the sale lost to
    // its reject list; it counts as no amount, like any other unusable text.
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

ResSale buildSale(const ResCheckoutInput &input, OfflineIdClock &clock)
{
    const CartMoney money = CartMoney::of(input.cart, input.discountPercent, input.taxRates);
    ResSale sale;
    sale.offlineId = clock.next();
    sale.total = money.total;
    sale.paid = paidAmountOf(input.paidText).value_or(money.total);
    sale.discount = money.discountAmount;

    Json customerId;
    if (input.customer.is_object())
        customerId = input.customer.value("id", Json());

    Json &record = sale.record;
    record = Json::object();
    record["offline_id"] = sale.offlineId.toStdString();
    record["cart"] = input.cart.is_array() ? input.cart : Json::array();
    record["total_amount"] = sale.total;
    record["paid_amount"] = sale.paid;
    record["discount"] = sale.discount;
    record["payment_method"] = input.paymentMethod.toLower().toStdString();
    record["table_name"] = input.slotKey.toStdString();
    record["customer_id"] = customerId;
    record["cgst"] = money.cgstAmount;
    record["sgst"] = money.sgstAmount;
    record["igst"] = money.igstAmount;
    return sale;
}

double ledgerBalanceOf(const Json &customer)
{
    return customer.is_object() ? decimalOf(customer, "ledger_balance") : 0.0;
}

double dueAmount(CheckoutPath path, double ledgerBalance, double total, double paid)
{
    return path == CheckoutPath::Offline ? ledgerBalance + (total - paid) : 0.0;
}

PlacedOrder placedOrder(CheckoutPath path, const ResSale &sale, const Json &customer, const Json &answer)
{
    const bool chosen = customer.is_object();
    PlacedOrder placed;
    placed.invoiceNumber = sale.offlineId;
    if (path == CheckoutPath::Online && answer.is_object()) {
        const auto invoice = answer.find("invoice");
        const QString text = invoice == answer.end() ? QString() : json::toText(*invoice);
        if (!text.isEmpty())
            placed.invoiceNumber = text;
    }
    if (chosen)
        placed.customerName = json::toText(customer.value("name", Json()));
    else
        placed.customerName = path == CheckoutPath::Offline ? QStringLiteral("Walk-in Customer")
                                                            : QStringLiteral("Walk-in");
    placed.due = dueAmount(path, ledgerBalanceOf(customer), sale.total, sale.paid);
    return placed;
}

} // namespace rescheckout

namespace {

const QString kQueueKey = QString::fromLatin1(prefkeys::offlineSales);

using StoredQueue = res_offline_queue::Stored;

StoredQueue readQueue(const Preferences &prefs)
{
    StoredQueue queue;
    if (!prefs.containsKey(kQueueKey))
        return queue;
    const std::optional<QString> text = prefs.getString(kQueueKey);
    if (!text) {
        // Stored as a number: not ours to judge, only to keep.
        queue.unreadable = QString::number(prefs.getInt(kQueueKey).value_or(0));
        return queue;
    }
    return res_offline_queue::fromText(*text);
}

// Both writes start before either is awaited, so nothing else can read the
// queue between them.
QCoro::Task<bool> appendTo(QPointer<Preferences> prefs, Json record)
{
    if (!prefs)
        co_return false;
    StoredQueue queue = readQueue(*prefs);
    std::optional<QCoro::Task<bool>> setAside;
    if (queue.unreadable) {
        // A damaged queue may still hold sales a person can recover: it is
        // moved aside, never overwritten.
        QString key = QLatin1String(ResOfflineSales::kUnreadablePrefix)
                + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString base = key;
        for (int n = 2; prefs->containsKey(key); ++n)
            key = base + QLatin1Char('_') + QString::number(n);
        qWarning("offline_sales could not be read as a list; kept as %s", qPrintable(key));
        setAside.emplace(prefs->setString(key, *queue.unreadable));
    }
    queue.list.push_back(std::move(record));
    QCoro::Task<bool> write = prefs->setString(kQueueKey, QString::fromUtf8(json::encode(queue.list)));
    bool ok = true;
    if (setAside)
        ok = co_await std::move(*setAside);
    const bool written = co_await std::move(write);
    co_return ok && written;
}

} // namespace

ResOfflineSales::ResOfflineSales(Preferences *store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
}

Preferences *ResOfflineSales::store() const
{
    return m_store ? m_store.data() : ServiceRegistry::currentPreferences();
}

std::optional<Json> ResOfflineSales::queued() const
{
    const Preferences *prefs = store();
    if (!prefs)
        return Json::array();
    StoredQueue queue = readQueue(*prefs);
    if (queue.unreadable)
        return std::nullopt;
    return std::move(queue.list);
}

QCoro::Task<bool> ResOfflineSales::saveOfflineSale(Json record)
{
    co_return co_await appendTo(store(), std::move(record));
}

QCoro::Task<bool> ResOfflineSales::syncOfflineData()
{
    QPointer<ResOfflineSales> self(this);
    QPointer<Preferences> prefs(store());
    if (!prefs)
        co_return false;
    // What is queued now is sent; a checkout made during the run waits for
    // the next one.
    const StoredQueue before = readQueue(*prefs);
    if (before.unreadable || before.list.empty())
        co_return false; // a damaged value is set aside by the next checkout
    int sentCount = 0;
    for (size_t next = 0; prefs && next < before.list.size();) {
        const Json sent = res_offline_queue::nextBatch(before.list, next, kMaxBatchSales, kMaxBatchBytes);
        next += sent.size();
        ApiService api(prefs);
        const Json answer = co_await api.syncOfflineResSales(sent);
        if (!answer.is_object() || answer.value("status", Json()) != Json(true)) {
            qCDebug(lcSync) << "restaurant batch of" << sent.size() << "refused; it and the rest stay queued";
            break; // this batch and the rest stay for the next start
        }
        qCDebug(lcSync) << "restaurant batch of" << sent.size() << "taken";
        // The records are on the server now, whether or not the screen is
        // still shown: they leave the queue in any case.
        if (!prefs)
            break;
        StoredQueue after = readQueue(*prefs);
        if (after.unreadable)
            break;
        // A record is the one that was sent when it is equal to it, whatever its place.
        Json &list = after.list;
        res_offline_queue::removeSent(list, sent);
        const bool written = list.empty()
                ? co_await prefs->remove(kQueueKey)
                : co_await prefs->setString(kQueueKey, QString::fromUtf8(json::encode(list)));
        sentCount += int(sent.size());
        if (!written)
            break;
    }
    if (sentCount == 0 || !self)
        co_return sentCount > 0;
    emit synced(sentCount);
    emit snackBar(tr("Offline sales synced!"), QStringLiteral("success"), 4000);
    co_return true;
}

QCoro::Task<ResOfflineSales::Submitted> ResOfflineSales::submit(Json record, bool online)
{
    // Taken first: a sale that could not be sent is queued even when the
    // screen has closed meanwhile.
    QPointer<Preferences> prefs(store());
    Submitted result;
    if (online) {
        ApiService api(prefs);
        Json answer = co_await api.submitResSale(record);
        if (answer.is_object() && answer.value("status", Json()) == Json(true)) {
            result.path = CheckoutPath::Online;
            result.answer = std::move(answer);
            co_return result;
        }
        if (json::isTrue(answer, "already_paid")) {
            // Queued, it would only be refused again at the sync.
            result.path = CheckoutPath::Refused;
            result.answer = std::move(answer);
            co_return result;
        }
        result.path = CheckoutPath::Fallback;
    }
    co_await appendTo(prefs, std::move(record));
    co_return result;
}
