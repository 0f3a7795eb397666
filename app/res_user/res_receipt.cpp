#include "res_receipt.h"

#include "common/money.h"
#include "common/retail_receipt.h"
#include "master_carts.h"

namespace res_receipt {

namespace {

QVariantMap row(const QString &label, double value, bool bold = false, int size = 12, const QString &sign = {})
{
    return {{QStringLiteral("label"), label},
            {QStringLiteral("value"), sign + money::twoDecimals(value)},
            {QStringLiteral("bold"), bold},
            {QStringLiteral("size"), size}};
}

} // namespace

QString slotLabel(const QString &slot)
{
    if (slot.isEmpty())
        return QStringLiteral("N/A");
    const QString lower = slot.toLower();
    if (lower.startsWith(QLatin1String("delivery")))
        return QStringLiteral("Delivery");
    if (lower.startsWith(QLatin1String("pickup")))
        return QStringLiteral("Pickup");
    return slot;
}

QString customerLabel(const QString &name, const QString &mobile)
{
    if (name.isEmpty() || name == QLatin1String("Walk-in Customer"))
        return QStringLiteral("Walk-in Customer");
    return name + QLatin1Char(' ') + (mobile.isEmpty() ? QString() : QStringLiteral("(") + mobile + QLatin1Char(')'));
}

QVariantMap dialogView(const Input &input, const Json &business, const Json &taxRates, const Json &chosenCustomer,
                       const QString &paymentMethod, const QDateTime &now)
{
    QString phone = json::memberText(business, "mobile");
    if (phone.isEmpty())
        phone = json::memberText(business, "phone");
    const QString name = json::memberText(business, "name");
    const QString mobile = !input.mobile.isEmpty() ? input.mobile : json::memberText(chosenCustomer, "mobile");

    QVariantList items;
    double itemsTotal = 0.0;
    for (const Json &line : input.lines) {
        if (!line.is_object())
            continue;
        const double amount = decimalOf(line, "price") * decimalOf(line, "qty");
        itemsTotal += amount;
        items.append(QVariantMap{{QStringLiteral("name"), json::memberText(line, "name")},
                                 {QStringLiteral("qty"), json::memberText(line, "qty")},
                                 {QStringLiteral("amount"), money::twoDecimals(amount)}});
    }
    const double base = itemsTotal - input.discount;
    QVariantList rows{row(QStringLiteral("Bill Amount:"), input.total, true)};
    if (input.discount > 0)
        rows.append(row(QStringLiteral("Discount:"), input.discount, false, 12, QStringLiteral("-")));
    for (const auto &[label, key] : {std::pair{"CGST:", "cgst"}, std::pair{"SGST:", "sgst"}, std::pair{"IGST:", "igst"}}) {
        const double tax = CartMoney::taxRate(taxRates, key) / 100.0 * base;
        if (tax > 0)
            rows.append(row(QString::fromLatin1(label), tax));
    }
    rows.append(row(QStringLiteral("Paid (") + paymentMethod.toUpper() + QStringLiteral("):"), input.paid));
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

} // namespace res_receipt
