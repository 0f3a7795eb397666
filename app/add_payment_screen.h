/*
 * Exposes a payment form to QML as bindable properties plus a few invokable actions. Input flows
 * in through the setters and selectCustomer, submitPayment acts on what they stored, and results
 * flow back through two signals: one for state, one for messages to show. The customer list and
 * the form entries live side by side here, so a refresh of the list leaves the entries alone.
 */
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "api_service.h"
#include "common/json.h"

#include <optional>

// The retail home's Direct-Pay tab: a payment received from a customer or a
// charge added to what the customer owes, outside any sale. Sent to the
// server, or queued with the offline payments when there is no network.
class AddPaymentScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList customers READ customersForView NOTIFY changed)
    Q_PROPERTY(QString selectedCustomerId READ selectedCustomerId NOTIFY changed)
    Q_PROPERTY(QString selectedCustomerLabel READ selectedCustomerLabel NOTIFY changed)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY changed)
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY changed)
    Q_PROPERTY(QString amountText READ amountText WRITE setAmountText NOTIFY changed)
    Q_PROPERTY(QString remarksText READ remarksText WRITE setRemarksText NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool submitting READ submitting NOTIFY changed)
public:
    explicit AddPaymentScreenState(QObject *parent = nullptr);
    ~AddPaymentScreenState() override;

    QVariantList customersForView() const;
    // The list as received, including entries that customersForView skips because they are not
    // objects.
    const Json &customers() const { return m_customers; }
    QString selectedCustomerId() const { return m_selectedCustomerId.value_or(QString()); }
    QString selectedCustomerLabel() const;
    QString type() const { return m_type; }
    void setType(const QString &type);
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    QString amountText() const { return m_amountText; }
    void setAmountText(const QString &text);
    QString remarksText() const { return m_remarksText; }
    void setRemarksText(const QString &text);
    bool loading() const { return m_loading; }
    bool submitting() const { return m_submitting; }

    // `customerId` is the customer's id as text.
    Q_INVOKABLE void selectCustomer(const QString &customerId);

    Q_INVOKABLE void fetchCustomers();
    QCoro::Task<void> fetchCustomersTask();
    Q_INVOKABLE void submitPayment();
    QCoro::Task<void> submitPaymentTask();

signals:
    // One signal serves all the properties, so a single emission makes QML read each bound one
    // again.
    void changed();
    void snackBar(const QString &text, const QString &style, int durationMs);

private:
    Json buildPayload() const;
    void resetForm();

    // Built without a preference store, so it looks up the registry's current one whenever it
    // needs it.
    ApiService m_api;
    // Kept an array even when nothing was loaded.
    Json m_customers = Json::array();
    std::optional<QString> m_selectedCustomerId;
    QString m_type = QStringLiteral("payment");
    QString m_paymentMethod = QStringLiteral("cash");
    QString m_amountText;
    QString m_remarksText;
    // Starts true and is only ever cleared, so a later refresh does not bring the loading state
    // back.
    bool m_loading = true;
    bool m_submitting = false;
};
