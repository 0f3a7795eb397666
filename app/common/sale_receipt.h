#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "json.h"

// A past sale as the receipt viewer shows it: a recent-sale record of the
// retail home, from the server or still queued offline.

// The measure a loose good is sold in, from its product's unit type
// (case does not matter): "sack" → "Kg", "bottles" → "Liter"; "Qty" when unknown.
QString getLooseUnitLabel(const QString &unitType);

struct SaleReceiptLine
{
    QString name;         // the product's name, the line's own, or "Unknown Product"
    QString quantityText; // as stored: 2.5, "3", 1.0
    QString unitTag;      // (L - Kg) for a loose line, (U) otherwise
    double amount = 0;    // subtotal when the line has one, else price × quantity
};

struct SaleReceipt
{
    QString invoiceNumber; // empty when the record has none
    bool offline = false;
    QString timeText;      // "Pending Sync" for a queued sale, else the sale's time
    QString customerName;  // "Walk-in Customer" without a customer
    QList<SaleReceiptLine> lines;
    QString discountText;  // as stored; "0.0" when absent
    double discount = 0;
    QString totalText;     // as stored
    double total = 0;      // 0 when it does not read as a number
    QString paymentMethod; // upper-cased; "CASH" when absent

    // `formatTime` turns the record's ISO-8601 created_at into the time shown.
    static SaleReceipt fromJson(const Json &record, QString (*formatTime)(const QString &));

    // "Receipt_" + invoice: the print job's name, and the file's without ".pdf".
    QString documentName() const;
};

// The tag of one sold item: "(L - <label>)" when sold loose, "(U)" otherwise.
QString saleUnitTag(const Json &item);

SaleReceiptLine saleReceiptLine(const Json &item);

// The 80 mm roll PDF of the sale.
QByteArray buildSaleReceiptPdf(const SaleReceipt &receipt);
