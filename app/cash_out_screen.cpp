/*
 * Runs the cash-out form: it loads today's figures and transfers, shapes them for QML, and sends
 * or queues a new transfer. All properties share the `changed` signal, so each change of state
 * must be followed by it. A submission goes to the server when online and to the local database
 * when offline, and the fields are cleared only after one of them has taken it. Work that waits
 * for the server holds a QPointer to the screen, because the screen may be gone when the answer
 * arrives.
 */
#include "cash_out_screen.h"

#include "common/display_text.h"
#include "common/money.h"
#include "dashboard_screen.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/service_registry.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace {

double numberOrZero(const Json &record, const char *key)
{
    if (!record.is_object())
        return 0.0;
    const auto it = record.find(key);
    return it == record.end() ? 0.0 : money::numberOf(*it).value_or(0.0);
}

} // namespace

CashOutScreenState::CashOutScreenState(QObject *parent)
    : QObject(parent)
{
    // `m_loading` starts as true, so the view shows a load in progress from its first reading.
    fetchStats();
}

CashOutScreenState::~CashOutScreenState() = default;

Json CashOutScreenState::defaultStats()
{
    // Stands in until the first load succeeds, and again when a successful answer carries no
    // `stats` object.
    Json stats = Json::object();
    stats["cash"] = 0.0;
    stats["upi"] = 0.0;
    stats["card"] = 0.0;
    return stats;
}

double CashOutScreenState::availableCash() const
{
    return numberOrZero(m_stats, "cash");
}

QString CashOutScreenState::cashText() const
{
    return QStringLiteral("₹") + money::twoDecimals(availableCash());
}

QVariantList CashOutScreenState::logsForView() const
{
    // Built anew on each read, and the shared `changed` signal makes QML read it again even when
    // only a text field changed.
    QVariantList rows;
    for (const Json &entry : m_logs) {
        if (!entry.is_object())
            continue; // not a log record
        const auto remarks = entry.find("remarks");
        const auto createdAt = entry.find("created_at");
        // An entry holding just an amount of 250 becomes "Cash Out", an empty time and "-
        // ₹250.00".
        rows.append(QVariantMap{
            {QStringLiteral("remarks"), remarks == entry.end() || remarks->is_null() ? QStringLiteral("Cash Out")
                                                                                      : json::toText(*remarks)},
            {QStringLiteral("timeText"), createdAt == entry.end() ? QString() : formatTime(json::toText(*createdAt))},
            {QStringLiteral("amountText"), QStringLiteral("- ₹") + money::twoDecimals(numberOrZero(entry, "amount"))},
        });
    }
    return rows;
}

void CashOutScreenState::setAmountText(const QString &text)
{
    // Stops a text field bound both ways from setting off another round of signals with the same
    // text.
    if (text == m_amountText)
        return;
    m_amountText = text;
    emit changed();
}

void CashOutScreenState::setRemarksText(const QString &text)
{
    if (text == m_remarksText)
        return;
    m_remarksText = text;
    emit changed();
}

void CashOutScreenState::fetchStats()
{
    fetchStatsTask();
}

QCoro::Task<void> CashOutScreenState::fetchStatsTask()
{
    // Follows the object's lifetime: it becomes null when the screen is destroyed, and no member
    // may be touched after the await until it has been checked.
    QPointer<CashOutScreenState> self(this);
    m_loading = true;
    emit changed();
    const Json result = co_await m_api.fetchDailyStats();
    if (!self)
        co_return;
    // A failed load keeps what was shown, with no message.
    if (json::isTrue(result, "success")) {
        const auto stats = result.find("stats");
        // A successful answer replaces the figures even when `stats` is missing or not an object;
        // they then drop to zero rather than keeping the old values.
        m_stats = stats != result.end() && stats->is_object() ? *stats : defaultStats();
        const auto logs = result.find("logs");
        m_logs = logs != result.end() && logs->is_array() ? *logs : Json::array();
    }
    // Outside the success branch, so a failed load ends the loading state as well.
    m_loading = false;
    emit changed();
}

void CashOutScreenState::submitCashOut()
{
    // A second press while one is on its way starts nothing.
    if (m_submitting)
        return;
    submitCashOutTask();
}

QCoro::Task<void> CashOutScreenState::submitCashOutTask()
{
    // The guard against a second press is in `submitCashOut`; code that calls this task directly
    // has to check `m_submitting` itself.
    QPointer<CashOutScreenState> self(this);
    const double amount = money::parseFiniteOr0(m_amountText);
    const QString remarks = m_remarksText.trimmed();
    // Refuses zero, negative amounts and text that parses to 0. Nothing has been marked as
    // submitting yet, so there is nothing to undo.
    if (!(amount > 0)) {
        emit snackBar(tr("Enter a valid amount!"), QStringLiteral("error"), 4000);
        co_return;
    }
    // Only a warning: the cashier may know better than today's count.
    if (amount > availableCash())
        emit snackBar(tr("Warning: Amount exceeds available cash!"), QStringLiteral("error"), 4000);
    // Every path below that still has a screen must clear this flag, or `submitCashOut` would
    // ignore all later presses.
    m_submitting = true;
    emit changed();

    if (!ServiceRegistry::isOnline()) {
        // One id serves as the row's key in the local database and as `offline_id` inside the
        // payload, so the two must stay the same.
        const QString offlineId = QUuid::createUuid().toString(QUuid::WithoutBraces);
        Json payload = Json::object();
        payload["offline_id"] = offlineId.toStdString();
        payload["amount"] = amount;
        payload["source"] = "cash";
        payload["remarks"] = remarks.toStdString();
        // Marks the entry as a cash-out, since it is stored through the same call as payments.
        payload["is_cash_out"] = true;
        DatabaseHelper *database = ServiceRegistry::currentDatabase();
        m_submitting = false;
        // A missing database is handled like a failed save.
        if (!database || !database->savePaymentLocally(offlineId, payload)) {
            // Never report a cash-out as saved when it is not: the fields stay for a retry.
            emit changed();
            emit snackBar(tr("Error: the cash out could not be saved offline (")
                              + (database ? database->lastError() : QStringLiteral("no database")) + QStringLiteral(")"),
                          QStringLiteral("error"), 4000);
            co_return;
        }
        // Cleared only now that the row is stored. The figures are not reloaded, so the cash shown
        // does not yet reflect this transfer.
        m_amountText.clear();
        m_remarksText.clear();
        emit changed();
        emit snackBar(tr("No Internet! Cash out saved offline and will sync soon."),
                      QStringLiteral("offline"), 4000);
        co_return;
    }

    const Json result = co_await m_api.submitCashOut(QStringLiteral("cash"), remarks, amount);
    if (!self)
        co_return;
    m_submitting = false;
    if (json::isTrue(result, "success")) {
        emit snackBar(tr("Cash Out Successful!"), QStringLiteral("success"), 4000);
        m_amountText.clear();
        m_remarksText.clear();
        emit changed();
        // The new balance and log come from the server; nothing is subtracted locally.
        fetchStats();
    } else {
        // The fields keep their text for another try; a failed online request is not put in the
        // offline queue.
        emit changed();
        emit snackBar(tr("Failed: ") + display::serverText(json::toText(result.value("message", Json()))),
                      QStringLiteral("error"), 4000);
    }
}

QString CashOutScreenState::formatTime(const QString &isoText)
{
    // Unlike the Home tab, text that does not parse shows no time at all.
    if (isoText.isEmpty())
        return {};
    // Parsing here only decides whether a time is shown; the text itself goes on to the
    // dashboard's formatter. Text such as "yesterday" fails both formats and gives an empty
    // string.
    if (!QDateTime::fromString(isoText, Qt::ISODateWithMs).isValid()
        && !QDateTime::fromString(isoText, Qt::ISODate).isValid())
        return {};
    return DashboardScreenState::formatTime(isoText);
}
