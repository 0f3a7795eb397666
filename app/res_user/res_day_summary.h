#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include "common/json.h"

// The day's figures on paper (Sales History's PRINT DAY SUMMARY): from the
// aggregates and the sales the history screen loaded, laid out on the same
// 80 mm roll as a reprint. Everything comes from the server, so any member
// may be missing or of any type.
namespace res_day_summary {

struct Line {
    QString label;
    qint64 count = 0; // order types only
    double amount = 0;
};

struct Summary {
    QDate day;
    QList<Line> methods;    // CASH, UPI, CARD: the aggregates' totals
    QList<Line> orderTypes; // Dine-In, Delivery, Pickup: the aggregates' counts, the sales' totals
    qint64 sales = 0;       // sales in the list
    double total = 0;       // the aggregates' total_sales, else the sales' sum
};

Summary of(const Json &aggregates, const Json &sales, const QDate &day);
QByteArray buildPdf(const Summary &summary);

} // namespace res_day_summary
