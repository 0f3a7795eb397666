/*
 * Holds the state of a form that records a customer payment or an adjustment charge. The customer
 * list comes first from the stored copy of the last POS data and then, when online, from the
 * server, which also refreshes that copy. The setters keep the entries and emit changed();
 * submitPayment() checks them, builds one payload and either saves it in the local database or
 * posts it. Both network coroutines check a QPointer after their await, because the object can be
 * destroyed while a request is running.
 */
#include "add_payment_screen.h"

#include "catalogue_snapshot.h"
#include "common/display_text.h"
#include "common/money.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QPointer>
#include <QUuid>

namespace {

// Gives an array whatever the input holds: a non-object, a missing member or a null one gives an
// empty list, so the callers assign the result to m_customers without checks.
Json customersOf(const Json &object)
{
    if (!object.is_object())
        return Json::array();
    const auto it = object.find("customers");
    return it != object.end() && it->is_array() ? *it : Json::array();
}

} // namespace

AddPaymentScreenState::AddPaymentScreenState(QObject *parent)
    : QObject(parent)
{
    // A QCoro task runs at once up to its first real suspension, so cached customers, if there are
    // some, are in place before the constructor returns.
    fetchCustomers();
}

AddPaymentScreenState::~AddPaymentScreenState() = default;

QVariantList AddPaymentScreenState::customersForView() const
{
    QVariantList items;
    for (const Json &customer : m_customers) {
        if (!customer.is_object())
            continue;
        items.append(QVariantMap{
            {QStringLiteral("id"), json::memberText(customer, "id")},
            {QStringLiteral("label"), json::memberText(customer, "name") + QStringLiteral(" (Bal: ₹")
                                          + json::memberText(customer, "ledger_balance") + QStringLiteral(")")},
        });
    }
    return items;
}

// Searches a freshly built view list, so the label matches the drop-down entry exactly. An id that
// a refresh has dropped from the list gives an empty label, though it stays selected.
QString AddPaymentScreenState::selectedCustomerLabel() const
{
    if (!m_selectedCustomerId)
        return {};
    for (const QVariant &item : customersForView()) {
        const QVariantMap entry = item.toMap();
        if (entry.value(QStringLiteral("id")).toString() == *m_selectedCustomerId)
            return entry.value(QStringLiteral("label")).toString();
    }
    return {};
}

void AddPaymentScreenState::setType(const QString &type)
{
    if (type == m_type || (type != QLatin1String("payment") && type != QLatin1String("adjustment_charge")))
        return;
    m_type = type;
    emit changed();
}

// Other values are ignored without a signal. The method is kept while the type is an adjustment
// charge and is just left out of the payload then.
void AddPaymentScreenState::setPaymentMethod(const QString &method)
{
    if (method == m_paymentMethod
        || (method != QLatin1String("cash") && method != QLatin1String("upi") && method != QLatin1String("card")))
        return;
    m_paymentMethod = method;
    emit changed();
}

void AddPaymentScreenState::setAmountText(const QString &text)
{
    if (text == m_amountText)
        return;
    m_amountText = text;
    emit changed();
}

void AddPaymentScreenState::setRemarksText(const QString &text)
{
    if (text == m_remarksText)
        return;
    m_remarksText = text;
    emit changed();
}

void AddPaymentScreenState::selectCustomer(const QString &customerId)
{
    m_selectedCustomerId = customerId;
    emit changed();
}

void AddPaymentScreenState::fetchCustomers()
{
    fetchCustomersTask();
}

QCoro::Task<void> AddPaymentScreenState::fetchCustomersTask()
{
    QPointer<AddPaymentScreenState> self(this);
    Preferences *store = ServiceRegistry::currentPreferences();
    bool cached = false;
    if (store) {
        if (const std::optional<QString> text = store->getString(QLatin1String(prefkeys::offlinePosData))) {
            // A cache that does not decode is ignored; the server's answer replaces it.
            if (const std::optional<Json> cache = json::parse(text->toUtf8()); cache && cache->is_object()) {
                m_customers = customersOf(*cache);
                cached = true;
                // The cached list ends the loading state, so it can be shown while the request
                // below runs.
                m_loading = false;
                emit changed();
            }
        }
    }

    if (!ServiceRegistry::isOnline()) {
        if (!cached) {
            m_loading = false;
            emit changed();
        }
        co_return;
    }

    const Json result = co_await m_api.fetchPosData();
    if (!self)
        co_return;
    if (json::isTrue(result, "success")) {
        if (store) {
            Json cache = Json::object();
            // Missing members are stored as null, so the cache has both keys either way;
            // customersOf() reads a null as an empty list.
            cache["products"] = result.contains("products") ? result.at("products") : Json();
            cache["customers"] = result.contains("customers") ? result.at("customers") : Json();
            catalogue_snapshot::forget(*store);
            store->setString(QLatin1String(prefkeys::offlinePosData), QString::fromUtf8(json::encode(cache)));
        }
        m_customers = customersOf(result);
        m_loading = false;
        emit changed();
    } else if (!cached) {
        // With a cached list on display a failed fetch changes nothing; without one it has to end
        // the loading state.
        m_loading = false;
        emit changed();
    }
}

// Each call draws a new offline_id, so one submission must call this once and use that payload
// throughout.
Json AddPaymentScreenState::buildPayload() const
{
    Json payload = Json::object();
    payload["offline_id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    payload["customer_id"] = m_selectedCustomerId.value_or(QString()).toStdString();
    payload["type"] = m_type.toStdString();
    payload["amount"] = money::parseFiniteOr0(m_amountText);
    payload["remarks"] = m_remarksText.trimmed().toStdString();
    if (m_type == QLatin1String("payment"))
        payload["payment_method"] = m_paymentMethod.toStdString();
    return payload;
}

void AddPaymentScreenState::resetForm()
{
    m_amountText.clear();
    m_remarksText.clear();
    m_selectedCustomerId.reset();
    m_type = QStringLiteral("payment");
    m_paymentMethod = QStringLiteral("cash");
    m_submitting = false;
    emit changed();
}

void AddPaymentScreenState::submitPayment()
{
    // A second press while one is on its way starts nothing.
    if (m_submitting)
        return;
    submitPaymentTask();
}

QCoro::Task<void> AddPaymentScreenState::submitPaymentTask()
{
    QPointer<AddPaymentScreenState> self(this);
    const double amount = money::parseFiniteOr0(m_amountText);
    // Both checks come before m_submitting is set, so a refused form has no lock to release.
    if (!m_selectedCustomerId) {
        emit snackBar(tr("Please select a customer!"), QStringLiteral("error"), 4000);
        co_return;
    }
    // Negated so that a NaN would be refused as well as zero and negatives; text that parses to 0
    // ends here too.
    if (!(amount > 0)) {
        emit snackBar(tr("Enter a valid amount!"), QStringLiteral("error"), 4000);
        co_return;
    }
    // Set before the first await, so a second press already finds the flag when submitPayment()
    // checks it.
    m_submitting = true;
    emit changed();

    const Json payload = buildPayload();
    if (!ServiceRegistry::isOnline()) {
        DatabaseHelper *database = ServiceRegistry::currentDatabase();
        const QString offlineId = QString::fromStdString(payload.at("offline_id").get<std::string>());
        if (!database || !database->savePaymentLocally(offlineId, payload)) {
            // Never report a payment as saved when it is not: the entries stay for a retry.
            m_submitting = false;
            emit changed();
            emit snackBar(tr("Error: the transaction could not be saved offline (")
                              + (database ? database->lastError() : QStringLiteral("no database")) + QStringLiteral(")"),
                          QStringLiteral("error"), 4000);
            co_return;
        }
        // Also clears m_submitting and emits changed(), so this path does neither itself.
        resetForm();
        emit snackBar(tr("No Internet! Transaction saved offline. It will sync automatically."),
                      QStringLiteral("offline"), 4000);
        co_return;
    }

    const Json result = co_await m_api.submitDirectPayment(payload);
    if (!self)
        co_return;
    m_submitting = false;
    if (json::isTrue(result, "success")) {
        emit snackBar(tr("Transaction Recorded Successfully!"), QStringLiteral("success"), 4000);
        resetForm();
        fetchCustomers(); // the balances in the drop-down have changed
    } else {
        emit changed();
        emit snackBar(tr("Failed: ") + display::serverText(json::toText(result.value("message", Json()))),
                      QStringLiteral("error"), 4000);
    }
}
