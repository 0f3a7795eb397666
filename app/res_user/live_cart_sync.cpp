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
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

LiveCartSync::LiveCartSync(MasterCarts *carts, Options options, Preferences *store, QObject *parent)
    : QObject(parent)
    , m_carts(carts)
    , m_options(std::move(options))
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
    return m_carts->merge(*value);
}

void LiveCartSync::storeCarts()
{
    if (Preferences *prefs = store())
        prefs->setString(QLatin1String(prefkeys::posMasterCarts), QString::fromUtf8(m_carts->toText()));
}

void LiveCartSync::saveCartAndSync()
{
    saveCartAndSyncTask();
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
    return wire;
}

QCoro::Task<void> LiveCartSync::saveCartAndSyncTask()
{
    QPointer<LiveCartSync> self(this);
    // At once, so a poll answer that lands during the write is dropped.
    m_syncPending = true;
    ++m_syncGeneration;
    // A placed order's number taken again is a new order: it travels as itself.
    m_placedOrders.removeIf([this](const QString &key) { return m_carts->contains(key); });
    QByteArray text = m_carts->toText();
    if (Preferences *prefs = store())
        co_await prefs->setString(QLatin1String(prefkeys::posMasterCarts), QString::fromUtf8(text));
    if (!self)
        co_return;
    broadcastLocalCart(text);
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

void LiveCartSync::broadcastLocalCart(const QByteArray &storedText)
{
    if (!m_socket)
        return;
    // Without placed orders to announce the datagram is the stored map as it is.
    const QByteArray payload = m_placedOrders.isEmpty() && !storedText.isEmpty() ? storedText : json::encode(wireJson());
    if (payload.size() > kMaxDatagram) {
        qCDebug(lcLiveCarts) << "map of" << payload.size() << "bytes not broadcast; the push carries it";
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

void LiveCartSync::applyDatagram(const Json &received)
{
    MasterCarts merged = *m_carts;
    if (!merged.mergeShared(received))
        return; // a malformed datagram changes nothing
    if (size_t(merged.slotCount()) > MasterCarts::kMaxSlots) {
        qCDebug(lcLiveCarts) << "datagram refused: it would make more than" << MasterCarts::kMaxSlots << "slots";
        return;
    }
    const QByteArray after = merged.toText();
    if (after == m_carts->toText())
        return; // nothing new
    for (auto it = received.begin(); it != received.end(); ++it)
        if (it.value().is_array())
            m_changedSincePoll.insert(json::toQString(it.key()));
    *m_carts = std::move(merged);
    ++m_cartRevision;
    ++m_datagramChanges;
    qCDebug(lcLiveCarts) << "datagram applied";
    emit cartsChangedFromOutside();
    storeCarts();
}

void LiveCartSync::pollLiveCarts()
{
    if (m_pushFailed && !m_pushing && !m_debounce.isActive()) {
        push(); // the change the server has not taken yet goes first
        return;
    }
    if (!m_online || m_syncPending)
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
    if (m_syncPending || !data)
        co_return;
    const auto live = data->find("live_carts");
    if (live == data->end() || !live->is_object() || !MasterCarts::withinLimits(*live)) {
        qCDebug(lcLiveCarts) << "poll answer without live carts within the limits; nothing changed";
        co_return;
    }
    // A datagram that arrived after the poll went out is newer than its answer.
    const bool applied = m_carts->applyServerCopy(*live, m_changedSincePoll);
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
}
