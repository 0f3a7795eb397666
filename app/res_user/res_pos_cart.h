#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QCoroTask>
#include <QtQml/qqmlregistration.h>

#include "common/json.h"

#include <optional>

class ResPosScreenState;

// The active slot's cart as the cart dialog shows it (posState.cart): its
// lines, the totals panel, the discount typed there, the payment method and
// the customer chosen for the order.
class ResPosCart : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("part of ResPosScreenState")
    // [{name, vegMark, notes, quantityText, amountText, lineKey}]
    Q_PROPERTY(QVariantList lines READ lines NOTIFY linesChanged)
    // {subTotal, cgst, sgst, igst, total} as shown
    Q_PROPERTY(QVariantMap totals READ totals NOTIFY totalsChanged)
    Q_PROPERTY(qint64 totalItems READ totalItems NOTIFY totalsChanged)
    Q_PROPERTY(QString paymentMethod READ paymentMethod WRITE setPaymentMethod NOTIFY paymentMethodChanged)
    Q_PROPERTY(QString customerName READ customerName NOTIFY customerChanged)
    Q_PROPERTY(bool savingCustomer READ savingCustomer NOTIFY savingCustomerChanged)
public:
    explicit ResPosCart(ResPosScreenState &screen);

    QVariantList lines() const { return m_lines; }
    QVariantMap totals() const { return m_totals; }
    qint64 totalItems() const { return m_totalItems; }
    Q_INVOKABLE void setDiscountText(const QString &text);
    double discountPercent() const { return m_discountPercent; }
    QString paymentMethod() const { return m_paymentMethod; }
    void setPaymentMethod(const QString &method);
    QString customerName() const;
    bool savingCustomer() const { return m_savingCustomer; }

    // Plus, minus or delete on a shown line. The line is named by its
    // position and its content as shown; when a change from another terminal
    // moved it, the same line is looked for, and nothing happens when it is gone.
    Q_INVOKABLE void changeLine(int index, const QString &lineKey, const QString &action);

    // Moving dishes (splitting the bill): where they can go, [{key, label}]
    // ("new:Pickup", "new:Delivery", "new:split" for "<slot> split N", then
    // the other tables), and moving them there: [{lineKey, quantity}] of the
    // shown lines. Shared as any change; the active slot keeps what stays.
    // The count of dishes moved.
    Q_INVOKABLE QVariantList moveTargets() const;
    Q_INVOKABLE qint64 moveDishes(const QString &targetKey, const QVariantList &moves);

    // Customers for the sheet: name containing the text (any case), or
    // mobile containing it as typed; [{key, name, mobile}].
    Q_INVOKABLE QVariantList searchCustomers(const QString &text) const;
    Q_INVOKABLE void chooseCustomer(const QString &customerKey);
    // SAVE & USE: creates the customer on the server and chooses it.
    Q_INVOKABLE void createCustomer(const QString &name, const QString &mobile);

    // The screen's side.
    const std::optional<Json> &customer() const { return m_customer; }
    Json customerOrNull() const { return m_customer ? *m_customer : Json(); }
    void setCustomers(Json customers) { m_customers = std::move(customers); }
    void forgetCustomer();
    // After an order was placed: no discount, no customer.
    void resetOrder();
    // The carts, the active slot or the tax changed: lines and totals anew,
    // each told only when it differs.
    void refresh();

signals:
    void linesChanged();
    void totalsChanged();
    void paymentMethodChanged();
    void customerChanged();
    void savingCustomerChanged();

private:
    QCoro::Task<void> createCustomerTask(QString name, QString mobile);
    void refreshTotals();

    ResPosScreenState &m_screen;
    QVariantList m_lines;
    QVariantMap m_totals;
    qint64 m_totalItems = 0;
    double m_discountPercent = 0;
    QString m_paymentMethod = QStringLiteral("CASH");
    Json m_customers = Json::array();
    std::optional<Json> m_customer;
    bool m_savingCustomer = false;
};
