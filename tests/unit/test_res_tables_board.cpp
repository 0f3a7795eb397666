/*
 * Runs ResTablesBoardState without a screen and checks it from three sides: the cards it offers,
 * the carts and tables it stores in the preferences, and the requests the server received. Poll
 * settings are static, so a test calls usePoll() before it builds a board, and building the board
 * starts the first load. Tests that need one steady answer use open(); those that need a sequence
 * or a broken connection queue answers with on() and call openBoard(). Storing and sending finish
 * after the call that caused them, hence the many QTRY waits. The last test replaces the scripted
 * server with a real back office running in the same process.
 */
#include "api_service.h"
#include "backoffice_server.h"
#include "platform/connectivity_monitor.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/res_tables_board.h"
#include "res_user/master_carts.h"
#include "res_user/slot_stamps.h"
#include "scripted_http_server.h"
#include "terminal_fixture.h"
#include "test_env.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QtTest>

// The live tables board's state against the scripted server and the
// reference back office: loading, the poll and what it stores, the fallback
// when the server cannot be reached, and the bill, swap and create actions.
// (Slot keys hold '#', so those answers are plain escaped literals.)
class TestResTablesBoard : public QObject, TerminalFixture
{
    Q_OBJECT

    static constexpr auto kLiveTables = "res/live-tables";

    static QByteArray answer(const QByteArray &data) { return "{\"status\":true,\"data\":" + data + "}"; }

    // An answer that can be held back for delayMs, which keeps a request pending long enough to
    // test what happens meanwhile.
    static ScriptedHttpServer::Answer reply(const QByteArray &body, int delayMs = 0)
    {
        ScriptedHttpServer::Answer a;
        a.body = body;
        a.delayMs = delayMs;
        return a;
    }

    // The options are static, not part of one board. Call this before building the board that
    // should poll at this rate; cleanup() puts the defaults back for the next test.
    static void usePoll(int pollMs, int abandonMs = 10000)
    {
        ResTablesBoardState::Options options;
        options.pollMs = pollMs;
        options.pollAbandonMs = abandonMs;
        ResTablesBoardState::setOptions(options);
    }

    std::unique_ptr<ResTablesBoardState> open(const QByteArray &data)
    {
        server->respond("GET", kLiveTables, 200, answer(data));
        return openBoard();
    }

    static std::unique_ptr<ResTablesBoardState> openBoard()
    {
        // Building the board starts its first load, so the answers must be scripted by now. A load
        // that does not end within 5 seconds only warns, and the test then fails in its own
        // checks.
        auto board = std::make_unique<ResTablesBoardState>();
        if (!QTest::qWaitFor([&] { return !board->loading(); }, 5000))
            qWarning("the first load did not end");
        return board;
    }

    Preferences *prefs() const { return services->preferences(); }
    // The marker keeps a key that was never written apart from one that holds an empty text.
    QString stored(const char *key) const { return prefs()->getString(key).value_or("<absent>"); }
    // Waits until the text is stored, so a board built on the next line already reads it.
    void store(const char *key, const QString &text) { QCoro::waitFor(prefs()->setString(key, text)); }

    // One value of each card as text, in card order. Booleans come out as "true" or "false", and a
    // key the card lacks gives an empty text, so the list keeps one entry per card.
    static QStringList field(const QVariantList &cards, const char *key)
    {
        QStringList values;
        for (const QVariant &card : cards)
            values.append(card.toMap().value(key).toString());
        return values;
    }

private slots:
    void init()
    {
        setUpTerminal({.database = false, .token = "tok"});
        // A swap pushes its carts to this address, so every test starts with a server that accepts
        // them.
        server->respond("POST", "res/sync-live-cart", 200, R"({"status":true})");
        usePoll(3600 * 1000); // no poll unless a test asks for one
    }

    void cleanup()
    {
        ResTablesBoardState::setOptions({});
        tearDownTerminal();
    }

    // The poll replaces the lists and stores one cart per text name (the
    // last entry of a name wins, without cart → null) and the tables cache;
    // entries that are not objects, or not named by text, break nothing.
    void pollStoresTheServerCartsAndTheTablesCache()
    {
        // Old content makes a write visible: it must survive the first load and be gone after the
        // first poll.
        store(prefkeys::posMasterCarts, R"({"Old":[]})");
        // The first answer is for the full load, the second for the polls. Queued answers are
        // served in order and the last one repeats, so all later polls get the long one.
        server->on("GET", kLiveTables, reply(answer(R"({"dine_in":[{"name":"T1"}]})")));
        server->on("GET", kLiveTables,
                   reply(answer("{\"dine_in\":["
                                   "{\"id\":1,\"name\":\"T1\",\"floor_name\":\"Ground\",\"status\":\"occupied\","
                                   "\"total\":240.0,\"cart\":[{\"id\":7,\"price\":120.0,\"qty\":2}]},"
                                   "{\"id\":2,\"name\":\"T2\",\"status\":\"available\",\"total\":0,\"cart\":[]},"
                                   "5,"
                                   "{\"name\":7,\"status\":\"occupied\",\"cart\":[{\"id\":1}]},"
                                   "{\"name\":\"T3\"},"
                                   "{\"id\":9,\"name\":\"T1\",\"floor_name\":\"Ground\",\"cart\":[]},"
                                   "{\"name\":\"T4\",\"status\":\"occupied\",\"total\":1e300,\"cart\":[]}],"
                                   "\"special\":[{\"name\":\"Pickup #1\",\"floor_name\":\"Pickup\","
                                   "\"status\":\"occupied\",\"total\":\"99.5\",\"cart\":[{\"id\":3,\"qty\":1}]}],"
                                   "\"tax\":{\"cgst\":2.5}}")));
        usePoll(100);
        auto board = openBoard();
        QCOMPARE(field(board->dineInCards(), "name"), QStringList{"T1"});
        QCOMPARE(stored(prefkeys::posMasterCarts), QString(R"({"Old":[]})")); // the full load does not store carts
        // Unlike the carts, the tables cache is already written by the full load.
        QCOMPARE(stored(prefkeys::posTablesCache), QString(R"([{"name":"T1"}])"));

        // The second T1 entry has an empty cart and wins over the first, whose line is gone. T3
        // came without a cart and is null. The entry 5 and the one named by the number 7 have no
        // key, and "Old" is gone because the whole map is replaced.
        QTRY_COMPARE(stored(prefkeys::posMasterCarts),
                     QString("{\"T1\":[],\"T2\":[],\"T3\":null,\"T4\":[],\"Pickup #1\":[{\"id\":3,\"qty\":1}]}"));
        // The cache keeps one entry for each table sent, so T1 is there twice, and of each only
        // id, name and floor. Status, total and cart are left out; offline they are worked out
        // from the stored carts.
        QTRY_COMPARE(stored(prefkeys::posTablesCache),
                     QString("[{\"id\":1,\"name\":\"T1\",\"floor_name\":\"Ground\"},{\"id\":2,\"name\":\"T2\"},"
                             "{\"name\":\"T3\"},{\"id\":9,\"name\":\"T1\",\"floor_name\":\"Ground\"},{\"name\":\"T4\"},"
                             "{\"name\":\"Pickup #1\",\"floor_name\":\"Pickup\"}]"));
        QVERIFY(!board->loading());
        // The cards are less strict than the stored carts: the number 7 is a valid name here, and
        // only the entry 5, which is not an object, is left out.
        QCOMPARE(field(board->dineInCards(), "name"), (QStringList{"T1", "T2", "7", "T3", "T1", "T4"}));
        QCOMPARE(field(board->specialCards(), "totalText"), QStringList{"₹100"});
        // Card 5 is T4 with a total of 1e300. The amount must be written out in digits, not with
        // an exponent.
        const QString huge = field(board->dineInCards(), "totalText").at(5);
        QVERIFY2(huge.startsWith("₹1000000000") && !huge.contains('e'), qPrintable(huge));
        QCOMPARE(board->taxRates(), Json::parse(R"({"cgst":2.5})"));

        // The same answer again redraws nothing (recreated cards would drop a tap).
        const qsizetype polls = server->requestsTo("GET", kLiveTables).size();
        // Attached after the count was taken, so the two further polls awaited below are watched
        // for redraws. The short extra wait gives the last answer time to be handled.
        QSignalSpy redrawn(board.get(), &ResTablesBoardState::changed);
        QTRY_VERIFY(server->requestsTo("GET", kLiveTables).size() >= polls + 2);
        QTest::qWait(50);
        QCOMPARE(redrawn.count(), 0);
    }

    // The screen's models change only the row whose table changed; tables added
    // or gone make the list anew; the same answer again changes and stores nothing.
    void modelsChangeOnlyTheRowThatChanged()
    {
        // T2's total and the presence of T4 are the only parts that vary, so each step below
        // changes exactly one thing.
        const auto tables = [](int t2Total, bool withT4) {
            return QByteArray("{\"dine_in\":[{\"name\":\"T1\",\"total\":10,\"status\":\"occupied\",\"cart\":[{\"id\":1}]},"
                              "{\"name\":\"T2\",\"total\":") + QByteArray::number(t2Total)
                 + ",\"status\":\"occupied\",\"cart\":[{\"id\":2}]},{\"name\":\"T3\"}"
                 + (withT4 ? ",{\"name\":\"T4\"}" : "") + "]}";
        };
        auto board = open(tables(20, false));
        BoardCards *model = board->dineInModel();
        QCOMPARE(model->count(), 3);
        QSignalSpy reset(model, &QAbstractItemModel::modelReset);
        QSignalSpy rowChanged(model, &QAbstractItemModel::dataChanged);
        // Polls once by hand, as the timer is set to an hour here. Waiting for the request count
        // to grow shows that the poll was sent; the 50 ms after it are for the answer to arrive
        // and be applied.
        const auto pollWith = [&](const QByteArray &data) {
            const qsizetype before = server->requestsTo("GET", kLiveTables).size();
            server->forget("GET", kLiveTables);
            server->respond("GET", kLiveTables, 200, answer(data));
            board->silentPoll();
            QTRY_VERIFY(server->requestsTo("GET", kLiveTables).size() > before);
            QTest::qWait(50);
        };
        // The model gives a whole card as one map under Qt::UserRole, so a changed total is
        // reported as a change of its row.
        const auto totalAt = [&](int row) {
            return model->data(model->index(row), Qt::UserRole).toMap().value("totalText").toString();
        };

        pollWith(tables(50, false));
        QCOMPARE(rowChanged.count(), 1);
        // The first argument of dataChanged is the top left index. Row 1 is T2, whose total went
        // from 20 to 50.
        QCOMPARE(rowChanged.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(reset.count(), 0);
        QCOMPARE(totalAt(1), QString("₹50"));
        // The carts are stored after the cards have changed, so this needs a wait. It also keeps a
        // late write from covering the marker stored next.
        QTRY_VERIFY(stored(prefkeys::posMasterCarts).contains("T2"));

        store(prefkeys::posMasterCarts, "{}"); // to see whether the next poll writes
        pollWith(tables(50, false));
        QCOMPARE(rowChanged.count(), 1);
        // The marker is still there: an unchanged answer led to no write.
        QCOMPARE(stored(prefkeys::posMasterCarts), QString("{}"));

        pollWith(tables(50, true));
        // A fourth table cannot be shown as a change of existing rows, so the model resets once
        // and the carts are stored again.
        QCOMPARE(reset.count(), 1);
        QCOMPARE(model->count(), 4);
        QTRY_VERIFY(stored(prefkeys::posMasterCarts).contains("T4"));
    }

    // Whole rupees, halves away from zero, from a number or its text; an
    // amount that is not a number shows ₹0. Only "occupied" is occupied.
    void cardsShowWholeRupeesAndTheExactStatus()
    {
        // The totals cover the edge cases: 1234.5 becomes 1235 as a number and as text, -2.5
        // becomes -3, and a missing total or "abc" becomes 0. The text "1e999" is too large for a
        // double and also shows 0.
        auto board = open(R"({"dine_in":[)"
                          R"({"name":"A","status":"occupied","total":1234.5,"floor_name":"Ground"},)"
                          R"({"name":"B","status":"occupied","total":"1234.5"},)"
                          R"({"name":"C","status":"occupied"},)"
                          R"({"name":"D","status":"occupied","total":"abc"},)"
                          R"({"name":"E","status":"occupied","total":"1e999"},)"
                          R"({"name":"F","status":"Occupied","total":-2.5}]})");
        QCOMPARE(field(board->dineInCards(), "totalText"),
                 (QStringList{"₹1235", "₹1235", "₹0", "₹0", "₹0", "₹-3"}));
        // The last card has "Occupied" with a capital letter and therefore counts as free.
        QCOMPARE(field(board->dineInCards(), "occupied"),
                 (QStringList{"true", "true", "true", "true", "true", "false"}));
        QCOMPARE(field(board->dineInCards(), "floorName").first(), QString("Ground"));
        QVERIFY(board->specialCards().isEmpty()); // no `special`: no orders, tables still shown
        // The key names the entry by list and name, not by position.
        QCOMPARE(field(board->dineInCards(), "entryKey").first(), QString("dine_in:A"));
    }

    void unreachableWithoutUsableCache_data()
    {
        QTest::addColumn<QString>("cache");
        // The null text stands for a cache that was never stored, as opposed to one with unusable
        // content; the test skips the store call for it.
        QTest::newRow("no cache") << QString();
        QTest::newRow("cache not a list") << "{\"name\":\"T1\"}";
        QTest::newRow("cache not JSON") << "[{";
    }

    // The first load shows the empty sections, not the progress indicator;
    // the polls that fail leave the stored carts alone.
    void unreachableWithoutUsableCache()
    {
        QFETCH(QString, cache);
        if (!cache.isNull())
            store(prefkeys::posTablesCache, cache);
        store(prefkeys::posMasterCarts, R"({"T1":[{"id":1,"qty":1}]})");
        server->on("GET", kLiveTables, ScriptedHttpServer::Answer::drop());
        usePoll(50);
        auto board = openBoard();
        QVERIFY(!board->loading());
        QVERIFY(board->dineInCards().isEmpty());
        QVERIFY(board->specialCards().isEmpty());
        // Four requests mean that polls have gone out after the first load and failed as well, so
        // the checks that follow also cover what a failed poll does.
        QVERIFY(server->waitForRequests(4));
        QCOMPARE(stored(prefkeys::posMasterCarts), QString(R"({"T1":[{"id":1,"qty":1}]})"));
        QVERIFY(board->dineInCards().isEmpty());
    }

    // The board built from the stored tables and carts: orders are the
    // Delivery / Pickup floors and names with "_".
    void unreachableWithCacheBuildsTheBoardFromStore()
    {
        // The entries cover a number and a text as id, a name with "_" on an ordinary floor, an
        // order known by its floor alone, something that is not an object, and a null floor.
        store(prefkeys::posTablesCache,
              R"([{"id":3,"name":"T1"},{"id":"x9","name":"Take_away","floor_name":"Main"},)"
              R"({"name":"D1","floor_name":"Delivery"},7,{"name":"T2","floor_name":null}])");
        store(prefkeys::posMasterCarts,
              R"({"T1":[{"name":"Tea","price":20.0,"qty":3},{"name":"Bun","price":"15"},{"name":"Free"}],"D1":[]})");
        server->on("GET", kLiveTables, ScriptedHttpServer::Answer::drop());
        auto board = openBoard();
        QCOMPARE(field(board->dineInCards(), "name"), (QStringList{"T1", "T2"}));
        // Take_away is an order because of its name although its floor is Main; D1 is one because
        // of its floor although its name is plain.
        QCOMPARE(field(board->specialCards(), "name"), (QStringList{"Take_away", "D1"}));
        // Offline there is no status from the server, so it follows from the stored cart: D1 has
        // an empty one and Take_away none, and both are free.
        QCOMPARE(field(board->specialCards(), "occupied"), (QStringList{"false", "false"}));
        // 3 × 20 + 15 (no qty: 1) + nothing (no price: 0)
        QCOMPARE(json::encode(board->dineInTables().at(0)),
                 QByteArray(R"({"id":"3","name":"T1","floor_name":"Main Floor","cart":[{"name":"Tea","price":20.0,)"
                            R"("qty":3},{"name":"Bun","price":"15"},{"name":"Free"}],"status":"occupied","total":75.0})"));
        // A null floor is treated like a missing one and gets the default name.
        QCOMPARE(json::memberText(board->dineInTables().at(1), "floor_name"), QString("Main Floor"));
        // Ids are text on a board built from the store: the number 3 became "3" in the entry
        // above, and "x9" stays as it is.
        QCOMPARE(json::memberText(board->specialOrders().at(0), "id"), QString("x9"));
    }

    void bill_data()
    {
        QTest::addColumn<QByteArray>("tax");
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QStringList>("expected"); // floor, subtotal, taxes, total
        QTest::addColumn<QStringList>("lines");    // qty name notes unit amount
        // The total agrees with the lines: 120 × 1 + 40 × 2 = 200. Tea has its price as text and
        // its count under "quantity" instead of "qty", and both forms must be understood.
        const QByteArray twoHundred = R"({"name":"T1","floor_name":"Ground","status":"occupied","total":200,)"
                                      R"("cart":[{"name":"Dosa","price":120,"qty":1,"notes":"crisp"},)"
                                      R"({"name":"Tea","price":"40","quantity":2}]})";
        const QStringList twoLines{"1x|Dosa|crisp|@ ₹120.00|₹120.00", "2x|Tea||@ ₹40.00|₹80.00"};
        // Taxes are 200 × (2.5 + 2.5) / 100 = 10.00. The igst of 5 in the same answer is not
        // added, and the next row shows that it gives no tax on its own either.
        QTest::newRow("cgst and sgst") << QByteArray(R"({"cgst":2.5,"sgst":"2.5","igst":5})") << twoHundred
                                       << QStringList{"Ground", "₹200.00", "₹10.00", "₹210.00"} << twoLines;
        QTest::newRow("igst only") << QByteArray(R"({"igst":5})") << twoHundred
                                   << QStringList{"Ground", "₹200.00", "", "₹200.00"} << twoLines;
        // The subtotal is the entry's own total, 12.50, while the lines add up to 12.00. A count
        // of 2.0 is taken as 2, but 2.5 is not whole and becomes 1. A null "qty" gives way to
        // "quantity", a price that is no number becomes 0, and the entry 7 is skipped.
        QTest::newRow("quantities, no floor, total as text")
                << QByteArray("null")
                << QByteArray(R"({"name":"T2","status":"occupied","total":"12.5","cart":[)"
                              R"({"name":"a","price":1,"quantity":3},{"name":"b","price":1,"qty":"2"},)"
                              R"({"name":"c","price":1,"qty":2.0},{"name":"d","price":1,"qty":2.5},)"
                              R"({"name":"e","price":1,"qty":null,"quantity":4},{"name":"f","price":"x"},7]})")
                << QStringList{"Table", "₹12.50", "", "₹12.50"}
                << QStringList{"3x|a||@ ₹1.00|₹3.00", "2x|b||@ ₹1.00|₹2.00", "2x|c||@ ₹1.00|₹2.00",
                               "1x|d||@ ₹1.00|₹1.00", "4x|e||@ ₹1.00|₹4.00", "1x|f||@ ₹0.00|₹0.00"};
    }

    void bill()
    {
        QFETCH(QByteArray, tax);
        QFETCH(QByteArray, entry);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, lines);
        auto board = open("{\"dine_in\":[" + entry + "],\"tax\":" + tax + "}");
        QSignalSpy snack(board.get(), &ResTablesBoardState::snackBar);
        // The key is taken from the card, as the bill is looked up by this key and not by
        // position.
        const QString key = field(board->dineInCards(), "entryKey").at(0);
        const QVariantMap bill = board->billFor(key);
        QCOMPARE(bill.value("empty").toBool(), false);
        QCOMPARE((QStringList{bill.value("floorText").toString(), bill.value("subtotalText").toString(),
                              bill.value("taxesText").toString(), bill.value("totalText").toString()}),
                 expected);
        // Each line is joined into one text, so a wrong field shows directly in the message of a
        // failed comparison.
        QStringList shown;
        for (const QVariant &line : bill.value("lines").toList()) {
            const QVariantMap l = line.toMap();
            shown.append(QStringList{l.value("qtyText").toString(), l.value("name").toString(),
                                     l.value("notes").toString(), l.value("unitText").toString(),
                                     l.value("amountText").toString()}
                                 .join('|'));
        }
        QCOMPARE(shown, lines);
        QCOMPARE(snack.count(), 0);
    }

    // Only a free table without lines is "empty"; a gone entry gives nothing.
    void billOfFreeAndGoneTables()
    {
        // Four cases: T1 is free with an empty cart and T2 has neither status nor cart, so both
        // are empty. T3 is marked free but has a line, and T4 is occupied without lines, so both
        // still get a bill.
        auto board = open(R"({"dine_in":[{"name":"T1","status":"available","cart":[]},{"name":"T2"},)"
                          R"({"name":"T3","status":"available","total":30,"cart":[{"name":"Tea","price":30}]},)"
                          R"({"name":"T4","status":"occupied","cart":[]}]})");
        QSignalSpy snack(board.get(), &ResTablesBoardState::snackBar);
        for (const char *key : {"dine_in:T1", "dine_in:T2"}) {
            QCOMPARE(board->billFor(key), (QVariantMap{{"empty", true}}));
            // Taking the message out keeps the next one at the front and lets the test end with a
            // count of 0, which shows that the other keys gave no message.
            QCOMPARE(snack.takeFirst(), (QVariantList{"Table is empty.", "info", 4000}));
        }
        QCOMPARE(board->billFor("dine_in:T3").value("totalText").toString(), QString("₹30.00"));
        QCOMPARE(board->billFor("dine_in:T4").value("totalText").toString(), QString("₹0.00"));
        // T1 exists, but in the other list. The list is part of the key, so this finds nothing.
        QCOMPARE(board->billFor("special:T1"), QVariantMap());
        QCOMPARE(board->billFor("dine_in:T9"), QVariantMap());
        QCOMPARE(snack.count(), 0);
    }

    // The moved lines go after the target's own in the stored map, as they
    // are (not merged with an equal line); the source keeps its key, emptied.
    void swapMovesTheOrderOnTheBoardAndInTheStoredMap()
    {
        // The stored map differs from the server's carts on purpose, to show which side each line
        // comes from. "Stale" is in the store only, T2 has a Dosa here and Tea on the board, and X
        // belongs to no table and must be kept.
        store(prefkeys::posMasterCarts,
              R"({"T1":[{"id":9,"name":"Stale"}],"T2":[{"id":1,"name":"Dosa","price":120.0,"qty":1,"sent_qty":1}],"X":[]})");
        auto board = open("{\"dine_in\":["
                          "{\"name\":\"T1\",\"status\":\"occupied\",\"total\":240.0,"
                          "\"cart\":[{\"id\":1,\"name\":\"Dosa\",\"price\":120.0,\"qty\":2,\"sent_qty\":2}]},"
                          "{\"name\":\"T2\",\"status\":\"occupied\",\"total\":\"20\","
                          "\"cart\":[{\"id\":5,\"name\":\"Tea\",\"price\":20.0,\"qty\":1}]},"
                          "{\"name\":\"T3\",\"status\":\"available\",\"total\":0,\"cart\":[]}],"
                          "\"special\":[{\"name\":\"Pickup #1\",\"floor_name\":\"Pickup\",\"status\":\"occupied\"},"
                          "{\"name\":\"Delivery #2\",\"floor_name\":\"Delivery\"}]}");
        const QVariantList candidates = board->swapCandidates("dine_in:T1");
        // The orders come before the tables, and the table being moved is not offered as its own
        // target.
        QCOMPARE(field(candidates, "name"), (QStringList{"Pickup #1", "Delivery #2", "T2", "T3"}));
        QCOMPARE(field(candidates, "icon"), (QStringList{"pickup", "delivery", "table", "table"}));
        QCOMPARE(field(candidates, "occupied"), (QStringList{"true", "false", "true", "false"}));
        QCOMPARE(field(candidates, "targetKey").at(2), QString("dine_in:T2"));

        QSignalSpy closed(board.get(), &ResTablesBoardState::closeTableDialogs);
        QSignalSpy snack(board.get(), &ResTablesBoardState::snackBar);
        QVERIFY(board->swapTo("dine_in:T1", "dine_in:T2"));
        QCOMPARE(json::encode(board->dineInTables().at(0)),
                 QByteArray(R"({"name":"T1","status":"available","total":0.0,"cart":[]})"));
        // The total is the sum of both, 20 given as text plus 240, which makes 260.0. The moved
        // line comes after the target's own.
        QCOMPARE(json::encode(board->dineInTables().at(1)),
                 QByteArray(R"({"name":"T2","status":"occupied","total":260.0,"cart":[{"id":5,"name":"Tea",)"
                            R"("price":20.0,"qty":1},{"id":1,"name":"Dosa","price":120.0,"qty":2,"sent_qty":2}]})"));
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0), (QVariantList{"Swapped to T2", "success", 4000}));
        QCOMPARE(closed.count(), 1);
        // The moved line is the board's Dosa of T1, with a quantity of 2; the stored "Stale" line
        // is dropped with the old content of T1. T2 keeps its stored Dosa, so the Tea the board
        // shows is not in the stored map. The two Dosa lines stay apart.
        const QString afterFirst = R"({"T1":[],"T2":[{"id":1,"name":"Dosa","price":120.0,"qty":1,"sent_qty":1},)"
                                   R"({"id":1,"name":"Dosa","price":120.0,"qty":2,"sent_qty":2}],"X":[]})";
        // The stored text also carries stamps, which change from run to run. Reading it and
        // writing it again through MasterCarts leaves the slots alone to compare. A text that
        // cannot be read becomes an empty map and fails the comparison.
        const auto slotsOf = [](const QString &map) {
            return QString::fromUtf8(MasterCarts::fromText(map.toUtf8()).value_or(MasterCarts()).toText());
        };
        QCOMPARE(slotsOf(stored(prefkeys::posMasterCarts)), afterFirst);
        // The push carries the two slots the swap changed, stamped newer than
        // anything seen: the board's copy of the others may be old.
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
        const QByteArray pushed = server->requestsTo("POST", "res/sync-live-cart").at(0).body;
        const Json carts = Json::parse(pushed.toStdString()).at("carts");
        // X is missing from the push although it is still in the stored map.
        QCOMPARE(slotsOf(QString::fromUtf8(json::encode(carts))),
                 QString(R"({"T1":[],"T2":[{"id":1,"name":"Dosa","price":120.0,"qty":1,"sent_qty":1},)"
                         R"({"id":1,"name":"Dosa","price":120.0,"qty":2,"sent_qty":2}]})"));
        const SlotStamps stamps = slot_stamps::read(carts);
        // Exactly the two changed slots are stamped, each with its own stamp, and T2's is the
        // newer one.
        QCOMPARE(stamps.keys().size(), 2);
        QVERIFY(stamps.value("T2").newerThan(stamps.value("T1")));
        // The stored map has the same stamps as the push, so both copies of a slot can be
        // recognised as the same version.
        QCOMPARE(slot_stamps::read(Json::parse(stored(prefkeys::posMasterCarts).toStdString())), stamps);

        // Gone or same-named entries: nothing moves, nothing is sent.
        QVERIFY(!board->swapTo("dine_in:T2", "dine_in:T9"));
        QVERIFY(!board->swapTo("dine_in:T9", "dine_in:T2"));
        QVERIFY(!board->swapTo("dine_in:T2", "dine_in:T2"));

        // A target without a list in the stored map gets one, at the end.
        QVERIFY(board->swapTo("dine_in:T2", "special:Pickup #1"));
        // The count goes from 1 to 2 for this swap, so the three refused ones before it sent
        // nothing.
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 2);
        // What moves is the board's cart of T2, Tea and then Dosa, and not the two Dosa lines
        // stored under T2. The new key goes behind X, and T2 stays as an empty list.
        QCOMPARE(slotsOf(stored(prefkeys::posMasterCarts)),
                 QString("{\"T1\":[],\"T2\":[],\"X\":[],\"Pickup #1\":[{\"id\":5,\"name\":\"Tea\",\"price\":20.0,"
                         "\"qty\":1},{\"id\":1,\"name\":\"Dosa\",\"price\":120.0,\"qty\":2,\"sent_qty\":2}]}"));
        // The order had no total, which counts as 0, so it now has the 260 that came from T2.
        QCOMPARE(field(board->specialCards(), "totalText").at(0), QString("₹260"));
        QCOMPARE(closed.count(), 2);
    }

    void createTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("floor");
        QTest::addColumn<int>("status");     // 0: the connection drops
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("sent"); // empty: nothing sent
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("style");
        QTest::newRow("only spaces") << "   " << "Main Floor" << 201 << QByteArray() << QByteArray() << QString()
                                     << QString();
        // The spaces around the name are removed before sending.
        QTest::newRow("created") << " T-12 " << "Main Floor" << 201 << QByteArray(R"({"status":true})")
                                 << QByteArray(R"({"name":"T-12","floor_name":"Main Floor"})") << "Table Created!"
                                 << "success";
        // A floor of spaces only is sent as an empty text and not replaced by a default; what to
        // do with it is left to the server.
        QTest::newRow("floor cleared") << "T-13" << "  " << 201 << QByteArray(R"({"status":true})")
                                       << QByteArray(R"({"name":"T-13","floor_name":""})") << "Table Created!"
                                       << "success";
        QTest::newRow("refused") << "T1" << " Balcony " << 409
                                 << QByteArray(R"({"status":false,"message":"Table T1 already exists."})")
                                 << QByteArray(R"({"name":"T1","floor_name":"Balcony"})")
                                 << "Table T1 already exists." << "error";
        // The text "true" is not the boolean, so this counts as a refusal. There is no message to
        // show, so the general one is used.
        QTest::newRow("status not the boolean true, no message") << "T1" << "" << 422 << QByteArray(R"({"status":"true"})")
                                                 << QByteArray(R"({"name":"T1","floor_name":""})") << "Failed"
                                                 << "error";
        QTest::newRow("unreachable") << "T1" << "" << 0 << QByteArray()
                                     << QByteArray(R"({"name":"T1","floor_name":""})") << "Network Error" << "error";
    }

    void createTable()
    {
        QFETCH(QString, name);
        QFETCH(QString, floor);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, sent);
        QFETCH(QString, message);
        QFETCH(QString, style);
        if (status == 0)
            server->on("POST", "res/tables/create", ScriptedHttpServer::Answer::drop());
        else
            server->respond("POST", "res/tables/create", status, reply);
        auto board = open(R"({"dine_in":[{"name":"T1"}]})");
        QSignalSpy snack(board.get(), &ResTablesBoardState::snackBar);
        QSignalSpy closed(board.get(), &ResTablesBoardState::closeCreateDialog);
        bool loadingAtSnack = false;
        // Reads loading() at the moment the message is emitted. By the time the wait below
        // returns, the reload may already be over.
        connect(board.get(), &ResTablesBoardState::snackBar, this, [&] { loadingAtSnack = board->loading(); });
        board->createTable(name, floor);
        if (sent.isEmpty()) {
            QVERIFY(!board->submitting());
            // Leaves time for a request sent by mistake to arrive, since an empty list right after
            // the call would prove nothing.
            QTest::qWait(100);
            QVERIFY(server->requestsTo("POST", "res/tables/create").isEmpty());
            QCOMPARE(snack.count(), 0);
            return;
        }
        // Set before the call returns, which is what lets the state turn away a second tap on the
        // button.
        QVERIFY(board->submitting());
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0), (QVariantList{message, style, 4000}));
        QVERIFY(!board->submitting());
        QCOMPARE(server->requestsTo("POST", "res/tables/create").size(), 1);
        // Compared byte by byte, so the order of the members is checked too.
        QCOMPARE(server->requestsTo("POST", "res/tables/create").at(0).body, sent);
        const bool created = style == "success";
        // After a refusal or a network error the dialog stays open, so the name can be corrected
        // and sent again.
        QCOMPARE(closed.count(), created ? 1 : 0);
        // A created table reloads the board (with its progress indicator).
        QCOMPARE(loadingAtSnack, created);
        // One load comes from opening the board; only a created table adds a second.
        QTRY_COMPARE(server->requestsTo("GET", kLiveTables).size(), created ? 2 : 1);
    }

    void secondCreateWhileSubmittingDoesNothing()
    {
        // The delay keeps the first request pending while the second call is made.
        server->on("POST", "res/tables/create", reply(R"({"status":false,"message":"Slow"})", 300));
        auto board = open(R"({"dine_in":[]})");
        QSignalSpy snack(board.get(), &ResTablesBoardState::snackBar);
        board->createTable("T5", "Main Floor");
        board->createTable("T6", "Main Floor");
        QTRY_COMPARE(snack.count(), 1);
        QTest::qWait(100);
        // Still one request after the first has been answered and some time has passed: the second
        // call was dropped, not queued for later.
        QCOMPARE(server->requestsTo("POST", "res/tables/create").size(), 1);
        board->createTable("T6", "Main Floor"); // the dialog stays open for another try
        QTRY_COMPARE(server->requestsTo("POST", "res/tables/create").size(), 2);
    }

    // A poll still waiting does not let others pile up, is given up after
    // the abandon time, and its late answer is dropped; a board closed while
    // a poll waits is simply gone.
    void hangingPollDoesNotStopLaterPolls()
    {
        server->on("GET", kLiveTables, reply(answer(R"({"dine_in":[{"name":"First"}]})")));
        // This answer takes 1200 ms while a poll is given up after 500 ms, so it can only arrive
        // when a later poll has already been answered.
        server->on("GET", kLiveTables, reply(answer(R"({"dine_in":[{"name":"Late"}]})"), 1200));
        server->on("GET", kLiveTables, reply(answer(R"({"dine_in":[{"name":"Next"}]})")));
        usePoll(50, 500);
        auto board = openBoard();
        QStringList seen;
        // Keeps the names at every change, so that a late answer is noticed even if the next poll
        // covers it up again.
        connect(board.get(), &ResTablesBoardState::changed, this,
                [&] { seen.append(field(board->dineInCards(), "name").join(',')); });
        QVERIFY(server->waitForRequests(2));
        // The load and the waiting poll make two requests. In 250 ms about five ticks of 50 ms go
        // by, still well before the poll is abandoned at 500 ms, and none of them may send a
        // third.
        QTest::qWait(250);
        QCOMPARE(server->requestsTo("GET", kLiveTables).size(), 2); // ticks skipped while it waits
        QTRY_COMPARE(field(board->dineInCards(), "name"), QStringList{"Next"});
        QTest::qWait(1200); // past the late answer
        QVERIFY2(!seen.contains("Late"), qPrintable(seen.join(' ')));
        QCOMPARE(field(board->dineInCards(), "name"), QStringList{"Next"});

        server->forget("GET", kLiveTables);
        // From here on requests get no answer. Once the count has grown, a poll is waiting, and
        // the board is destroyed in that state.
        server->on("GET", kLiveTables, ScriptedHttpServer::Answer::hang());
        const qsizetype before = server->requestsTo("GET", kLiveTables).size();
        QTRY_VERIFY(server->requestsTo("GET", kLiveTables).size() > before);
        board.reset();
        // Runs the event loop a little longer, so that anything still reporting to the destroyed
        // board would do so within this test.
        QTest::qWait(100);
    }

    // Against the reference back office: the poll stores the server's carts
    // (one per table and open order) and the tables, a swap reaches the
    // server, and a created table shows after the reload.
    void backOfficeBoard()
    {
        // Declared before the back office and so destroyed after it, which keeps the database's
        // folder in place while the server is running.
        QTemporaryDir serverDir;
        backoffice::ServerConfig config;
        config.databasePath = serverDir.filePath("backoffice.db");
        config.demo = true;
        backoffice::BackofficeServer backOffice(config);
        QString error;
        QVERIFY2(backOffice.start(&error), qPrintable(error));
        // Points the API at the back office in place of the scripted server. This has to come
        // before the login and before the board is built.
        TestProfile::setBaseUrl(backOffice.apiUrl().toString());
        ApiService api;
        QVERIFY(QCoro::waitFor(api.login("restaurant@kassora.demo", "demo1234")).value("success", false));
        const Json seeded = Json::parse("{\"T2\":[{\"id\":1,\"name\":\"Masala Dosa\",\"price\":120.0,\"qty\":2,"
                                        "\"sent_qty\":0}],\"Pickup #1\":[{\"id\":2,\"name\":\"Lassi\",\"price\":60.0,"
                                        "\"qty\":1,\"sent_qty\":0}]}");
        // Sent before the board opens, so that its first load already shows one occupied table and
        // one open pickup.
        QCoro::waitFor(api.syncLiveResCart(seeded));

        usePoll(100);
        auto board = openBoard();
        const QStringList tables{"T1", "T2", "T3", "T4", "T5", "T6", "T7", "T8", "F1", "F2", "F3", "F4", "F5", "F6"};
        QCOMPARE(field(board->dineInCards(), "name"), tables);
        QCOMPARE(field(board->specialCards(), "name"), QStringList{"Pickup #1"});
        // Masala Dosa, 2 × 120 = 240. The server works out the total from the cart it was sent.
        QCOMPARE(field(board->dineInCards(), "totalText").at(1), QString("₹240"));
        // The full load does not store carts, so the key appears only after the first poll.
        QTRY_VERIFY(prefs()->containsKey(prefkeys::posMasterCarts));
        const Json carts = Json::parse(stored(prefkeys::posMasterCarts).toStdString());
        QStringList keys;
        for (auto it = carts.begin(); it != carts.end(); ++it)
            keys.append(QString::fromStdString(it.key()));
        // Every table has a key, free ones too, in the order the server lists them, with the open
        // order last.
        QCOMPARE(keys, tables + QStringList{"Pickup #1"});
        QCOMPARE(carts.at("T2"), seeded.at("T2"));
        QCOMPARE(carts.at("T1"), Json::array());
        const Json cache = Json::parse(stored(prefkeys::posTablesCache).toStdString());
        // 14 tables and one open order.
        QCOMPARE(cache.size(), 15u);
        QCOMPARE(cache.at(0).at("floor_name"), Json("Ground Floor"));
        // The cache keeps the id as the number the server sent; only a board built offline turns
        // it into text.
        QVERIFY(cache.at(0).at("id").is_number_integer());

        // The swap's push reaches the server.
        QVERIFY(board->swapTo("dine_in:T2", "dine_in:T3"));
        // Asks the server itself instead of the board. The index counts from 0, so 1 is T2 and 2
        // is T3. If a request fails, the result is null and the surrounding QTRY asks again.
        const auto serverCart = [&api](size_t table) {
            const std::optional<Json> live = QCoro::waitFor(api.fetchLiveTables());
            return live ? live->at("dine_in").at(table).at("cart") : Json();
        };
        QTRY_COMPARE(serverCart(2), seeded.at("T2"));
        // Needs no wait of its own: both slots travel in the same push, so T2 is empty as soon as
        // T3 has the cart.
        QCOMPARE(serverCart(1), Json::array());
        // The two cards are T2 and T3. They must keep the swapped state while polls go on bringing
        // the server's lists.
        QTRY_COMPARE(field(board->dineInCards(), "occupied").mid(1, 2), (QStringList{"false", "true"}));
        QTRY_COMPARE(Json::parse(stored(prefkeys::posMasterCarts).toStdString()).at("T3"), seeded.at("T2"));

        QSignalSpy snack(board.get(), &ResTablesBoardState::snackBar);
        board->createTable("T9", " Balcony ");
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("Table Created!"));
        QTRY_VERIFY(!board->loading());
        QTRY_VERIFY(field(board->dineInCards(), "name").contains("T9"));
        QCOMPARE(field(board->dineInCards(), "floorName").last(), QString("Balcony"));
        // The board polls every 100 ms, so it is closed while the back office is still running.
        board.reset();
    }
};

// The board's state and models need no window system, so a plain core application is enough here,
// unlike in the sales history tests.
QTEST_GUILESS_MAIN(TestResTablesBoard)
#include "test_res_tables_board.moc"
