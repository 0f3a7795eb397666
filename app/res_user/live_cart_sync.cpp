#include "live_cart_sync.h"
#include "common/logging.h"

#include "api_service.h"
#include "platform/broadcast_socket.h"
#include "platform/memory.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QCoroFuture>
#include <QNetworkDatagram>
#include <QPointer>
#include <QStringDecoder>
#include <QUdpSocket>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

// Here rather than beside the stamps: it reads and writes the preferences.
SlotClock &SlotClock::shared(Preferences *store)
{
    static SlotClock clock;
    if (clock.m_terminal.isEmpty()) {
        const QString key = QLatin1String(prefkeys::terminalId);
        std::optional<QString> id = store ? store->getString(key) : std::nullopt;
        if (!id || id->isEmpty() || id->size() > slot_stamps::kMaxTerminalBytes) {
            id = QUuid::createUuid().toString(QUuid::Id128).left(12);
            if (store)
                store->setString(key, *id); // written in the background; the id holds for this run anyway
        }
        clock.m_terminal = *id;
    }
    return clock;
}

LiveCartSync::LiveCartSync(MasterCarts *carts, Options options, Preferences *store, QObject *parent)
    : QObject(parent)
    , m_carts(carts)
    , m_options(std::move(options))
    , m_clock(m_options.clock ? m_options.clock : &SlotClock::shared(store ? store : ServiceRegistry::currentPreferences()))
    , m_store(store)
{
    m_pollTimer.setInterval(m_options.pollMs);
    connect(&m_pollTimer, &QTimer::timeout, this, &LiveCartSync::pollLiveCarts);
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_options.debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &LiveCartSync::push);
}

LiveCartSync::~LiveCartSync()
{
    m_pollTimer.stop();
    if (m_debounce.isActive() || m_pushFailed) {
        m_debounce.stop();
        // Not waited for: the request outlives the screen.
        ApiService::pushLiveResCart(wireJson(), store());
    }
    if (m_socket)
        m_socket->close();
}

Preferences *LiveCartSync::store() const
{
    return m_store ? m_store : ServiceRegistry::currentPreferences();
}

void LiveCartSync::start()
{
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(m_options.bindAddress, m_options.bindPort,
                      QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
        delete socket; // no sharing on the local network for this screen
    } else {
        platform::allowLocalBroadcast(socket->socketDescriptor());
        connect(socket, &QUdpSocket::readyRead, this, &LiveCartSync::readDatagrams);
        m_socket = socket;
    }
    m_pollTimer.start();
}

bool LiveCartSync::loadLocalCarts()
{
    Preferences *prefs = store();
    const std::optional<QString> text = prefs ? prefs->getString(QLatin1String(prefkeys::posMasterCarts)) : std::nullopt;
    if (!text)
        return true;
    const std::optional<Json> value = json::parse(text->toUtf8());
    if (!value || !value->is_object())
        return false;
    const bool complete = m_carts->merge(*value);
    // A slot stored without a stamp (by an older version, or rewritten by
    // the tables board from the server's copy) is older than any stamped copy.
    const SlotStamps stored = slot_stamps::read(*value);
    for (const QString &key : m_carts->keys())
        m_stamps.insert(key, stored.value(key, SlotStamp{}));
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (it->gone && !m_carts->contains(it.key()))
            m_stamps.insert(it.key(), it.value());
        m_clock->witness(it.value());
    }
    m_known = m_carts->toJson();
    return complete;
}

QByteArray LiveCartSync::storedText() const
{
    Json stored = m_carts->toJson();
    stored[slot_stamps::kMember] = slot_stamps::write(m_stamps);
    return json::encode(stored);
}

void LiveCartSync::storeCarts()
{
    if (Preferences *prefs = store())
        prefs->setString(QLatin1String(prefkeys::posMasterCarts), QString::fromUtf8(storedText()));
}

void LiveCartSync::saveCartAndSync()
{
    saveCartAndSyncTask();
}

void LiveCartSync::orderSold(const QString &key, const QString &order)
{
    if (order.isEmpty())
        return;
    m_soldOrders.insert(key, order);
    // Remembered until the server surely knows (a queued sale may reach it
    // late): a copy from a terminal that had not heard of the sale yet must
    // not bring the paid dishes back here meanwhile.
    m_closedOrders.append({key, order});
    while (m_closedOrders.size() > 500)
        m_closedOrders.removeFirst();
}

void LiveCartSync::orderPlaced(const QString &key)
{
    if (!m_placedOrders.contains(key))
        m_placedOrders.append(key);
}

Json LiveCartSync::wireJson() const
{
    Json wire = m_carts->toJson();
    for (const QString &key : m_placedOrders) {
        const std::string name = key.toStdString();
        if (!wire.contains(name))
            wire[name] = Json::array();
    }
    wire[slot_stamps::kMember] = slot_stamps::write(m_stamps);
    return wire;
}

QStringList LiveCartSync::stampLocalChanges()
{
    QStringList changed;
    const Json &now = m_carts->toJson();
    for (auto it = now.begin(); it != now.end(); ++it) {
        const auto known = m_known.find(it.key());
        if (known == m_known.end() || *known != it.value())
            changed.append(json::toQString(it.key()));
    }
    for (auto it = m_known.begin(); it != m_known.end(); ++it)
        if (!now.contains(it.key()))
            changed.append(json::toQString(it.key()));
    for (const QString &key : std::exchange(m_restamp, {}))
        if (!changed.contains(key) && m_carts->contains(key))
            changed.append(key);
    for (const QString &key : std::as_const(changed)) {
        SlotStamp stamp = m_clock->tick();
        stamp.gone = !m_carts->contains(key);
        stamp.order = m_soldOrders.take(key);
        if (stamp.gone && stamp.order.isEmpty()) {
            // Which order was placed: another one under the same number stays.
            const auto known = m_known.find(key.toStdString());
            if (known != m_known.end() && known->is_array() && !known->empty())
                stamp.order = orderOfLine(known->front());
        }
        m_stamps.insert(key, stamp);
        if (!stamp.gone)
            markOrder(key, stamp);
    }
    m_known = m_carts->toJson();
    if (!changed.isEmpty())
        forgetOldTombstones();
    return changed;
}

void LiveCartSync::markOrder(const QString &key, const SlotStamp &stamp)
{
    Json &lines = m_carts->entry(key);
    if (lines.empty())
        return;
    // The order the slot held goes on; a slot that held none of the orders
    // its lines name starts a new one, even with dishes moved from another
    // slot's order (that one is sold apart from these).
    QSet<QString> held;
    const auto known = m_known.find(key.toStdString());
    if (known != m_known.end() && known->is_array())
        for (const Json &line : *known)
            held.insert(orderOfLine(line));
    held.remove(QString());
    QString order;
    for (const Json &line : lines)
        if (const QString id = orderOfLine(line); held.contains(id)) {
            order = id;
            break;
        }
    if (order.isEmpty())
        order = stamp.terminal + QLatin1Char('-') + QString::number(stamp.counter, 36);
    const std::string id = order.toStdString();
    for (Json &line : lines)
        if (line.is_object() && orderOfLine(line) != order)
            line[kOrderMember] = id;
}

QString LiveCartSync::orderOfLine(const Json &line)
{
    const auto order = line.is_object() ? line.find(kOrderMember) : line.end();
    if (order == line.end() || !order->is_string() || order->get_ref<const std::string &>().size() > 100)
        return {};
    return json::toQString(order->get<std::string>());
}

void LiveCartSync::forgetOldTombstones()
{
    // A placed order is remembered for a day: long after any copy of it
    // could still be on its way.
    const qint64 horizon = m_clock->tick().counter - 24LL * 3600 * 1000;
    qsizetype tombstones = 0;
    for (auto it = m_stamps.begin(); it != m_stamps.end();) {
        if (it->gone && it->counter < horizon) {
            it = m_stamps.erase(it);
        } else {
            tombstones += it->gone ? 1 : 0;
            ++it;
        }
    }
    // And never more of them than a map may hold: the oldest go first.
    while (tombstones > qsizetype(MasterCarts::kMaxSlots)) {
        auto oldest = m_stamps.end();
        for (auto it = m_stamps.begin(); it != m_stamps.end(); ++it)
            if (it->gone && (oldest == m_stamps.end() || oldest->newerThan(*it)))
                oldest = it;
        m_stamps.erase(oldest);
        --tombstones;
    }
}

QCoro::Task<void> LiveCartSync::saveCartAndSyncTask()
{
    QPointer<LiveCartSync> self(this);
    // At once, so a poll answer that lands during the write is dropped.
    m_syncPending = true;
    ++m_syncGeneration;
    // A placed order's number taken again is a new order: it travels as itself.
    m_placedOrders.removeIf([this](const QString &key) { return m_carts->contains(key); });
    const QStringList changed = stampLocalChanges();
    if (Preferences *prefs = store())
        co_await prefs->setString(QLatin1String(prefkeys::posMasterCarts), QString::fromUtf8(storedText()));
    if (!self)
        co_return;
    if (!changed.isEmpty())
        broadcastLocalCart(changed);
    m_debounce.start(); // restarting cancels the earlier delay
}

void LiveCartSync::push()
{
    if (m_pushing) {
        m_debounce.start(); // the push under way carries an older map: one more after it
        return;
    }
    pushTask(m_syncGeneration);
}

QCoro::Task<void> LiveCartSync::pushTask(qint64 generation)
{
    QPointer<LiveCartSync> self(this);
    const QStringList placed = m_placedOrders;
    m_pushing = true;
    ApiService api(store());
    const bool accepted = co_await api.syncLiveResCart(wireJson());
    if (!self)
        co_return;
    m_pushing = false;
    m_pushFailed = !accepted;
    qCDebug(lcLiveCarts) << "push" << (accepted ? "taken" : "refused; sent again at the next tick");
    if (!accepted)
        co_return; // still pending: the next tick pushes again
    // The server has dropped these orders; the other terminals were told too.
    m_placedOrders.removeIf([&placed](const QString &key) { return placed.contains(key); });
    QTimer::singleShot(m_options.settleMs, this, [this, generation] {
        if (m_syncGeneration == generation && !m_pushFailed)
            m_syncPending = false;
    });
}

QByteArray LiveCartSync::datagramFor(const QStringList &changed) const
{
    Json map = Json::object();
    for (const QString &key : changed)
        map[key.toStdString()] = m_carts->cart(key); // a placed order goes as []
    map[slot_stamps::kMember] = slot_stamps::write(m_stamps, &changed);
    return json::encode(map);
}

void LiveCartSync::broadcastLocalCart(const QStringList &changed)
{
    if (!m_socket)
        return;
    // Only what this change touched: a copy of the other slots would be as
    // old as this terminal's view of them.
    const QByteArray payload = datagramFor(changed.isEmpty() ? m_carts->keys() : changed);
    if (payload.size() > kMaxDatagram) {
        qCDebug(lcLiveCarts) << "change of" << payload.size() << "bytes not broadcast; the push carries it";
        return; // never split; the push and the poll still carry it
    }
    // This terminal hears its own broadcast: remembered so the echo costs nothing.
    m_sentRecently.append(payload);
    while (m_sentRecently.size() > 16)
        m_sentRecently.removeFirst();
    m_socket->writeDatagram(payload, m_options.destination, m_options.destinationPort);
}

void LiveCartSync::readDatagrams()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        QByteArray bytes = m_socket->receiveDatagram().data();
        const qsizetype own = m_sentRecently.indexOf(bytes);
        if (own >= 0) {
            m_sentRecently.remove(0, own + 1); // it and what was sent before it
            continue;
        }
        if (bytes.isEmpty() || m_waitingDatagrams.contains(bytes))
            continue;
        m_waitingDatagrams.append(std::move(bytes));
    }
    // A burst keeps its newest: each holds the sender's whole map.
    if (m_waitingDatagrams.size() > kMaxWaitingDatagrams)
        m_waitingDatagrams.remove(0, m_waitingDatagrams.size() - kMaxWaitingDatagrams);
    if (!m_decoding && !m_waitingDatagrams.isEmpty())
        decodeDatagrams();
}

namespace {

// A datagram's map, decoded and checked on a worker; null when it is not
// UTF-8, not JSON, not an object or beyond the limits of a shared map.
std::shared_ptr<Json> decodeDatagram(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    Q_UNUSED(text);
    if (utf8.hasError())
        return {};
    std::optional<Json> received = json::parse(bytes);
    if (!received || !MasterCarts::withinLimits(*received))
        return {};
    return std::make_shared<Json>(std::move(*received));
}

} // namespace

QCoro::Task<void> LiveCartSync::decodeDatagrams()
{
    QPointer<LiveCartSync> self(this);
    m_decoding = true;
    qsizetype decodedBytes = 0;
    while (!m_waitingDatagrams.isEmpty()) {
        const QByteArray bytes = m_waitingDatagrams.takeFirst();
        decodedBytes += bytes.size();
        // Decoded off the UI thread (futures are named locals: see the catalogue).
        QFuture<std::shared_ptr<Json>> decoding = QtConcurrent::run([bytes] { return decodeDatagram(bytes); });
        const std::shared_ptr<Json> received = co_await decoding;
        if (!self)
            co_return;
        if (received)
            applyDatagram(*received);
        else
            qCDebug(lcLiveCarts) << "datagram of" << bytes.size() << "bytes refused (not a map within the limits)";
    }
    m_decoding = false;
    if (decodedBytes > 256 * 1024)
        platform::releaseFreedMemory(); // a burst's decoding leaves nothing behind

}

QStringList LiveCartSync::applyStamped(const Json &received, Unstamped unstamped, const QSet<QString> &hold)
{
    const SlotStamps offered = slot_stamps::read(received);
    QStringList changed;
    const auto take = [&](const QString &key, const Json *lines, const SlotStamp &stamp) {
        m_stamps.insert(key, stamp);
        const std::string name = key.toStdString();
        const bool had = m_carts->contains(key);
        const Json before = m_carts->cart(key);
        if (stamp.gone && MasterCarts::isOrderKey(key)) {
            // Dishes of another order under the same number (opened on a
            // terminal that could not hear the other) are not the ones placed:
            // they stay, and go out again as newer than the gone stamp.
            Json others = Json::array();
            if (!stamp.order.isEmpty())
                for (const Json &line : before)
                    if (const QString order = orderOfLine(line); !order.isEmpty() && order != stamp.order)
                        others.push_back(line);
            if (!others.empty()) {
                m_carts->setCart(key, std::move(others));
                m_known[name] = m_carts->cart(key);
                m_restamp.insert(key); // the next save stamps it anew
                changed.append(key);
                return;
            }
            m_carts->remove(key); // placed elsewhere
            m_known.erase(name);
            if (had)
                changed.append(key);
            return;
        }
        Json after = lines && !stamp.gone ? *lines : Json::array();
        // Lines of an order sold here are paid, whatever a later copy says;
        // what is left goes out again, newer than that copy.
        if (!m_closedOrders.isEmpty()) {
            const qsizetype offeredLines = qsizetype(after.size());
            Json open = Json::array();
            for (Json &line : after)
                if (!m_closedOrders.contains({key, orderOfLine(line)}))
                    open.push_back(std::move(line));
            after = std::move(open);
            if (qsizetype(after.size()) != offeredLines)
                m_restamp.insert(key);
        }
        if (had && before == after)
            return;
        keepOwnOrder(key, before, after, stamp.order);
        m_known[name] = after;
        m_carts->setCart(key, std::move(after));
        changed.append(key);
    };
    for (auto it = received.begin(); it != received.end(); ++it) {
        if (!it.value().is_array())
            continue;
        const QString key = json::toQString(it.key());
        const auto stamp = offered.constFind(key);
        if (stamp != offered.cend()) {
            m_clock->witness(*stamp);
            const auto held = m_stamps.constFind(key);
            if (held == m_stamps.cend() || stamp->newerThan(*held))
                take(key, &it.value(), *stamp);
            continue;
        }
        // Sent by a terminal or server that does not stamp.
        const bool placedEmpty = it.value().empty() && MasterCarts::isOrderKey(key);
        if (unstamped == Unstamped::ApplyUnlessHeld && hold.contains(key))
            continue;
        if (unstamped != Unstamped::FirstLoad && m_stamps.value(key).gone)
            continue; // a placed order; an unstamped copy cannot tell it is newer
        if (placedEmpty) {
            // An order placed there: ours goes if it holds lines; an empty one
            // of ours may be just opened here and stays.
            if (m_carts->contains(key) && !m_carts->cart(key).empty()) {
                SlotStamp gone = m_clock->tick();
                gone.gone = true;
                take(key, nullptr, gone);
            } else if (!m_carts->contains(key) && unstamped == Unstamped::FirstLoad) {
                take(key, &it.value(), SlotStamp{});
            }
            continue;
        }
        if (m_carts->contains(key) && m_carts->cart(key) == it.value())
            continue;
        // The plain rule: the copy received last wins. At the first load it is
        // older than any stamped change; otherwise it is news as of now.
        take(key, &it.value(), unstamped == Unstamped::FirstLoad ? SlotStamp{} : m_clock->tick());
    }
    // Orders placed elsewhere, said by a stamp alone.
    for (auto it = offered.cbegin(); it != offered.cend(); ++it) {
        if (!it->gone || received.contains(it.key().toStdString()))
            continue;
        m_clock->witness(*it);
        const auto held = m_stamps.constFind(it.key());
        if (held == m_stamps.cend() || it->newerThan(*held))
            take(it.key(), nullptr, *it);
    }
    return changed;
}

void LiveCartSync::keepOwnOrder(const QString &key, const Json &held, const Json &offered, const QString &placed)
{
    // Two terminals that could not hear each other may open one number each
    // for an order of their own; the newer copy takes the number, and the
    // order made here moves to the next free one rather than being lost.
    // The lines of an order a sale placed from the slot are paid: never kept.
    Json mine = Json::array();
    for (const Json &line : held)
        if (placed.isEmpty() || orderOfLine(line) != placed)
            mine.push_back(line);
    if (mine.empty() || offered.empty() || !MasterCarts::isOrderKey(key))
        return;
    const QString ours = orderOfLine(mine.front());
    const QString theirs = orderOfLine(offered.front());
    if (ours.isEmpty() || theirs.isEmpty() || ours == theirs
        || !ours.startsWith(m_clock->terminalId() + QLatin1Char('-')))
        return;
    const char *prefix = key.startsWith(QLatin1String(MasterCarts::kPickupPrefix)) ? MasterCarts::kPickupPrefix
            : key.startsWith(QLatin1String(MasterCarts::kDeliveryPrefix))          ? MasterCarts::kDeliveryPrefix
                                                                                  : nullptr;
    if (!prefix)
        return;
    const QString moved = m_carts->nextOrderKey(prefix);
    m_carts->setCart(moved, mine); // a local change: stamped and shared by the next save
    m_renumbered.append({key, moved});
    qCDebug(lcLiveCarts) << "order" << key << "taken on another terminal; ours is now" << moved;
}

void LiveCartSync::announceRenumbered()
{
    if (!m_restamp.isEmpty() && m_renumbered.isEmpty()) {
        saveCartAndSync();
        return;
    }
    if (m_renumbered.isEmpty())
        return;
    const QList<QPair<QString, QString>> renumbered = std::exchange(m_renumbered, {});
    for (const auto &[from, to] : renumbered)
        emit orderRenumbered(from, to);
    saveCartAndSync();
}

bool LiveCartSync::applyFirstLoad(const Json &liveCarts)
{
    // Read whole first: an element that is not an object makes the copy unusable.
    MasterCarts check;
    if (!check.merge(liveCarts))
        return false;
    m_serverStamps = liveCarts.contains(slot_stamps::kMember);
    if (!applyStamped(liveCarts, Unstamped::FirstLoad).isEmpty())
        ++m_cartRevision;
    return true;
}

void LiveCartSync::applyDatagram(const Json &received)
{
    MasterCarts check;
    if (!check.merge(received))
        return; // a malformed datagram changes nothing
    size_t added = 0;
    for (auto it = received.begin(); it != received.end(); ++it)
        added += it.value().is_array() && !m_carts->contains(json::toQString(it.key())) ? 1 : 0;
    if (size_t(m_carts->slotCount()) + added > MasterCarts::kMaxSlots) {
        qCDebug(lcLiveCarts) << "datagram refused: it would make more than" << MasterCarts::kMaxSlots << "slots";
        return;
    }
    const QStringList changed = applyStamped(received, Unstamped::Apply);
    if (changed.isEmpty()) {
        announceRenumbered(); // a slot kept against the copy still goes out again
        return; // nothing new
    }
    for (const QString &key : changed)
        m_changedSincePoll.insert(key);
    ++m_cartRevision;
    ++m_datagramChanges;
    qCDebug(lcLiveCarts) << "datagram applied" << changed;
    emit cartsChangedFromOutside();
    storeCarts();
    announceRenumbered();
}

void LiveCartSync::pollLiveCarts()
{
    if (m_pushFailed && !m_pushing && !m_debounce.isActive()) {
        push(); // the change the server has not taken yet goes first
        return;
    }
    // A server that keeps stamps is asked even while a change of ours waits
    // for its push: its answer cannot undo that change (the stamps say which
    // copy is newer), and a terminal that never stops changing things still
    // hears the others while the datagrams cannot reach it.
    if (!m_online || (m_syncPending && !m_serverStamps))
        return;
    // One poll at a time: with a server that does not answer they would pile
    // up. One lost answer stops nothing for long: after the abandon time a
    // new poll goes out.
    if (m_pollSerial != 0 && m_pollStarted.elapsed() < m_options.pollAbandonMs)
        return;
    pollTask(++m_pollCount);
}

QCoro::Task<void> LiveCartSync::pollTask(qint64 serial)
{
    QPointer<LiveCartSync> self(this);
    m_pollSerial = serial;
    m_pollStarted.start();
    m_changedSincePoll.clear();
    ApiService api(store());
    // The same answer as the last one applied, to carts that have not changed
    // since: applying it again would change nothing, so it is not even decoded.
    // Named, not a temporary in the co_await: GCC 12 destroys such a temporary twice.
    const std::function<bool()> mayReuse = [self] {
        return self && self->m_changedSincePoll.isEmpty() && self->m_carts->toJson() == self->m_cartsAfterLastPoll;
    };
    ApiService::PolledData polled = co_await api.pollResPosData(m_lastPollBody, mayReuse);
    if (!self || m_pollSerial != serial)
        co_return; // screen gone, or this poll was abandoned
    m_pollSerial = 0;
    if (polled.unchanged)
        co_return;
    m_lastPollBody.clear();
    const std::optional<Json> &data = polled.data;
    if (!data)
        co_return;
    const auto live = data->find("live_carts");
    if (live == data->end() || !live->is_object() || !MasterCarts::withinLimits(*live)) {
        qCDebug(lcLiveCarts) << "poll answer without live carts within the limits; nothing changed";
        co_return;
    }
    m_serverStamps = live->contains(slot_stamps::kMember);
    if (m_syncPending && !m_serverStamps)
        co_return; // the plain rule: the server's copy may not have our change yet
    bool applied = false;
    if (live->contains(slot_stamps::kMember)) {
        // A server that keeps stamps: each slot by its stamp; one it does not
        // list it has never heard of (it keeps what was placed as "gone").
        MasterCarts check;
        if (!check.merge(*live))
            co_return;
        applied = !applyStamped(*live, Unstamped::ApplyUnlessHeld, m_changedSincePoll).isEmpty();
    } else {
        // A datagram that arrived after the poll went out is newer than its answer.
        applied = m_carts->applyServerCopy(*live, m_changedSincePoll);
        if (applied) {
            // Taken as the server's: older than any stamped change.
            const Json &now = m_carts->toJson();
            for (auto it = now.begin(); it != now.end(); ++it) {
                const auto known = m_known.find(it.key());
                if (known == m_known.end() || *known != it.value())
                    m_stamps.insert(json::toQString(it.key()), SlotStamp{});
            }
            m_stamps.removeIf([&now](const auto &it) { return !it->gone && !now.contains(it.key().toStdString()); });
            m_known = now;
        }
    }
    // What the next poll compares itself with; not when a datagram came in
    // during this one (the carts then hold more than the answer).
    if (m_changedSincePoll.isEmpty()) {
        m_lastPollBody = polled.body;
        m_cartsAfterLastPoll = m_carts->toJson();
    }
    if (applied) {
        ++m_cartRevision;
        ++m_pollChanges;
        qCDebug(lcLiveCarts) << "poll applied";
        // Stored too: an order the poll removed (placed elsewhere) must not
        // come back from the stored copy when the screen opens again.
        storeCarts();
        emit cartsChangedFromOutside();
    }
    announceRenumbered();
}
