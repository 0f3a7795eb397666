/*
 * Drives a ResPosScreenState through its public calls and checks what the cashier would see, what
 * is stored, and what goes to the back office, the printers and the other terminals. The usual
 * path is to script the server's answers, set preferences or a fake print service, call open() to
 * build the screen and wait for its first load, and then tap, print or check out. Those
 * preparations come before the screen is built, because loading starts with its construction.
 * Results are read from signals through QSignalSpy, from the screen's getters, and from the
 * requests, datagrams and print jobs recorded outside it. The clock and the sync options are set
 * on the class rather than on one screen, so cleanup() resets them between tests.
 */
#include "api_service.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/kitchen_raster.h"
#include "res_user/res_pos_screen.h"
#include "event_loop_probe.h"
#include "scripted_http_server.h"
#include "terminal_fixture.h"
#include "printing_helpers.h"
#include "test_env.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

// The restaurant ordering screen's state against the scripted server: the
// first load, slots, adding and taking away dishes. Datagrams go to a
// loopback listener the test owns.
class TestResPosScreen : public QObject, TerminalFixture
{
    Q_OBJECT

    std::unique_ptr<QUdpSocket> peer;

    // The menu is made so that the dishes behave differently on a tap: dish 1 has no size prices
    // and goes straight into the cart, while 2 (sold loose), 3 (medium only) and 4 (small and
    // large) open the size dialog. The liveCarts text is pasted in as it is, so it must be a JSON
    // object; otherwise the whole answer is not readable.
    static QByteArray posData(const QByteArray &liveCarts = "{}")
    {
        // Prices and tax rates come partly as text and partly as numbers, so each test that counts
        // money also covers reading both. The two rates of 2.5 add 5 % in all: two plates of dish
        // 1 are 240 and cost 252.
        return R"({"status":true,"data":{"products":[)"
               R"({"id":1,"name":"Masala Dosa","sku":"VEG","selling_price":"120","unit_type":"plate"},)"
               R"({"id":2,"name":"Chicken Biryani","sku":"NON-VEG","selling_price":300,"allow_loose_sale":"1","price_per_sub_unit":180},)"
               R"({"id":3,"name":"Lassi","sku":"Drinks","selling_price":60,"price_medium":80},)"
               R"({"id":4,"name":"Pizza","selling_price":250,"price_small":199,"price_large":399}],)"
               R"("tables":[{"name":"T1"},{"name":"Pickup Lounge"},{}],"customers":[],)"
               R"("tax":{"cgst":"2.5","sgst":2.5},"live_carts":)" + liveCarts + "}}";
    }

    // Builds a screen and returns it once its first load is over. The answer is registered first
    // because the constructor already starts the request. A load that does not end within 5
    // seconds only gives a warning: the QVERIFY macros return without a value and cannot be used
    // in a function that returns one, so it is left to the caller's own checks to fail.
    std::unique_ptr<ResPosScreenState> open(const QByteArray &answer)
    {
        server->respond("GET", "res/pos-data", 200, answer);
        auto screen = std::make_unique<ResPosScreenState>();
        screen->sync()->setOnline(false); // the periodic poll is not what these tests look at
        // qWaitFor keeps the event loop running between its looks at loading(). The reply arrives
        // through that loop, so a plain sleep here would never see the load end.
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 5000))
            qWarning("the first load did not end");
        return screen;
    }

    // Gives a copy of one line of the active slot's cart, so a line read before a tap does not
    // change with it. The index must exist: at() throws past the end.
    Json line(const ResPosScreenState &screen, size_t i) const { return screen.currentCart().at(i); }

private slots:
    // Runs before each test and each data row. The peer has to be bound before its port is copied
    // into the options, and the options have to be set before the test builds its screen.
    void init()
    {
        setUpTerminal({.database = false, .token = "tok"});
        // Carts are pushed to the back office in tests that never look at the push too, so a good
        // answer to it is in place from the start.
        server->respond("POST", "res/sync-live-cart", 200, R"({"status":true})");
        peer = std::make_unique<QUdpSocket>();
        // Port 0 lets the system choose a free port, which is read back below. Test programs
        // running side by side therefore do not compete for a fixed one.
        QVERIFY(peer->bind(QHostAddress::LocalHost, 0));
        LiveCartSync::Options options;
        options.bindAddress = QHostAddress::LocalHost;
        // The screen's own socket gets a free port as well. A test that wants to send to it has to
        // ask the socket for its port, as placedOrderIsGoneEverywhere does.
        options.bindPort = 0;
        options.destination = QHostAddress::LocalHost;
        options.destinationPort = peer->localPort();
        ResPosScreenState::setSyncOptions(options);
    }

    // Runs after a failed test as well as after a passed one, so the resets belong here and not at
    // the end of the tests that need them.
    void cleanup()
    {
        // receiptPrintCarriesTheTimeOfThePress installs a clock that refers to a local variable of
        // the test. It must be gone before another screen asks for the time.
        ResPosScreenState::setClock({});
        ResPosScreenState::setSyncOptions({});
        peer.reset();
        tearDownTerminal();
    }

    // (Plain literals where a slot key holds '#': moc misreads such raw strings.)
    void firstLoadTakesTheMenuAndTheSharedCarts()
    {
        // The two sides disagree on purpose: this terminal has T1 with one dish, the server has
        // three of it, and Pickup #2 is known here only. waitFor finishes the write before the
        // screen is built, so the load finds these carts.
        QCoro::waitFor(services->preferences()->setString(prefkeys::posMasterCarts,
                                                          "{\"T1\":[{\"id\":1,\"qty\":1}],\"Pickup #2\":[]}"));
        auto screen = open(posData(R"({"T1":[{"id":1,"qty":3,"sent_qty":3}]})"));
        QVERIFY(screen->online());
        QCOMPARE(screen->products().size(), 4u);
        QCOMPARE(screen->activeSlot(), QString("T1")); // the first key
        QCOMPARE(screen->totalItems(), 3);             // the server's copy of T1 won
        QCOMPARE(screen->tablePills(), (QStringList{"T1", "Pickup Lounge", "Table"}));
        QCOMPARE(screen->orderPills(), QStringList{"Pickup #2"});
        // Merged, stored and pushed.
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
        const QByteArray stored = services->preferences()->getString(prefkeys::posMasterCarts).value_or("").toUtf8();
        // The stored text is read and written again before the comparison, so white space in it
        // does not matter. The server's count of 3 has replaced the 1 for T1, and Pickup #2 has
        // survived although the server did not send it.
        QCOMPARE(MasterCarts::fromText(stored).value_or(MasterCarts()).toText(),
                 QByteArray("{\"T1\":[{\"id\":1,\"qty\":3,\"sent_qty\":3}],\"Pickup #2\":[]}"));
    }

    // The rows separate two kinds of failure. With status 500 the terminal goes offline; with an
    // answer that arrived but cannot be used it reports a parsing error and stays online.
    void firstLoadFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("online");
        QTest::newRow("no data") << 500 << QByteArray("{}") << "Offline Mode Active." << false;
        QTest::newRow("products not a list") << 200 << QByteArray(R"({"data":{"products":{"a":1}}})")
                                             << "Error parsing POS Data" << true;
        // A shared cart with a line that is not an object: nothing of the answer is used.
        QTest::newRow("a cart line not an object")
            << 200 << QByteArray(R"({"data":{"products":[{"id":1,"name":"Dal"}],"live_carts":{"T1":[{"id":1,"qty":1}],"T2":[3]}}})")
            << "Error parsing POS Data" << true;
    }

    // Builds the screen directly instead of through open(), which returns only after the load has
    // ended, too late for a spy to catch the message. The reply needs the event loop, so a spy
    // attached right after construction is in time.
    void firstLoadFailures()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(bool, online);
        server->respond("GET", "res/pos-data", status, body);
        ResPosScreenState screen;
        QSignalSpy snack(&screen, &ResPosScreenState::snackBar);
        QTRY_VERIFY(!screen.loading());
        // Polled rather than compared at once, so the test does not depend on whether the message
        // comes before or after loading() turns false.
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), message);
        QCOMPARE(screen.online(), online);
        QCOMPARE(screen.sync()->online(), online);
        QVERIFY(screen.products().empty());
        QVERIFY(screen.carts().isEmpty()); // nothing half-read merged
        // That something was not sent can be checked only after giving it time to be sent. Without
        // the pause the next check would pass even if a push were about to follow.
        QTest::qWait(700);
        QVERIFY(server->requestsTo("POST", "res/sync-live-cart").isEmpty()); // nor pushed
    }

    // A back office that takes the request and never answers, or trickles
    // it a byte at a time: the first load gives up after its limit and the
    // screen works offline, spinner gone.
    void hungFirstLoadEndsOffline_data()
    {
        // Two limits are at work: idleMs, the longest silence allowed, and a limit of 3000 ms for
        // the whole read. Silence ends the first row after about 300 ms. In the other rows a byte
        // arrives within the idle limit (100 of 300 ms, 1000 of 1500 ms), so the limit for the
        // whole read has to end them.
        QTest::addColumn<int>("trickleMs"); // 0: never answers
        QTest::addColumn<int>("idleMs");
        QTest::newRow("never answers") << 0 << 300;
        QTest::newRow("a byte every 100 ms") << 100 << 300;
        QTest::newRow("a byte a second") << 1000 << 1500;
    }

    // The elapsed time tells which of the two limits ended the load: 2700 ms is a tenth below the
    // 3000 ms limit, which leaves room for a timer that fires early, and far above the 300 ms of
    // the silent row.
    void hungFirstLoadEndsOffline()
    {
        QFETCH(int, trickleMs);
        QFETCH(int, idleMs);
        QElapsedTimer waited;
        waited.start();
        // The limits belong to ApiService and not to one screen. Both sets are kept here: the
        // write limits are passed on unchanged and the read limits are put back once the load has
        // ended, so later tests do not run with the short ones.
        const ApiService::Limits write = ApiService::restaurantWriteLimits();
        const ApiService::Limits read = ApiService::restaurantReadLimits();
        ApiService::setRestaurantLimits(write, {std::chrono::milliseconds(idleMs), std::chrono::milliseconds(3000)});
        // Even the faster trickle delivers only about 30 bytes in 3 seconds, far less than this
        // body, so the load cannot simply succeed before the limit.
        server->on("GET", "res/pos-data", trickleMs > 0 ? ScriptedHttpServer::Answer::trickle(posData(), trickleMs)
                                                        : ScriptedHttpServer::Answer::hang());
        // Measured before the probe and the screen exist, so whatever they use while waiting
        // counts towards the growth checked below.
        const qint64 before = residentKb();
        EventLoopProbe probe;
        ResPosScreenState screen;
        QSignalSpy snack(&screen, &ResPosScreenState::snackBar);
        QVERIFY(screen.loading());
        // One second more than the limit of 3000 ms, so a load that ends when it should passes and
        // one that ignores the limit fails.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.loading(), 4000);
        ApiService::setRestaurantLimits(write, read);
        // Progress keeps a trickle alive past the idle limit; the limit in all
        // ends it (its timer is a coarse one: up to 5 % early).
        QVERIFY2(trickleMs > 0 ? waited.elapsed() >= 2700 : waited.elapsed() < 2700, qPrintable(QString::number(waited.elapsed())));
        // The screen answered all along, and the wait cost no memory to speak of.
        QVERIFY2(probe.longestGapMs() < 1000, qPrintable(QString("the event loop stalled %1 ms").arg(probe.longestGapMs())));
        QVERIFY2(residentKb() - before < 20 * 1024, qPrintable(QString("grew %1 kB").arg(residentKb() - before)));
        QVERIFY(!screen.online());
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("Offline Mode Active."));
    }

    // A slot's lines as a person sees them: without the order each names.
    static Json withoutOrders(Json lines)
    {
        // Takes either a whole cart or a single line. The argument is a copy, so the screen's cart
        // keeps its order names. Entries that are not objects are passed over, since erasing a
        // member by name throws on them.
        if (lines.is_array())
            for (Json &line : lines)
                if (line.is_object())
                    line.erase(LiveCartSync::kOrderMember);
        if (lines.is_object())
            lines.erase(LiveCartSync::kOrderMember);
        return lines;
    }
    static QSet<QString> ordersOf(const Json &lines)
    {
        // A set, so its size is the number of different orders named in the cart: lines of one
        // order give 1 however many they are, and an empty cart gives 0.
        QSet<QString> orders;
        for (const Json &line : lines)
            orders.insert(LiveCartSync::orderOfLine(line));
        return orders;
    }

    // This menu has no tables and no shared carts, so no slot is active after the load. The first
    // tap has to create Walk-in 1 before it can add the dish; the second finds the same line and
    // raises its count.
    void tapsAddToTheDefaultSlotAndMergeLines()
    {
        auto screen = open(R"({"data":{"products":[{"id":1,"name":"Masala Dosa","selling_price":"120"}]}})");
        QCOMPARE(screen->activeSlot(), QString()); // nothing to choose at load
        screen->handleProductTap("1");
        QCOMPARE(screen->activeSlot(), QString("Walk-in 1"));
        screen->handleProductTap("1");
        QCOMPARE(screen->currentCart().size(), 1u);
        // Compares the encoded text, so the order of the members and the form of the numbers count
        // too: the price sent as the text "120" is held as 120.0. The sku and unit missing from
        // the menu have become "" and "unit".
        QCOMPARE(json::encode(withoutOrders(line(*screen, 0))),
                 QByteArray(R"({"id":1,"name":"Masala Dosa","sku":"","price":120.0,"qty":2,"sent_qty":0,)"
                            R"("unit":"unit","variant":"base","notes":""})"));
        // The line names the order it belongs to, made by this terminal.
        QVERIFY(LiveCartSync::orderOfLine(line(*screen, 0)).startsWith(screen->sync()->clock().terminalId() + '-'));
        screen->handleProductTap("99"); // not on the menu: nothing
        QCOMPARE(screen->totalItems(), 2);
    }

    // The pills' "Booked" marks are looked at again only when a slot becomes
    // booked or free, not on every dish added to a slot already booked.
    void bookedMarksFollowOnlyABookingChange()
    {
        // Needs tables in the answer so there are pills to mark. T1 stays untouched throughout and
        // shows that only the slot in use is marked.
        auto screen = open(R"({"data":{"products":[{"id":1,"name":"Masala Dosa","selling_price":"120"}],)"
                           R"("tables":[{"name":"T1"},{"name":"T2"}]}})");
        // Choosing the slot and adding the first dish together give one change, counted below. The
        // next two taps raise the count from 1 to 3 and give none.
        QSignalSpy redraw(screen->pills(), &ResPosPills::revisionChanged);
        screen->pills()->select("T2");
        screen->handleProductTap("1");
        QCOMPARE(redraw.count(), 1);
        QVERIFY(screen->pills()->booked("T2"));
        QVERIFY(!screen->pills()->booked("T1"));
        screen->handleProductTap("1");
        screen->handleProductTap("1");
        QCOMPARE(redraw.count(), 1);
        // Three dishes are in the cart, so the presses go 3, 2, 1, 0. Only the last one frees the
        // slot, which is why the count rises by one and not by three.
        for (int i = 0; i < 3; ++i)
            screen->decrementProduct("1");
        QCOMPARE(redraw.count(), 2);
        QVERIFY(!screen->pills()->booked("T2"));
    }

    // Cards and the preselected choice are written as label and price in one text, so a right
    // label with a wrong price fails too.
    void variantDialogCards_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("initial");
        // The text "1" counts as permission to sell loose. Half then takes price_per_sub_unit,
        // 180, and Full the selling price, 300.
        QTest::newRow("loose as text 1") << "2" << QStringList{"Half 180", "Full 300"} << "Half 180";
        // With a medium price alone the dialog offers one card but does not preselect it: the
        // choice starts at Base with the ordinary selling price of 60.
        QTest::newRow("medium only: none selected") << "3" << QStringList{"Medium 80"} << "Base 60";
        QTest::newRow("small and large") << "4" << QStringList{"Small 199", "Large 399"} << "Small 199";
    }

    // Reads the signal's arguments by position: 0 is the product's key, 2 the list of cards and 3
    // the choice selected when the dialog opens.
    void variantDialogCards()
    {
        QFETCH(QString, key);
        QFETCH(QStringList, cards);
        QFETCH(QString, initial);
        auto screen = open(posData());
        QSignalSpy dialog(screen.get(), &ResPosScreenState::showVariantModal);
        screen->handleProductTap(key);
        QCOMPARE(dialog.count(), 1);
        QCOMPARE(dialog.at(0).at(0).toString(), key);
        QStringList got;
        for (const QVariant &card : dialog.at(0).at(2).toList())
            got.append(card.toMap().value("label").toString() + " " + QString::number(card.toMap().value("price").toDouble()));
        QCOMPARE(got, cards);
        const QVariantMap selected = dialog.at(0).at(3).toMap();
        QCOMPARE(selected.value("label").toString() + " " + QString::number(selected.value("price").toDouble()), initial);
        QCOMPARE(screen->totalItems(), 0); // the dialog adds, not the tap
    }

    // A line is told apart by product, size and notes together. Four calls give three lines: the
    // two Small pizzas with "no olives" merge to 2 + 1 = 3, while "extra cheese" starts its own.
    void variantsAndNotesMakeTheirOwnLines()
    {
        auto screen = open(posData());
        screen->addVariantToCart("3", "Base", 60, 1, "");          // ADD at once: plain name
        screen->addVariantToCart("4", "Small", 199, 2, "no olives");
        screen->addVariantToCart("4", "Small", 199, 1, "no olives"); // same size and notes: one line
        screen->addVariantToCart("4", "Small", 199, 1, "extra cheese");
        QCOMPARE(screen->currentCart().size(), 3u);
        QCOMPARE(json::toText(line(*screen, 0).at("name")), QString("Lassi"));
        QCOMPARE(json::toText(line(*screen, 1).at("name")), QString("Pizza (Small)"));
        QCOMPARE(line(*screen, 1).at("qty").get<int>(), 3);
        // Counted over the product's lines, 3 with "no olives" and 1 with "extra cheese", as the
        // product card shows one number for the dish.
        QCOMPARE(screen->cartQuantity("4"), 4);
        // 60 + 4 × 199 = 856; + 2.5 % + 2.5 % = 898.8 → 899
        QCOMPARE(screen->money().total, 899.0);
    }

    // The cart starts with Small at 2 and Large at 1, both of product 4. The search goes from the
    // end, so the first press takes the Large and the next two bring the Small from 2 to 0, where
    // its line goes as well.
    void minusTakesFromTheLastLineOfTheProduct()
    {
        auto screen = open(posData());
        screen->addVariantToCart("4", "Small", 199, 2, "");
        screen->addVariantToCart("4", "Large", 399, 1, "");
        screen->decrementProduct("4"); // the Large line, qty 1: removed
        QCOMPARE(screen->currentCart().size(), 1u);
        screen->decrementProduct("4");
        QCOMPARE(line(*screen, 0).at("qty").get<int>(), 1);
        screen->decrementProduct("4");
        QCOMPARE(screen->currentCart(), Json::array()); // the slot keeps an empty cart
        // An empty cart under a kept key is a different state from a missing key. Code that takes
        // the last dish away must leave the slot itself in place.
        QVERIFY(screen->carts().contains(screen->activeSlot()));
        screen->decrementProduct("4"); // nothing left: nothing happens
        QCOMPARE(screen->currentCart(), Json::array());
    }

    void orderSlotsAreNumberedAndListedAsText()
    {
        // Pickup #1 and #10 are taken, so the new slot gets the lowest free number, 2, and not 11
        // or a number made from the count of slots.
        auto screen = open(posData("{\"Pickup #1\":[],\"Pickup #10\":[],\"Pickup Lounge\":[{\"id\":1,\"qty\":1}]}"));
        screen->createOrderSlot("Pickup");
        QCOMPARE(screen->activeSlot(), QString("Pickup #2"));
        screen->createOrderSlot("Delivery");
        QCOMPARE(screen->activeSlot(), QString("Delivery #1"));
        // A table named like an order is only a table pill.
        QCOMPARE(screen->orderPills(), (QStringList{"Delivery #1", "Pickup #1", "Pickup #10", "Pickup #2"}));
        QVERIFY(screen->slotBooked("Pickup Lounge"));
        // Having a key does not make a slot booked; its cart must hold something.
        QVERIFY(!screen->slotBooked("Pickup #1"));
        // T1 is a table of the menu but has no cart among the shared ones. It can be chosen all
        // the same and reads as empty.
        screen->selectSlot("T1");
        QCOMPARE(screen->activeSlot(), QString("T1"));
        QCOMPARE(screen->totalItems(), 0);
    }

    // Covers the veg mark and the price on a product card. "Non-Veg" contains "veg", so the
    // non-veg reading has to win over the plain one. Prices are rounded to whole numbers with
    // halves going up: 98.5 gives 99 and 99.5 gives 100, where rounding to even would give 98 for
    // the first.
    void cardTexts_data()
    {
        QTest::addColumn<QByteArray>("product");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("price");
        QTest::newRow("veg, text price") << QByteArray("{\"sku\":\"Pure VEG\",\"selling_price\":\"120\"}") << "veg" << "120";
        QTest::newRow("non-veg with dash") << QByteArray("{\"sku\":\"Non-Veg\",\"selling_price\":98.5}") << "nonveg" << "99";
        QTest::newRow("nonveg word") << QByteArray("{\"sku\":\"NONVEG thali\",\"selling_price\":99.5}") << "nonveg" << "100";
        QTest::newRow("neither") << QByteArray("{\"sku\":\"Drinks\",\"selling_price\":0.49}") << "" << "0";
        QTest::newRow("no sku, small price wins") << QByteArray("{\"selling_price\":250,\"price_small\":199.5}") << "" << "200";
        QTest::newRow("price not numeric") << QByteArray("{\"sku\":\"\",\"selling_price\":\"abc\"}") << "" << "0";
    }

    // Both functions are static and work from the record alone, so no screen is opened. A record
    // without a sku is passed on as an empty text, as in the row with the small price.
    void cardTexts()
    {
        QFETCH(QByteArray, product);
        QFETCH(QString, mark);
        QFETCH(QString, price);
        const Json record = *json::parse(product);
        QCOMPARE(ResPosScreenState::vegMark(json::toText(record.value("sku", Json("")))), mark);
        QCOMPARE(ResPosScreenState::cardPriceText(record), price);
    }

    // The steps build on each other in one screen: search by sku, search by name, closing the
    // search, and then the categories. The full list at the end proves that neither filter is left
    // behind.
    void searchAndCategoriesFilterByNameAndSku()
    {
        auto screen = open(posData());
        // Reads the rows from the list model, because the filters act there, and collects them
        // afresh on each call so the names match the filter of that moment.
        auto shown = [&] {
            QStringList names;
            auto *model = screen->productModel();
            for (int i = 0; i < model->rowCount(); ++i)
                names.append(model->data(model->index(i), ResProductListModel::NameRole).toString());
            return names;
        };
        QCOMPARE(shown(), (QStringList{"Masala Dosa", "Chicken Biryani", "Lassi", "Pizza"}));
        // The categories are the skus in the order of the menu. Pizza has no sku and so adds no
        // category, but it still appears while no filter is set.
        QCOMPARE(screen->categories(), (QStringList{"VEG", "NON-VEG", "Drinks"}));
        screen->setSearching(true);
        // A search matches part of the text, so "veg" finds "NON-VEG" as well as "VEG". A category
        // is compared as a whole, as the "drinks" step below shows.
        screen->setSearchQuery("veg"); // the sku, any case
        QCOMPARE(shown(), (QStringList{"Masala Dosa", "Chicken Biryani"}));
        screen->setSearchQuery("PIZ");
        QCOMPARE(shown(), (QStringList{"Pizza"}));
        screen->setSearching(false); // closing clears the query
        QCOMPARE(screen->searchQuery(), QString());
        screen->tapAllCategories();
        QVERIFY(screen->categoriesExpanded());
        screen->selectCategory("drinks"); // exact, with case
        QCOMPARE(shown(), QStringList());
        screen->selectCategory("Drinks");
        QCOMPARE(shown(), (QStringList{"Lassi"}));
        // With a category chosen, this tap returns to the full list and folds the row, whereas the
        // first tap above unfolded it.
        screen->tapAllCategories();
        QCOMPARE(screen->selectedCategory(), QString("All"));
        QVERIFY(!screen->categoriesExpanded());
        QCOMPARE(shown().size(), 4);
    }

    void swapMovesTheWholeOrder_data()
    {
        QTest::addColumn<QByteArray>("carts");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("targetAfter");
        // In the merge row these two meet: 1 + 2 gives qty 3, and no sent count + 1 gives sent_qty
        // 1. That member stands last in the expected text because the target's line did not have
        // it before. The target's name "Dosa" stays too.
        const QByteArray dosa2 = "{\"id\":1,\"name\":\"Masala Dosa\",\"qty\":2,\"sent_qty\":1,\"variant\":\"base\",\"notes\":\"crisp\"}";
        const QByteArray dosa1 = "{\"id\":1,\"name\":\"Dosa\",\"qty\":1,\"variant\":\"base\",\"notes\":\"\"}";
        const QByteArray lassi = "{\"id\":3,\"name\":\"Lassi\",\"qty\":1,\"sent_qty\":0,\"variant\":\"Base\",\"notes\":\"\"}";
        // The same product id as the plain dosa but another variant, so it must stay a line of its
        // own and not be summed.
        const QByteArray half = "{\"id\":1,\"name\":\"Masala Dosa (Half)\",\"qty\":1,\"sent_qty\":0,\"variant\":\"Half\",\"notes\":\"\"}";
        // Same id and variant: counts summed into the target's line, its notes kept; a missing sent_qty counts 0.
        QTest::newRow("merge") << "{\"T1\":[" + dosa2 + "," + lassi + "],\"T2\":[" + dosa1 + "]}" << "T2"
                               << "[{\"id\":1,\"name\":\"Dosa\",\"qty\":3,\"variant\":\"base\",\"notes\":\"\",\"sent_qty\":1}," + lassi + "]";
        QTest::newRow("other variant appended") << "{\"T1\":[" + half + "],\"T2\":[" + dosa1 + "]}" << "T2"
                                                << "[" + dosa1 + "," + half + "]";
        // The lounge is a table of the menu that has no cart yet, so the swap has to create the
        // target's entry.
        QTest::newRow("target without entry") << "{\"T1\":[" + lassi + "]}" << "Pickup Lounge" << "[" + lassi + "]";
    }

    void swapMovesTheWholeOrder()
    {
        QFETCH(QByteArray, carts);
        QFETCH(QString, target);
        QFETCH(QByteArray, targetAfter);
        auto screen = open(posData(carts));
        screen->selectSlot("T1");
        // Created after the load and the choice of T1, so the message counted below can come only
        // from the swap.
        QSignalSpy snack(screen.get(), &ResPosScreenState::snackBar);
        screen->swapTo(target);
        QCOMPARE(screen->activeSlot(), target);
        // Order names are made while the test runs and cannot be written into the expected text.
        // They are taken out here and checked on their own in the next step.
        QCOMPARE(json::encode(withoutOrders(screen->currentCart())), targetAfter);
        QCOMPARE(ordersOf(screen->currentCart()).size(), 1); // one order, one bill
        QCOMPARE(screen->carts().cart("T1"), Json::array()); // the source keeps its key, empty
        QVERIFY(screen->carts().contains("T1"));
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), "Swapped to " + target);
        QCOMPARE(snack.at(0).at(1).toString(), QString("success"));
    }

    void swapCandidatesListTablesThenOtherSlots()
    {
        // T1 is both a table and a shared cart, yet it must be offered once. Tables come in menu
        // order and the other slots in the order of the carts, so Pickup #1 stands before Delivery
        // #2, unlike in the sorted order pills. The active slot is left out.
        auto screen = open(posData("{\"Pickup #1\":[],\"T1\":[],\"Delivery #2\":[{\"id\":1,\"qty\":1}]}"));
        screen->selectSlot("Pickup #1");
        QCOMPARE(screen->swapCandidates(), (QStringList{"T1", "Pickup Lounge", "Table", "Delivery #2"}));
        screen->selectSlot("T1");
        QCOMPARE(screen->swapCandidates(), (QStringList{"Pickup Lounge", "Table", "Pickup #1", "Delivery #2"}));
    }

    // Follows one line's qty and sent_qty through the whole life of a ticket. A ticket carries
    // only the difference between the two, and sent_qty moves only when a printer has taken the
    // ticket.
    void kitchenTicketGoesOutOnceAndMarksWhatWasSent()
    {
        // A printer on loopback that keeps every byte of every connection.
        QTcpServer printer;
        QVERIFY(printer.listen(QHostAddress::LocalHost, 0));
        QList<QByteArray> received;
        connect(&printer, &QTcpServer::newConnection, [&] {
            QTcpSocket *socket = printer.nextPendingConnection();
            received.append(QByteArray());
            // The handler keeps the index of its connection's entry and not a reference to it,
            // since a later append may move the list's elements.
            const qsizetype slot = received.size() - 1;
            connect(socket, &QTcpSocket::readyRead, [&, socket, slot] { received[slot] += socket->readAll(); });
        });
        // Listening and closing again yields a port on which nothing answers, so a connection to
        // the Bar printer is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 closedPort = closed.serverPort();
        closed.close();
        QCoro::waitFor(services->preferences()->setString(
            prefkeys::printersList,
            QString("[{\"name\":\"Kitchen\",\"ip\":\"127.0.0.1\",\"port\":\"%1\"},"
                    "{\"name\":\"Bar\",\"ip\":\"127.0.0.1\",\"port\":\"%2\"}]")
                .arg(printer.serverPort()).arg(closedPort)));
        // Starts with qty 2 and sent_qty 2, so there is nothing new for the kitchen until dishes
        // are added.
        auto screen = open(posData("{\"T1\":[{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"VEG\",\"price\":120.0,"
                                   "\"qty\":2,\"sent_qty\":2,\"unit\":\"plate\",\"variant\":\"base\",\"notes\":\"\"}]}"));
        QSignalSpy errors(screen.get(), &ResPosScreenState::showErrorModal);
        QSignalSpy choice(screen.get(), &ResPosScreenState::showKotPrinterChoice);
        QSignalSpy success(screen.get(), &ResPosScreenState::showKotSuccess);

        // The two refusals are told apart by their texts: an empty cart, and a cart whose dishes
        // have all been sent.
        screen->selectSlot("Pickup #9"); // no such slot: empty cart
        screen->printKot();
        screen->selectSlot("T1");
        screen->printKot(); // all sent already
        QCOMPARE(errors.count(), 2);
        QCOMPARE(errors.at(0).at(0).toString(), QString("Cart is empty! Nothing to print."));
        QCOMPARE(errors.at(1).at(0).toString(), QString("No new items to send to Kitchen."));

        // The taps bring qty to 4 while sent_qty stays 2, which leaves two new dishes for the
        // ticket. With two printers set up, printKot() asks which to use and sends nothing itself.
        screen->handleProductTap("1");
        screen->handleProductTap("1");
        screen->printKot();
        QCOMPARE(choice.count(), 1);
        QCOMPARE(choice.at(0).at(0).toList().size(), 2);
        QCOMPARE(choice.at(0).at(0).toList().at(0).toMap().value("name").toString(), QString("Kitchen"));

        // The Bar printer refuses: nothing is marked, the same dishes can go again.
        screen->sendKotTo(1);
        QTRY_COMPARE(errors.count(), 3);
        QCOMPARE(errors.at(2).at(0).toString(), QString("Bar is offline or out of paper."));
        QCOMPARE(line(*screen, 0).at("sent_qty").get<int>(), 2);

        screen->printKot();
        QCOMPARE(choice.count(), 2);
        // The number is the printer's place in the stored list: 0 is Kitchen, 1 was Bar.
        screen->sendKotTo(0);
        // The call returns while the ticket is still on its way. kotSending() is what holds back
        // the second press that follows.
        QVERIFY(screen->kotSending());
        screen->printKot(); // a second press while the ticket is on its way: nothing
        screen->sendKotTo(0);
        QCOMPARE(choice.count(), 2);
        QTRY_COMPARE(success.count(), 1);
        // Polled because the printer's side may read its last bytes after the screen reports
        // success. The length 4 is given because the sequence ends in a zero byte, at which a
        // plain literal would be cut short.
        QTRY_VERIFY(!received.isEmpty() && received.first().endsWith(QByteArray("\x1d\x56\x42\x00", 4)));
        QVERIFY(received.first().contains("Masala Dosa"));
        QVERIFY(received.first().contains("Table/Type: T1"));
        QCOMPARE(success.at(0).at(1).toString(), QString("Kitchen"));
        QCOMPARE(success.at(0).at(0).toList().size(), 1);
        // The ticket names the 2 new dishes and not the 4 in the cart; after it, sent_qty has
        // caught up with qty.
        QCOMPARE(success.at(0).at(0).toList().at(0).toMap().value("qty").toInt(), 2);
        QCOMPARE(line(*screen, 0).at("sent_qty").get<int>(), 4);
        QVERIFY(screen->showKotOverlay());
        // The overlay has to close by itself; nothing in the test dismisses it.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->showKotOverlay(), 3000);
        screen->printKot();
        QCOMPARE(errors.last().at(0).toString(), QString("No new items to send to Kitchen."));
        // Leaves time for a second ticket to arrive, so that the count of connections below can
        // show one.
        QTest::qWait(100);
        QCOMPARE(received.size(), 1); // one ticket reached the printer
    }

    // A printer set to print as an image gets the ticket as GS v 0 bands as
    // wide as its roll, whose text reads back (by OCR) as the dishes in their
    // own scripts; a text printer still gets the text.
    void kitchenTicketAsAnImage()
    {
        if (QStandardPaths::findExecutable("tesseract").isEmpty())
            QSKIP("tesseract (tesseract-ocr-hin, tesseract-ocr-tam) is not installed");
        QTcpServer imagePrinter, textPrinter;
        QVERIFY(imagePrinter.listen(QHostAddress::LocalHost, 0));
        QVERIFY(textPrinter.listen(QHostAddress::LocalHost, 0));
        QHash<QTcpServer *, QByteArray> received;
        // One handler serves both printers and files the bytes under the server they came in on,
        // so each printer's ticket can be looked at separately.
        for (QTcpServer *printer : {&imagePrinter, &textPrinter})
            connect(printer, &QTcpServer::newConnection, [&received, printer] {
                QTcpSocket *socket = printer->nextPendingConnection();
                connect(socket, &QTcpSocket::readyRead, [&received, printer, socket] { received[printer] += socket->readAll(); });
                // The printer closes its end of the connection once the sender has finished
                // sending.
                connect(socket, &QTcpSocket::readChannelFinished, socket, [socket] { socket->disconnectFromHost(); });
            });
        // arg() fills the lowest numbered marker first, so the values follow %1, %2, %3 although
        // %3 stands earlier in the text. The second printer has neither the image setting nor a
        // paper width.
        QCoro::waitFor(services->preferences()->setString(
            prefkeys::printersList,
            QString("[{\"name\":\"Kitchen\",\"ip\":\"127.0.0.1\",\"port\":\"%1\",\"print_as_image\":true,"
                    "\"paper_width_mm\":%3},{\"name\":\"Bar\",\"ip\":\"127.0.0.1\",\"port\":\"%2\"}]")
                .arg(imagePrinter.serverPort()).arg(textPrinter.serverPort()).arg(80)));
        // The dish names are in Devanagari and Tamil, so the image is tested with scripts whose
        // letters have to be shaped and joined when drawn.
        auto screen = open(R"({"data":{"products":[{"id":1,"name":"पनीर टिक्का","selling_price":"260"},)"
                           R"({"id":2,"name":"மசாலா தோசை","selling_price":"120"}],"tables":[{"name":"T1"}]}})");
        QSignalSpy success(screen.get(), &ResPosScreenState::showKotSuccess);
        screen->handleProductTap("1");
        screen->handleProductTap("2");
        screen->printKot();
        screen->sendKotTo(0);
        QTRY_COMPARE_WITH_TIMEOUT(success.count(), 1, 10000);
        const QByteArray bytes = received.value(&imagePrinter);
        // Both sequences contain a zero byte, so their lengths are given; without them the
        // comparison would stop short of it.
        QVERIFY(bytes.startsWith(QByteArray("\x1d\x76\x30\x00", 4)));
        QVERIFY(bytes.endsWith(QByteArray("\n\n\n\x1d\x56\x42\x00", 7)));
        QVERIFY(!bytes.contains("Table/Type")); // no text went out
        // Turns the bands sent to the printer back into a picture, so the checks see what would be
        // on paper and not what the drawing code meant to send.
        const QImage image = kitchen_raster::decode(bytes);
        QCOMPARE(image.width(), 576); // 80 mm
        QVERIFY(image.height() > 200);

        // Read back: twice the size, as OCR wants characters a little larger than a roll's.
        QTemporaryDir ocrDir;
        const QString png = ocrDir.filePath("ticket.png");
        QVERIFY(image.convertToFormat(QImage::Format_Grayscale8)
                    .scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .save(png));
        QProcess ocr;
        // The ticket mixes scripts, so the three languages are loaded together. Page mode 6 reads
        // the image as one even block of text.
        ocr.start("tesseract", {png, "stdout", "-l", "hin+tam+eng", "--psm", "6"});
        QVERIFY(ocr.waitForFinished(60000));
        // simplified() turns line breaks and runs of spaces into single spaces, so the searches
        // below do not depend on how the text was broken into lines.
        const QString text = QString::fromUtf8(ocr.readAllStandardOutput()).simplified();
        // Saved before the text is checked, so that the image of a ticket that fails is kept too.
        // The variable's value is the file to write.
        if (qEnvironmentVariableIsSet("KASSORA_KEEP_TICKET_IMAGE"))
            image.save(qEnvironmentVariable("KASSORA_KEEP_TICKET_IMAGE"));
        // Stops before the table's number, so the reading of a single digit does not decide the
        // test.
        QVERIFY2(text.contains("Table/Type: T"), qPrintable(text));
        QVERIFY2(text.contains("पनीर"), qPrintable(text));
        QVERIFY2(text.contains("மசாலா"), qPrintable(text));

        // The text printer gets the ticket as text, as always.
        screen->handleProductTap("1");
        // The earlier ticket marked both dishes as sent, so this one holds only the dish just
        // tapped; that is why only its name is looked for.
        screen->printKot();
        screen->sendKotTo(1);
        QTRY_COMPARE_WITH_TIMEOUT(success.count(), 2, 10000);
        const QByteArray ticket = received.value(&textPrinter);
        QVERIFY(ticket.startsWith("\n" + QByteArray(48, '=') + "\n"));
        QVERIFY(ticket.contains(QString("पनीर टिक्का").toUtf8()));
        QVERIFY(ticket.endsWith(QByteArray("\n\n\n\n\x1d\x56\x42\x00", 8)));
        QVERIFY(!ticket.contains(QByteArray("\x1d\x76\x30", 3)));
    }

    // A new dish is in the cart, so neither the empty-cart nor the nothing-new message applies and
    // the check reaches the printers. The list is stored as empty, and the error comes at once.
    void kitchenTicketNeedsAPrinter()
    {
        QCoro::waitFor(services->preferences()->setString(prefkeys::printersList, "[]"));
        auto screen = open(posData());
        QSignalSpy errors(screen.get(), &ResPosScreenState::showErrorModal);
        screen->handleProductTap("1");
        screen->printKot();
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QString("No printers found! Please add a printer in settings."));
    }

    // The rows separate two questions: whether the sale is queued and which number the receipt
    // shows. A yes without an invoice number gives a number made here but queues nothing, since
    // the back office has the sale. A refusal with status 200 is queued just like a server error.
    void checkoutPlacesTheOrderOnlineOrQueuesIt_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("invoice"); // "OFF" for an offline id
        QTest::newRow("accepted") << 200 << QByteArray("{\"status\":true,\"invoice\":\"INV-9\"}") << false << "INV-9";
        QTest::newRow("accepted without invoice") << 200 << QByteArray("{\"status\":true}") << false << "OFF";
        QTest::newRow("refused") << 200 << QByteArray("{\"status\":false,\"message\":\"no\"}") << true << "OFF";
        QTest::newRow("server error") << 500 << QByteArray("oops") << true << "OFF";
    }

    void checkoutPlacesTheOrderOnlineOrQueuesIt()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, queued);
        QFETCH(QString, invoice);
        server->respond("POST", "res/sales", status, answer);
        auto screen = open(posData());
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        // A table needs no customer, so checkout goes straight to placing the order.
        screen->selectSlot("T1");
        screen->handleProductTap("1");
        screen->handleProductTap("1");
        screen->checkout("");
        QVERIFY(screen->loading()); // PLACE ORDER shows its spinner
        screen->checkout(""); // a second press meanwhile places nothing
        QTRY_COMPARE(receipt.count(), 1);
        // Counts the requests after the receipt has appeared, so a sale started by the second
        // press would be seen here.
        QCOMPARE(server->requestsTo("POST", "res/sales").size(), 1);
        const QVariantMap shown = receipt.at(0).at(0).toMap();
        if (invoice == "OFF")
            QVERIFY(shown.value("invoice").toString().startsWith("OFF-"));
        else
            QCOMPARE(shown.value("invoice").toString(), invoice);
        QCOMPARE(shown.value("total").toDouble(), 252.0); // 240 + 2.5 % + 2.5 %
        QCOMPARE(shown.value("paid").toDouble(), 252.0);  // empty field: the total
        QCOMPARE(shown.value("due").toDouble(), 0.0);
        QCOMPARE(shown.value("customerName").toString(), QString("Walk-in"));
        QCOMPARE(shown.value("slot").toString(), QString("T1"));
        QCOMPARE(shown.value("lines").toList().size(), 1);
        // A table is emptied and stays active.
        QVERIFY(!screen->loading());
        QCOMPARE(screen->activeSlot(), QString("T1"));
        QVERIFY(screen->carts().contains("T1"));
        QCOMPARE(screen->currentCart(), Json::array());
        // The queue is optional, and it is checked for presence before its size is read. With
        // nothing waiting it is an empty list and not absent.
        const std::optional<Json> queue = screen->offlineSales()->queued();
        QVERIFY(queue);
        QCOMPARE(queue->size(), queued ? size_t(1) : size_t(0));
        // The queued sale carries the number printed on the receipt, so the customer's paper can
        // be matched with the sale once it is sent.
        if (queued)
            QCOMPARE(queue->at(0).value("offline_id", std::string()), shown.value("invoice").toString().toStdString());
    }

    // The back office knows the order as paid already (another terminal sold
    // it a moment ago): its message is shown, nothing is queued, nothing is
    // printed, and the cart waits for the other sale's news.
    void checkoutOfAnOrderPaidElsewhereQueuesNothing()
    {
        // A 409 with already_paid is treated differently from the plain refusal in the rows above,
        // which is queued. Queueing this one would send an order that is already paid a second
        // time.
        server->respond("POST", "res/sales", 409,
                        R"({"status":false,"already_paid":true,"invoice":"RES-2027-000031",)"
                        R"("message":"This order was paid already (RES-2027-000031)."})");
        auto screen = open(posData());
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        QSignalSpy refused(screen.get(), &ResPosScreenState::showErrorModal);
        screen->selectSlot("T1");
        screen->handleProductTap("1");
        // A copy taken before the checkout, with order names and counts, so the comparison below
        // shows that nothing in the cart was touched.
        const Json held = screen->currentCart();
        screen->checkout("");
        QTRY_COMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), QString("This order was paid already (RES-2027-000031)."));
        QCOMPARE(receipt.count(), 0);
        QVERIFY(!screen->loading());
        QCOMPARE(screen->currentCart(), held);
        QCOMPARE(screen->offlineSales()->queued()->size(), size_t(0));
    }

    // Dishes another terminal added while the sale was on its way stay, as
    // a new order; the sold ones go.
    void checkoutKeepsWhatWasAddedMeanwhile()
    {
        // The delay of 400 ms opens a gap between the request and its answer in which the cart can
        // change.
        ScriptedHttpServer::Answer slow;
        slow.body = R"({"status":true,"invoice":"RES-7"})";
        slow.delayMs = 400;
        server->on("POST", "res/sales", slow);
        auto screen = open(posData());
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        screen->selectSlot("T1");
        screen->handleProductTap("1");
        // Read before the checkout, because afterwards the sold lines are no longer there to ask.
        const QString sold = LiveCartSync::orderOfLine(screen->currentCart().at(0));
        screen->checkout("");
        // Waits until the request has reached the server. What is being sold is then fixed, and
        // the line added next cannot be part of it.
        QTRY_COMPARE(server->requestsTo("POST", "res/sales").size(), 1);
        // The new line names the same order as the sold one, as another terminal would send it.
        // The order name therefore cannot tell sold from added; the line has to be kept and then
        // given to a new order.
        Json added = MasterCarts::makeLine(Json(2), "Tea", "", 20.0, 1, "unit", "base", "");
        added[LiveCartSync::kOrderMember] = sold.toStdString();
        screen->carts().entry("T1").push_back(added); // as a datagram would bring it
        QTRY_COMPARE(receipt.count(), 1);
        QCOMPARE(screen->currentCart().size(), 1u);
        QCOMPARE(json::memberText(screen->currentCart().at(0), "name"), QString("Tea"));
        // A new order: its lines are not the paid one's.
        QVERIFY(LiveCartSync::orderOfLine(screen->currentCart().at(0)) != sold);
        QVERIFY(!LiveCartSync::orderOfLine(screen->currentCart().at(0)).isEmpty());
    }

    // Goes through the checks in their order: an empty cart is refused before the customer is
    // asked for, and without a customer the sheet opens and no request is made.
    void checkoutOfAPickupNeedsACustomerThenRemovesTheSlot()
    {
        server->respond("POST", "res/sales", 200, "{\"status\":true,\"invoice\":\"INV-10\"}");
        QByteArray data = posData("{\"Pickup #1\":[],\"T1\":[]}");
        // Puts two customers into the ready-made answer. The searched text must match what
        // posData() writes, or the list stays empty and the searches below fail.
        data.replace("\"customers\":[]", "\"customers\":[{\"id\":7,\"name\":\"Asha Verma\",\"mobile\":\"98450 12345\"},"
                                         "{\"id\":8,\"name\":\"Ravi\",\"mobile\":\"90000\"}]");
        auto screen = open(data);
        QSignalSpy errors(screen.get(), &ResPosScreenState::showErrorModal);
        QSignalSpy sheet(screen.get(), &ResPosScreenState::showCustomerModal);
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        screen->selectSlot("Pickup #1");
        screen->checkout("");
        QCOMPARE(errors.count(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), QString("Cart is empty! Cannot checkout."));
        screen->handleProductTap("1");
        screen->checkout("100");
        QCOMPARE(sheet.count(), 1);
        QCOMPARE(server->requestsTo("POST", "res/sales").size(), 0);

        // The sheet's search: name in any case, or mobile digits as typed.
        QCOMPARE(screen->searchCustomers("ASHA").size(), 1);
        QCOMPARE(screen->searchCustomers("12345").size(), 1);
        // Both mobiles contain a 9, so both customers match. The empty search in the next step
        // lists them all as well.
        QCOMPARE(screen->searchCustomers("9").size(), 2);
        QCOMPARE(screen->searchCustomers("").size(), 2);
        QCOMPARE(screen->searchCustomers("xyz").size(), 0);
        // A customer is chosen by the key in the search result and not by the row, so the choice
        // does not depend on how the list is filtered.
        screen->chooseCustomer(screen->searchCustomers("asha").at(0).toMap().value("key").toString());
        QCOMPARE(screen->customerName(), QString("Asha Verma"));

        // The amount typed is what the receipt shows as paid. It is less than the total of 126
        // (120 + 3 + 3), and the order is placed all the same.
        screen->checkout("100");
        QTRY_COMPARE(receipt.count(), 1);
        const QVariantMap shown = receipt.at(0).at(0).toMap();
        QCOMPARE(shown.value("paid").toDouble(), 100.0);
        QCOMPARE(shown.value("customerName").toString(), QString("Asha Verma"));
        QCOMPARE(shown.value("mobile").toString(), QString("98450 12345"));
        // The pickup slot is gone; the oldest remaining slot is active; the customer is cleared.
        QVERIFY(!screen->carts().contains("Pickup #1"));
        QCOMPARE(screen->activeSlot(), QString("T1"));
        QCOMPARE(screen->customerName(), QString());
        // The request still names the slot, although it has been removed from the carts by the
        // time this is read.
        const Json sent = *json::parse(server->requestsTo("POST", "res/sales").at(0).body);
        QCOMPARE(sent.value("table_name", std::string()), std::string("Pickup #1"));
    }

    // The receipt's PRINT: remembered printer, picker, what is remembered
    // and what the cashier sees. Answers: P printed, N the printer said no,
    // F no answer in time.
    void receiptPrintOnTheSystemPrinter_data()
    {
        // The letters in answers are used up one per attempt. A remembered printer is tried first,
        // and the picker opens if it fails; with none remembered the picker opens at once. A
        // picked printer that fails is not followed by another picker, hence picks is never above
        // 1.
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<QString>("answers");
        QTest::addColumn<int>("pick"); // PrinterPick::Status
        QTest::addColumn<int>("picks");
        QTest::addColumn<QString>("outcome"); // "success", "stays" or the error shown
        QTest::addColumn<QString>("storedUrl");
        // The same text as the fake gives for F. It is expected as the second line of the message,
        // under the general one.
        const QString timedOut = "The printer did not answer within 5 seconds.";
        QTest::newRow("remembered prints") << true << "P" << int(PrinterPick::Cancelled) << 0 << "success" << "Counter";
        QTest::newRow("remembered refuses, picked prints")
            << true << "NP" << int(PrinterPick::Picked) << 1 << "success" << "Kitchen_Laser";
        QTest::newRow("remembered silent, picked prints")
            << true << "FP" << int(PrinterPick::Picked) << 1 << "success" << "Kitchen_Laser";
        QTest::newRow("remembered silent, picker cancelled")
            << true << "F" << int(PrinterPick::Cancelled) << 1 << "stays" << "Counter";
        // Cancelling leaves things as they were: the receipt dialog stays open, no message appears
        // and the stored printer is unchanged.
        QTest::newRow("nothing remembered, cancelled") << false << "" << int(PrinterPick::Cancelled) << 1 << "stays" << "";
        // The picked printer is remembered even though this attempt failed, so it is the first to
        // be tried next time.
        QTest::newRow("picked says no") << false << "N" << int(PrinterPick::Picked) << 1
                                        << "Printer Error: Could not connect to printer." << "Kitchen_Laser";
        QTest::newRow("picked silent") << false << "F" << int(PrinterPick::Picked) << 1
                                       << "Printing failed! Please check connection.\n" + timedOut << "Kitchen_Laser";
        QTest::newRow("picker fails") << false << "" << int(PrinterPick::Failed) << 1
                                      << "Printing failed! Please check connection.\nThe scheduler is not running." << "";
    }

    void receiptPrintOnTheSystemPrinter()
    {
        QFETCH(bool, remembered);
        QFETCH(QString, answers);
        QFETCH(int, pick);
        QFETCH(int, picks);
        QFETCH(QString, outcome);
        QFETCH(QString, storedUrl);
        auto printing = std::make_unique<FakePrintService>();
        // Ownership moves to the services in the next step. This plain pointer is kept to script
        // the fake and read its records, and is valid as long as the services hold it.
        FakePrintService *fake = printing.get();
        services->setPrintService(std::move(printing));
        Preferences *prefs = services->preferences();
        if (remembered) {
            QCoro::waitFor(prefs->setString(prefkeys::usbPrinterUrl, "Counter"));
            QCoro::waitFor(prefs->setString(prefkeys::usbPrinterName, "Counter printer"));
        }
        for (const QChar answer : answers) {
            if (answer == 'P')
                fake->directAnswers.append(DirectPrint{DirectPrint::Printed, {}});
            else if (answer == 'N')
                fake->directAnswers.append(DirectPrint{DirectPrint::NotPrinted, "not accepting jobs"});
            else
                fake->directAnswers.append(DirectPrint{DirectPrint::Failed, "The printer did not answer within 5 seconds."});
        }
        // Set in all rows, also where the picker should not open; the picks count is what shows
        // whether it did.
        fake->pick = {PrinterPick::Status(pick), {"Kitchen_Laser", "Kitchen laser"},
                      pick == PrinterPick::Failed ? "The scheduler is not running." : ""};

        auto screen = open(posData());
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        QSignalSpy closed(screen.get(), &ResPosScreenState::closeReceiptDialog);
        QSignalSpy success(screen.get(), &ResPosScreenState::showSuccessModal);
        QSignalSpy errors(screen.get(), &ResPosScreenState::showErrorModal);
        screen->selectSlot("T1");
        screen->handleProductTap("1");
        // Shows a receipt without placing a sale, which is why the print jobs below are named
        // ESTIMATE.
        screen->printBill("");
        QCOMPARE(receipt.count(), 1);
        // printReceipt() takes the id handed out with the dialog and ignores one that is no longer
        // on show, so it is read from the signal here.
        screen->printReceipt(receipt.at(0).at(0).toMap().value("receiptId").toInt());
        QTRY_VERIFY(!screen->receiptPrinting());

        QCOMPARE(fake->picks, picks);
        // One job for each scripted answer: no attempt was skipped and none was made beyond them.
        QCOMPARE(fake->directJobs.size(), qsizetype(answers.size()));
        for (const FakePrintService::DirectJob &job : fake->directJobs) {
            QVERIFY(job.pdf.startsWith("%PDF"));
            QCOMPARE(job.jobName, QString("Receipt_ESTIMATE"));
            QCOMPARE(job.limit, std::chrono::milliseconds(5000));
        }
        // Proves the order of attempts: the stored printer came first, and the picked one only
        // after it.
        if (remembered && !answers.isEmpty())
            QCOMPARE(fake->directJobs.at(0).printer.url, QString("Counter"));
        // In the rows that stay, neither success nor error may be shown. In the others the dialog
        // closes, with exactly one of the two messages.
        if (outcome == "stays") {
            QCOMPARE(closed.count(), 0);
            QCOMPARE(success.count() + errors.count(), 0);
        } else {
            QCOMPARE(closed.count(), 1);
            QCOMPARE(success.count(), outcome == "success" ? 1 : 0);
            QCOMPARE(errors.count(), outcome == "success" ? 0 : 1);
            if (outcome != "success")
                QCOMPARE(errors.at(0).at(0).toString(), outcome);
        }
        // A preference that was never stored reads as empty here, which is how the rows without a
        // printer to remember are written.
        QCOMPARE(prefs->getString(prefkeys::usbPrinterUrl).value_or(QString()), storedUrl);
        if (storedUrl == "Kitchen_Laser")
            QCOMPARE(prefs->getString(prefkeys::usbPrinterName), std::optional<QString>("Kitchen laser"));
    }

    void printActsOnTheReceiptOnShow()
    {
        auto printing = std::make_unique<FakePrintService>();
        FakePrintService *fake = printing.get();
        services->setPrintService(std::move(printing));
        fake->pick = {PrinterPick::Picked, {"Counter", "Counter"}, {}};
        auto screen = open(posData());
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        screen->selectSlot("T1");
        screen->handleProductTap("1");
        screen->printBill("");
        // Dish 3 has a medium price, so this tap opens its size dialog and leaves the cart as it
        // is. The second bill still gets an id of its own, even with the same dishes.
        screen->handleProductTap("3");
        screen->printBill("");
        QCOMPARE(receipt.count(), 2);
        const int first = receipt.at(0).at(0).toMap().value("receiptId").toInt();
        const int second = receipt.at(1).at(0).toMap().value("receiptId").toInt();
        QVERIFY(first != second);
        screen->printReceipt(first); // a dialog left over from the first estimate
        QCOMPARE(fake->picks, 0);
        screen->printReceipt(second);
        // One job after two calls: the press with the old id left none behind.
        QTRY_COMPARE(fake->directJobs.size(), qsizetype(1));
        QVERIFY(!screen->receiptPrinting());
    }

    // A line another terminal sent with its numbers as text is shown,
    // charged, counted on its card and merged alike.
    void numbersAsTextAreReadOneWay()
    {
        // Price, count and sent count all arrive as text. They must give 2 × 120 = 240 on each
        // path that reads them.
        auto screen = open(posData(R"({"T1":[{"id":1,"name":"Masala Dosa","sku":"VEG","price":"120","qty":"2","sent_qty":"2","unit":"plate","variant":"base","notes":""}]})"));
        screen->selectSlot("T1");
        QCOMPARE(screen->cartQuantity("1"), qint64(2));
        QCOMPARE(screen->totalItems(), qint64(2));
        QCOMPARE(screen->money().subTotal, 240.0);
        QCOMPARE(screen->cartLines().at(0).toMap().value("quantityText").toString(), QString("2"));
        QCOMPARE(screen->cartLines().at(0).toMap().value("amountText").toString(), QString("240"));
        screen->handleProductTap("1");
        // Adding one to the text "2" must give 3 and not "21". The comparison is with a JSON
        // number, so the line now holds the count as a number, and 3 × 120 makes 360.
        QCOMPARE(line(*screen, 0).at("qty"), Json(3));
        QCOMPARE(screen->money().subTotal, 360.0);
    }

    // Each PRINT builds the receipt with the time of that press.
    void receiptPrintCarriesTheTimeOfThePress()
    {
        auto printing = std::make_unique<FakePrintService>();
        FakePrintService *fake = printing.get();
        services->setPrintService(std::move(printing));
        fake->pick = {PrinterPick::Picked, {"Counter", "Counter"}, {}};
        // The clock refers to this variable, so setting it later moves the time the screen sees
        // without replacing the clock.
        QDateTime at(QDate(2026, 3, 5), QTime(9, 7));
        ResPosScreenState::setClock([&at] { return at; });
        auto screen = open(posData());
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        screen->selectSlot("T1");
        screen->handleProductTap("1");
        screen->printBill("");
        QCOMPARE(receipt.count(), 1);
        // The dialog was opened at 09:07 and PRINT is pressed at 11:42. Only the later time may be
        // on paper, so a receipt kept from the opening of the dialog would fail below.
        at = QDateTime(QDate(2026, 3, 5), QTime(11, 42));
        screen->printReceipt(receipt.at(0).at(0).toMap().value("receiptId").toInt());
        QTRY_COMPARE(fake->directJobs.size(), qsizetype(1));
        QTemporaryDir dir;
        // The text reader takes a file name, so the job's bytes are written out first; closing the
        // file makes sure they are all there to be read.
        QFile pdf(dir.filePath("receipt.pdf"));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write(fake->directJobs.at(0).pdf);
        pdf.close();
        const QString text = printing_test::pdfText(pdf.fileName());
        QVERIFY2(text.contains("05/03/2026 11:42"), qPrintable(text));
        QVERIFY(!text.contains("09:07"));
    }

    // Placing a pickup order removes its key here and tells the others: the
    // key goes as [] in the datagram and the push. An order open here that
    // another terminal placed goes too, and the screen moves on.
    void placedOrderIsGoneEverywhere()
    {
        // The menu's answer has no shared carts, so after the pickup slot is gone the screen falls
        // back to the first table, T1.
        server->respond("POST", "res/sales", 200, R"({"status":true,"invoice":"RES-1"})");
        auto screen = open(posData());
        screen->createOrderSlot("Pickup");
        QCOMPARE(screen->activeSlot(), QString("Pickup #1"));
        screen->handleProductTap("1");
        QSignalSpy sheet(screen.get(), &ResPosScreenState::showCustomerModal);
        screen->checkout("");
        QCOMPARE(sheet.count(), 1); // a pickup order needs its customer
        // The new customer's record comes from this answer. createCustomer() also chooses it for
        // the order, which is what the second checkout needs.
        server->respond("POST", "pos/customer", 200, R"({"success":true,"customer":{"id":5,"name":"Asha","mobile":"98"}})");
        screen->createCustomer("Asha", "98");
        QTRY_COMPARE(screen->customerName(), QString("Asha"));
        // Earlier steps have already sent datagrams. They are thrown away here, so that what is
        // read below belongs to the checkout.
        while (peer->hasPendingDatagrams())
            peer->receiveDatagram();
        QSignalSpy receipt(screen.get(), &ResPosScreenState::showReceiptDialog);
        screen->checkout("");
        QTRY_COMPARE(receipt.count(), 1);
        QVERIFY(!screen->carts().contains("Pickup #1"));
        QCOMPARE(screen->activeSlot(), QString("T1"));
        QByteArray last;
        QTRY_VERIFY(peer->hasPendingDatagrams());
        // Several may have been sent, and the newest one tells the final state. The key has to be
        // there with an empty list: in the first load's merge a key that one side merely lacks
        // stays alive, so leaving it out would not remove it.
        while (peer->hasPendingDatagrams())
            last = peer->receiveDatagram().data();
        QVERIFY2(last.contains("\"Pickup #1\":[]"), last.constData());
        QTRY_VERIFY(!server->requestsTo("POST", "res/sync-live-cart").isEmpty());
        QVERIFY(server->requestsTo("POST", "res/sync-live-cart").last().body.contains("\"Pickup #1\":[]"));

        // Another terminal places the order open here.
        screen->createOrderSlot("Delivery");
        screen->handleProductTap("1");
        QCOMPARE(screen->activeSlot(), QString("Delivery #1"));
        // The socket was bound to a port chosen by the system, so it is looked up among the
        // children of the sync object and asked for its number.
        const quint16 port = screen->sync()->findChildren<QUdpSocket *>().first()->localPort();
        peer->writeDatagram("{\"Delivery #1\":[]}", QHostAddress::LocalHost, port);
        // For a delivery slot an empty list from another terminal means that the order is gone, so
        // the key is removed and not kept as an empty cart the way a table's is after checkout.
        QTRY_VERIFY(!screen->carts().contains("Delivery #1"));
        QCOMPARE(screen->activeSlot(), QString("T1"));
        QVERIFY(screen->orderPills().isEmpty());
    }

    void hostileLinesFromOutsideAreCountedAsNothing()
    {
        // Another terminal's line with a count that is not a number, or absurdly large.
        auto screen = open(posData("{\"T1\":[{\"id\":1,\"name\":\"Masala Dosa\",\"qty\":\"x\",\"variant\":\"base\",\"notes\":\"\"},"
                                   "{\"id\":1,\"name\":\"Masala Dosa\",\"qty\":1e300,\"variant\":\"Half\",\"notes\":\"\"}]}"));
        // The first line has the base variant and the second Half, so they stay two lines of the
        // same dish and both count towards its quantity.
        screen->selectSlot("T1");
        // A count that is not a number is 1, as the cart dialog and the ticket show it.
        QCOMPARE(screen->cartQuantity("1"), qint64(1) + qint64(1e12));
        screen->handleProductTap("1"); // merges into the line whose count was not a number
        QCOMPARE(line(*screen, 0).at("qty").get<qint64>(), 2);
        QCOMPARE(screen->cartQuantity("1"), qint64(2) + qint64(1e12));
        // 1e300 does not fit a 64-bit count, so it is read as at most 1e12, which leaves ample
        // room for sums. Taking one away starts from that limit and stores 999999999999.
        screen->decrementProduct("1"); // the last line of the dish
        QCOMPARE(line(*screen, 1).at("qty").get<qint64>(), qint64(1e12) - 1);
    }
};

// The class with Q_OBJECT is declared in this .cpp and not in a header, so the code moc makes for
// it is included after it, where the class is already known.
QTEST_MAIN(TestResPosScreen) // receipts are laid out with fonts
#include "test_res_pos_screen.moc"
