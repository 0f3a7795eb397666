#include "platform/secret_store.h"
#include "preferences.h"
#include "res_user/live_cart_sync.h"
#include "event_loop_probe.h"
#include "scripted_http_server.h"
#include "test_env.h"

#include <QCoroTask>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

// Live cart sharing of one terminal, on loopback: datagrams to a listener the
// test owns (nothing is broadcast), the push and the poll against the
// scripted server, the stored copy in a real preference file.
class TestLiveCartSync : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProfile> profile;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<Preferences> prefs;
    std::unique_ptr<QUdpSocket> peer; // the other terminal's port
    MasterCarts carts;

    static Json dish(qint64 id, qint64 qty, qint64 sent = 0)
    {
        Json line = MasterCarts::makeLine(Json(id), "Dal", "VEG", 120.0, qty, "plate", "base", "");
        line["sent_qty"] = sent;
        return line;
    }

    std::unique_ptr<LiveCartSync> makeSync(LiveCartSync::Options options = {})
    {
        options.bindAddress = QHostAddress::LocalHost;
        options.bindPort = 0; // any free port: only the peer is told where to send
        options.destination = QHostAddress::LocalHost;
        options.destinationPort = peer->localPort();
        auto sync = std::make_unique<LiveCartSync>(&carts, options, prefs.get());
        sync->start();
        return sync;
    }

    QList<QByteArray> datagrams()
    {
        QList<QByteArray> out;
        while (peer->hasPendingDatagrams())
            out.append(peer->receiveDatagram().data());
        return out;
    }

    // The slots as stored, without their stamps.
    QString stored() const { return QString::fromUtf8(slotsOf(storedRaw().toUtf8())); }
    QString storedRaw() const { return prefs->getString(prefkeys::posMasterCarts).value_or(QString()); }
    static QByteArray slotsOf(const QByteArray &map)
    {
        const std::optional<MasterCarts> read = MasterCarts::fromText(map);
        return read ? read->toText() : QByteArray("not a map");
    }
    static SlotStamps stampsOf(const QByteArray &map) { return slot_stamps::read(json::parse(map).value_or(Json())); }
    static QByteArray pushedMap(const QByteArray &body)
    {
        const std::optional<Json> parsed = json::parse(body);
        return parsed && parsed->contains("carts") ? json::encode((*parsed)["carts"]) : QByteArray();
    }

    // Sends bytes to the sync's own socket, as another terminal would.
    void sendToSync(LiveCartSync &, quint16 port, const QByteArray &bytes)
    {
        peer->writeDatagram(bytes, QHostAddress::LocalHost, port);
    }

    static quint16 portOf(LiveCartSync &sync)
    {
        const auto sockets = sync.findChildren<QUdpSocket *>();
        return sockets.isEmpty() ? 0 : sockets.first()->localPort();
    }

private slots:
    void init()
    {
        profile = std::make_unique<TestProfile>();
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
        prefs = std::make_unique<Preferences>(profile->configDir(), std::make_shared<MemorySecretStore>());
        QCoro::waitFor(prefs->open());
        QCoro::waitFor(prefs->setString(prefkeys::authToken, "tok"));
        peer = std::make_unique<QUdpSocket>();
        QVERIFY(peer->bind(QHostAddress::LocalHost, 0));
        carts = MasterCarts();
        server->respond("POST", "res/sync-live-cart", 200, R"({"status":true})");
    }

    void cleanup()
    {
        peer.reset();
        prefs.reset();
        server.reset();
        profile.reset();
    }

    // Every change: one datagram at once; one push after 500 ms of quiet,
    // carrying the state after the last change.
    void changesAreBroadcastAtOnceAndPushedOnceQuiet()
    {
        auto sync = makeSync();
        carts.entry("T1").push_back(dish(1, 1));
        sync->saveCartAndSync();
        QTest::qWait(300);
        carts.entry("T1").push_back(dish(2, 1));
        sync->saveCartAndSync();
        QTRY_COMPARE(peer->hasPendingDatagrams(), true);
        QTest::qWait(300);
        QVERIFY(server->requestsTo("POST", "res/sync-live-cart").isEmpty()); // still within 500 ms of the last
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
        const QList<QByteArray> sent = datagrams();
        QCOMPARE(sent.size(), 2);
        QCOMPARE(slotsOf(sent.at(1)), carts.toText());
        QVERIFY(stampsOf(sent.at(1)).value("T1").newerThan(stampsOf(sent.at(0)).value("T1")));
        const QByteArray pushed = pushedMap(server->requestsTo("POST", "res/sync-live-cart").at(0).body);
        QCOMPARE(slotsOf(pushed), carts.toText());
        QCOMPARE(stampsOf(pushed), sync->stamps());
        QCOMPARE(stored(), QString::fromUtf8(carts.toText()));
        QCOMPARE(stampsOf(storedRaw().toUtf8()), sync->stamps());
        QVERIFY(sync->syncPending());
        QTRY_VERIFY_WITH_TIMEOUT(!sync->syncPending(), 4000); // 2 s after the push
        QTest::qWait(700);
        QCOMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
    }

    // Changes closer together than the delay keep postponing the push (here a
    // 1 s delay and a change every 600 ms, for a margin a busy machine keeps).
    void changesCloserThanTheDelayPostponeThePush()
    {
        LiveCartSync::Options options;
        options.debounceMs = 1000;
        auto sync = makeSync(options);
        for (int i = 0; i < 4; ++i) {
            carts.entry("T1").push_back(dish(i, 1));
            sync->saveCartAndSync();
            QTest::qWait(600);
            QVERIFY(server->requestsTo("POST", "res/sync-live-cart").isEmpty());
        }
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
    }

    // Closing the screen inside the delay sends the push rather than losing it.
    void pendingPushIsSentWhenTheScreenCloses()
    {
        auto sync = makeSync();
        carts.entry("T4").push_back(dish(7, 2));
        sync->saveCartAndSync();
        QTest::qWait(50);
        sync.reset();
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
        QCOMPARE(slotsOf(pushedMap(server->requestsTo("POST", "res/sync-live-cart").at(0).body)), carts.toText());
    }

    void receivedDatagrams_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("expected"); // "" = unchanged
        QTest::newRow("whole slot replaced, sent_qty travels")
            << QByteArray(R"({"T1":[{"id":1,"qty":3,"sent_qty":3}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":3,"sent_qty":3}],"T2":[{"id":2,"qty":1}]})");
        QTest::newRow("equal to the local map") << QByteArray(R"({"T1":[{"id":1,"qty":1}],"T2":[{"id":2,"qty":1}]})")
                                                << QByteArray();
        QTest::newRow("member of the wrong kind skipped")
            << QByteArray(R"({"T1":5,"T9":[{"id":9,"qty":1}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":1}],"T2":[{"id":2,"qty":1}],"T9":[{"id":9,"qty":1}]})");
        QTest::newRow("not JSON") << QByteArray("hello") << QByteArray();
        QTest::newRow("not UTF-8") << QByteArray("{\"T1\":[{\"name\":\"\xff\xfe\"}]}") << QByteArray();
        QTest::newRow("an array") << QByteArray("[{}]") << QByteArray();
        QTest::newRow("element not an object") << QByteArray(R"({"T1":[{"id":4}],"T2":[1]})") << QByteArray();
        QTest::newRow("nested too deep") << "{\"T1\":" + QByteArray(1000, '[') + QByteArray(1000, ']') + "}"
                                         << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }

    void receivedDatagrams()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, expected);
        carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":1}],"T2":[{"id":2,"qty":1}]})");
        const QByteArray before = carts.toText();
        auto sync = makeSync();
        QSignalSpy outside(sync.get(), &LiveCartSync::cartsChangedFromOutside);
        sendToSync(*sync, portOf(*sync), bytes);
        // A marker datagram behind it shows the first one was handled.
        sendToSync(*sync, portOf(*sync), R"({"ZZ":[]})");
        QTRY_VERIFY(carts.contains("ZZ"));
        QCOMPARE(outside.count(), expected.isEmpty() ? 1 : 2);
        QByteArray got = carts.toText();
        got.replace(",\"ZZ\":[]", "");
        QCOMPARE(got, expected.isEmpty() ? before : expected);
        QCOMPARE(stored(), QString::fromUtf8(carts.toText())); // what came in is stored
        QCOMPARE(sync->cartRevision(), int(outside.count()));
        QVERIFY(server->requestsTo("POST", "res/sync-live-cart").isEmpty()); // never pushed on
    }

    void pollAppliesTheServerCopyUnlessAChangeIsPending()
    {
        // (Not a raw string: moc takes the '#' in one for a directive.)
        carts = *MasterCarts::fromText("{\"T1\":[{\"id\":1,\"qty\":1}],\"T2\":[{\"id\":2,\"qty\":1}],"
                                       "\"Pickup #1\":[{\"id\":5,\"qty\":1}]}");
        QCoro::waitFor(prefs->setString(prefkeys::posMasterCarts, QString::fromUtf8(carts.toText()))); // as it was last stored
        server->respond("GET", "res/pos-data", 200,
                        R"({"status":true,"data":{"live_carts":{"T1":[{"id":1,"qty":4,"sent_qty":4}]}}})");
        auto sync = makeSync();
        QSignalSpy outside(sync.get(), &LiveCartSync::cartsChangedFromOutside);
        sync->pollLiveCarts();
        QTRY_COMPARE(outside.count(), 1);
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[{"id":1,"qty":4,"sent_qty":4}],"T2":[]})"));
        // Stored as applied: the order placed elsewhere does not come back
        // from the stored copy when the screen opens again.
        QCOMPARE(stored(), QString::fromUtf8(carts.toText()));
        MasterCarts reopened;
        LiveCartSync again(&reopened, LiveCartSync::Options{}, prefs.get()); // not started: no socket
        QVERIFY(again.loadLocalCarts());
        QVERIFY(!reopened.contains("Pickup #1"));

        // An answer that lands while a local change waits for its push is dropped.
        ScriptedHttpServer::Answer slow;
        slow.body = R"({"status":true,"data":{"live_carts":{}}})";
        slow.delayMs = 300;
        server->forget("GET", "res/pos-data");
        server->on("GET", "res/pos-data", slow);
        sync->pollLiveCarts();
        QTRY_COMPARE(server->requestsTo("GET", "res/pos-data").size(), 2);
        carts.entry("T2").push_back(dish(5, 1));
        sync->saveCartAndSync();
        QTest::qWait(500);
        QCOMPARE(carts.cart("T2").size(), 1u);
        sync->pollLiveCarts(); // pending: not even asked
        QTest::qWait(100);
        QCOMPARE(server->requestsTo("GET", "res/pos-data").size(), 2);
    }

    void pollsDoNotPileUpAndALostAnswerIsAbandoned()
    {
        LiveCartSync::Options options;
        options.pollAbandonMs = 400;
        server->on("GET", "res/pos-data", ScriptedHttpServer::Answer::hang());
        server->respond("GET", "res/pos-data", 200, R"({"status":true,"data":{"live_carts":{"T8":[{"id":8,"qty":1}]}}})");
        auto sync = makeSync(options);
        sync->pollLiveCarts();
        QTRY_COMPARE(server->requestsTo("GET", "res/pos-data").size(), 1);
        sync->pollLiveCarts(); // the first still waits: skipped
        QTest::qWait(100);
        QCOMPARE(server->requestsTo("GET", "res/pos-data").size(), 1);
        QTest::qWait(400);
        sync->pollLiveCarts(); // abandoned: a new one goes out
        QTRY_COMPARE(server->requestsTo("GET", "res/pos-data").size(), 2);
        QTRY_VERIFY(carts.contains("T8"));
    }

    // A placed order's key goes on the wire as [] (datagram and push) until
    // a push carrying it was accepted; a refused push keeps the change
    // pending (no poll over it) and is made again at the next tick.
    void placedOrderTravelsUntilAPushTakesIt()
    {
        LiveCartSync::Options options;
        options.settleMs = 200;
        server->forget("POST", "res/sync-live-cart");
        server->respond("POST", "res/sync-live-cart", 503, R"({"status":false})");
        server->respond("GET", "res/pos-data", 200,
                        "{\"status\":true,\"data\":{\"live_carts\":{\"T1\":[],\"Pickup #1\":[{\"id\":3,\"qty\":1}]}}}");
        QCoro::waitFor(prefs->setString(prefkeys::posMasterCarts,
                                        "{\"T1\":[{\"id\":1,\"qty\":1}],\"Pickup #1\":[{\"id\":3,\"qty\":1}]}"));
        auto sync = makeSync(options);
        QVERIFY(sync->loadLocalCarts());
        carts.remove("Pickup #1");
        sync->orderPlaced("Pickup #1");
        sync->saveCartAndSync();
        const QByteArray wire = "{\"T1\":[{\"id\":1,\"qty\":1}],\"Pickup #1\":[]}";
        // The datagram carries the placed order alone, said gone.
        QTRY_VERIFY(peer->hasPendingDatagrams());
        const QList<QByteArray> sent = datagrams();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(slotsOf(sent.at(0)), QByteArray("{\"Pickup #1\":[]}"));
        QVERIFY(stampsOf(sent.at(0)).value("Pickup #1").gone);
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
        QCOMPARE(slotsOf(pushedMap(server->requestsTo("POST", "res/sync-live-cart").at(0).body)), wire);
        QCOMPARE(stored(), QString("{\"T1\":[{\"id\":1,\"qty\":1}]}")); // no slot for it, only its stamp
        QVERIFY(stampsOf(storedRaw().toUtf8()).value("Pickup #1").gone);

        // Refused: still pending; the poll tick pushes again instead of polling.
        QTest::qWait(400);
        QVERIFY(sync->syncPending());
        server->forget("POST", "res/sync-live-cart");
        server->respond("POST", "res/sync-live-cart", 200, R"({"status":true})");
        sync->pollLiveCarts();
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 2);
        QCOMPARE(slotsOf(pushedMap(server->requestsTo("POST", "res/sync-live-cart").at(1).body)), wire);
        QVERIFY(server->requestsTo("GET", "res/pos-data").isEmpty());
        QTRY_VERIFY(!sync->syncPending());
        QVERIFY(sync->placedOrders().isEmpty());

        // Taken: the next change goes without it.
        carts.entry("T1").push_back(dish(2, 1));
        sync->saveCartAndSync();
        QTRY_VERIFY(peer->hasPendingDatagrams());
        const QList<QByteArray> next = datagrams();
        QCOMPARE(slotsOf(next.last()), carts.toText());
        QVERIFY(!next.last().contains("Pickup"));
        // The push has no slot for it any more, but its stamp still says gone.
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 3);
        const QByteArray lastPush = pushedMap(server->requestsTo("POST", "res/sync-live-cart").last().body);
        QCOMPARE(slotsOf(lastPush), carts.toText());
        QVERIFY(stampsOf(lastPush).value("Pickup #1").gone);
    }

    // The terminal hears its own broadcast. An echo of an older map must not
    // undo what changed here since (an order just opened went out empty).
    void ownEchoChangesNothing()
    {
        carts.setCart("Pickup #2", Json::array());
        auto sync = makeSync();
        sync->saveCartAndSync();
        QTRY_VERIFY(peer->hasPendingDatagrams());
        const QList<QByteArray> sent = datagrams();
        carts.entry("Pickup #2").push_back(dish(4, 1)); // a dish added before the echo came back
        QSignalSpy outside(sync.get(), &LiveCartSync::cartsChangedFromOutside);
        sendToSync(*sync, portOf(*sync), sent.at(0));
        sendToSync(*sync, portOf(*sync), R"({"ZZ":[]})");
        QTRY_VERIFY(carts.contains("ZZ"));
        QCOMPARE(carts.cart("Pickup #2").size(), 1u);
        QCOMPARE(outside.count(), 1);
    }

    // A datagram that arrives while a poll waits is newer than the poll's
    // answer: that slot keeps the datagram's lines, the rest of the answer applies.
    void pollAnswerDoesNotUndoANewerDatagram()
    {
        carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":1}],"T2":[{"id":2,"qty":1}]})");
        ScriptedHttpServer::Answer slow;
        slow.body = R"({"status":true,"data":{"live_carts":{"T1":[{"id":1,"qty":1}],"T2":[{"id":2,"qty":5}]}}})";
        slow.delayMs = 600;
        server->on("GET", "res/pos-data", slow);
        auto sync = makeSync();
        QSignalSpy outside(sync.get(), &LiveCartSync::cartsChangedFromOutside);
        sync->pollLiveCarts();
        QTRY_COMPARE(server->requestsTo("GET", "res/pos-data").size(), 1);
        sendToSync(*sync, portOf(*sync), R"({"T1":[{"id":1,"qty":4}]})");
        QTRY_COMPARE(outside.count(), 1);
        QTRY_COMPARE(outside.count(), 2); // the poll's answer
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[{"id":1,"qty":4}],"T2":[{"id":2,"qty":5}]})"));
        // The next poll, sent after the datagram, applies as usual.
        server->forget("GET", "res/pos-data");
        server->respond("GET", "res/pos-data", 200, R"({"status":true,"data":{"live_carts":{"T1":[{"id":1,"qty":6}]}}})");
        sync->pollLiveCarts();
        QTRY_COMPARE(carts.toText(), QByteArray(R"({"T1":[{"id":1,"qty":6}],"T2":[]})"));
    }

    // The same answer again, to carts as the last one left them, changes
    // nothing; the same answer after a datagram changed the carts applies as
    // it always did (the server's copy wins for slots not changed during it).
    void sameAnswerAgainAppliesOnlyWhenTheCartsMoved()
    {
        server->respond("GET", "res/pos-data", 200, R"({"status":true,"data":{"live_carts":{"T1":[{"id":1,"qty":2}]}}})");
        auto sync = makeSync();
        QSignalSpy outside(sync.get(), &LiveCartSync::cartsChangedFromOutside);
        sync->pollLiveCarts();
        QTRY_COMPARE(outside.count(), 1);
        const QByteArray applied = carts.toText();
        sync->pollLiveCarts();
        QTRY_COMPARE(server->requestsTo("GET", "res/pos-data").size(), 2);
        QTest::qWait(100);
        QCOMPARE(outside.count(), 1);
        QCOMPARE(carts.toText(), applied);

        sendToSync(*sync, portOf(*sync), R"({"T1":[{"id":1,"qty":7}]})");
        QTRY_COMPARE(outside.count(), 2);
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[{"id":1,"qty":7}]})"));
        sync->pollLiveCarts(); // the same bytes as before
        QTRY_COMPARE(outside.count(), 3);
        QCOMPARE(carts.toText(), applied);
        QCOMPARE(server->requestsTo("GET", "res/pos-data").size(), 3); // one request a poll
    }

    // A flood of valid but huge maps (more slots than any restaurant) is
    // refused whole, decoded away from the event loop, and costs no memory
    // that stays; a good datagram behind it still merges.
    void floodOfHugeDatagramsIsRefused()
    {
        carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":1}]})");
        auto sync = makeSync();
        QByteArray huge = "{";
        for (int i = 0; huge.size() < 60000; ++i)
            huge += "\"S" + QByteArray::number(i) + "\":[],";
        huge.chop(1);
        huge += "}";
        QVERIFY(json::parse(huge)->size() > MasterCarts::kMaxSlots);
        const qint64 before = residentKb();
        EventLoopProbe probe;
        for (int burst = 0; burst < 20; ++burst) {
            for (int i = 0; i < 20; ++i) {
                QByteArray copy = huge;
                copy.replace(1, 2, "\"X" + QByteArray::number(burst * 20 + i)); // every one different
                sendToSync(*sync, portOf(*sync), copy);
            }
            QTest::qWait(50);
        }
        sendToSync(*sync, portOf(*sync), R"({"T2":[{"id":2,"qty":1}]})");
        QTRY_VERIFY_WITH_TIMEOUT(carts.contains("T2"), 20000);
        probe.stop();
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[{"id":1,"qty":1}],"T2":[{"id":2,"qty":1}]})"));
        QVERIFY2(probe.longestGapMs() < 1000, qPrintable(QString("the event loop stalled %1 ms").arg(probe.longestGapMs())));
        const qint64 grown = residentKb() - before;
#ifndef __SANITIZE_ADDRESS__ // the sanitizer's allocator holds freed memory back on purpose
        QVERIFY2(grown < 50 * 1024, qPrintable(QString("resident memory grew %1 kB").arg(grown)));
#else
        Q_UNUSED(grown);
#endif
    }

    // A poll answer with more slots than any restaurant (100,000) is refused
    // whole without holding the event loop; the next good answer is taken.
    void hugePollAnswerIsRefusedAndTheNextTaken()
    {
        carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":1}]})");
        QByteArray huge = R"({"status":true,"data":{"live_carts":{)";
        for (int i = 0; i < 100000; ++i)
            huge += "\"S" + QByteArray::number(i) + "\":[{\"id\":1,\"qty\":1}],";
        huge.chop(1);
        huge += "}}}";
        server->respond("GET", "res/pos-data", 200, huge);
        auto sync = makeSync();
        EventLoopProbe probe;
        sync->pollLiveCarts();
        QTRY_COMPARE(server->requestsTo("GET", "res/pos-data").size(), 1);
        QTest::qWait(1500);
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[{"id":1,"qty":1}]})"));
        server->forget("GET", "res/pos-data");
        server->respond("GET", "res/pos-data", 200, R"({"status":true,"data":{"live_carts":{"T1":[{"id":1,"qty":2}]}}})");
        sync->pollLiveCarts(); // or the next tick, once the huge one is done with
        QTRY_COMPARE_WITH_TIMEOUT(carts.toText(), QByteArray(R"({"T1":[{"id":1,"qty":2}]})"), 30000);
        probe.stop();
        QVERIFY2(probe.longestGapMs() < 1000, qPrintable(QString("the event loop stalled %1 ms").arg(probe.longestGapMs())));
    }

    // A copy from outside replaces a slot only when its stamp is newer than
    // the one held, by datagram and by poll alike: an older copy never undoes
    // a newer change, and a placed order stays gone.
    void stampedCopies_data()
    {
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<QByteArray>("expected");
        const QByteArray held = "{\"T1\":[{\"id\":1,\"qty\":2}],\"Pickup #2\":[{\"id\":2,\"qty\":1}]}";
        QTest::newRow("older copy") << QByteArray(R"({"T1":[{"id":1,"qty":1}],"_stamps":{"T1":{"c":99,"t":"z"}}})")
                                    << held;
        QTest::newRow("newer copy") << QByteArray(R"({"T1":[{"id":1,"qty":5}],"_stamps":{"T1":{"c":101,"t":"a"}}})")
                                    << QByteArray("{\"T1\":[{\"id\":1,\"qty\":5}],\"Pickup #2\":[{\"id\":2,\"qty\":1}]}");
        QTest::newRow("same time, lower id") << QByteArray(R"({"T1":[],"_stamps":{"T1":{"c":100,"t":"a"}}})") << held;
        QTest::newRow("same time, higher id") << QByteArray(R"({"T1":[],"_stamps":{"T1":{"c":100,"t":"c"}}})")
                                              << QByteArray("{\"T1\":[],\"Pickup #2\":[{\"id\":2,\"qty\":1}]}");
        QTest::newRow("stale copy of a placed order")
            << QByteArray("{\"Pickup #1\":[{\"id\":3,\"qty\":1}],\"_stamps\":{\"Pickup #1\":{\"c\":90,\"t\":\"z\"}}}")
            << held;
        QTest::newRow("unstamped copy of a placed order") << QByteArray("{\"Pickup #1\":[{\"id\":3,\"qty\":1}]}") << held;
        QTest::newRow("its number taken again")
            << QByteArray("{\"Pickup #1\":[{\"id\":4,\"qty\":1}],\"_stamps\":{\"Pickup #1\":{\"c\":150,\"t\":\"z\"}}}")
            << QByteArray("{\"T1\":[{\"id\":1,\"qty\":2}],\"Pickup #2\":[{\"id\":2,\"qty\":1}],"
                          "\"Pickup #1\":[{\"id\":4,\"qty\":1}]}");
        QTest::newRow("an open order placed elsewhere, said by its stamp alone")
            << QByteArray("{\"_stamps\":{\"Pickup #2\":{\"c\":120,\"t\":\"z\",\"gone\":true}}}")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}]})");
        QTest::newRow("an older gone stamp changes nothing")
            << QByteArray("{\"Pickup #2\":[],\"_stamps\":{\"Pickup #2\":{\"c\":80,\"t\":\"z\",\"gone\":true}}}") << held;
        QTest::newRow("stamp that cannot be read: taken as unstamped")
            << QByteArray(R"({"T1":[{"id":1,"qty":7}],"_stamps":{"T1":{"c":"x","t":"z"}}})")
            << QByteArray("{\"T1\":[{\"id\":1,\"qty\":7}],\"Pickup #2\":[{\"id\":2,\"qty\":1}]}");
    }

    void stampedCopies()
    {
        QFETCH(QByteArray, offered);
        QFETCH(QByteArray, expected);
        for (const bool byPoll : {false, true}) {
            carts = MasterCarts();
            QCoro::waitFor(prefs->setString(prefkeys::posMasterCarts,
                "{\"T1\":[{\"id\":1,\"qty\":2}],\"Pickup #2\":[{\"id\":2,\"qty\":1}],\"_stamps\":{"
                "\"T1\":{\"c\":100,\"t\":\"b\"},\"Pickup #2\":{\"c\":100,\"t\":\"b\"},"
                "\"Pickup #1\":{\"c\":100,\"t\":\"b\",\"gone\":true}}}"));
            auto sync = makeSync();
            QVERIFY(sync->loadLocalCarts());
            const QString channel = byPoll ? "poll" : "datagram";
            if (byPoll) {
                // As a server that keeps stamps answers: with the member even when empty.
                QByteArray live = offered;
                if (!live.contains("_stamps"))
                    live.insert(live.size() - 1, ",\"_stamps\":{}");
                server->forget("GET", "res/pos-data");
                server->respond("GET", "res/pos-data", 200, "{\"status\":true,\"data\":{\"live_carts\":" + live + "}}");
                server->clearRequests();
                sync->pollLiveCarts();
                QTRY_COMPARE(server->requestsTo("GET", "res/pos-data").size(), 1);
            } else {
                sendToSync(*sync, portOf(*sync), offered);
            }
            sendToSync(*sync, portOf(*sync), R"({"ZZ":[]})"); // a marker behind it
            QTRY_VERIFY(carts.contains("ZZ"));
            QTest::qWait(50); // a poll's answer may land after the marker
            QByteArray got = carts.toText();
            got.replace(",\"ZZ\":[]", "");
            QVERIFY2(got == expected, qPrintable(channel + ": " + got));
            // What is held is stored with its stamps, and a change made here is newer than all of them.
            QTRY_COMPARE(stored(), QString::fromUtf8(carts.toText()));
            carts.entry("T1").push_back(dish(9, 1));
            sync->saveCartAndSync();
            for (auto it = sync->stamps().cbegin(); it != sync->stamps().cend(); ++it)
                if (it.key() != "T1")
                    QVERIFY2(sync->stamps().value("T1").newerThan(*it), qPrintable(channel + ": " + it.key()));
            QTRY_VERIFY(stampsOf(storedRaw().toUtf8()) == sync->stamps());
            sync.reset();
            datagrams();
        }
    }

    // Two terminals that could not hear each other each opened "Delivery #3":
    // the newer copy takes the number, and the order made here moves to the
    // next free one (and goes out as a change of this terminal's) instead of
    // being lost. A newer copy of the same order, or of an order another
    // terminal made, just replaces the slot.
    void ownOrderMovesWhenItsNumberIsTaken_data()
    {
        QTest::addColumn<QByteArray>("theirOrder");
        QTest::addColumn<QByteArray>("localOrder");
        QTest::addColumn<QByteArray>("sold");
        QTest::addColumn<bool>("moves");
        QTest::newRow("another order, made here") << QByteArray("them-1") << QByteArray("me-1") << QByteArray() << true;
        QTest::newRow("the same order, changed there") << QByteArray("me-1") << QByteArray("me-1") << QByteArray()
                                                       << false;
        QTest::newRow("another order, made by a third terminal") << QByteArray("them-1") << QByteArray("x-1")
                                                                 << QByteArray() << false;
        // Ours was sold there; a dish added meanwhile stayed as a new order: ours is paid, not moved.
        QTest::newRow("ours sold there, a dish left") << QByteArray("them-1") << QByteArray("me-1")
                                                      << QByteArray("me-1") << false;
    }

    void ownOrderMovesWhenItsNumberIsTaken()
    {
        QFETCH(QByteArray, theirOrder);
        QFETCH(QByteArray, localOrder);
        QFETCH(QByteArray, sold);
        QFETCH(bool, moves);
        SlotClock clock;
        clock.setTerminalId("me");
        QCoro::waitFor(prefs->setString(prefkeys::posMasterCarts,
            "{\"Delivery #3\":[{\"id\":1,\"qty\":2,\"order\":\"" + localOrder + "\"}],"
            "\"_stamps\":{\"Delivery #3\":{\"c\":100,\"t\":\"me\"}}}"));
        LiveCartSync::Options options;
        options.clock = &clock;
        auto sync = makeSync(options);
        QVERIFY(sync->loadLocalCarts());
        QSignalSpy renumbered(sync.get(), &LiveCartSync::orderRenumbered);
        const QByteArray theirs = "[{\"id\":9,\"qty\":1,\"order\":\"" + theirOrder + "\"}]";
        const QByteArray soldOrder = sold.isEmpty() ? QByteArray() : ",\"o\":\"" + sold + "\"";
        sendToSync(*sync, portOf(*sync),
                   "{\"Delivery #3\":" + theirs + ",\"_stamps\":{\"Delivery #3\":{\"c\":200,\"t\":\"them\"" + soldOrder
                       + "}}}");
        QTRY_COMPARE(json::encode(carts.cart("Delivery #3")), theirs);
        if (!moves) {
            QTest::qWait(100);
            QCOMPARE(renumbered.count(), 0);
            QCOMPARE(carts.keys(), QStringList{"Delivery #3"});
            return;
        }
        QCOMPARE(renumbered.count(), 1);
        QCOMPARE(renumbered.at(0), (QVariantList{"Delivery #3", "Delivery #1"}));
        QCOMPARE(carts.cart("Delivery #1").at(0).value("id", 0), 1);
        // Shared as a change made here, newer than the copy that took the number.
        QTRY_VERIFY(peer->hasPendingDatagrams());
        const QByteArray sent = datagrams().last();
        QCOMPARE(stampsOf(sent).keys(), QStringList{"Delivery #1"});
        QVERIFY(stampsOf(sent).value("Delivery #1").newerThan(SlotStamp{200, "them", false, {}}));
        QVERIFY(slotsOf(sent).contains("\"id\":1"));
    }

    // A server that keeps stamps is polled even while a change made here
    // waits for its push: what it holds of that slot is older and stays
    // out, what other terminals changed comes in.
    void stampedPollAppliesWhileAChangeWaits()
    {
        LiveCartSync::Options options;
        options.debounceMs = 5000; // the change stays unpushed throughout
        auto sync = makeSync(options);
        QVERIFY(sync->applyFirstLoad(*json::parse(R"({"_stamps":{}})")));
        carts.entry("T1").push_back(dish(1, 2));
        sync->saveCartAndSync();
        QVERIFY(sync->syncPending());
        server->respond("GET", "res/pos-data", 200,
                        R"({"status":true,"data":{"live_carts":{"T1":[],"T2":[{"id":2,"qty":3}],)"
                        R"("_stamps":{"T1":{"c":1,"t":"z"},"T2":{"c":1,"t":"z"}}}}})");
        QSignalSpy outside(sync.get(), &LiveCartSync::cartsChangedFromOutside);
        sync->pollLiveCarts();
        QTRY_COMPARE(outside.count(), 1);
        QCOMPARE(json::encode(carts.cart("T2")), QByteArray(R"([{"id":2,"qty":3}])"));
        QCOMPARE(carts.cart("T1").size(), 1u);
        QVERIFY(sync->syncPending());
        QVERIFY(server->requestsTo("POST", "res/sync-live-cart").isEmpty());
    }

    // A placed order's gone stamp names the order placed: another order held
    // under the same number stays, and goes out again newer than the stamp.
    void goneStampRemovesOnlyThePlacedOrder_data()
    {
        QTest::addColumn<QByteArray>("placed");
        QTest::addColumn<bool>("stays");
        QTest::newRow("this order placed") << QByteArray("me-1") << false;
        QTest::newRow("another order under the number") << QByteArray("them-1") << true;
        QTest::newRow("no order named") << QByteArray() << false;
    }

    void goneStampRemovesOnlyThePlacedOrder()
    {
        QFETCH(QByteArray, placed);
        QFETCH(bool, stays);
        QCoro::waitFor(prefs->setString(prefkeys::posMasterCarts,
            "{\"Delivery #3\":[{\"id\":1,\"qty\":2,\"order\":\"me-1\"}],"
            "\"_stamps\":{\"Delivery #3\":{\"c\":100,\"t\":\"me\"}}}"));
        auto sync = makeSync();
        QVERIFY(sync->loadLocalCarts());
        QSignalSpy outside(sync.get(), &LiveCartSync::cartsChangedFromOutside);
        const QByteArray order = placed.isEmpty() ? QByteArray() : ",\"o\":\"" + placed + "\"";
        sendToSync(*sync, portOf(*sync),
                   "{\"Delivery #3\":[],\"_stamps\":{\"Delivery #3\":{\"c\":200,\"t\":\"them\",\"gone\":true" + order + "}}}");
        QTRY_COMPARE(outside.count(), 1);
        QCOMPARE(carts.contains("Delivery #3"), stays);
        if (!stays) {
            QVERIFY(sync->stamps().value("Delivery #3").gone);
            return;
        }
        QCOMPARE(carts.cart("Delivery #3").size(), 1u);
        QTRY_VERIFY(peer->hasPendingDatagrams());
        const QByteArray sent = datagrams().last();
        QVERIFY(slotsOf(sent).contains("\"id\":1"));
        QVERIFY(stampsOf(sent).value("Delivery #3").newerThan(SlotStamp{200, "them", true, {}}));
        QVERIFY(!stampsOf(sent).value("Delivery #3").gone);
    }

    // A terminal that sold an order (queued, so the server may not know yet)
    // keeps its lines out when another terminal's newer copy still holds
    // them, and sends what is left as newer than that copy.
    void soldOrderStaysOutOfNewerCopies()
    {
        auto sync = makeSync();
        carts.entry("T3").push_back(dish(1, 2));
        sync->saveCartAndSync();
        const QString order = LiveCartSync::orderOfLine(carts.cart("T3").at(0));
        QVERIFY(!order.isEmpty());
        sync->orderSold("T3", order);
        carts.setCart("T3", Json::array());
        sync->saveCartAndSync();
        QTRY_VERIFY(peer->hasPendingDatagrams());
        datagrams();
        // Another terminal added a dish to the order before it heard of the sale.
        Json paid = dish(1, 2);
        paid["order"] = order.toStdString();
        Json added = dish(2, 1);
        added["order"] = order.toStdString();
        const qint64 newer = sync->stamps().value("T3").counter + 5;
        const QByteArray offered = "{\"T3\":" + json::encode(Json::array({paid, added}))
            + ",\"_stamps\":{\"T3\":{\"c\":" + QByteArray::number(newer) + ",\"t\":\"z\"}}}";
        sendToSync(*sync, portOf(*sync), offered);
        QTRY_VERIFY(peer->hasPendingDatagrams());
        const QByteArray sent = datagrams().last();
        QCOMPARE(slotsOf(sent), QByteArray("{\"T3\":[]}"));
        QVERIFY(stampsOf(sent).value("T3").newerThan(SlotStamp{newer, "z", false, {}}));
        QCOMPARE(carts.cart("T3"), Json::array());
    }

    // A datagram carries only the slots its change touched, with their stamps.
    void datagramCarriesTheChangedSlotsOnly()
    {
        carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":1}],"T2":[{"id":2,"qty":1}]})");
        auto sync = makeSync();
        sync->saveCartAndSync(); // both are news: both go
        QTRY_VERIFY(peer->hasPendingDatagrams());
        QCOMPARE(slotsOf(datagrams().value(0)), carts.toText());
        carts.entry("T2").push_back(dish(3, 1));
        sync->saveCartAndSync();
        QTRY_VERIFY(peer->hasPendingDatagrams());
        const QByteArray sent = datagrams().value(0);
        QCOMPARE(slotsOf(sent), QByteArray("{\"T2\":" + json::encode(carts.cart("T2")) + "}"));
        QCOMPARE(stampsOf(sent).keys(), QStringList{"T2"});
        QCOMPARE(stampsOf(sent).value("T2"), sync->stamps().value("T2"));
        sync->saveCartAndSync(); // nothing changed: nothing to say
        QTest::qWait(200);
        QVERIFY(!peer->hasPendingDatagrams());
    }

    void offlineTerminalDoesNotPoll()
    {
        auto sync = makeSync();
        sync->setOnline(false);
        sync->pollLiveCarts();
        QTest::qWait(100);
        QVERIFY(server->requestsTo("GET", "res/pos-data").isEmpty());
    }

    void storedMapIsMergedAtStart()
    {
        QCoro::waitFor(prefs->setString(prefkeys::posMasterCarts, R"({"T3":[{"id":3,"qty":2}],"T4":"x"})"));
        carts.setCart("T1", Json::array());
        LiveCartSync sync(&carts, {}, prefs.get());
        QVERIFY(sync.loadLocalCarts());
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[],"T3":[{"id":3,"qty":2}]})"));
        QCoro::waitFor(prefs->setString(prefkeys::posMasterCarts, "not json"));
        QVERIFY(!sync.loadLocalCarts());
    }
};

QTEST_GUILESS_MAIN(TestLiveCartSync)
#include "test_live_cart_sync.moc"
