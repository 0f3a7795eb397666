/*
 * Turns the record of a finished retail sale into a receipt PDF. fromJson reads the record into
 * plain fields, and buildRetailReceiptPdf lays those out from top to bottom with the help of the
 * small text and total functions. Amounts that are missing or unreadable become 0 instead of
 * stopping the receipt. Only the line totals and the amount paid are worked out here; the bill
 * amount and both balances are printed as given.
 */
#include "retail_receipt.h"

#include "money.h"
#include "receipt_layout.h"

namespace {

double numberAt(const Json &record, const char *key)
{
    if (!record.is_object())
        return 0;
    const auto it = record.find(key);
    return it == record.end() ? 0 : money::numberOf(*it).value_or(0);
}

} // namespace

double RetailReceipt::paidAmount() const
{
    // The comparison is exact, so a method other than lower-case "credit", an empty one included,
    // counts as paid in full.
    return paymentMethod == QLatin1String("credit") ? 0.0 : billAmount;
}

RetailReceipt RetailReceipt::fromJson(const Json &record)
{
    RetailReceipt receipt;
    receipt.invoice = json::memberText(record, "invoice");
    receipt.customerName = json::memberText(record, "customer_name");
    // Anything but an array leaves the member's empty array in place, so a damaged record still
    // gives a receipt, just without item rows.
    if (record.is_object() && record.contains("lines") && record.at("lines").is_array())
        receipt.lines = record.at("lines");
    receipt.billAmount = numberAt(record, "bill_amount");
    receipt.previousBalance = numberAt(record, "previous_balance");
    receipt.newBalance = numberAt(record, "new_balance");
    receipt.paymentMethod = json::memberText(record, "payment_method");
    receipt.globalDiscount = numberAt(record, "global_discount");
    return receipt;
}

double retailLineTotal(const Json &line)
{
    // The discount is taken once per line, not per unit: price 50, quantity 3 and discount 10 give
    // 140.
    return numberAt(line, "price") * numberAt(line, "quantity") - numberAt(line, "discount");
}

QString retailQuantityText(const Json &line)
{
    const bool loose = json::memberText(line, "unit_mode") == QLatin1String("loose");
    return money::pointedDoubleText(numberAt(line, "quantity")) + (loose ? QStringLiteral(" L") : QStringLiteral(" U"));
}

QString receiptDateText(const QDateTime &when)
{
    return when.toString(QStringLiteral("d/M/yyyy H:mm"));
}

QByteArray buildRetailReceiptPdf(const RetailReceipt &receipt, const QDateTime &now)
{
    const ReceiptFont normal{10};
    const ReceiptFont bold{10, true};
    const double paid = receipt.paidAmount();

    ReceiptLayout layout;
    layout.text({QStringLiteral("BUSINESS NAME"), {20, true}, ReceiptAlign::Center})
        .gap(5)
        .text({QStringLiteral("TAX INVOICE"), {14, true}, ReceiptAlign::Center})
        .gap(10)
        .dashedRule()
        .gap(10)
        .labelValue(QStringLiteral("Inv: ") + receipt.invoice, receiptDateText(now), normal)
        .gap(5)
        .text({QStringLiteral("Customer: ") + receipt.customerName, bold})
        .gap(10)
        .dashedRule()
        .gap(10)
        .row({{3, {{QStringLiteral("Item"), bold}}},
              {2, {{QStringLiteral("Qty"), bold, ReceiptAlign::Center}}},
              {2, {{QStringLiteral("Total"), bold, ReceiptAlign::Right}}}})
        .gap(5);

    // lines is a public field that can be set without fromJson, so its type is checked again
    // before the loop.
    if (receipt.lines.is_array()) {
        for (const Json &line : receipt.lines) {
            layout
                .row({{3, {{json::memberText(line, "name"), normal}}},
                      {2, {{retailQuantityText(line), normal, ReceiptAlign::Center}}},
                      {2, {{money::twoDecimals(retailLineTotal(line)), normal, ReceiptAlign::Right}}}})
                .gap(5);
        }
    }

    layout.gap(10).dashedRule().gap(10).labelValue(QStringLiteral("Bill Amount:"),
                                                   money::twoDecimals(receipt.billAmount), bold);
    if (receipt.globalDiscount > 0)
        layout.labelValue(QStringLiteral("Discount:"), QStringLiteral("-") + money::twoDecimals(receipt.globalDiscount),
                          normal);
    // TOTAL DUE below is the newBalance handed over, not a sum made here, so whoever fills the
    // receipt must keep the figures consistent: 100 owed before, 250 sold and 250 paid leave 100.
    layout.labelValue(QStringLiteral("Paid (") + receipt.paymentMethod + QStringLiteral("):"), money::twoDecimals(paid),
                      normal)
        .gap(5)
        .dashedRule()
        .gap(5)
        .labelValue(QStringLiteral("Prev Balance:"), money::twoDecimals(receipt.previousBalance), normal)
        .labelValue(QStringLiteral("Current Sale:"), money::twoDecimals(receipt.billAmount), normal)
        .labelValue(QStringLiteral("Amount Paid:"), QStringLiteral("-") + money::twoDecimals(paid), normal)
        .gap(5)
        .dashedRule()
        .gap(5)
        .labelValue(QStringLiteral("TOTAL DUE:"), money::twoDecimals(receipt.newBalance), {14, true})
        .gap(20)
        .text({QStringLiteral("Thank you for your business!"), {10, false, true}, ReceiptAlign::Center});

    return layout.toPdf(QStringLiteral("Receipt_") + receipt.invoice);
}
