/*
 * Turns slot stamps into JSON and back, and makes new stamps from a clock that moves past what it
 * has seen. Reading is forgiving per entry: one that does not parse is dropped and the others are
 * kept. The limit check looks only at shape and size, so a member that passes it can still lose
 * entries when read. The clock's ticks and witnessed stamps share one counter, so a stamp from
 * outside has to be witnessed before the tick meant to beat it.
 */
#include "slot_stamps.h"

#include <QDateTime>

Json SlotStamp::toJson() const
{
    Json value = Json::object();
    value["c"] = counter;
    value["t"] = terminal.toStdString();
    // "gone" and "o" are written only when set; fromJson() gives the same defaults when they are
    // absent, so a stamp survives the round trip.
    if (gone)
        value["gone"] = true;
    if (!order.isEmpty())
        value["o"] = order.toStdString();
    return value;
}

std::optional<SlotStamp> SlotStamp::fromJson(const Json &value)
{
    if (!value.is_object() || value.size() > 4)
        return std::nullopt;
    const auto c = value.find("c");
    const auto t = value.find("t");
    if (c == value.end() || !c->is_number_integer() || t == value.end() || !t->is_string())
        return std::nullopt;
    const qint64 counter = c->get<qint64>();
    const std::string &terminal = t->get_ref<const std::string &>();
    // An unsigned number too big for qint64 turns negative in the conversion above and is refused
    // here too. The length is in UTF-8 bytes, not characters.
    if (counter < 0 || qsizetype(terminal.size()) > slot_stamps::kMaxTerminalBytes)
        return std::nullopt;
    SlotStamp stamp{counter, json::toQString(terminal), false, {}};
    if (const auto gone = value.find("gone"); gone != value.end()) {
        if (!gone->is_boolean())
            return std::nullopt;
        stamp.gone = gone->get<bool>();
    }
    if (const auto order = value.find("o"); order != value.end()) {
        if (!order->is_string() || qsizetype(order->get_ref<const std::string &>().size()) > 100)
            return std::nullopt;
        stamp.order = json::toQString(order->get<std::string>());
    }
    return stamp;
}

namespace slot_stamps {

SlotStamps read(const Json &map)
{
    SlotStamps stamps;
    if (!map.is_object())
        return stamps;
    const auto member = map.find(kMember);
    if (member == map.end() || !member->is_object())
        return stamps;
    for (auto it = member->begin(); it != member->end(); ++it)
        if (const std::optional<SlotStamp> stamp = SlotStamp::fromJson(it.value()))
            stamps.insert(json::toQString(it.key()), *stamp);
    return stamps;
}

Json write(const SlotStamps &stamps, const QStringList *only)
{
    Json member = Json::object();
    // Follows the list's order and skips slots without a stamp; an empty list gives an empty
    // object, unlike null, which means all.
    if (only) {
        for (const QString &slot : *only)
            if (const auto it = stamps.constFind(slot); it != stamps.cend())
                member[slot.toStdString()] = it->toJson();
        return member;
    }
    // Oldest first, so the text of the same stamps is always the same.
    QList<QPair<SlotStamp, QString>> ordered;
    // QHash iterates in no fixed order, hence the sort; equal stamps fall back to the slot name.
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
        ordered.append({it.value(), it.key()});
    std::sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
        return a.first == b.first ? a.second < b.second : b.first.newerThan(a.first);
    });
    for (const auto &[stamp, slot] : ordered)
        member[slot.toStdString()] = stamp.toJson();
    return member;
}

bool memberWithinLimits(const Json &value)
{
    if (!value.is_object() || value.size() > kMaxStamps)
        return false;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (it.key().size() > 256)
            return false;
        const Json &entry = it.value();
        if (!entry.is_object() || entry.size() > 4)
            return false;
        for (const auto &[name, member] : entry.items())
            if (member.is_structured() || (member.is_string() && member.get_ref<const std::string &>().size() > 256))
                return false;
    }
    return true;
}

} // namespace slot_stamps

SlotStamp SlotClock::tick()
{
    const qint64 now = m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
    // With m_last at 1005 and the wall clock at 1000 this gives 1006, so a clock set back does not
    // repeat a counter.
    m_last = qMax(now, m_last + 1);
    return SlotStamp{m_last, m_terminal, false, {}};
}

void SlotClock::witness(const SlotStamp &stamp)
{
    // A stamp far in the future (a terminal with a wrong clock) still moves
    // this one on: a change made here must win over what it has seen.
    m_last = qMax(m_last, stamp.counter);
}
