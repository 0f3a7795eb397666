#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QCoroTask>

#include "common/json.h"
#include "master_carts.h"

class Preferences;
class QUdpSocket;

// Keeps one terminal's master carts alike with the other terminals': the
// stored copy (pos_master_carts), one UDP datagram per local change to every
// terminal on the local network, a debounced push of the whole map to the
// back office and a poll of the server's copy every 2 s. Owned by the
// restaurant ordering screen: it starts with the screen and stops with it.
class LiveCartSync : public QObject
{
    Q_OBJECT
public:
    struct Options {
        QHostAddress bindAddress = QHostAddress::AnyIPv4;
        quint16 bindPort = 8888;
        QHostAddress destination = QHostAddress::Broadcast; // 255.255.255.255
        quint16 destinationPort = 8888;
        int debounceMs = 500;
        int settleMs = 2000;
        int pollMs = 2000;
        int pollAbandonMs = 10000;
    };

    // The largest payload sent in one datagram; a larger map is not sent.
    static constexpr qsizetype kMaxDatagram = 65507;
    // Datagrams that wait while earlier ones are decoded; past this a burst
    // keeps only its newest.
    static constexpr qsizetype kMaxWaitingDatagrams = 8;

    // `carts` must outlive this object. `store` null: the registered one.
    LiveCartSync(MasterCarts *carts, Options options, Preferences *store = nullptr, QObject *parent = nullptr);
    // Stops the timers and closes the socket. A push still waiting in its
    // delay is sent now: dropping it would let the server's older copy
    // replace the newer stored one at the next start.
    ~LiveCartSync() override;

    // Binds the socket (no sharing on the local network when that fails) and
    // starts the poll timer.
    void start();
    bool udpBound() const { return m_socket != nullptr; }

    // Polls only run while online (the first load got data).
    void setOnline(bool online) { m_online = online; }
    bool online() const { return m_online; }

    // Merges the stored map into the carts. False when it could not be read
    // (what was read before the fault stays).
    bool loadLocalCarts();

    // After every change made on this terminal: store, broadcast, push after
    // 500 ms of quiet; the poll holds off until 2 s after that push. A push
    // that fails keeps the change pending and is made again at the next tick
    // (a poll then would put the server's older copy over it).
    void saveCartAndSync();

    // A pickup or delivery order was placed and its key removed. A map cannot
    // say "gone", so the key travels as an empty list in the datagrams and the
    // push until a push carrying it was accepted (or the key is used again);
    // other terminals and the server then drop the order.
    void orderPlaced(const QString &key);
    QStringList placedOrders() const { return m_placedOrders; }
    // The map as it goes on the wire: the carts plus the placed orders as [].
    Json wireJson() const;
    bool syncPending() const { return m_syncPending; }
    qint64 syncGeneration() const { return m_syncGeneration; }
    int cartRevision() const { return m_cartRevision; }
    // How many outside changes came by datagram and by poll (diagnostics).
    int datagramChanges() const { return m_datagramChanges; }
    int pollChanges() const { return m_pollChanges; }

    // One poll of the server's copy (the timer runs it every 2 s). Skipped
    // while offline, while a local change is pending, and while an earlier
    // poll is still waiting, unless that one has waited 10 s: it is then
    // abandoned and its late answer dropped.
    void pollLiveCarts();

    // `storedText`: the map as just stored, sent as it is when it says all there is.
    void broadcastLocalCart(const QByteArray &storedText = {});

signals:
    // The carts changed from outside (datagram or poll): redraw.
    void cartsChangedFromOutside();

private:
    void readDatagrams();
    QCoro::Task<void> decodeDatagrams();
    void applyDatagram(const Json &received);
    void storeCarts();
    void push();
    QCoro::Task<void> saveCartAndSyncTask();
    QCoro::Task<void> pushTask(qint64 generation);
    QCoro::Task<void> pollTask(qint64 serial);
    Preferences *store() const;

    MasterCarts *m_carts;
    Options m_options;
    Preferences *m_store;
    QUdpSocket *m_socket = nullptr;
    QTimer m_pollTimer;
    QTimer m_debounce;
    bool m_online = true;
    bool m_syncPending = false;
    qint64 m_syncGeneration = 0;
    int m_cartRevision = 0;
    // The body of the last poll answer applied, and the carts right after it.
    QByteArray m_lastPollBody;
    Json m_cartsAfterLastPoll;
    int m_datagramChanges = 0;
    int m_pollChanges = 0;
    qint64 m_pollSerial = 0;     // the poll whose answer is awaited, 0 for none
    qint64 m_pollCount = 0;
    QElapsedTimer m_pollStarted;
    // Slots a datagram changed since the awaited poll was sent: its answer is
    // older than them and leaves them alone.
    QSet<QString> m_changedSincePoll;
    QStringList m_placedOrders;
    bool m_pushing = false;
    bool m_pushFailed = false;
    // What this terminal sent lately: its own datagrams come back to it.
    QList<QByteArray> m_sentRecently;
    QList<QByteArray> m_waitingDatagrams;
    bool m_decoding = false;
};
