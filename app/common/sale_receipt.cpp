/*
 * Reads a stored sale record into a SaleReceipt and prints that as a roll PDF.
 * SaleReceipt::fromJson pulls the fields out through memberOf, textAt and numberAt and hands each
 * item to saleReceiptLine, which asks saleUnitTag for the tag printed after the quantity. Missing
 * amounts become 0, and a missing customer or payment method gets a default before the layout
 * starts. Discount and total are kept twice, as stored text and as numbers; the PDF uses the
 * numbers.
 */
#include "sale_receipt.h"

#include "money.h"
#include "receipt_layout.h"

#include <QHash>

namespace {

// The member, or null when the record is not an object or lacks it.
Json memberOf(const Json &record, const char *key)
{
    if (!record.is_object())
        return Json();
    const auto it = record.find(key);
    return it == record.end() ? Json() : *it;
}

// A missing member, a null one and one that does not read as a number all come out as 0.
double numberAt(const Json &record, const char *key)
{
    const Json value = memberOf(record, key);
    return value.is_null() ? 0 : money::numberOf(value).value_or(0);
}

QString textAt(const Json &record, const char *key)
{
    return json::toText(memberOf(record, key));
}

bool isLooseMode(const QString &mode)
{
    // The match is exact and the entries are lower-case, so the caller lower-cases the mode first,
    // as saleUnitTag does.
    static const QStringList loose{QStringLiteral("loose"), QStringLiteral("kg"),    QStringLiteral("liter"),
                                   QStringLiteral("meter"), QStringLiteral("sq.ft"), QStringLiteral("pcs"),
                                   QStringLiteral("tablets")};
    return loose.contains(mode);
}

} // namespace

QString getLooseUnitLabel(const QString &unitType)
{
    // Built once, on the first call. Keys must be lower-case because the lookup lower-cases the
    // unit type: "Sack" is looked up as "sack" and gives "Kg".
    static const QHash<QString, QString> labels = [] {
        QHash<QString, QString> table;
        const auto put = [&table](const QString &label, const QStringList &types) {
            for (const QString &type : types)
                table.insert(type, label);
        };
        put(QStringLiteral("Kg"), {"bag", "box", "sack", "quintal", "ton"});
        put(QStringLiteral("Liter"), {"bottles", "drum", "can", "jar"});
        put(QStringLiteral("Meter"), {"roll", "wire", "cable"});
        put(QStringLiteral("Sq.Ft"), {"sheet"});
        put(QStringLiteral("Pcs"), {"packet", "bundle", "dozen", "pair", "set", "tube"});
        put(QStringLiteral("Tablets"), {"tablets", "strip"});
        return table;
    }();
    return labels.value(unitType.toLower(), QStringLiteral("Qty"));
}

QString saleUnitTag(const Json &item)
{
    Json mode = memberOf(item, "unit_mode");
    // A null unit_mode counts as absent, so sale_unit is tried next; with neither, the item counts
    // as sold by the unit.
    if (mode.is_null())
        mode = memberOf(item, "sale_unit");
    const QString modeText = mode.is_null() ? QStringLiteral("unit") : json::toText(mode).toLower();
    if (!isLooseMode(modeText))
        return QStringLiteral("(U)");
    // The mode only decides that the item is loose; the label follows the product's unit type.
    // Mode "kg" on a product of type "bottles" gives "(L - Liter)", and an unknown type gives "(L
    // - Qty)".
    const QString label = getLooseUnitLabel(textAt(memberOf(item, "product"), "unit_type"));
    return QStringLiteral("(L") + (label.isEmpty() ? QString() : QStringLiteral(" - ") + label) + QStringLiteral(")");
}

SaleReceiptLine saleReceiptLine(const Json &item)
{
    SaleReceiptLine line;
    const Json product = memberOf(item, "product");
    line.name = textAt(product, "name");
    if (line.name.isEmpty())
        line.name = textAt(item, "name");
    if (line.name.isEmpty())
        line.name = QStringLiteral("Unknown Product");
    line.quantityText = textAt(item, "quantity");
    line.unitTag = saleUnitTag(item);
    const Json subtotal = memberOf(item, "subtotal");
    // Only a missing or null subtotal is worked out from price and quantity, so 40 at 2.5 gives
    // 100. A subtotal that is present but unreadable gives 0.
    line.amount = subtotal.is_null() ? numberAt(item, "price") * numberAt(item, "quantity")
                                     : money::numberOf(subtotal).value_or(0);
    return line;
}

SaleReceipt SaleReceipt::fromJson(const Json &record, QString (*formatTime)(const QString &))
{
    SaleReceipt receipt;
    receipt.invoiceNumber = textAt(record, "invoice_number");
    const Json offline = memberOf(record, "is_offline");
    // Only a real boolean true marks the sale as offline; the text "true" or the number 1 does
    // not. The formatter is called for every other sale, so it must not be null.
    receipt.offline = offline.is_boolean() && offline.get<bool>();
    receipt.timeText = receipt.offline ? QStringLiteral("Pending Sync") : formatTime(textAt(record, "created_at"));

    receipt.customerName = textAt(memberOf(record, "customer"), "name");
    if (receipt.customerName.isEmpty())
        receipt.customerName = QStringLiteral("Walk-in Customer");

    const Json items = memberOf(record, "items");
    if (items.is_array()) {
        for (const Json &item : items)
            if (item.is_object()) // anything else in the list is not a line
                receipt.lines.append(saleReceiptLine(item));
    }

    const Json discount = memberOf(record, "discount");
    // A null discount shows as "0.0" and counts as 0, while an unreadable one keeps its stored
    // text and still counts as 0.
    receipt.discountText = discount.is_null() ? QStringLiteral("0.0") : json::toText(discount);
    receipt.discount = numberAt(record, "discount");
    receipt.totalText = textAt(record, "total_amount");
    receipt.total = numberAt(record, "total_amount");

    const Json method = memberOf(record, "payment_method");
    receipt.paymentMethod = method.is_null() ? QStringLiteral("CASH") : json::toText(method).toUpper();
    return receipt;
}

QString SaleReceipt::documentName() const
{
    return QStringLiteral("Receipt_") + (invoiceNumber.isEmpty() ? QStringLiteral("N/A") : invoiceNumber);
}

QByteArray buildSaleReceiptPdf(const SaleReceipt &receipt)
{
    const ReceiptFont normal{10};
    const ReceiptFont bold{10, true};
    const QString invoice = receipt.invoiceNumber.isEmpty() ? QStringLiteral("N/A") : receipt.invoiceNumber;

    ReceiptLayout layout;
    layout.text({QStringLiteral("BUSINESS NAME"), {20, true}, ReceiptAlign::Center})
        .gap(5)
        .text({QStringLiteral("TAX INVOICE"), {14, true}, ReceiptAlign::Center})
        .gap(10)
        .dashedRule()
        .gap(10)
        .labelValue(QStringLiteral("Inv: ") + invoice, receipt.timeText, normal)
        .gap(5)
        .text({QStringLiteral("Customer: ") + receipt.customerName, bold})
        .gap(10)
        .dashedRule()
        .gap(10)
        .row({{3, {{QStringLiteral("Item"), bold}}},
              {2, {{QStringLiteral("Qty"), bold, ReceiptAlign::Center}}},
              {2, {{QStringLiteral("Total"), bold, ReceiptAlign::Right}}}})
        .gap(5);

    for (const SaleReceiptLine &line : receipt.lines) {
        // Shares of 3, 2 and 2 split the 198.43 points between the margins into about 85, 57 and
        // 57, as in the heading row.
        layout
            .row({{3, {{line.name, normal}}},
                  {2, {{line.quantityText + QLatin1Char(' ') + line.unitTag, normal, ReceiptAlign::Center}}},
                  {2, {{money::twoDecimals(line.amount), normal, ReceiptAlign::Right}}}})
            .gap(5);
    }

    layout.gap(10).dashedRule().gap(10);
    // The discount is shown for information: the total below is printed as the record holds it,
    // with nothing subtracted here.
    if (receipt.discount > 0)
        layout.labelValue(QStringLiteral("Discount:"), QStringLiteral("-") + money::twoDecimals(receipt.discount),
                          normal);
    layout.labelValue(QStringLiteral("FINAL TOTAL:"), money::twoDecimals(receipt.total), {14, true})
        .gap(5)
        .labelValue(QStringLiteral("Paid (") + receipt.paymentMethod + QStringLiteral("):"),
                    money::twoDecimals(receipt.total), normal)
        .gap(20)
        .text({QStringLiteral("Thank you for your business!"), {10, false, true}, ReceiptAlign::Center});

    return layout.toPdf(receipt.documentName());
}
