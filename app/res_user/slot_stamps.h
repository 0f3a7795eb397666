#pragma once

#include <QHash>
#include <QString>

#include "common/json.h"

#include <optional>

class Preferences;

// Which copy of a shared slot is newer. Every change made on a terminal
// stamps the slots it touched with a hybrid clock (milliseconds, never behind
// any stamp seen) and the terminal's id; a copy offered by a datagram, a poll
// or a push replaces a slot only when its stamp is newer. A placed order's
// stamp says "gone", so a stale copy cannot bring it back.
//
// On the wire the stamps travel in one member of the map that is not a list
// ("_stamps": {"T4": {"c": 1767000000000, "t": "ab12cd34"}, ...}); every
// reader of the map skips such members, so a terminal or server that knows
// nothing of stamps still reads the slots.
struct SlotStamp {
    qint64 counter = 0;
    QString terminal;
    bool gone = false;
    QString order; // the order a sale placed from the slot with this change ("o" on the wire)

    // Newer by counter, then by terminal id (so two terminals agree on a tie).
    bool newerThan(const SlotStamp &other) const
    {
        return counter != other.counter ? counter > other.counter : terminal > other.terminal;
    }
    bool operator==(const SlotStamp &) const = default;

    Json toJson() const;
    // nullopt for anything but {"c": integer ≥ 0, "t": short text[, "gone": bool][, "o": short text]}.
    static std::optional<SlotStamp> fromJson(const Json &value);
};

using SlotStamps = QHash<QString, SlotStamp>;

namespace slot_stamps {

inline constexpr auto kMember = "_stamps";
// A terminal id is at most this long; a stamp member holds at most this many entries.
inline constexpr qsizetype kMaxTerminalBytes = 64;
inline constexpr size_t kMaxStamps = 2000;

// The stamps a map carries; entries that cannot be read are left out.
SlotStamps read(const Json &map);
// The member's value for the given slots (all when `only` is null).
Json write(const SlotStamps &stamps, const QStringList *only = nullptr);
// True when `value` may be a map's stamp member: an object of at most
// kMaxStamps small entries.
bool memberWithinLimits(const Json &value);

} // namespace slot_stamps

// The clock of this process's terminal.
class SlotClock
{
public:
    // A stamp newer than every stamp this clock made or witnessed.
    SlotStamp tick();
    // A stamp seen from outside: later ticks come after it.
    void witness(const SlotStamp &stamp);
    QString terminalId() const { return m_terminal; }
    void setTerminalId(const QString &id) { m_terminal = id; }
    // For tests: the wall clock read by tick().
    void setTimeSource(qint64 (*now)()) { m_now = now; }

    // The one clock of this process, with the terminal id kept in `store`
    // (made at the first use and stored, so a terminal keeps its id).
    static SlotClock &shared(Preferences *store);

private:
    QString m_terminal;
    qint64 m_last = 0;
    qint64 (*m_now)() = nullptr;
};
