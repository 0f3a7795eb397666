#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QCoroTask>

#include "common/json.h"
#include "master_carts.h"
#include "slot_stamps.h"

class Preferences;
class QUdpSocket;

// Keeps one terminal's master carts alike with the other terminals': the
// stored copy (pos_master_carts), one UDP datagram per local change to every
// terminal on the local network, a debounced push of the whole map to the
// back office and a poll of the server's copy every 2 s. Owned by the
// restaurant ordering screen: it starts with the screen and stops with it.
//
// Every slot carries a stamp (slot_stamps.h). A local change stamps the slots
// it touched anew; a datagram carries only those slots; a copy from outside
// (datagram, poll, first load) replaces a slot only when its stamp is newer
// than the one held here, so an older copy never undoes a newer change, and a
// placed order's "gone" stamp keeps stale copies from bringing it back. A copy
// without stamps (from a terminal or server that does not stamp) is taken as
// the plain rule says: a datagram's slot when it differs, a poll's while no
// local change waits for its push.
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
        SlotClock *clock = nullptr; // null: the process's own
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

    // After every change made on this terminal: stamp the slots it touched,
    // store, broadcast them, push the whole map after 500 ms of quiet. A push
    // that fails keeps the change pending and is made again at the next tick.
    void saveCartAndSync();

    // A pickup or delivery order was placed and its key removed. Its stamp
    // says "gone"; for terminals and servers that read no stamps the key also
    // travels as an empty list, in its datagram and in the pushes until one
    // was accepted (or the key is used again).
    void orderPlaced(const QString &key);
    QStringList placedOrders() const { return m_placedOrders; }
    // A sale placed `order` from the slot: the next save's stamp of the slot
    // names it, so no terminal keeps or moves that order's lines as its own.
    void orderSold(const QString &key, const QString &order);
    // The map as it is pushed: the carts, the placed orders not yet taken by
    // the server as [], and the stamps.
    Json wireJson() const;
    // Each line names the order it belongs to (an extra member every reader
    // copies along): the server knows a paid order by it, whatever its lines
    // are now, and two orders that took one number apart are told apart.
    static constexpr auto kOrderMember = "order";
    static QString orderOfLine(const Json &line);

    // The slots of the map as stored: the carts and every stamp held.
    QByteArray storedText() const;
    // The server's copy at the first load, taken slot by slot as a poll's
    // is. False (nothing changed) when it holds an element that is not an object.
    bool applyFirstLoad(const Json &liveCarts);
    const SlotStamps &stamps() const { return m_stamps; }
    SlotClock &clock() const { return *m_clock; }
    bool syncPending() const { return m_syncPending; }
    qint64 syncGeneration() const { return m_syncGeneration; }
    int cartRevision() const { return m_cartRevision; }
    // How many outside changes came by datagram and by poll (diagnostics).
    int datagramChanges() const { return m_datagramChanges; }
    int pollChanges() const { return m_pollChanges; }

    // One poll of the server's copy (the timer runs it every 2 s). Skipped
    // while offline, while a local change is pending (unless the server keeps
    // stamps), and while an earlier poll is still waiting, unless that one
    // has waited 10 s: it is then abandoned and its late answer dropped.
    void pollLiveCarts();

    // One datagram with the slots a local change touched (all held when none is named).
    void broadcastLocalCart(const QStringList &changed = {});

signals:
    // The carts changed from outside (datagram or poll): redraw.
    void cartsChangedFromOutside();
    // An order opened here had taken a number another terminal's newer
    // order has too: ours now goes by `to`.
    void orderRenumbered(const QString &from, const QString &to);

private:
    void readDatagrams();
    QCoro::Task<void> decodeDatagrams();
    void applyDatagram(const Json &received);
    // Applies the slots of `received` whose stamps are newer than the held
    // ones (unstamped ones as `unstamped` says); the slots changed.
    enum class Unstamped { Apply, ApplyUnlessHeld, FirstLoad };
    QStringList applyStamped(const Json &received, Unstamped unstamped, const QSet<QString> &hold = {});
    // Stamps the slots changed here since the last call; their keys.
    QStringList stampLocalChanges();
    // Every line of a slot changed here names the order it belongs to.
    void markOrder(const QString &key, const SlotStamp &stamp);
    void forgetOldTombstones();
    void keepOwnOrder(const QString &key, const Json &mine, const Json &offered, const QString &placed);
    void announceRenumbered();
    QByteArray datagramFor(const QStringList &changed) const;
    void storeCarts();
    void push();
    QCoro::Task<void> saveCartAndSyncTask();
    QCoro::Task<void> pushTask(qint64 generation);
    QCoro::Task<void> pollTask(qint64 serial);
    Preferences *store() const;

    MasterCarts *m_carts;
    Options m_options;
    SlotClock *m_clock;
    // A stamp per slot held and per placed order ("gone").
    SlotStamps m_stamps;
    // Each slot as it was when last stamped or taken from outside: what
    // differs from it now was changed here.
    Json m_known = Json::object();
    Preferences *m_store;
    QUdpSocket *m_socket = nullptr;
    QTimer m_pollTimer;
    QTimer m_debounce;
    bool m_online = true;
    bool m_syncPending = false;
    bool m_serverStamps = false; // the last poll answer came with stamps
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
    QHash<QString, QString> m_soldOrders; // slot → the order a sale just placed from it
    QList<QPair<QString, QString>> m_closedOrders; // (slot, order) sold here lately, oldest first
    QList<QPair<QString, QString>> m_renumbered; // (number taken, ours now) since the last announcement
    QSet<QString> m_restamp; // slots kept against a copy from outside: they go out again as changes of ours
    bool m_pushing = false;
    bool m_pushFailed = false;
    // What this terminal sent lately: its own datagrams come back to it.
    QList<QByteArray> m_sentRecently;
    QList<QByteArray> m_waitingDatagrams;
    bool m_decoding = false;
};
