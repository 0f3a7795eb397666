#include "kitchen_ticket.h"

#include "common/display_text.h"
#include "master_carts.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace kitchen_ticket {

namespace {

using display::printable;

// The first `width` UTF-16 units, one less when the cut would split a
// surrogate pair (that would not encode).
QString cut(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    qsizetype end = width;
    if (text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString rule(char c)
{
    return QString(kWidth, QChar::fromLatin1(c));
}

Json textOr(const Json &record, const char *key)
{
    if (!record.is_object())
        return nullptr;
    const auto it = record.find(key);
    return it == record.end() ? Json() : *it;
}

// What makes two cart lines the same line (the merge key of an add, plus the
// printed name).
bool sameLine(const Json &a, const Json &b)
{
    for (const char *key : {"id", "name", "variant", "notes"}) {
        if (textOr(a, key) != textOr(b, key))
            return false;
    }
    return true;
}

} // namespace

qint64 ticketQtyOf(const Json &line)
{
    return lineQtyOf(line);
}

qint64 sentQtyOf(const Json &line)
{
    return lineSentQtyOf(line);
}

qint64 unsentQtyOf(const Json &line)
{
    qint64 unsent = 0;
    if (__builtin_sub_overflow(ticketQtyOf(line), sentQtyOf(line), &unsent))
        return sentQtyOf(line) < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return unsent;
}

bool hasUnsentItems(const Json &cart)
{
    return !linesToSend(cart).empty();
}

namespace {

template <typename Keep>
Json linesWhere(const Json &cart, Keep keep)
{
    Json lines = Json::array();
    if (!cart.is_array())
        return lines;
    for (const Json &line : cart)
        if (line.is_object() && keep(line))
            lines.push_back(line);
    return lines;
}

} // namespace

Json linesToSend(const Json &cart)
{
    return linesWhere(cart, [](const Json &line) { return unsentQtyOf(line) >= 1; });
}

qint64 cancelledQtyOf(const Json &line)
{
    const qint64 sent = sentQtyOf(line);
    const qint64 qty = std::max<qint64>(ticketQtyOf(line), 0);
    return sent > qty ? sent - qty : 0;
}

Json linesToCancel(const Json &cart)
{
    return linesWhere(cart, [](const Json &line) { return cancelledQtyOf(line) >= 1; });
}

bool isCancelledLine(const Json &line)
{
    return line.is_object() && ticketQtyOf(line) <= 0;
}

Json orderedLines(const Json &cart)
{
    Json lines = Json::array();
    if (!cart.is_array())
        return lines;
    for (const Json &line : cart)
        if (!isCancelledLine(line))
            lines.push_back(line);
    return lines;
}

bool hasKitchenNews(const Json &cart)
{
    return hasUnsentItems(cart) || !linesToCancel(cart).empty();
}

Json sentItems(const Json &cart)
{
    Json items = Json::array();
    for (const Json &line : linesToSend(cart)) {
        Json item = Json::object();
        item["name"] = textOr(line, "name");
        item["qty"] = unsentQtyOf(line);
        items.push_back(std::move(item));
    }
    return items;
}

QString slotLabel(const QString &slot)
{
    if (slot.isEmpty())
        return QStringLiteral("N/A");
    const QString lower = slot.toLower();
    if (lower.startsWith(u"delivery"))
        return QStringLiteral("Delivery");
    if (lower.startsWith(u"pickup"))
        return QStringLiteral("Pickup");
    return slot;
}

QString customerLabel(const QString &name, const QString &mobile)
{
    if (name.isEmpty() || name == QLatin1String(kWalkInCustomer))
        return QString::fromLatin1(kWalkInCustomer);
    // A customer without a mobile number keeps the trailing space.
    return name + u' ' + (mobile.isEmpty() ? QString() : u'(' + mobile + u')');
}

QString customerLabel(const Json &customer)
{
    const Json name = textOr(customer, "name");
    return customerLabel(name.is_null() ? QString::fromLatin1(kWalkInCustomer) : json::toText(name),
                         json::toText(textOr(customer, "mobile")));
}

QString generateReceiptText(const QString &title, const QString &slot, const Json &cart, const Json &customer,
                            const QDateTime &now)
{
    const QString heading = title.trimmed();
    const qsizetype headingWidth =
        heading.size() < kWidth ? heading.size() + (kWidth - heading.size()) / 2 : heading.size();

    QString text;
    const auto line = [&text](const QString &content) {
        text += content;
        text += u'\n';
    };
    line({});
    line(rule('='));
    line(heading.rightJustified(headingWidth));
    line(rule('='));
    line(QStringLiteral("Table/Type: ") + printable(slotLabel(slot)));
    line(QStringLiteral("Date: ") + now.toString(u"dd/MM/yyyy") + QStringLiteral("   Time: ") + now.toString(u"HH:mm"));
    line(QStringLiteral("Customer: ") + printable(customerLabel(customer)));
    line(rule('-'));
    line(QStringLiteral("ITEM").leftJustified(40) + QStringLiteral("QTY").rightJustified(8));
    line(rule('-'));
    for (const Json &item : linesToSend(cart)) {
        const QString name = printable(json::toText(textOr(item, "name")));
        line(cut(name, kNameWidth).leftJustified(40) + QString::number(unsentQtyOf(item)).rightJustified(8));
        const QString notes = printable(json::toText(textOr(item, "notes")));
        if (!notes.isEmpty())
            line(QStringLiteral("  * ") + notes);
    }
    const Json cancelled = linesToCancel(cart);
    if (!cancelled.empty()) {
        line(QStringLiteral("CANCELLED"));
        for (const Json &item : cancelled) {
            const QString count = u'-' + QString::number(cancelledQtyOf(item)) + QStringLiteral("  ");
            const QString name = printable(json::toText(textOr(item, "name")));
            line(count + cut(name, int(kWidth - count.size())));
            const QString notes = printable(json::toText(textOr(item, "notes")));
            if (!notes.isEmpty())
                line(QStringLiteral("  * ") + notes);
        }
    }
    line(rule('-'));
    line({});
    line({});
    line({});
    // GS V B 0: feed to the cutter, then cut.
    text += QChar(0x1D);
    text += u"VB";
    text += QChar(0x00);
    return text;
}

Json markSent(const Json &cart, const Json &sentLines)
{
    Json result = cart.is_array() ? cart : Json::array();
    if (!sentLines.is_array())
        return result;
    std::vector<bool> taken(result.size(), false);
    const auto find = [&](const auto &matches) -> Json * {
        for (size_t i = 0; i < result.size(); ++i)
            if (!taken[i] && result[i].is_object() && matches(result[i])) {
                taken[i] = true;
                return &result[i];
            }
        return nullptr;
    };
    for (const Json &sent : sentLines) {
        // A cart may hold two lines alike (merged maps, other terminals): the
        // one unchanged since the ticket comes first, then one still unsent.
        // An already-sent twin must not take the mark: the printed line would
        // be sent again, and the twin's count would pass its quantity.
        Json *line = find([&sent](const Json &l) { return l == sent; });
        if (!line)
            line = find([&sent](const Json &l) { return sameLine(l, sent) && unsentQtyOf(l) >= 1; });
        if (!line)
            continue; // every line alike is marked already (here or by another terminal)
        // Never lower it: another terminal may have sent more meanwhile.
        (*line)["sent_qty"] = countLike(line->value("qty", Json()), std::max(ticketQtyOf(sent), sentQtyOf(*line)));
    }
    return result;
}

Json markPrinted(const Json &cart, const Json &sentLines, const Json &cancelledLines)
{
    Json result = markSent(cart, sentLines);
    if (!cancelledLines.is_array())
        return result;
    std::vector<bool> taken(result.size(), false);
    for (const Json &told : cancelledLines) {
        // The line as it was on the ticket, else one alike still waiting to be cancelled.
        size_t at = result.size();
        for (size_t i = 0; i < result.size() && at == result.size(); ++i)
            if (!taken[i] && result[i] == told)
                at = i;
        for (size_t i = 0; i < result.size() && at == result.size(); ++i)
            if (!taken[i] && sameLine(result[i], told) && cancelledQtyOf(result[i]) >= 1)
                at = i;
        if (at == result.size())
            continue; // told by another terminal meanwhile, or gone
        taken[at] = true;
        Json &line = result[at];
        // What the kitchen now knows of this dish: the quantity the ticket left it.
        const qint64 known = std::max<qint64>(ticketQtyOf(told), 0);
        if (sentQtyOf(line) > known)
            line["sent_qty"] = countLike(line.value("qty", Json()), known);
    }
    Json kept = Json::array();
    for (Json &line : result)
        if (!(isCancelledLine(line) && sentQtyOf(line) <= 0))
            kept.push_back(std::move(line));
    return kept;
}

} // namespace kitchen_ticket
