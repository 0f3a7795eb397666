#pragma once

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include "common/json.h"
#include "res_user/kitchen_ticket.h"

// The restaurant receipt: a placed order or an estimate, as the receipt
// dialog shows it. All numbers with exactly two decimals, no currency sign.
namespace res_receipt {

struct Input {
    QString invoice;      // the server's invoice, an "OFF-" id or "ESTIMATE"
    QString customerName;
    QString slot;         // the order slot key
    QString mobile;       // empty: the chosen customer's, if any
    Json lines = Json::array();
    double total = 0;
    double due = 0;
    double paid = 0;
    double discount = 0;
};

// The ticket's rules: "Delivery", "Pickup", "N/A" or the slot key; the
// name and " (mobile)" when there is one, or "Walk-in Customer".
using kitchen_ticket::slotLabel;
using kitchen_ticket::customerLabel;

// What the dialog shows: header {businessName, address, phone, gst},
// invoiceText, dateText, slotText, customerText, items [{name, qty, amount}],
// and rows [{label, value, bold, size}] from "Bill Amount:" to "TOTAL DUE:".
QVariantMap dialogView(const Input &input, const Json &business, const Json &taxRates, const Json &chosenCustomer,
                       const QString &paymentMethod, const QDateTime &now);

// The 80 mm roll PDF of the receipt, dated `now` (DD/MM/YYYY HH:MM).
QByteArray buildPdf(const Input &input, const Json &business, const Json &taxRates, const Json &chosenCustomer,
                    const QString &paymentMethod, const QDateTime &now);

} // namespace res_receipt
