/*
 * Rebuilds the receipt of a stored sale, as plain text ending in a paper cut, as a preview of that
 * text, or as a PDF. The text and the PDF share the small readers at the top, so names,
 * quantities, payment method and defaults agree between them. Discount, taxes and total are read
 * from the sale as stored and not worked out again; only line amounts and the subtotal are
 * calculated. hasPasscode() stands apart and reads a flag from another record.
 */
#include "res_reprint.h"

#include "common/display_text.h"

#include "common/money.h"
#include "common/receipt_layout.h"
#include "kitchen_ticket.h"
#include "master_carts.h"
#include "res_receipt.h"

#include <algorithm>
#include <cmath>

namespace res_reprint {

namespace {

// Gives a pointer into `record`, valid only while that record lives and is unchanged. A member
// holding JSON null still gives a pointer, so callers that care must test for null themselves.
const Json *memberOf(const Json &record, const char *key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? nullptr : &*it;
}

// A null member takes the default as a missing one does.
QString textOr(const Json &record, const char *key, const QString &fallback)
{
    const Json *value = memberOf(record, key);
    // The fallback covers only a missing or null member; any other value is turned into text as it
    // is.
    return value && !value->is_null() ? json::toText(*value) : fallback;
}

using display::printable;

// Padded and cut to `width`; a cut that would split a surrogate pair leaves a blank instead.
QString column(const QString &text, int width)
{
    // With width 5, "Masala" becomes "Masal" and "Tea" gets two blanks. Width counts UTF-16 units,
    // not visible characters.
    QString cell = text.left(width);
    // The size test comes first, so back() is not called on an empty cell when the width is above
    // zero.
    if (cell.size() == width && cell.back().isHighSurrogate())
        cell.chop(1);
    return cell.leftJustified(width);
}

// The pointers refer into `sale`, which must outlive the list. A missing or non-array `items`
// gives an empty list, and entries that are not objects are dropped, so callers can read members
// directly.
QList<const Json *> itemsOf(const Json &sale)
{
    QList<const Json *> items;
    const Json *list = memberOf(sale, "items");
    if (!list || !list->is_array())
        return items;
    for (const Json &item : *list) {
        if (item.is_object())
            items.append(&item);
    }
    return items;
}

// One reader of an item's count for the preview, the reprint text and the
// reprint PDF: `qty`, else `quantity` (older sales), a number or its text;
// 1 when neither holds a usable one. Shown rounded; the amount uses it as is.
double itemQtyOf(const Json &item)
{
    const Json *qty = memberOf(item, "qty");
    const Json *value = qty && !qty->is_null() ? qty : memberOf(item, "quantity");
    const std::optional<double> number = value ? money::numberOf(*value) : std::nullopt;
    // Infinite, NaN or huge values count as 1, while zero and negative ones pass. A count of "2.4"
    // at a price of 50 is shown as 2 but charged as 120.00.
    return number && std::isfinite(*number) && std::abs(*number) <= 1e9 ? *number : 1.0;
}

// Upper case whatever the sale holds, so "cash" and a missing method both print as CASH.
QString paymentMethod(const Json &sale)
{
    return textOr(sale, "payment_method", QStringLiteral("CASH")).toUpper();
}

// One tax as both outputs need it: the sale's member, the label for the text and the label for the
// PDF. The blanks inside `textLabel` are its layout, since the amount is appended directly after
// it.
struct Taxes
{
    const char *key;
    const char *textLabel;
    const char *pdfLabel;
};
// The order here is the order of the tax lines in both the text and the PDF.
constexpr Taxes kTaxes[] = {
    {"cgst", "CGST:                Rs ", "CGST:"},
    {"sgst", "SGST:                Rs ", "SGST:"},
    {"igst", "IGST:                Rs ", "IGST:"},
};

} // namespace

QString cutSequence()
{
    // The length is given because the last of the four characters is a NUL, where a plain C string
    // would end.
    return QString::fromLatin1("\x1D" "VB" "\0", 4);
}

QString customerText(const Json &sale)
{
    return res_receipt::customerLabel(textOr(sale, "customer_name", QStringLiteral("Walk-in")),
                                      json::memberText(sale, "customer_mobile"));
}

// A "Tea" with variant "Large" becomes "Tea (Large)". An empty variant, or one that is exactly
// "base", adds nothing.
QString itemName(const Json &item)
{
    const QString name = textOr(item, "name", QStringLiteral("Item"));
    const QString variant = json::memberText(item, "variant");
    if (variant.isEmpty() || variant == u"base")
        return name;
    return name + QStringLiteral(" (") + variant + u')';
}

// Text taken from the sale goes through printable() before it joins the output; the labels and
// numbers made here do not need it.
QString text(const Json &sale)
{
    const QString na = QStringLiteral("N/A");
    const QString rule(kWidth, u'-');
    QString out;
    const auto line = [&out](const QString &content) {
        out += content;
        out += u'\n';
    };

    line({});
    line(QString::fromLatin1(kTitle));
    line(rule);
    line(QStringLiteral("Invoice No: ") + printable(textOr(sale, "invoice_number", na)));
    line(QStringLiteral("Date/Time: ") + printable(textOr(sale, "created_at", na)));
    line(QStringLiteral("Order Type: ") + printable(textOr(sale, "order_type", na)) + QStringLiteral(" (")
         + printable(textOr(sale, "table_name", na)) + u')');
    line(QStringLiteral("Customer: ") + printable(customerText(sale)));
    line(rule);
    line(QStringLiteral("ITEM                 QTY   AMT"));

    double subtotal = 0.0;
    for (const Json *item : itemsOf(sale)) {
        const double qty = itemQtyOf(*item);
        const double amount = decimalOf(*item, "price") * qty;
        // Quantity is padded to 3 and amount to 6 characters, but neither is cut: 2 at 60 gives
        // "120.00", which just fits, while a longer amount widens the line.
        line(column(printable(itemName(*item)), kNameWidth) + u' ' + money::noDecimals(qty).rightJustified(3)
             + QStringLiteral("  ") + money::twoDecimals(amount).rightJustified(6));
        const QString notes = json::memberText(*item, "notes");
        if (!notes.isEmpty())
            line(QStringLiteral("  * ") + printable(notes));
        subtotal += amount;
    }
    line(rule);

    const double discount = decimalOf(sale, "discount");
    // The subtotal is printed only together with a discount; otherwise the sum of the items is not
    // shown.
    if (discount > 0) {
        line(QStringLiteral("SUBTOTAL:            Rs ") + money::twoDecimals(subtotal));
        line(QStringLiteral("DISCOUNT:           -Rs ") + money::twoDecimals(discount));
    }
    for (const Taxes &tax : kTaxes) {
        const double amount = decimalOf(sale, tax.key);
        if (amount > 0)
            line(QString::fromLatin1(tax.textLabel) + money::twoDecimals(amount));
    }
    line(QStringLiteral("TOTAL (") + printable(paymentMethod(sale)) + QStringLiteral("):         Rs ")
         + money::twoDecimals(decimalOf(sale, "total_amount")));
    line({});
    // Added without line(), so no newline follows the cut.
    out += cutSequence();
    return out;
}

// Removes exactly what text() appended, as both take it from cutSequence(); the rest of the
// preview is what gets printed.
QString previewText(const Json &sale)
{
    return text(sale).remove(cutSequence());
}

// Follows the same order as text(), but passes the sale's strings to the layout without
// printable() and prints no subtotal.
QByteArray buildPdf(const Json &sale)
{
    const ReceiptFont normal{10};
    const ReceiptFont bold{10, true};
    const QString invoice = textOr(sale, "invoice_number", QStringLiteral("N/A"));

    ReceiptLayout layout;
    layout.text({QString::fromLatin1(kTitle), {16, true}, ReceiptAlign::Center})
        .gap(10)
        .dashedRule(3, 3)
        .gap(10)
        .labelValue(QStringLiteral("Inv: ") + invoice, textOr(sale, "created_at", {}), normal)
        .gap(5)
        .text({QStringLiteral("Table/Type: ") + textOr(sale, "table_name", QStringLiteral("N/A")), bold})
        .gap(5)
        .text({QStringLiteral("Customer: ") + customerText(sale), bold})
        .gap(10)
        .dashedRule(3, 3)
        .gap(10)
        .row({{3, {{QStringLiteral("Item"), bold}}},
              {2, {{QStringLiteral("Qty"), bold, ReceiptAlign::Center}}},
              {2, {{QStringLiteral("Total"), bold, ReceiptAlign::Right}}}})
        .gap(5);

    for (const Json *item : itemsOf(sale)) {
        const double qty = itemQtyOf(*item);
        ReceiptColumn name{3, {{itemName(*item), normal}}};
        const QString notes = json::memberText(*item, "notes");
        // Notes join the name's own column as a second, smaller text, so they stay with their dish
        // and leave the quantity and amount columns alone.
        if (!notes.isEmpty())
            name.texts.append({QStringLiteral("* ") + notes, {8}});
        layout
            .row({name,
                  {2, {{money::noDecimals(qty), normal, ReceiptAlign::Center}}},
                  {2, {{money::twoDecimals(decimalOf(*item, "price") * qty), normal, ReceiptAlign::Right}}}})
            .gap(5);
    }
    layout.gap(10).dashedRule(3, 3).gap(10);

    const double discount = decimalOf(sale, "discount");
    if (discount > 0)
        layout.labelValue(QStringLiteral("Discount:"), QStringLiteral("-") + money::twoDecimals(discount), normal);
    for (const Taxes &tax : kTaxes) {
        const double amount = decimalOf(sale, tax.key);
        if (amount > 0)
            layout.labelValue(QString::fromLatin1(tax.pdfLabel), money::twoDecimals(amount), normal);
    }
    // The stored total supplies both the "Paid" row and the "TOTAL DUE:" row.
    const QString total = money::twoDecimals(decimalOf(sale, "total_amount"));
    layout.labelValue(QStringLiteral("Paid (") + paymentMethod(sale) + QStringLiteral("):"), total, normal)
        .gap(5)
        .dashedRule(3, 3)
        .gap(5)
        .labelValue(QStringLiteral("TOTAL DUE:"), total, {14, true})
        .gap(20)
        .text({QStringLiteral("Thanks Visit Again"), {12, true}, ReceiptAlign::Center});
    return layout.toPdf(QStringLiteral("Reprint_") + invoice);
}

bool hasPasscode(const Json &aggregates)
{
    const Json *flag = memberOf(aggregates, "has_passcode");
    if (!flag)
        return false;
    // Comparing lower-case text lets a boolean, a number or a string serve as the flag: "TRUE" and
    // 1 both count, and other values such as 2 do not.
    const QString text = json::toText(*flag).toLower();
    return text == u"true" || text == u"1";
}

} // namespace res_reprint
