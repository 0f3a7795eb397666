#include "live_cart_sync.h"

#include "api_service.h"
#include "platform/service_registry.h"
#include "preferences.h"

#include <QNetworkDatagram>
#include <QPointer>
#include <QStringDecoder>
#include <QUdpSocket>

#include <netinet/in.h>
#include <sys/socket.h>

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
    if (m_debounce.isActive()) {
        m_debounce.stop();
        // Not waited for: the request outlives the screen.
        ApiService::pushLiveResCart(m_carts->toJson(), store());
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
        const int fd = int(socket->socketDescriptor());
        const int ttl = 1;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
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

QCoro::Task<void> LiveCartSync::saveCartAndSyncTask()
{
    QPointer<LiveCartSync> self(this);
    // At once, so a poll answer that lands during the write is dropped.
    m_syncPending = true;
    ++m_syncGeneration;
    if (Preferences *prefs = store())
        co_await prefs->setString(QLatin1String(prefkeys::posMasterCarts), QString::fromUtf8(m_carts->toText()));
    if (!self)
        co_return;
    broadcastLocalCart();
    m_debounce.start(); // restarting cancels the earlier delay
}

void LiveCartSync::push()
{
    pushTask(m_syncGeneration);
}

QCoro::Task<void> LiveCartSync::pushTask(qint64 generation)
{
    QPointer<LiveCartSync> self(this);
    ApiService api(store());
    co_await api.syncLiveResCart(m_carts->toJson());
    if (!self)
        co_return;
    QTimer::singleShot(m_options.settleMs, this, [this, generation] {
        if (m_syncGeneration == generation)
            m_syncPending = false;
    });
}

void LiveCartSync::broadcastLocalCart()
{
    if (!m_socket)
        return;
    const QByteArray payload = m_carts->toText();
    if (payload.size() > kMaxDatagram)
        return; // never split; the push and the poll still carry it
    m_socket->writeDatagram(payload, m_options.destination, m_options.destinationPort);
}

void LiveCartSync::readDatagrams()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        const QByteArray bytes = m_socket->receiveDatagram().data();
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes);
        Q_UNUSED(text);
        if (utf8.hasError())
            continue;
        const std::optional<Json> received = json::parse(bytes);
        if (!received || !received->is_object())
            continue;
        MasterCarts merged = *m_carts;
        if (!merged.merge(*received))
            continue; // a malformed datagram changes nothing
        if (merged.toText() == m_carts->toText())
            continue; // our own echo, or nothing new
        *m_carts = std::move(merged);
        ++m_cartRevision;
        ++m_datagramChanges;
        emit cartsChangedFromOutside();
        storeCarts();
    }
}

void LiveCartSync::pollLiveCarts()
{
    if (!m_online || m_syncPending)
        return;
    // One poll at a time: requests have no time-out, so with a server that
    // does not answer they would pile up. One lost answer stops nothing for
    // long: after the abandon time a new poll goes out.
    if (m_pollSerial != 0 && m_pollStarted.elapsed() < m_options.pollAbandonMs)
        return;
    pollTask(++m_pollCount);
}

QCoro::Task<void> LiveCartSync::pollTask(qint64 serial)
{
    QPointer<LiveCartSync> self(this);
    m_pollSerial = serial;
    m_pollStarted.start();
    ApiService api(store());
    const std::optional<Json> data = co_await api.fetchResPosData();
    if (!self || m_pollSerial != serial)
        co_return; // screen gone, or this poll was abandoned
    m_pollSerial = 0;
    if (m_syncPending || !data)
        co_return;
    const auto live = data->find("live_carts");
    if (live == data->end() || !live->is_object())
        co_return;
    if (m_carts->applyServerCopy(*live)) {
        ++m_cartRevision;
        ++m_pollChanges;
        emit cartsChangedFromOutside();
    }
}
