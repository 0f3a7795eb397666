/*
 * Turns an order or estimate into the values the receipt dialog shows, then lays those same values
 * out as a PDF. dialogView() does the sums and text formatting and returns a map; buildPdf() calls
 * it first and reads nearly everything it prints back out of that map by key. A key renamed in one
 * must therefore be renamed in the other. Nothing is kept between calls: the same arguments,
 * including `now`, give the same view.
 */
#include "res_receipt.h"

#include "common/money.h"
#include "common/receipt_layout.h"
#include "common/retail_receipt.h"
#include "master_carts.h"

namespace res_receipt {

namespace {

// Formats the amount here, so readers of a row get finished text and not a number. `sign` goes in
// front of it: 20 with "-" becomes "-20.00".
QVariantMap row(const QString &label, double value, bool bold = false, int size = 12, const QString &sign = {})
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("value"), sign + money::twoDecimals(value)},
            {QStringLiteral("bold"), bold},
            {QStringLiteral("size"), size}};
}

} // namespace

// Total, paid and due are shown as `input` gives them; only line amounts and taxes are worked out
// here.
QVariantMap dialogView(const Input &input, const Json &business, const Json &taxRates, const Json &chosenCustomer,
                       const QString &paymentMethod, const QDateTime &now)
{
    // `mobile` wins over `phone`; the second is read only when the first is empty.
    QString phone = json::memberText(business, "mobile");
    if (phone.isEmpty())
        phone = json::memberText(business, "phone");
    const QString name = json::memberText(business, "name");
    // A number that came with the order goes before that of the chosen customer.
    const QString mobile = !input.mobile.isEmpty() ? input.mobile : json::memberText(chosenCustomer, "mobile");

    QVariantList items;
    double itemsTotal = 0.0;
    for (const Json &line : input.lines) {
        // An entry that is not an object is left out of both the list and the sum the taxes rest
        // on.
        if (!line.is_object())
            continue;
        const qint64 qty = lineQtyOf(line);
        const double amount = linePriceOf(line) * double(qty);
        itemsTotal += amount;
        items.append(QVariantMap{{QStringLiteral("name"), json::memberText(line, "name")},
                                 {QStringLiteral("qty"), QString::number(qty)},
                                 {QStringLiteral("amount"), money::twoDecimals(amount)}});
    }
    // Taxes are charged on the items after the discount. Items of 200 less 20 give a base of 180,
    // so a rate of 2.5 percent shows 4.50.
    const double base = itemsTotal - input.discount;
    QVariantList rows{row(QStringLiteral("Bill Amount:"), input.total, true)};
    // The discount is held as a positive amount; the minus sign is added only to its text.
    if (input.discount > 0)
        rows.append(row(QStringLiteral("Discount:"), input.discount, false, 12, QStringLiteral("-")));
    // A tax that comes to zero or less gets no row, so the number of rows varies from receipt to
    // receipt.
    for (const auto &[label, key] : {std::pair{"CGST:", "cgst"}, std::pair{"SGST:", "sgst"}, std::pair{"IGST:", "igst"}}) {
        const double tax = CartMoney::taxRate(taxRates, key) / 100.0 * base;
        if (tax > 0)
            rows.append(row(QString::fromLatin1(label), tax));
    }
    rows.append(row(QStringLiteral("Paid (") + paymentMethod.toUpper() + QStringLiteral("):"), input.paid));
    // Must stay the last row: buildPdf() finds the total by its position, not by its label.
    rows.append(row(QStringLiteral("TOTAL DUE:"), input.due, true, 16));

    return {
        {QStringLiteral("businessName"), name.isEmpty() ? QStringLiteral("BUSINESS NAME") : name},
        {QStringLiteral("address"), json::memberText(business, "address")},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("gst"), json::memberText(business, "gst")},
        {QStringLiteral("invoiceText"), QStringLiteral("Inv: ") + input.invoice},
        {QStringLiteral("dateText"), receiptDateText(now)},
        {QStringLiteral("slotText"), QStringLiteral("Table/Type: ") + slotLabel(input.slot)},
        {QStringLiteral("customerText"), QStringLiteral("Customer: ") + customerLabel(input.customerName, mobile)},
        {QStringLiteral("items"), items},
        {QStringLiteral("rows"), rows},
    };
}

QByteArray buildPdf(const Input &input, const Json &business, const Json &taxRates, const Json &chosenCustomer,
                    const QString &paymentMethod, const QDateTime &now)
{
    // The same values as the dialog, so the paper never disagrees with the screen.
    const QVariantMap view = dialogView(input, business, taxRates, chosenCustomer, paymentMethod, now);
    // The paper has its own font sizes; the `size` value in the rows is not read here.
    const ReceiptFont small{8.5, false};
    const ReceiptFont smallBold{8.5, true};
    // QMarginsF takes left, top, right, bottom, so the right margin is the wide one.
    ReceiptLayout layout(receipt_page::kRollWidth, QMarginsF(12, 5, 28, 5));
    layout.setSpacing(1);
    layout.text({view.value(QStringLiteral("businessName")).toString(), {14, true}, ReceiptAlign::Center});
    const QString address = view.value(QStringLiteral("address")).toString();
    const QString phone = view.value(QStringLiteral("phone")).toString();
    const QString gst = view.value(QStringLiteral("gst")).toString();
    // Address, phone and GST are each skipped when empty, so no blank line or bare "Ph: " is
    // printed.
    if (!address.isEmpty())
        layout.text({address, {8}, ReceiptAlign::Center});
    if (!phone.isEmpty())
        layout.text({QStringLiteral("Ph: ") + phone, {8}, ReceiptAlign::Center});
    if (!gst.isEmpty())
        layout.text({QStringLiteral("GST: ") + gst, {8}, ReceiptAlign::Center});
    // Invoice and date come from the arguments and not the view, whose invoice text already
    // carries an "Inv: " prefix.
    layout.gap(2)
        .text({QStringLiteral("RECEIPT"), {11, true}, ReceiptAlign::Center})
        .dashedRule()
        .labelValue(QStringLiteral("Receipt: ") + input.invoice, now.toString(QStringLiteral("dd/MM/yyyy HH:mm")), small)
        .text({view.value(QStringLiteral("slotText")).toString(), smallBold})
        .text({view.value(QStringLiteral("customerText")).toString(), smallBold})
        .dashedRule()
        .row({{4, {{QStringLiteral("Item"), smallBold}}},
              {1, {{QStringLiteral("Qty"), smallBold, ReceiptAlign::Center}}},
              {2, {{QStringLiteral("Total"), smallBold, ReceiptAlign::Right}}}});
    for (const QVariant &item : view.value(QStringLiteral("items")).toList()) {
        const QVariantMap line = item.toMap();
        // Uses the same 4, 1 and 2 as the heading row, which keeps the columns under their titles.
        layout.row({{4, {{line.value(QStringLiteral("name")).toString(), {8}}}},
                    {1, {{line.value(QStringLiteral("qty")).toString(), {8}, ReceiptAlign::Center}}},
                    {2, {{line.value(QStringLiteral("amount")).toString(), {8}, ReceiptAlign::Right}}}});
    }
    layout.dashedRule();
    const QVariantList rows = view.value(QStringLiteral("rows")).toList();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantMap row = rows.at(i).toMap();
        const bool last = i == rows.size() - 1; // TOTAL DUE, after its own rule
        if (last)
            layout.dashedRule();
        // Only the last row gets the large bold font; the others follow their `bold` flag, as
        // "Bill Amount:" does.
        layout.labelValue(row.value(QStringLiteral("label")).toString(), row.value(QStringLiteral("value")).toString(),
                          last ? ReceiptFont{11, true} : ReceiptFont{8.5, row.value(QStringLiteral("bold")).toBool()});
    }
    layout.gap(4).text({QStringLiteral("Thanks Visit Again"), {9, true}, ReceiptAlign::Center});
    return layout.toPdf(QStringLiteral("Receipt_") + input.invoice);
}

} // namespace res_receipt
