/*
 * Keeps two lists of sales, one read from the local queue and one fetched from the server, and
 * turns them into display rows and summary cards when the view asks. A sync run sends what is
 * queued, removes what the server took, then starts a new fetch so that both lists catch up. The
 * work runs in coroutines whose callers do not wait for the end. Each holds a QPointer to the
 * screen and checks it after a wait, before touching a member, because the screen can close
 * meanwhile.
 */
#include "dashboard_screen.h"
#include "common/logging.h"

#include "queued_records.h"

#include "common/money.h"
#include "db_helper.h"
#include "main.h"
#include "platform/connectivity_monitor.h"
#include "platform/service_registry.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QPointer>

namespace {

// A missing key, or a value that gives no number, counts as 0, so the cards show a zero amount
// before the first answer arrives.
double summaryValue(const Json &summary, const char *key)
{
    const auto it = summary.find(key);
    return it == summary.end() ? 0.0 : money::numberOf(*it).value_or(0.0);
}

QString rupees(double value)
{
    return QStringLiteral("₹") + money::twoDecimals(value);
}

} // namespace

// Starts on tab 1, the POS screen. The connection has this object as its context, so it ends with
// the screen and no network change reaches a deleted one.
DashboardScreenState::DashboardScreenState(QObject *parent)
    : HomeScreenState(QStringLiteral("Salesman"), QStringLiteral("Salesman"), 1, parent)
{
    startTask();
    if (ConnectivityMonitor *monitor = ServiceRegistry::currentConnectivity())
        connect(monitor, &ConnectivityMonitor::connectivityChanged, this, [this] { syncOfflineData(); });
}

QCoro::Task<void> DashboardScreenState::startTask()
{
    // At a start, after the selling screen's first frame: the requests are not in it.
    QPointer<DashboardScreenState> self(this);
    QFuture<void> drawn = kassora::firstFrameDrawn();
    co_await drawn;
    if (!self)
        co_return;
    fetchDashboardData();
    syncOfflineData();
}

QString DashboardScreenState::appBarTitle() const
{
    switch (m_selectedIndex) {
    case 0:
        return tr("DASHBOARD");
    case 1:
        return {}; // the POS screen has its own bar
    case 2:
        return tr("DIRECT PAY");
    case 3:
        return tr("CASH OUT");
    default:
        return QStringLiteral("Kassora");
    }
}

// Tab 0 fetches anew on every tap, even when it is already selected.
void DashboardScreenState::onItemTapped(int index)
{
    m_selectedIndex = index;
    emit changed();
    if (index == 0)
        fetchDashboardData();
}

QVariantMap DashboardScreenState::summaryCards() const
{
    // Both parts are brought to two decimals before they are added, so the card equals the sum of
    // the two amounts as displayed. With 10.004 and 5.004 it shows 15.00, not the 15.01 that
    // 15.008 would round to.
    const double upi = money::twoDecimals(summaryValue(m_summary, "upi_collection")).toDouble();
    const double card = money::twoDecimals(summaryValue(m_summary, "card_collection")).toDouble();
    return {
        {QStringLiteral("totalSales"), rupees(summaryValue(m_summary, "total_sales_amount"))},
        {QStringLiteral("collected"), rupees(summaryValue(m_summary, "total_sold_amount"))},
        {QStringLiteral("cash"), rupees(summaryValue(m_summary, "cash_collection"))},
        {QStringLiteral("upiCard"), rupees(upi + card)},
    };
}

QVariantList DashboardScreenState::recentSales() const
{
    QVariantList rows;
    auto add = [&rows](const Json &sale) {
        const bool offline = json::isTrue(sale, "is_offline");
        // A missing or null method is labelled CREDIT; a method "upi" is shown as "UPI".
        const auto method = sale.find("payment_method");
        rows.append(QVariantMap{
            {QStringLiteral("rowId"), json::toText(sale.value("id", Json()))},
            {QStringLiteral("invoice"), json::toText(sale.value("invoice_number", Json()))},
            {QStringLiteral("offline"), offline},
            {QStringLiteral("unreadable"), json::isTrue(sale, "unreadable")},
            {QStringLiteral("timeText"), offline ? QStringLiteral("Waiting to Sync")
                                                 : formatTime(json::toText(sale.value("created_at", Json())))},
            {QStringLiteral("amountText"), QStringLiteral("₹") + json::toText(sale.value("total_amount", Json()))},
            {QStringLiteral("methodText"), method == sale.end() || method->is_null()
                                               ? QStringLiteral("CREDIT")
                                               : json::toText(*method).toUpper()},
            {QStringLiteral("record"), QString::fromUtf8(json::encode(sale))},
        });
    };
    // Queued sales go in first, so what still waits to be sent stands above the server's list.
    for (const Json &sale : m_offlineSales)
        add(sale);
    for (const Json &sale : m_serverSales)
        if (sale.is_object())
            add(sale);
    return rows;
}

void DashboardScreenState::fetchDashboardData()
{
    fetchDashboardDataTask();
}

QCoro::Task<void> DashboardScreenState::fetchDashboardDataTask()
{
    QPointer<DashboardScreenState> self(this);
    m_loading = true;
    emit changed();
    // Read before the request, so queued sales show at once and also when the server cannot be
    // reached.
    loadOfflineSales();
    ApiService api;
    const Json result = co_await api.fetchSalesHistory();
    if (!self)
        co_return;
    // A failed request leaves the last summary and sales in place instead of blanking the screen.
    if (json::isTrue(result, "success")) {
        const Json summary = result.value("summary", Json::object());
        const Json sales = result.value("sales", Json::array());
        // A value of the wrong type, such as null, becomes an empty object or array, because the
        // readers of these members look up keys and loop over entries.
        m_summary = summary.is_object() ? summary : Json::object();
        m_serverSales = sales.is_array() ? sales : Json::array();
    }
    m_loading = false;
    emit changed();
}

void DashboardScreenState::loadOfflineSales()
{
    DatabaseHelper *db = ServiceRegistry::currentDatabase();
    const auto rows = db ? db->getPendingSales() : std::nullopt;
    // The payments are not listed here; they are read only to find out whether that queue can be
    // read too, since either failure must set the error text.
    const bool paymentsReadable = db && db->getPendingPayments().has_value();
    if (!db)
        m_queueError = QStringLiteral("The offline queue is not available.");
    else if (!rows || !paymentsReadable)
        m_queueError = QStringLiteral("The offline queue cannot be read (") + db->lastError()
            + QStringLiteral("). Queued sales and payments may be waiting in it; nothing was deleted.");
    else
        m_queueError.clear();
    Json list = Json::array();
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    for (const DatabaseHelper::PendingRow &row : rows.value_or(QList<DatabaseHelper::PendingRow>{})) {
        Json record = queued_records::saleForView(row.offlineId, row.payload, now);
        list.push_back(std::move(record));
    }
    m_offlineSales = std::move(list);
    emit changed();
}

// Only one run may be active: a row leaves the queue after the server's answer, so a second run
// alongside would send the same row again. The flag does not count calls, so three network changes
// during a run lead to one more run.
void DashboardScreenState::syncOfflineData()
{
    if (m_syncRunning) {
        m_syncAgain = true;
        return;
    }
    syncOfflineDataTask();
}

QCoro::Task<void> DashboardScreenState::syncOfflineDataTask()
{
    QPointer<DashboardScreenState> self(this);
    m_syncRunning = true;
    do {
        // Cleared before the run, not after it, or a call made while the run waits for the server
        // would be lost.
        m_syncAgain = false;
        co_await runSyncOnce();
        if (!self)
            co_return;
    } while (m_syncAgain);
    m_syncRunning = false;
    emit syncFinished();
}

QCoro::Task<void> DashboardScreenState::runSyncOnce()
{
    QPointer<DashboardScreenState> self(this);
    ++m_syncRuns;
    // Without a network nothing is sent, but the list is read again so that newly queued sales
    // appear.
    if (!ServiceRegistry::isOnline()) {
        loadOfflineSales();
        co_return;
    }
    // The queue outlives the screen: a row the server accepted is removed
    // even when the screen closed meanwhile, or the next start sends it again.
    DatabaseHelper *db = ServiceRegistry::currentDatabase();
    if (!db)
        co_return;
    ApiService api;
    auto replayOf = [](const DatabaseHelper::PendingRow &row) { return ApiService::Replay{row.offlineId}; };

    // The list is taken once, so a sale queued while these are being sent waits for a later run.
    // Payments are read only after the sales are done.
    const auto sales = db->getPendingSales();
    for (const DatabaseHelper::PendingRow &row : sales.value_or(QList<DatabaseHelper::PendingRow>{})) {
        const std::optional<Json> payload = queued_records::saleToSend(row.payload);
        if (!payload)
            continue; // an unreadable row must not hold up the ones behind it
        const Json result = co_await api.submitSale(*payload, replayOf(row));
        const bool taken = json::isTrue(result, "success");
        // A refused or failed row stays queued and the loop goes on to the next one.
        if (taken)
            db->removeSyncedSale(row.offlineId);
        qCDebug(lcSync).noquote() << "queued sale" << row.offlineId << (taken ? "taken" : "kept for the next run");
        if (!self)
            co_return;
    }

    const auto payments = db->getPendingPayments();
    for (const DatabaseHelper::PendingRow &row : payments.value_or(QList<DatabaseHelper::PendingRow>{})) {
        const std::optional<queued_records::Payment> payment = queued_records::paymentToSend(row.payload);
        if (!payment)
            continue;
        Json result;
        if (payment->cashOut)
            result = co_await api.submitCashOut(payment->source, payment->remarks, payment->amount, replayOf(row));
        else
            result = co_await api.submitDirectPayment(payment->payload, replayOf(row));
        const bool taken = json::isTrue(result, "success");
        if (taken)
            db->removeSyncedPayment(row.offlineId);
        qCDebug(lcSync).noquote() << (payment->cashOut ? "queued cash-out" : "queued payment") << row.offlineId
                                  << (taken ? "taken" : "kept for the next run");
        if (!self)
            co_return;
    }
    // Not waited for: syncFinished can be emitted while this fetch is still under way.
    fetchDashboardData();
}

void DashboardScreenState::deleteSale(const QString &rowId)
{
    deleteSaleTask(rowId);
}

// The id is taken by value because the coroutine goes on using it after the caller's string may be
// gone.
QCoro::Task<void> DashboardScreenState::deleteSaleTask(QString rowId)
{
    QPointer<DashboardScreenState> self(this);
    auto removeFrom = [&rowId](Json &list) {
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->is_object() && json::toText(it->value("id", Json())) == rowId) {
                Json record = *it;
                list.erase(it);
                return std::optional<Json>(record);
            }
        }
        return std::optional<Json>();
    };
    // The queue's list is searched first, and a hit there never reaches the server. The queue
    // knows the row without its prefix: "OFFLINE-17" removes row "17".
    if (const std::optional<Json> offline = removeFrom(m_offlineSales)) {
        emit changed();
        if (DatabaseHelper *db = ServiceRegistry::currentDatabase())
            db->removeSyncedSale(QString(rowId).remove(QStringLiteral("OFFLINE-")));
        fetchDashboardData();
        emit snackBar(tr("Offline Sale Deleted"), QStringLiteral("error"), 3000);
        co_return;
    }
    // An id in neither list, such as a row already removed by an earlier swipe, ends here without
    // a request.
    if (!removeFrom(m_serverSales))
        co_return;
    // The row disappears before the server answers. The fetch at the end runs after a refusal too,
    // and brings the row back if the server still lists it.
    emit changed();
    ApiService api;
    const Json result = co_await api.deleteSale(rowId);
    if (!self)
        co_return;
    if (json::isTrue(result, "success"))
        emit snackBar(tr("Sale Deleted Successfully"), QStringLiteral("error"), 3000);
    else
        emit snackBar(tr("Failed to delete sale."), QStringLiteral("error"), 3000);
    fetchDashboardData();
}

QString DashboardScreenState::formatTime(const QString &isoText)
{
    if (isoText.isEmpty())
        return {};
    QDateTime time = QDateTime::fromString(isoText, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(isoText, Qt::ISODate);
    // A text with a zone is converted, one without is taken as local: at UTC+5:30,
    // "2024-05-01T09:30:00Z" gives "03:00 PM" and the same text without Z gives "09:30 AM". The
    // fixed locale keeps AM and PM in English on any system.
    if (time.isValid())
        return QLocale(QLocale::English, QLocale::UnitedStates)
            .toString(time.toLocalTime(), QStringLiteral("hh:mm AP"));
    // In the layout yyyy-MM-ddTHH:mm the time starts at position 11; a shorter text gives an empty
    // result.
    return isoText.mid(11, 5);
}
