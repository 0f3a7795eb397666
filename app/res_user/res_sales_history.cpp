/*
 * Loads the restaurant's sales history, derives the card and chip data for the view from it, and
 * runs the printing and deletion of sales. A load fills m_aggregates and m_all, and applyFilter()
 * then copies the sales of the chosen order type into m_shown, which the cards, details, reprint
 * and delete work on. The requests are coroutines that hold a QPointer to the object and test it
 * after the wait, since the object may be destroyed meanwhile. A deletion takes the sale out of
 * both lists first and puts it back if the server does not confirm it.
 */
#include "res_sales_history.h"

#include "res_day_summary.h"

#include "api_service.h"
#include "master_carts.h"
#include "platform/service_registry.h"
#include "receipt_printing.h"
#include "res_reprint.h"

#include <QPointer>

#include <cmath>

namespace {

// The object under `key`, or an empty one.
Json objectMember(const Json &record, const char *key)
{
    const auto it = record.find(key);
    return it != record.end() && it->is_object() ? *it : Json::object();
}

// A sale's server id; -1 when it has none that a deletion could name.
qint64 idOf(const Json &sale)
{
    // The id must be a JSON integer; one sent as text, such as "17", also gives -1.
    if (!sale.is_object())
        return -1;
    const auto it = sale.find("id");
    return it != sale.end() && it->is_number_integer() ? it->get<qint64>() : -1;
}

QString orDefault(const QString &text, const QString &fallback)
{
    return text.isEmpty() ? fallback : text;
}

// Text as it was stored, for a member that may be absent.
// A member as text; its default when absent or JSON null (a server that
// writes null means "none", not an empty text).
QString storedText(const Json &record, const char *key, const QString &fallback)
{
    if (!record.is_object())
        return fallback;
    const auto it = record.find(key);
    if (it == record.end() || it->is_null())
        return fallback;
    return json::toText(*it);
}

// A count as the server wrote it: an integer's text, else 0 ("3.0" too).
qint64 countOf(const Json &aggregates, const char *key)
{
    bool ok = false;
    const qint64 count = json::memberText(aggregates, key).toLongLong(&ok);
    return ok ? count : 0;
}

QString wholeRupees(double value)
{
    const double rounded = std::round(value); // halves away from zero
    // A value such as -0.4 rounds to negative zero, which would print as "-0"; the comparison
    // swaps in plain 0. For other values, 1234.5 gives "1235".
    return QString::number(rounded == 0 ? 0.0 : rounded, 'f', 0);
}

// The order is tied to the counts array in chips(), which is read with the same index. The names
// after "All" must equal what orderTypeOf() returns, or a chip would select nothing.
const char *const kFilters[] = {"All", "Dine-In", "Delivery", "Pickup"};

} // namespace

ResSalesHistoryState::ResSalesHistoryState(QObject *parent)
    : QObject(parent)
{
    fetchHistory();
}

ResSalesHistoryState::~ResSalesHistoryState() = default;

QString ResSalesHistoryState::orderTypeOf(const QString &tableName)
{
    const QString lower = tableName.toLower();
    // Delivery is tested before pickup, so a table name that holds both words counts as a
    // delivery. A name with none of the marks, an empty one included, falls through to "Dine-In".
    if (lower.contains(QLatin1String("delivery")) || lower.contains(QStringLiteral("\U0001F69A")))
        return QStringLiteral("Delivery");
    if (lower.contains(QLatin1String("pickup")) || lower.contains(QStringLiteral("\U0001F6CD\uFE0F")))
        return QStringLiteral("Pickup");
    return QStringLiteral("Dine-In");
}

QString ResSalesHistoryState::paymentColor(const QString &method)
{
    const QString upper = method.toUpper();
    if (upper == QLatin1String("CASH"))
        return QStringLiteral("#4CAF50");
    if (upper == QLatin1String("UPI"))
        return QStringLiteral("#2196F3");
    if (upper == QLatin1String("CARD"))
        return QStringLiteral("#9C27B0");
    // Any other method, an empty one too, gets this colour.
    return QStringLiteral("#FF9800");
}

bool ResSalesHistoryState::hasPasscode() const
{
    return res_reprint::hasPasscode(m_aggregates);
}

void ResSalesHistoryState::fetchHistory()
{
    m_loading = true;
    emit changed();
    fetchTask();
}

QCoro::Task<void> ResSalesHistoryState::fetchTask()
{
    QPointer<ResSalesHistoryState> self(this);
    // Each load takes the next number. If load 2 starts while load 1 waits, the answer to load 1
    // finds 1 != 2 and is dropped, so a slow old answer cannot overwrite a newer one.
    const quint64 serial = ++m_fetchSerial;
    ApiService api;
    const std::optional<Json> answer = co_await api.fetchResSalesHistory();
    if (!self || serial != m_fetchSerial)
        co_return; // gone, or a newer load was started
    if (!answer || !answer->is_object()) {
        // A failed load leaves the totals, the sales and the filter as they were; only the loading
        // state ends.
        m_loading = false;
        emit changed();
        emit snackBar(tr("Error loading sales history or offline."), QStringLiteral("error"), 4000);
        co_return;
    }
    const auto data = answer->find("data");
    // The payload may be wrapped in a "data" object or be the answer itself.
    const Json payload = data != answer->end() && data->is_object() ? *data : *answer;
    if (payload.contains("aggregates") && payload["aggregates"].is_object())
        m_aggregates = payload["aggregates"];
    else
        m_aggregates = objectMember(payload, "summary");
    Json sales = Json::array();
    const auto list = payload.find("sales");
    if (list != payload.end() && list->is_array()) {
        for (const Json &sale : *list) {
            if (!sale.is_object())
                continue; // not a record
            Json copy = sale;
            // The order type is worked out once here and stored in the copy, because applyFilter()
            // and the cards read "order_type" rather than the table name. A value the server sent
            // under that key is replaced.
            copy["order_type"] = json::fromQString(orderTypeOf(json::memberText(sale, "table_name")));
            sales.push_back(std::move(copy));
        }
    }
    m_all = std::move(sales);
    m_loading = false;
    // Filtering with the current choice keeps the selected chip across a reload. It also emits
    // changed(), which announces the new totals and the end of loading.
    applyFilter(m_filter);
}

void ResSalesHistoryState::applyFilter(const QString &filter)
{
    m_filter = filter;
    m_shown = Json::array();
    for (const Json &sale : m_all) {
        if (filter == QLatin1String("All") || json::memberText(sale, "order_type") == filter)
            m_shown.push_back(sale);
    }
    // The signal goes out even when the filter is the same, because fetchTask() relies on it after
    // replacing m_all.
    emit changed();
}

QString ResSalesHistoryState::totalText() const
{
    // The stored text is shown without parsing, so the server's decimals stay as they are.
    return QStringLiteral("₹") + storedText(m_aggregates, "total_sales", QStringLiteral("0.00"));
}

QVariantList ResSalesHistoryState::boxes() const
{
    QVariantList boxes;
    const std::pair<const char *, const char *> kinds[] = {
        {"CASH", "cash_total"}, {"UPI", "upi_total"}, {"CARD", "card_total"}};
    for (const auto &[label, key] : kinds) {
        boxes.append(QVariantMap{{QStringLiteral("label"), QString::fromLatin1(label)},
                                 {QStringLiteral("amountText"),
                                  QStringLiteral("₹") + wholeRupees(decimalOf(m_aggregates, key))},
                                 {QStringLiteral("color"), paymentColor(QString::fromLatin1(label))}});
    }
    return boxes;
}

QVariantList ResSalesHistoryState::chips() const
{
    const qint64 dineIn = countOf(m_aggregates, "dine_in_count");
    const qint64 delivery = countOf(m_aggregates, "delivery_count");
    const qint64 pickup = countOf(m_aggregates, "pickup_count");
    // The "All" count is the sum of the three, not a figure of its own: 12 dine-in, 3 deliveries
    // and 5 pickups give 20. These are the server's counts, so they need not equal the number of
    // cards listed.
    const qint64 counts[] = {delivery + pickup + dineIn, dineIn, delivery, pickup};
    QVariantList chips;
    for (int i = 0; i < 4; ++i) {
        const QString name = QString::fromLatin1(kFilters[i]);
        chips.append(QVariantMap{{QStringLiteral("name"), name},
                                 {QStringLiteral("label"), name + QStringLiteral(" (") + QString::number(counts[i]) + QLatin1Char(')')},
                                 {QStringLiteral("selected"), name == m_filter}});
    }
    return chips;
}

QVariantList ResSalesHistoryState::salesForView() const
{
    QVariantList cards;
    for (const Json &sale : m_shown) {
        // Both steps are needed: storedText() covers an absent or null method, and orDefault()
        // covers one stored as an empty text.
        const QString method = orDefault(storedText(sale, "payment_method", {}), QStringLiteral("CASH"));
        cards.append(QVariantMap{
            {QStringLiteral("saleId"), idOf(sale)},
            {QStringLiteral("orderType"), json::memberText(sale, "order_type")},
            {QStringLiteral("tableText"), storedText(sale, "table_name", QStringLiteral("N/A"))},
            {QStringLiteral("amountText"), QStringLiteral("₹") + storedText(sale, "total_amount", QStringLiteral("0"))},
            {QStringLiteral("detailText"),
             json::memberText(sale, "invoice_number") + QStringLiteral(" • ") + json::memberText(sale, "created_at")},
            {QStringLiteral("methodText"), method},
            {QStringLiteral("methodColor"), paymentColor(method)},
        });
    }
    return cards;
}

std::optional<Json> ResSalesHistoryState::saleById(qint64 saleId) const
{
    // Only the shown sales are searched, so a sale hidden by the filter is not found. The result
    // is a copy and stays valid when the lists change.
    for (const Json &sale : m_shown) {
        if (idOf(sale) == saleId)
            return sale;
    }
    return std::nullopt;
}

QVariantMap ResSalesHistoryState::saleDetails(int index, qint64 saleId) const
{
    // The card's own sale: by position when it is still there, else by id.
    std::optional<Json> sale;
    // Position comes first because sales without a usable id all share -1, and a search by id
    // would return the first of them. The sign is tested before the cast, since a negative index
    // would turn into a huge size_t.
    if (index >= 0 && size_t(index) < m_shown.size() && idOf(m_shown[size_t(index)]) == saleId)
        sale = m_shown[size_t(index)];
    else
        sale = saleById(saleId);
    if (!sale)
        return {};
    const QString method = orDefault(storedText(*sale, "payment_method", {}), QStringLiteral("CASH"));
    return {
        {QStringLiteral("saleId"), saleId},
        {QStringLiteral("index"), index},
        {QStringLiteral("invoiceText"), storedText(*sale, "invoice_number", QStringLiteral("INV-N/A"))},
        {QStringLiteral("amountText"), QStringLiteral("₹") + storedText(*sale, "total_amount", QStringLiteral("0"))},
        {QStringLiteral("methodText"), method},
        {QStringLiteral("methodColor"), paymentColor(method)},
        {QStringLiteral("preview"), res_reprint::previewText(*sale)},
    };
}

namespace {

// The clock is one static shared by all instances, created at first use. An empty function means
// that none was set.
std::function<QDateTime()> &summaryClock()
{
    static std::function<QDateTime()> now;
    return now;
}

} // namespace

void ResSalesHistoryState::setClock(std::function<QDateTime()> now)
{
    summaryClock() = std::move(now);
}

void ResSalesHistoryState::printDaySummary()
{
    // While a load runs the figures are about to be replaced, so no summary is printed from them.
    // One flag serves summaries and reprints, so only one print job of this object runs at a time.
    if (m_reprinting || m_loading)
        return;
    const QDate day = (summaryClock() ? summaryClock()() : QDateTime::currentDateTime()).date();
    // It is built from m_all and not m_shown, so the chosen chip does not change the summary.
    const res_day_summary::Summary summary = res_day_summary::of(m_aggregates, m_all, day);
    m_reprinting = true;
    emit changed();
    reprintTask(res_day_summary::buildPdf(summary), QStringLiteral("Day_Summary_") + day.toString(Qt::ISODate));
}

void ResSalesHistoryState::reprint(qint64 saleId)
{
    const std::optional<Json> sale = saleById(saleId);
    if (!sale || m_reprinting)
        return;
    // The flag is set before the task starts, so a second tap is turned away by the check above
    // while the first job waits.
    m_reprinting = true;
    emit changed();
    reprintTask(res_reprint::buildPdf(*sale),
                QStringLiteral("Receipt_") + storedText(*sale, "invoice_number", QStringLiteral("N/A")));
}

// The PDF and the job name are taken by value: the coroutine outlives the call that started it,
// and references to the caller's temporaries would dangle after the first suspension.
QCoro::Task<void> ResSalesHistoryState::reprintTask(QByteArray pdf, QString jobName)
{
    using namespace std::chrono_literals;
    QPointer<ResSalesHistoryState> self(this);
    ServiceRegistry *services = ServiceRegistry::current();
    const receipt_printing::Result result = co_await receipt_printing::print(
        services ? services->printService() : nullptr, services ? services->preferences() : nullptr, pdf, jobName,
        3s, 5s);
    if (!self)
        co_return;
    // The flag is cleared whatever the result, so the buttons work again after a failure too. Only
    // the two statuses below raise a message.
    m_reprinting = false;
    emit changed();
    if (result.status == receipt_printing::Result::NotPrinted || result.status == receipt_printing::Result::Failed)
        emit snackBar(tr("Printing Error: ") + result.error, QStringLiteral("error"), 4000);
}

void ResSalesHistoryState::confirmDelete(qint64 saleId, int index)
{
    if (saleId < 0)
        return; // a record without a server id cannot be named in a deletion
    if (hasPasscode())
        emit showPasscodeDialog(saleId, index);
    else
        deleteSale(saleId, index);
}

void ResSalesHistoryState::verifyAndDelete(qint64 saleId, int index, const QString &passcode)
{
    // An empty passcode never reaches the server, and a second request is refused until the first
    // has been answered.
    if (passcode.isEmpty() || m_verifying)
        return;
    m_verifying = true;
    emit changed();
    verifyTask(saleId, index, passcode);
}

QCoro::Task<void> ResSalesHistoryState::verifyTask(qint64 saleId, int index, QString passcode)
{
    QPointer<ResSalesHistoryState> self(this);
    ApiService api;
    const Json result = co_await api.verifyDeletePasscode(passcode);
    if (!self)
        co_return;
    m_verifying = false;
    emit changed();
    // Only a JSON true passes; the text "true" or the number 1 counts as a refusal. The object
    // test must come first, because value() throws on other types.
    if (result.is_object() && result.value("success", Json()) == Json(true)) {
        emit closePasscodeDialog();
        deleteSale(saleId, index);
        co_return;
    }
    emit snackBar(orDefault(json::memberText(result, "message"), tr("Invalid Passcode")),
                  QStringLiteral("error"), 4000);
}

void ResSalesHistoryState::deleteSale(qint64 saleId, int index)
{
    if (saleId < 0)
        return;
    // The sale the dialog was opened for, even if the list moved since.
    if (index < 0 || size_t(index) >= m_shown.size() || idOf(m_shown[size_t(index)]) != saleId) {
        // The given position no longer holds this sale, so it is looked up by id. If it is not
        // among the shown sales, nothing is deleted.
        index = -1;
        for (size_t i = 0; i < m_shown.size(); ++i) {
            if (idOf(m_shown[i]) == saleId) {
                index = int(i);
                break;
            }
        }
        if (index < 0)
            return;
    }
    deleteTask(saleId, index);
}

// Expects an index that is valid in m_shown at the call, which deleteSale() has just checked. The
// code up to the first co_await runs at once, so the list cannot move in between.
QCoro::Task<void> ResSalesHistoryState::deleteTask(qint64 saleId, int index)
{
    QPointer<ResSalesHistoryState> self(this);
    const Json removed = m_shown[size_t(index)];
    m_shown.erase(m_shown.begin() + index);
    // Under a filter the positions in m_all differ from those in m_shown, so the sale is removed
    // here by id. With an id of -1 this would drop every sale without an id, which is why
    // deleteSale() turns negative ids away.
    for (auto it = m_all.begin(); it != m_all.end();)
        it = idOf(*it) == saleId ? m_all.erase(it) : it + 1;
    emit changed();

    ApiService api;
    const Json result = co_await api.deleteResSale(saleId);
    if (!self)
        co_return;
    if (result.is_object() && result.value("status", Json()) == Json(true)) {
        emit snackBar(tr("Sale Deleted Successfully"), QStringLiteral("success"), 4000);
        // The totals and chip counts come from the server, so only a new load brings them in line
        // with the deletion.
        fetchHistory();
        co_return;
    }
    // Undo: back where it was shown, and last among all sales.
    m_shown.insert(m_shown.begin() + std::min<qint64>(index, qint64(m_shown.size())), removed);
    // The order within m_all shows up only when the filter is next applied; until then the card is
    // back at its old position.
    m_all.push_back(removed);
    emit changed();
    emit snackBar(orDefault(json::memberText(result, "message"), tr("Failed to delete")),
                  QStringLiteral("error"), 4000);
}
