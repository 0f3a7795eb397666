#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "json.h"

// What a retail sale's receipt shows, handed over by checkout.
struct RetailReceipt
{
    QString invoice;      // the server's invoice, or "OFFLINE-" + the queued sale's UUID
    QString customerName; // "Walk-in Customer" when no customer was chosen
    Json lines = Json::array(); // retail cart lines {id, name, price, quantity, stock, discount, unit_mode}
    double billAmount = 0;
    double previousBalance = 0;
    double newBalance = 0;
    QString paymentMethod; // "cash", "upi", "card" or "credit"
    double globalDiscount = 0;

    // A credit sale pays nothing now.
    double paidAmount() const;

    // From the receipt record checkout keeps: invoice, customer_name, lines,
    // bill_amount, previous_balance, new_balance, payment_method, global_discount.
    static RetailReceipt fromJson(const Json &record);
};

// price × quantity − discount; a missing or unreadable member counts as 0.
double retailLineTotal(const Json &line);

// The quantity as a double ("2.5", "3.0") and "L" for a loose line, "U" otherwise.
QString retailQuantityText(const Json &line);

// d/M/yyyy H:mm: only the minutes keep a leading zero (5/3/2025 9:07).
QString receiptDateText(const QDateTime &when);

// The 80 mm roll PDF of the receipt, dated `now`.
QByteArray buildRetailReceiptPdf(const RetailReceipt &receipt, const QDateTime &now);
