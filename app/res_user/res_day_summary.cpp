/*
 * Condenses a day's server figures into a Summary and lays that out as a PDF. of() first creates
 * the payment and order type lines with fixed labels, then walks the sales and adds each amount to
 * the line with the matching label, so the lines must exist before the loop. buildPdf() computes
 * nothing itself; it prints the Summary as given, in list order.
 */
#include "res_day_summary.h"

#include "common/money.h"
#include "common/receipt_layout.h"
#include "master_carts.h"
#include "res_sales_history.h"

namespace res_day_summary {

namespace {

// Parsed from text, so a member whose text is not a whole number, such as "12.5" or an empty one,
// counts as 0.
qint64 countOf(const Json &aggregates, const char *key)
{
    bool ok = false;
    const qint64 count = json::memberText(aggregates, key).toLongLong(&ok);
    return ok ? count : 0;
}

} // namespace

Summary of(const Json &aggregates, const Json &sales, const QDate &day)
{
    Summary summary;
    summary.day = day;
    const std::pair<const char *, const char *> methods[] = {
        {"CASH", "cash_total"}, {"UPI", "upi_total"}, {"CARD", "card_total"}};
    for (const auto &[label, key] : methods)
        summary.methods.append({QString::fromLatin1(label), 0, decimalOf(aggregates, key)});

    const std::pair<const char *, const char *> types[] = {
        {"Dine-In", "dine_in_count"}, {"Delivery", "delivery_count"}, {"Pickup", "pickup_count"}};
    double sum = 0;
    for (const auto &[label, key] : types)
        summary.orderTypes.append({QString::fromLatin1(label), countOf(aggregates, key), 0});
    if (sales.is_array()) {
        for (const Json &sale : sales) {
            if (!sale.is_object())
                continue;
            // Counted and summed before the type is known. With 100 for Dine-In and 50 for a type
            // without a line, the slip shows 2 sales and the sum is 150, while the type amounts
            // add up to 100.
            ++summary.sales;
            const double amount = decimalOf(sale, "total_amount");
            sum += amount;
            QString type = json::memberText(sale, "order_type");
            if (type.isEmpty())
                type = ResSalesHistoryState::orderTypeOf(json::memberText(sale, "table_name"));
            // The match is exact, case included: "dine-in" would add to no line.
            for (Line &line : summary.orderTypes)
                if (line.label == type)
                    line.amount += amount;
        }
    }
    // The object test comes first because value() throws on other JSON types.
    const bool serverTotal = aggregates.is_object() && money::numberOf(aggregates.value("total_sales", Json()));
    summary.total = serverTotal ? decimalOf(aggregates, "total_sales") : sum;
    return summary;
}

QByteArray buildPdf(const Summary &summary)
{
    const ReceiptFont normal{10};
    const ReceiptFont bold{10, true};
    ReceiptLayout layout;
    layout.text({QStringLiteral("*** DAY SUMMARY ***"), {16, true}, ReceiptAlign::Center})
        .gap(10)
        .dashedRule(3, 3)
        .gap(10)
        .labelValue(QStringLiteral("Date:"), summary.day.toString(u"dd/MM/yyyy"), bold)
        .gap(10)
        .dashedRule(3, 3)
        .gap(10)
        .text({QStringLiteral("Payments"), bold})
        .gap(5);
    for (const Line &line : summary.methods)
        layout.labelValue(line.label + QLatin1Char(':'), money::twoDecimals(line.amount), normal).gap(3);
    // Each row above leaves a gap of 3, so 7 more makes the usual 10 before the rule.
    layout.gap(7).dashedRule(3, 3).gap(10).text({QStringLiteral("Order types"), bold}).gap(5);
    for (const Line &line : summary.orderTypes)
        layout
            .row({{3, {{line.label, normal}}},
                  {2, {{QString::number(line.count), normal, ReceiptAlign::Center}}},
                  {2, {{money::twoDecimals(line.amount), normal, ReceiptAlign::Right}}}})
            .gap(3);
    layout.gap(7)
        .dashedRule(3, 3)
        .gap(10)
        .labelValue(QStringLiteral("Sales:"), QString::number(summary.sales), normal)
        .gap(5)
        .dashedRule(3, 3)
        .gap(5)
        .labelValue(QStringLiteral("GRAND TOTAL:"), money::twoDecimals(summary.total), {14, true});
    return layout.toPdf(QStringLiteral("Day_Summary_") + summary.day.toString(Qt::ISODate));
}

} // namespace res_day_summary
