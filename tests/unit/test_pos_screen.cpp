/*
 * Drives the state object behind a sales screen with taps, typed text and reloads, and checks the
 * cart, totals, request bodies, receipts and cached catalogue that result. Before each test the
 * fixture sets up a terminal with a scripted server, which answers the catalogue request; opening
 * a screen then starts the load, and the helpers wait for it before a test touches any row. Tests
 * that need another answer, no network or a different cache arrange that before opening the screen
 * or reloading it. The later tests turn to the storage under the screen: the cache reader is held
 * against the full JSON parser, and the binary copy is damaged, replaced and retired to see that a
 * start falls back to the JSON.
 */
#include "catalogue_snapshot.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "pos_screen.h"
#include "preferences.h"
#include "scripted_http_server.h"
#include "terminal_fixture.h"
#include "test_env.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QAbstractItemModelTester>
#include <QtTest>

namespace {

// Each odd value here is asserted somewhere below: numbers sent as text, a price and a stock that
// are not numbers, a missing sku, unit weights of 0 and "abc", and loose sale given as 1, true, 0
// or left out. The order counts too, because shown rows and categories are compared in it, and the
// startup test expects exactly eight products.
const QByteArray kCatalogue = R"({"success":true,"products":[
 {"id":1,"name":"Basmati Rice","sku":"Grocery","selling_price":100,"stock_quantity":"50","allow_loose_sale":1,"unit_weight":5},
 {"id":2,"name":"Cable Tie","sku":"Hardware","selling_price":"20.5","stock_quantity":0,"allow_loose_sale":true,"unit_weight":0},
 {"id":3,"name":"Milk","sku":"Dairy","selling_price":30,"stock_quantity":10},
 {"id":4,"name":"Sugar","selling_price":40,"stock_quantity":5,"allow_loose_sale":1,"unit_weight":"abc"},
 {"id":5,"name":"Broken Price","sku":"Dairy","selling_price":"n/a","stock_quantity":3},
 {"id":6,"name":"Cabbage","sku":"Veg","selling_price":25,"stock_quantity":"x"},
 {"id":7,"name":"Widget","sku":"AB-1","selling_price":15,"stock_quantity":2},
 {"id":8,"name":"Ghee","sku":"Dairy","selling_price":100,"stock_quantity":12,"allow_loose_sale":0}
],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"},{"id":12,"name":"Asha","ledger_balance":0}]})";

} // namespace

// QObject has to stay the first base for moc. TerminalFixture supplies the server, network,
// services and profile used in the tests, and init and cleanup rebuild them around every test and
// every data row.
class TestPosScreen : public QObject, TerminalFixture
{
    Q_OBJECT

    std::unique_ptr<PosScreenState> openScreen()
    {
        // Nothing here asks for the catalogue, because a new screen starts loading by itself.
        // qWaitFor runs the event loop so the answer can arrive. On a timeout this only warns and
        // still returns the screen, so the test then fails at its own first check.
        auto screen = std::make_unique<PosScreenState>();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 30000)) // a bound: sanitizers are slow
            qWarning("catalogue did not load");
        return screen;
    }

    // Row of the grid showing the product with this name (no filter applied).
    static int row(PosScreenState &screen, const QString &name)
    {
        // Gives the row as the list stands now, so it has to be asked for again after a search, a
        // category change or a reload. A product that is not shown gives -1.
        auto *model = screen.products();
        for (int r = 0; r < model->rowCount(); ++r)
            if (model->data(model->index(r), ProductListModel::NameRole).toString() == name)
                return r;
        return -1;
    }

    // What the quantity modal carries for the product with this name.
    static QString key(PosScreenState &screen, const QString &name)
    {
        // Searches the whole catalogue and not the shown rows, so a filter makes no difference. An
        // unknown name gives an empty string.
        const Catalogue &catalogue = screen.catalogue();
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue.name(i) == name)
                return PosScreenState::productKey(catalogue.products[i]);
        return {};
    }

    static QStringList shownNames(PosScreenState &screen)
    {
        // Names in the order of the view, so comparing the list checks both which products are
        // shown and their order.
        QStringList names;
        auto *model = screen.products();
        for (int r = 0; r < model->rowCount(); ++r)
            names << model->data(model->index(r), ProductListModel::NameRole).toString();
        return names;
    }

    static void compareCatalogues(const Catalogue &read, const Catalogue &expected)
    {
        // QCOMPARE leaves only this helper when it fails, not the test that called it, so a caller
        // with more to do must check QTest::currentTestFailed(). Sizes are compared first so that
        // the same index is valid in both catalogues.
        QCOMPARE(read.size(), expected.size());
        for (size_t i = 0; i < read.size(); ++i) {
            const CatalogueProduct &a = read.products[i];
            const CatalogueProduct &b = expected.products[i];
            QCOMPARE(json::encode(a.id), json::encode(b.id));
            // A signed and an unsigned integer can encode to the same text, so the kind of the id
            // is compared besides its encoding.
            QCOMPARE(a.id.type(), b.id.type());
            QCOMPARE(a.price, b.price);
            QCOMPARE(a.stock, b.stock);
            QCOMPARE(a.unitWeight, b.unitWeight);
            QCOMPARE(a.loose, b.loose);
            QCOMPARE(read.name(i), expected.name(i));
            QCOMPARE(read.sku(i), expected.sku(i));
            QCOMPARE(read.priceText(i), expected.priceText(i));
            QCOMPARE(read.stockText(i), expected.stockText(i));
        }
        // Two catalogues can show the same names and still find different rows, so the text that
        // is searched and the offsets into it must match as well.
        QCOMPARE(read.searchText, expected.searchText);
        QCOMPARE(read.nameStart, expected.nameStart);
        QCOMPARE(read.skuStart, expected.skuStart);
        QCOMPARE(read.categories, expected.categories);
        QCOMPARE(json::encode(read.customers), json::encode(expected.customers));
    }

    // Ghee ×2 with a line discount of 10, rice 2.5 loose at 20.0, global discount 40.
    static void fillSale(PosScreenState &s)
    {
        s.handleProductTap(row(s, "Ghee"));
        s.handleProductTap(row(s, "Ghee"));
        s.setLineDiscount(0, "10");
        s.addToCartFromModal(key(s, "Basmati Rice"), "loose", "2.5");
        s.setGlobalDiscountText("40");
    }

private slots:
    void init()
    {
        // Qt Test runs this before every test and every data row. The answer has to be in place
        // before a screen opens, since opening one sends the request at once. Tests that want
        // another catalogue call forget first and then respond.
        setUpTerminal();
        server->respond("GET", "pos/data", 200, kCatalogue);
    }

    void cleanup()
    {
        tearDownTerminal();
    }

    void cartRules()
    {
        auto screen = openScreen();
        PosScreenState &s = *screen;

        // Loose: 100 with unit_weight 5, 2.5 measures → 20.0 each, line 50.
        QVERIFY(s.addToCartFromModal(key(s, "Basmati Rice"), "loose", "2.5"));
        QCOMPARE(s.cart().back().at("price").get<double>(), 20.0);
        QCOMPARE(s.cartTotal(), 50.0);
        // The same product by the piece is a second line; again by the piece adds to it.
        QVERIFY(s.addToCartFromModal(key(s, "Basmati Rice"), "unit", "1"));
        QVERIFY(s.addToCartFromModal(key(s, "Basmati Rice"), "unit", "1"));
        QCOMPARE(s.cart().size(), 2u);
        QCOMPARE(s.cart().at(1).at("quantity").get<double>(), 2.0);
        // The quantity is summed over all lines of the product, whatever their mode: 2.5 loose and
        // 2 by the piece make 4.5. The id is passed as a JSON number, as the catalogue gives it.
        QCOMPARE(s.getQuantityInCart(Json(1)), 4.5);
        QCOMPARE(s.cart().at(1).at("stock").get<double>(), 50.0); // numeric text parsed

        // unit_weight 0, not a number, or absent: priced at the full selling price.
        QVERIFY(s.addToCartFromModal(key(s, "Cable Tie"), "loose", "1"));
        QCOMPARE(s.cart().back().at("price").get<double>(), 20.5);
        QVERIFY(s.addToCartFromModal(key(s, "Sugar"), "loose", "1"));
        QCOMPARE(s.cart().back().at("price").get<double>(), 40.0);
        // Ghee has loose sale set to 0, yet the modal call still takes it as loose. The choice
        // between modal and direct sale is made on the tap, not here.
        QVERIFY(s.addToCartFromModal(key(s, "Ghee"), "loose", "1"));
        QCOMPARE(s.cart().back().at("price").get<double>(), 100.0);

        // Price or stock that is not a number: cannot be sold; bad quantities change nothing.
        const size_t lines = s.cart().size();
        // The cart holds five lines by now: rice loose, rice by the piece, cable tie, sugar and
        // ghee. Neither these two taps nor the three refused quantities may add a sixth.
        s.handleProductTap(row(s, "Broken Price"));
        s.handleProductTap(row(s, "Cabbage"));
        QVERIFY(!s.addToCartFromModal(key(s, "Milk"), "unit", "0"));
        QVERIFY(!s.addToCartFromModal(key(s, "Milk"), "unit", "-1"));
        QVERIFY(!s.addToCartFromModal(key(s, "Milk"), "unit", "two"));
        QCOMPARE(s.cart().size(), lines);

        // Out of stock does not stop a sale.
        s.handleProductTap(row(s, "Widget"));
        s.handleProductTap(row(s, "Widget"));
        s.handleProductTap(row(s, "Widget"));
        // The stock is 2, so the third tap goes past it and still counts.
        QCOMPARE(s.getQuantityInCart(Json(7)), 3.0);

        // Removing: a loose 1.5 goes to 0.5, then away; the card's minus takes the first line.
        auto fresh = openScreen();
        QVERIFY(fresh->addToCartFromModal(key(*fresh, "Basmati Rice"), "loose", "1.5"));
        // One whole unit is taken off each time. 1.5 − 1 leaves 0.5, and taking 1 from 0.5 would
        // leave nothing to sell, so the line is dropped and does not go negative.
        fresh->removeOneOfProduct(row(*fresh, "Basmati Rice"));
        QCOMPARE(fresh->cart().at(0).at("quantity").get<double>(), 0.5);
        // The number on the card follows the cart without a reload and is written without padding:
        // 0.5 here, and a plain 2 for two pieces in the totals test.
        QCOMPARE(fresh->products()->data(fresh->products()->index(row(*fresh, "Basmati Rice")),
                                         ProductListModel::QuantityInCartRole).toString(), QString("0.5"));
        fresh->removeOneOfProduct(row(*fresh, "Basmati Rice"));
        QVERIFY(fresh->cart().empty());
    }

    void tapRuleAsksForQuantityOfLooseProducts()
    {
        auto screen = openScreen();
        // The spy has to exist before the first tap, since the signal is checked by how often it
        // came as well as by what it carried.
        QSignalSpy modal(screen.get(), &PosScreenState::showQuantityModal);
        screen->handleProductTap(row(*screen, "Basmati Rice"));
        screen->handleProductTap(row(*screen, "Cable Tie")); // true counts too
        QCOMPARE(modal.count(), 2);
        // Arguments 2 and 3 are the price and the stock as text. The stock came as the text "50"
        // and the price as the number 100, and both are shown without decimals.
        QCOMPARE(modal.at(0).at(2).toString(), QString("100"));
        QCOMPARE(modal.at(0).at(3).toString(), QString("50"));
        screen->handleProductTap(row(*screen, "Ghee")); // 0: by the piece
        QCOMPARE(modal.count(), 2);
        QCOMPARE(screen->cart().at(0).at("unit_mode"), Json("unit"));
    }

    // The modal names its product by key: a reload that moves or reprices it is
    // followed; once the product is gone the modal closes and adds nothing.
    void quantityModalFollowsItsProductThroughReloads()
    {
        auto screen = openScreen();
        QSignalSpy shown(screen.get(), &PosScreenState::showQuantityModal);
        QSignalSpy updated(screen.get(), &PosScreenState::updateQuantityModal);
        QSignalSpy closed(screen.get(), &PosScreenState::closeQuantityModal);
        screen->handleProductTap(row(*screen, "Basmati Rice"));
        QCOMPARE(shown.count(), 1);
        // The key is kept from the first signal and used for the rest of the test. Product 1 moves
        // from the first row to the second in the next answer, so a key tied to the position would
        // now lead to Milk.
        const QString opened = shown.at(0).at(0).toString();

        // The answer set in init has to go first, so that the reload gets this one.
        server->forget("GET", "pos/data");
        server->respond("GET", "pos/data", 200, R"({"success":true,"products":[
 {"id":3,"name":"Milk","selling_price":30,"stock_quantity":10},
 {"id":1,"name":"Basmati Rice","selling_price":120,"stock_quantity":40,"allow_loose_sale":1,"unit_weight":5}],"customers":[]})");
        screen->loadData(); // the cached copy first, then the server's answer
        // The update carries the key, name, price text and stock text. The reload may signal first
        // for the cached copy and again for the server's answer, so the last signal is awaited and
        // not a fixed number of them. The isEmpty test guards last(), which must not be called on
        // an empty list.
        const QList<QVariant> repriced{opened, "Basmati Rice", "120", "40"};
        QTRY_VERIFY_WITH_TIMEOUT(!updated.isEmpty() && updated.last() == repriced, 5000);
        QVERIFY(screen->addToCartFromModal(opened, "loose", "1"));
        QCOMPARE(screen->cart().at(0).at("name"), Json("Basmati Rice"));
        // Priced from the reloaded record, 120 / 5 = 24 per measure, and not from the 100 / 5 = 20
        // that held when the modal opened.
        QCOMPARE(screen->cart().at(0).at("price").get<double>(), 24.0);

        // Opens the modal for the rice once more, so that there is one to close when the next
        // answer no longer lists the product.
        screen->handleProductTap(row(*screen, "Basmati Rice"));
        server->forget("GET", "pos/data");
        server->respond("GET", "pos/data", 200, R"({"success":true,"products":[
 {"id":3,"name":"Milk","selling_price":30,"stock_quantity":10}],"customers":[]})");
        screen->loadData();
        QVERIFY(closed.wait(5000));
        QCOMPARE(closed.at(0).at(0).toString(), opened);
        QVERIFY(!screen->addToCartFromModal(opened, "unit", "1"));
        // The line sold earlier stays in the cart although its product has left the catalogue;
        // only the new sale is refused.
        QCOMPARE(screen->cart().size(), 1u);
    }

    // Typed text that is not a finite number counts as 0: the modal refuses it as a
    // quantity, a discount becomes 0, and nothing reaches a total or the sale body.
    void nonFiniteTextCountsAsZero_data()
    {
        QTest::addColumn<QString>("text");
        // The first three are words that number parsers commonly accept. 1e999 is written as an
        // ordinary number but is too large for a double, so it must be caught after conversion or
        // by its failure.
        for (const char *text : {"inf", "-inf", "nan", "1e999"})
            QTest::newRow(text) << QString(text);
    }

    void nonFiniteTextCountsAsZero()
    {
        QFETCH(QString, text);
        server->respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-1","new_balance":0})");
        auto screen = openScreen();
        QVERIFY(!screen->addToCartFromModal(key(*screen, "Basmati Rice"), "loose", text));
        QVERIFY(screen->cart().empty());

        screen->handleProductTap(row(*screen, "Ghee"));
        // A real discount is set before the odd text, here and for the global one below. If the
        // text were merely ignored, the 10 and the 5 would stay and the totals would be 90 and 85;
        // 100 shows that it replaced them with 0.
        screen->setLineDiscount(0, "10");
        screen->setLineDiscount(0, text);
        screen->setGlobalDiscountText("5");
        screen->setGlobalDiscountText(text);
        QCOMPARE(screen->cartTotal(), 100.0);
        QCOMPARE(screen->finalTotal(), 100.0);
        QCOMPARE(screen->cartForView().at(0).toMap().value("totalText").toString(), QString("₹100.00"));

        screen->checkout();
        // Two requests: the catalogue load from opening the screen, then the sale. Without this
        // wait the list of sales could still be empty when its first entry is read.
        QVERIFY(server->waitForRequests(2));
        const Json sale = Json::parse(server->requestsTo("POST", "pos/sale").at(0).body.toStdString());
        // The body is checked as well as the totals, because an infinite or undefined number has
        // no form in JSON and would spoil the sale that is sent.
        QCOMPARE(sale.at("discount"), Json(0.0));
        QCOMPARE(sale.at("total_amount"), Json(100.0));
        QCOMPARE(sale.at("cart").at(0).at("discount"), Json(0.0));
    }

    void totalsAndCardTexts()
    {
        auto screen = openScreen();
        auto *model = screen->products();
        // A plain model index may be kept here because the test changes only the cart, never the
        // rows. Across a search or reload it would need a persistent index, as in the larger
        // search test below.
        const QModelIndex ghee = model->index(row(*screen, "Ghee"));
        // Stock on the card has one decimal, unlike the modal's text. Cabbage, whose stock is "x",
        // reads 0.0 here even though it cannot be sold.
        QCOMPARE(model->data(ghee, ProductListModel::StockTextRole).toString(), QString("12.0"));
        QCOMPARE(model->data(model->index(row(*screen, "Cabbage")), ProductListModel::StockTextRole).toString(),
                 QString("0.0"));
        QVERIFY(model->data(model->index(row(*screen, "Cable Tie")), ProductListModel::OutOfStockRole).toBool());
        QCOMPARE(model->data(model->index(row(*screen, "Sugar")), ProductListModel::SkuRole).toString(), QString("N/A"));

        for (int i = 0; i < 2; ++i)
            screen->handleProductTap(row(*screen, "Ghee"));
        screen->addToCartFromModal(key(*screen, "Basmati Rice"), "loose", "2.5");
        QCOMPARE(model->data(ghee, ProductListModel::QuantityInCartRole).toString(), QString("2"));
        screen->setLineDiscount(0, "10");
        // Ghee 2 × 100 − 10 = 190 plus rice 2.5 × 20 = 50 gives 240.
        QCOMPARE(screen->cartTotal(), 240.0);
        screen->setGlobalDiscountText("40");
        QCOMPARE(screen->finalTotal(), 200.0);
        // A discount larger than the 240 in the cart stops the final total at 0, so it never turns
        // negative.
        screen->setGlobalDiscountText("300");
        QCOMPARE(screen->finalTotal(), 0.0);
        // Text that is not a number replaces the earlier 10 with 0, so the cart goes back to 200 +
        // 50 = 250.
        screen->setLineDiscount(0, "abc");
        QCOMPARE(screen->cartTotal(), 250.0);
    }

    void searchAndCategories()
    {
        auto screen = openScreen();
        // The categories are the distinct sku texts in the order they first occur. Dairy is listed
        // once for its three products, and Sugar, which has no sku, adds none.
        QCOMPARE(screen->categories(), (QStringList{"Grocery", "Hardware", "Dairy", "Veg", "AB-1"}));
        screen->setSearchText("aB");
        // Case is ignored on both sides. Cable Tie and Cabbage match by name, Widget only through
        // its sku AB-1.
        QCOMPARE(shownNames(*screen), (QStringList{"Cable Tie", "Cabbage", "Widget"}));
        screen->setSearchText("sugar");
        QCOMPARE(shownNames(*screen), QStringList{"Sugar"});
        screen->setSearchText("grocery"); // the sku text is searched too
        QCOMPARE(shownNames(*screen), QStringList{"Basmati Rice"});

        screen->setSearchText("");
        // The same tap does two jobs. With All already selected it unfolds the categories; with
        // another one selected, as further down, it goes back to All and leaves them folded.
        screen->tapAllCategories();
        QVERIFY(screen->categoriesExpanded());
        screen->selectCategory("Dairy");
        QCOMPARE(shownNames(*screen), (QStringList{"Milk", "Broken Price", "Ghee"}));
        // Category and search text apply together: of the three Dairy products only Ghee contains
        // "ee".
        screen->setSearchText("EE");
        QCOMPARE(shownNames(*screen), QStringList{"Ghee"});
        screen->tapAllCategories();
        QCOMPARE(screen->selectedCategory(), QString("All"));
        QVERIFY(!screen->categoriesExpanded());

        // Enter with exactly one product shown sells it and clears the search.
        screen->setSearchText("milk");
        // Milk has no loose sale flag, so submitting sells one piece directly, just as a tap
        // would.
        screen->submitSearch();
        QCOMPARE(screen->getQuantityInCart(Json(3)), 1.0);
        QCOMPARE(screen->searchText(), QString());
        screen->setSearchText("a");
        screen->submitSearch(); // several shown: nothing happens
        QCOMPARE(screen->cart().size(), 1u);
    }

    // The cached text is read without parsing it whole; what comes out must be
    // exactly what parsing it and building from the records gives.
    void cacheReaderMatchesTheParser_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("usual") << kCatalogue;
        // Mixes the cases where a shortcut could part from the parser: a nested "products" that is
        // not the top-level one, entries that are not objects, ids and names that are objects or
        // arrays, escapes with a surrogate pair, the largest unsigned 64-bit number, a negative
        // zero, and members given twice in one record.
        QTest::newRow("odd kinds") << QByteArray("{\"customers\":{\"x\":1},\"extra\":[{\"products\":[]}],\"products\":[\n 5, [1,2], null, {\"id\":{\"a\":[1,{\"b\":2}]},\"name\":[\"x\",{\"y\":null}],\"sku\":true,\"selling_price\":1.50,\"stock_quantity\":-0.0,\n  \"unit_weight\":0,\"allow_loose_sale\":true,\"note\":{\"deep\":[[[1]]]}},\n {\"id\":\"A\\u00e9\\n\",\"name\":\"Dal \\\"Tadka\\\" \\ud83c\\udf5b\",\"sku\":\"\",\"selling_price\":18446744073709551615,\"stock_quantity\":1e3,\"allow_loose_sale\":1.0},\n {\"id\":7,\"name\":\"First\",\"name\":\"Second\",\"sku\":\"Dairy\",\"sku\":null,\"selling_price\":-5,\"stock_quantity\":\"3.5\"}]}");
        QTest::newRow("products twice") << QByteArray("{\"products\":[{\"id\":1,\"name\":\"Old\"}],\"customers\":[{\"id\":2}],\"products\":[{\"id\":3,\"name\":\"New\"}]}");
        // The later scalar takes the place of the earlier array, so no product may be left over
        // from the first value. An object in place of the array, in the next row, must not be read
        // as a product either.
        QTest::newRow("products replaced by a scalar") << QByteArray("{\"products\":[{\"id\":1,\"name\":\"Old\"}],\"products\":0}");
        QTest::newRow("products an object") << QByteArray("{\"products\":{\"id\":1,\"name\":\"Old\"},\"customers\":[]}");
        QTest::newRow("not an object") << QByteArray("[{\"products\":[]}]");
        QTest::newRow("a number") << QByteArray("5");
        QTest::newRow("cut short") << QByteArray("{\"products\":[{\"id\":1,\"name\":\"Ri");
        // Brackets nested 300 deep. Whether json::parse takes or refuses such a text, the cache
        // reader has to decide the same way.
        QTest::newRow("too deep") << QByteArray("{\"products\":[{\"id\":") + QByteArray(300, '[') + QByteArray(300, ']') + "}]}";
    }

    void cacheReaderMatchesTheParser()
    {
        QFETCH(QByteArray, text);
        std::optional<Catalogue> expected;
        // Expected stays empty when the text does not parse or is not an object at the top, and
        // the reader must then refuse it too. A missing or wrongly typed list is no reason to
        // refuse: arrayAt turns it into an empty array.
        if (std::optional<Json> parsed = json::parse(text); parsed && parsed->is_object()) {
            const auto arrayAt = [&](const char *key) {
                return parsed->contains(key) && parsed->at(key).is_array() ? parsed->at(key) : Json::array();
            };
            expected = Catalogue::build(arrayAt("products"), arrayAt("customers"));
        }
        const std::optional<Catalogue> read = Catalogue::fromCache(text);
        QCOMPARE(read.has_value(), expected.has_value());
        if (!read)
            return;
        compareCatalogues(*read, *expected);
        // A failed QCOMPARE in the helper returned only from the helper, so without this check the
        // test would carry on with a catalogue already known to be wrong.
        if (QTest::currentTestFailed())
            return;

        // Its binary copy reads back the same.
        const QByteArray id = catalogue_snapshot::newId();
        const std::optional<Catalogue> copy = catalogue_snapshot::decode(catalogue_snapshot::encode(*read, id), id);
        QVERIFY(copy);
        compareCatalogues(*copy, *expected);
    }

    // Typing, backspacing and switching categories over a larger catalogue:
    // the rows always equal a plain scan, the view is told by removals and
    // insertions that replay to the same list (never a reset), and a card
    // that stays keeps its place in the view.
    void searchKeepsTheRowsThatStay()
    {
        // The three list lengths, 7, 11 and 5, share no factor, so names and skus combine
        // differently for 385 products before the pattern repeats. The running number makes each
        // name unique, which the comparisons by name below depend on. Every fifth product gets no
        // sku at all.
        const QStringList first{"Basmati", "Brown", "Toor", "Crystal", "Rice", "Salt", "ÉCLAIR"};
        const QStringList second{"Rice", "Dal", "Sugar", "Flour", "Oil", "Noir", "Tea", "Ghee", "Soap", "Atta", "Mix"};
        const QStringList skus{"Grocery", "Dairy", "", "Veg", "AB-1"};
        Json products = Json::array();
        for (int i = 0; i < 3000; ++i) {
            Json product = Json::object();
            product["id"] = i;
            product["name"] = QString("%1 %2 %3").arg(first[i % 7], second[i % 11]).arg(i).toStdString();
            if (!skus[i % 5].isEmpty())
                product["sku"] = skus[i % 5].toStdString();
            product["selling_price"] = 10;
            product["stock_quantity"] = 1;
            products.push_back(product);
        }
        // Joined without a gap, this name and sku would read "xabcdy" and match the query "bc"
        // used below. No name or sku contains "bc" by itself, so that step must show nothing; a
        // hit would mean the search ran across the border between the two texts.
        products.push_back(Json{{"id", 900}, {"name", "xab"}, {"sku", "cdy"}, {"selling_price", 1}, {"stock_quantity", 1}});
        Json body = Json::object();
        body["success"] = true;
        body["products"] = products;
        body["customers"] = Json::array();
        server->forget("GET", "pos/data");
        server->respond("GET", "pos/data", 200, json::encode(body));
        auto screen = openScreen();
        // A bound, not a figure: under ThreadSanitizer the worker is many times slower.
        QTRY_COMPARE_WITH_TIMEOUT(screen->catalogue().size(), size_t(3001), 30000);

        ProductListModel *model = screen->products();
        // Checks after each signal that the model keeps Qt's rules for models, and reports a
        // breach as a test failure.
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A second list that is changed only by the signals, the way a view would do it. If a
        // signal names wrong rows or is missing, it drifts away from the model.
        QStringList mirror = shownNames(*screen);
        int resets = 0;
        int mostRuns = 0; // the most runs of removed or inserted rows in one step
        int changes = 0; // removals and insertions of the current keystroke
        connect(model, &QAbstractItemModel::modelReset, this, [&] { ++resets; });
        // Both ends are included: from 3 to 5 removes three names. Positions refer to the list as
        // it stands after the earlier signals, so the mirror has to apply them one by one, in
        // order.
        connect(model, &QAbstractItemModel::rowsRemoved, this, [&](const QModelIndex &, int from, int to) {
            mirror.remove(from, to - from + 1);
            ++changes;
        });
        connect(model, &QAbstractItemModel::rowsInserted, this, [&](const QModelIndex &, int from, int to) {
            ++changes;
            // The names are read from the model while the signal is handled, so the new rows must
            // already be in place. Going upwards puts each one at its final position.
            for (int r = from; r <= to; ++r)
                mirror.insert(r, model->data(model->index(r), ProductListModel::NameRole).toString());
        });

        // The plain rule the fast search has to match: the category must equal the sku exactly,
        // and the query must occur in the name or the sku once all are in lower case. This also
        // covers É against é.
        const auto expected = [&](const QString &query, const QString &category) {
            QStringList names;
            for (const Json &product : products) {
                const QString name = json::memberText(product, "name");
                const QString sku = json::memberText(product, "sku");
                if (category != "All" && sku != category)
                    continue;
                if (name.toLower().contains(query.toLower()) || sku.toLower().contains(query.toLower()))
                    names << name;
            }
            return names;
        };

        // Qt moves a persistent index along with its row and makes it invalid when the row is
        // removed. It therefore tells a card that stayed from one that was taken out and put back.
        QPersistentModelIndex kept = model->index(row(*screen, "Basmati Rice 0"));
        int keptThrough = 0;
        // The steps narrow, widen, jump to an unrelated query, find nothing, use letters outside
        // ASCII, and cross between categories, so both removals and insertions occur, at times in
        // the same step.
        const QList<QPair<QString, QString>> steps{
            {"r", "All"}, {"ri", "All"}, {"ric", "All"}, {"rice", "All"}, {"ric", "All"}, {"", "All"},
            {"1", "All"}, {"12", "All"}, {"123", "All"}, {"12", "All"}, {"GROC", "All"}, {"bc", "All"},
            {"é", "All"}, {"écl", "All"}, {"ri", "Dairy"}, {"rice", "Dairy"}, {"", "Dairy"}, {"ri", "All"}, {"", "All"}};
        for (const auto &[query, category] : steps) {
            // Tapping All while it is already selected would only fold or unfold the categories,
            // so it is tapped just when another one is selected.
            if (category == "All" && screen->selectedCategory() != "All")
                screen->tapAllCategories();
            else if (category != "All")
                screen->selectCategory(category);
            // Reset after the category switch, so the count covers the change of the search text
            // alone. The mirror is not reset and has to come through both.
            changes = 0;
            const QStringList before = shownNames(*screen);
            screen->setSearchText(query);
            const QStringList want = expected(query, category);
            // Scattered changes are told in a bounded number of steps.
            QVERIFY(changes <= ProductListModel::kMaxChangeRuns + 2);
            int runs = 0;
            int previous = 0;
            for (const Json &product : products) {
                const QString name = json::memberText(product, "name");
                const bool was = before.contains(name), is = want.contains(name);
                // Kind 0 stays, 1 is removed, 2 is inserted. A product shown neither before nor
                // after takes over the previous kind, because it lies in neither list and cannot
                // split a run. Removed, absent, removed is one run; removed, staying, removed is
                // two.
                const int kind = !was && !is ? previous : was && is ? 0 : was ? 1 : 2;
                runs += kind != 0 && kind != previous;
                previous = kind;
            }
            mostRuns = std::max(mostRuns, runs);
            QVERIFY2(shownNames(*screen) == want, qPrintable(query + " in " + category));
            QVERIFY2(mirror == want, qPrintable("view out of step at " + query + " in " + category));
            // A card shown before and after the keystroke is the same row of the view.
            if (kept.isValid() && want.contains("Basmati Rice 0")) {
                QCOMPARE(kept.data(ProductListModel::NameRole).toString(), QString("Basmati Rice 0"));
                ++keptThrough;
            }
            // Taken afresh for the next step, since an index whose row was removed stays invalid
            // even when the product comes back. If the product is not shown now, the check above
            // is skipped next time.
            kept = model->index(row(*screen, "Basmati Rice 0"));
        }
        QCOMPARE(resets, 0);
        // Makes sure the check in the loop really ran. The first six steps, from "r" back to the
        // empty text, all show Basmati Rice 0, so five is within reach.
        QVERIFY(keptThrough >= 5);
        // The limit on the number of signals means something only if a step had more separate runs
        // than the limit; this proves that at least one did.
        QVERIFY(mostRuns > ProductListModel::kMaxChangeRuns); // the bounded path was taken
    }

    void heldCarts()
    {
        auto screen = openScreen();
        QSignalSpy snack(screen.get(), &PosScreenState::snackBar);
        // Each held cart gets its own discount, so the order can be read from it: the one held
        // last has discount 5 and total 100 − 5 = 95, the first has discount 1 and ends up at
        // index 4. Holding also puts customer and payment method back to their defaults for the
        // next sale.
        for (int i = 1; i <= 5; ++i) {
            screen->handleProductTap(row(*screen, "Ghee"));
            screen->selectCustomer("11");
            screen->setGlobalDiscountText(QString::number(i));
            screen->setPaymentMethod("upi");
            screen->holdCart();
            QVERIFY(screen->cart().empty());
            QCOMPARE(screen->paymentMethod(), QString("cash"));
            QCOMPARE(screen->selectedCustomerId(), QString());
        }
        QCOMPARE(screen->heldCarts().size(), 5u);
        QCOMPARE(screen->heldCarts().at(0).at("discount").get<double>(), 5.0); // newest first
        QCOMPARE(screen->heldCarts().at(0).at("total").get<double>(), 95.0);

        // A sixth cart is refused with a message, and the sale stays on screen instead of being
        // lost.
        screen->handleProductTap(row(*screen, "Milk"));
        screen->holdCart();
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("You can only hold up to 5 carts at a time."));
        QCOMPARE(screen->cart().size(), 1u);
        QCOMPARE(screen->heldCarts().size(), 5u);

        // Restoring with a cart on screen swaps the two.
        screen->restoreCart(4);
        // The swap puts the Milk cart in the very slot that was restored, so the list stays at
        // five and the limit does not get in the way.
        QCOMPARE(screen->heldCarts().size(), 5u);
        QCOMPARE(screen->cart().at(0).at("name"), Json("Ghee"));
        QCOMPARE(screen->globalDiscount(), 1.0);
        QCOMPARE(screen->selectedCustomerId(), QString("11"));
        QCOMPARE(screen->heldCarts().at(4).at("cart").at(0).at("name"), Json("Milk"));

        // With an empty cart, restoring takes the entry out of the list.
        screen->holdCart(); // the list is full again: refused
        QCOMPARE(snack.count(), 2);
        // This screen begins with no held carts although the first still has five, so the list
        // belongs to the screen and is not shared.
        auto other = openScreen();
        other->handleProductTap(row(*other, "Milk"));
        other->holdCart();
        other->restoreCart(0);
        QVERIFY(other->heldCarts().empty());
        QCOMPARE(other->cart().size(), 1u);
    }

    void onlineSaleSendsTheExactBodyAndShowsTheReceipt()
    {
        auto screen = openScreen();
        fillSale(*screen);
        screen->setPaymentMethod("upi");
        // Drops the catalogue request made on opening, so what is recorded from here on belongs to
        // the sale.
        server->clearRequests();
        server->respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-2026-000042","new_balance":null})");
        QSignalSpy receipt(screen.get(), &PosScreenState::showReceiptDialog);
        screen->checkout();
        // No event loop runs between the two calls, so the second comes while the first is still
        // being sent. The count of one sale request below proves that it was ignored.
        screen->checkout(); // a double press starts nothing more
        QVERIFY(receipt.wait(5000));

        const auto sales = [&] {
            QList<ScriptedHttpServer::Request> out;
            for (const auto &r : server->requests())
                if (r.path == "/api/pos/sale")
                    out << r;
            return out;
        }();
        QCOMPARE(sales.size(), 1);
        const QByteArray body = sales.first().body;
        // The id is random, so it is checked by its shape, a version 4 UUID, and then copied into
        // the expected body. The rest can be compared byte for byte.
        const QRegularExpression uuid("\\{\"offline_id\":\"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})\"");
        const auto match = uuid.match(QString::fromUtf8(body));
        QVERIFY2(match.hasMatch(), body.constData());
        // Fixes the order of the members and the form of the numbers, such as 100.0. total_amount
        // is the 240 before the global discount, which travels beside it as 40. Paying by upi
        // still gives payment_type cash, and a sale without a customer sends null, not an empty
        // text.
        const QByteArray expected = "{\"offline_id\":\"" + match.captured(1).toUtf8() + "\",\"cart\":["
            "{\"id\":8,\"name\":\"Ghee\",\"price\":100.0,\"quantity\":2.0,\"stock\":12.0,\"discount\":10.0,\"unit_mode\":\"unit\"},"
            "{\"id\":1,\"name\":\"Basmati Rice\",\"price\":20.0,\"quantity\":2.5,\"stock\":50.0,\"discount\":0.0,\"unit_mode\":\"loose\"}],"
            "\"total_amount\":240.0,\"discount\":40.0,\"payment_type\":\"cash\",\"payment_method\":\"upi\",\"customer_id\":null}";
        QCOMPARE(body, expected);

        const QVariantMap shown = receipt.at(0).at(0).toMap();
        QCOMPARE(shown.value("invoice").toString(), QString("INV-2026-000042"));
        QCOMPARE(shown.value("customerName").toString(), QString("Walk-in Customer"));
        // 240 − 40 = 200 is the bill, and it is paid in full, so nothing is due. The lines end in
        // L for a loose quantity and U for pieces.
        QCOMPARE(shown.value("billText").toString(), QString("200.00"));
        QCOMPARE(shown.value("paidLabel").toString(), QString("Paid (upi):"));
        QCOMPARE(shown.value("paidText").toString(), QString("200.00"));
        QCOMPARE(shown.value("discountText").toString(), QString("-40.00"));
        QCOMPARE(shown.value("totalDueText").toString(), QString("0.00"));
        QCOMPARE(shown.value("lines").toList().at(1).toMap().value("quantityText").toString(), QString("2.5 L"));
        QCOMPARE(shown.value("lines").toList().at(0).toMap().value("quantityText").toString(), QString("2.0 U"));

        QVERIFY(screen->cart().empty());
        QCOMPARE(screen->globalDiscount(), 0.0);
        QCOMPARE(screen->paymentMethod(), QString("cash"));
        QVERIFY(!screen->sending());
        // The catalogue is read again so the stock follows the sale.
        QTRY_VERIFY(server->requests().last().path == "/api/pos/data");
    }

    void refusedSaleKeepsTheCart()
    {
        auto screen = openScreen();
        fillSale(*screen);
        screen->selectCustomer("12");
        screen->setPaymentMethod("credit");
        server->respond("POST", "pos/sale", 422, R"({"success":false,"message":"Customer blocked"})");
        QSignalSpy snack(screen.get(), &PosScreenState::snackBar);
        screen->checkout();
        QVERIFY(snack.wait(5000));
        QCOMPARE(snack.at(0).at(0).toString(), QString("Error: Customer blocked"));
        // Lines, discount, customer and payment method all survive the refusal, so the sale can be
        // corrected and sent again without entering it anew.
        QCOMPARE(screen->cart().size(), 2u);
        QCOMPARE(screen->globalDiscount(), 40.0);
        QCOMPARE(screen->selectedCustomerId(), QString("12"));
        QCOMPARE(screen->paymentMethod(), QString("credit"));
        QVERIFY(!screen->loading());
        QVERIFY(!screen->sending());
        QVERIFY(services->database()->getPendingSales()->isEmpty()); // a refusal is not queued

        // A server's text is cut before it reaches the window.
        server->forget("POST", "pos/sale");
        // Five million characters come back as the first 300 and an ellipsis, after the prefix.
        server->respond("POST", "pos/sale", 422,
                        R"({"success":false,"message":")" + QByteArray(5'000'000, 'x') + R"("})");
        // Emptied so that index 0 is the message of the second attempt.
        snack.clear();
        screen->checkout();
        QVERIFY(snack.wait(5000));
        QCOMPARE(snack.at(0).at(0).toString(), QString("Error: ") + QString(300, 'x') + QChar(0x2026));
    }

    void offlineCreditSaleIsQueuedWithItsReceipt()
    {
        auto screen = openScreen();
        fillSale(*screen);
        screen->selectCustomer("11");
        screen->setPaymentMethod("credit");
        network->setKinds({"none"});
        // Emptied after the load, so the check at the end that there are no requests shows that
        // the offline sale did not even try the server.
        server->clearRequests();
        QSignalSpy snack(screen.get(), &PosScreenState::snackBar);
        QSignalSpy receipt(screen.get(), &PosScreenState::showReceiptDialog);
        screen->checkout();
        QTRY_COMPARE(receipt.count(), 1);

        QCOMPARE(snack.at(0).at(0).toString(), QString("No Internet! Sale saved offline. It will sync automatically."));
        QCOMPARE(snack.at(0).at(1).toString(), QString("offline"));
        const auto rows = services->database()->getPendingSales();
        QVERIFY(rows);
        QCOMPARE(rows->size(), 1);
        const Json payload = Json::parse(rows->first().payload.toStdString());
        // The same id stands in the stored body and in its own column, and the receipt's invoice
        // is built from it, so slip and queued sale can be matched.
        QCOMPARE(json::toText(payload.at("offline_id")), rows->first().offlineId);
        // The selected customer goes out as text, "11", although the catalogue gives the id as a
        // number.
        QCOMPARE(payload.at("customer_id"), Json("11"));
        QCOMPARE(payload.at("payment_type"), Json("credit"));

        const QVariantMap shown = receipt.at(0).at(0).toMap();
        QCOMPARE(shown.value("invoice").toString(), "OFFLINE-" + rows->first().offlineId);
        QCOMPARE(shown.value("customerName").toString(), QString("Ramesh Kumar"));
        QCOMPARE(shown.value("previousText").toString(), QString("500.00"));
        // The old balance of 500 plus the bill of 200. On credit nothing counts as paid, so the
        // whole bill is added to what is owed.
        QCOMPARE(shown.value("totalDueText").toString(), QString("700.00"));
        QCOMPARE(shown.value("paidText").toString(), QString("0.00"));
        // The amount paid is written with a leading minus, like the discount on the receipt, and
        // keeps it when it is zero.
        QCOMPARE(shown.value("amountPaidText").toString(), QString("-0.00"));
        QVERIFY(screen->cart().empty());
        QVERIFY(server->requests().isEmpty());
    }

    void offlineSaleThatCannotBeStoredKeepsTheCart()
    {
        auto screen = openScreen();
        fillSale(*screen);
        network->setKinds({"none"});
        // A directory where the database file should be: the queue cannot be written.
        services->setDatabase(std::make_unique<DatabaseHelper>(profile->dataDir() + "/blocked"));
        // mkpath creates a directory with the database's own file name, which no database can open
        // as a file. The name has to match the one the helper uses, or the sale would simply be
        // stored.
        QDir().mkpath(profile->dataDir() + "/blocked/pos_offline.db");
        QSignalSpy snack(screen.get(), &PosScreenState::snackBar);
        QSignalSpy receipt(screen.get(), &PosScreenState::showReceiptDialog);
        screen->checkout();
        QTRY_COMPARE(snack.count(), 1);
        QVERIFY(snack.at(0).at(0).toString().startsWith("Error: the sale could not be saved offline"));
        // With no receipt and the cart still in place, the sale is not taken as done when neither
        // the server nor the queue has it.
        QCOMPARE(receipt.count(), 0);
        QCOMPARE(screen->cart().size(), 2u);
    }

    void cacheFirstThenServer()
    {
        // Stored before any screen opens, since the cache is read on opening. The null for
        // customers must not keep the products from showing.
        QCoro::waitFor(services->preferences()->setString(
            "offline_pos_data", R"({"products":[{"id":9,"name":"Cached Tea","selling_price":5,"stock_quantity":1}],"customers":null})"));
        network->setKinds({"none"});
        auto offline = openScreen();
        QCOMPARE(shownNames(*offline), QStringList{"Cached Tea"});

        network->setKinds({"ethernet"});
        server->forget("GET", "pos/data");
        server->respond("GET", "pos/data", 500, "{}");
        auto failed = openScreen();
        // The cached list can be up before the server's answer arrives, so this leaves time for
        // the 500 to come in and to show that it does not clear the list.
        QTest::qWait(200);
        QCOMPARE(shownNames(*failed), QStringList{"Cached Tea"}); // a failed load keeps the cache
    }

    // A copy of the catalogue on disk is only ever read whole and undamaged;
    // anything else is refused without a crash, so the start falls back to the JSON.
    void damagedCopyIsRefused()
    {
        const std::optional<Json> parsed = json::parse(kCatalogue);
        const Catalogue catalogue = Catalogue::build(parsed->at("products"), parsed->at("customers"));
        const QByteArray id = catalogue_snapshot::newId();
        const QByteArray good = catalogue_snapshot::encode(catalogue, id);
        QVERIFY(catalogue_snapshot::decode(good, id));

        QVERIFY(!catalogue_snapshot::decode(good, catalogue_snapshot::newId()));
        // Tries every length from 0 to one byte short, so cuts inside the header and inside any
        // field are covered. One byte too many is refused just after.
        for (qsizetype size = 0; size < good.size(); ++size)
            QVERIFY2(!catalogue_snapshot::decode(QByteArrayView(good).first(size), id), qPrintable(QString::number(size)));
        QVERIFY(!catalogue_snapshot::decode(good + 'x', id));
        // Byte 8 of the header holds the version. Both the next lower and the next higher value
        // must be refused, since a copy in another layout cannot be read as this one.
        for (const char other : {char(good[8] - 1), char(good[8] + 1)}) {
            QByteArray version = good;
            version[8] = other;
            QVERIFY(!catalogue_snapshot::decode(version, id));
        }

        // Damage the checksum sees: any changed byte of the contents.
        constexpr qsizetype kHeader = 64;
        // The checksum takes the eight bytes from 56 up to the end of the header at 64 and covers
        // what follows. These offsets mirror the format that encode writes and have to change
        // along with it.
        constexpr qsizetype kSum = 56;
        for (qsizetype at = kHeader; at < good.size(); ++at) {
            QByteArray damaged = good;
            // Flipping one bit guarantees that the byte differs from what it was.
            damaged[at] = char(damaged[at] ^ 0x10);
            QVERIFY2(!catalogue_snapshot::decode(damaged, id), qPrintable(QString::number(at)));
        }

        // Contents that pass the checksum but do not hold together: every
        // byte changed in turn, the checksum made to match. Whatever is
        // accepted must be safe to search and show.
        const auto reseal = [&](QByteArray bytes) {
            // The bytes are taken by value, so the good copy stays as it is. The sum is computed
            // over the contents after the change and written back in the machine's own byte order.
            const quint64 sum = catalogue_snapshot::digest(QByteArrayView(bytes).sliced(kHeader));
            std::memcpy(bytes.data() + kSum, &sum, sizeof sum);
            return bytes;
        };
        // A control: undamaged contents sealed again must still be read. If the offsets above were
        // off, the refusals below would come from the checksum and prove nothing about the
        // contents.
        QVERIFY(catalogue_snapshot::decode(reseal(good), id));
        int refused = 0;
        for (qsizetype at = kHeader; at < good.size(); ++at) {
            // The first value flips the top bit, which turns small counts large or negative; the
            // second flips all eight.
            for (const char change : {char(0x80), char(0xff)}) {
                QByteArray bytes = good;
                bytes[at] = char(bytes[at] ^ change);
                const QByteArray sealed = reseal(bytes);
                const std::optional<Catalogue> copied = catalogue_snapshot::decode(sealed, id);
                // Read in place, as a start reads the mapped file: refused or taken alike.
                auto held = std::make_shared<const QByteArray>(sealed);
                const std::optional<Catalogue> inPlace = catalogue_snapshot::decodeInPlace(*held, id, held);
                // Drops the test's own hold on the bytes before the catalogue is used. From here
                // only the owner passed to decodeInPlace can keep them alive, so the reads below
                // would touch freed memory if the catalogue had not kept it.
                held.reset();
                QCOMPARE(inPlace.has_value(), copied.has_value());
                if (!copied) {
                    ++refused;
                    continue;
                }
                for (const Catalogue *read : {&*copied, &*inPlace}) {
                    for (size_t i = 0; i < read->size(); ++i) {
                        // Reads every text of an accepted copy; a product's four texts together
                        // cannot be longer than the store they are cut from.
                        QVERIFY(read->name(i).size() + read->sku(i).size() + read->priceText(i).size()
                                    + read->stockText(i).size() <= read->texts.size());
                        QCOMPARE(read->products[i].id, copied->products[i].id);
                    }
                    // A search walks the offset tables, so it must not return a row that lies
                    // outside the products.
                    for (const int row : read->search(u"e"))
                        QVERIFY(row >= 0 && size_t(row) < read->size());
                }
            }
        }
        // At least some changes have to be caught by the checks on the contents themselves, since
        // the checksum was made to match each time.
        QVERIFY(refused > 0);

        // Counts and offsets out of range, each sealed with a good checksum.
        const auto patched = [&](qsizetype at, qint64 value) {
            QByteArray bytes = good;
            std::memcpy(bytes.data() + kHeader + at, &value, sizeof value);
            return reseal(bytes);
        };
        constexpr qsizetype kFirstProduct = 8; // after the product count
        // With 2^60 records of 16 bytes or more, the total size no longer fits in 64 bits. A size
        // check that multiplies first could wrap round and let this count through.
        QVERIFY(!catalogue_snapshot::decode(patched(0, qint64(1) << 60), id));      // product count
        QVERIFY(!catalogue_snapshot::decode(patched(0, -1), id));
        QVERIFY(!catalogue_snapshot::decode(patched(kFirstProduct + 32, qint64(1) << 40), id)); // where its texts start
        QVERIFY(!catalogue_snapshot::decode(patched(kFirstProduct + 40, -5), id));               // name size, sku size
    }

    // The copy is what a start reads; whatever replaces the cached JSON
    // retires it; a damaged copy falls back to the JSON; signing out removes it.
    void startReadsTheBinaryCopy()
    {
        Preferences &store = *services->preferences();
        const QString file = catalogue_snapshot::path(store);
        // A cache: under XDG_CACHE_HOME; a copy where older versions kept it
        // (beside the preference store) goes once the new one is kept.
        QVERIFY2(file.startsWith(qEnvironmentVariable("XDG_CACHE_HOME") + "/Kassora/"), qPrintable(file));
        const QString oldPlace = QFileInfo(store.filePath()).absolutePath() + "/pos_catalogue.snapshot";
        {
            QFile old(oldPlace);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an old copy");
        }
        {
            auto online = openScreen();
            // The copy is made after the screen has loaded, so its id appears some time later and
            // has to be waited for. The removal of the old file below is waited for in the same
            // way.
            QTRY_VERIFY(catalogue_snapshot::currentId(store));
        }
        QTRY_VERIFY(!QFileInfo::exists(oldPlace));
        QVERIFY(QFileInfo::exists(file));
        // Neither the group nor others may read or write the file; it holds the customers and
        // their balances besides the products.
        QCOMPARE(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFileDevice::Permissions());

        // The JSON changed behind the copy's back (not through the screens):
        // the start still shows the copy, so the copy is what was read.
        network->setKinds({"none"});
        QCoro::waitFor(store.setString("offline_pos_data", R"({"products":[{"id":9,"name":"Only Tea"}]})"));
        // Eight products come from the copy; the JSON just written has one.
        QCOMPARE(openScreen()->catalogue().size(), 8u);

        // Replaced the way the screens do it: the JSON is read, and a new copy made of it.
        const QByteArray oldId = *catalogue_snapshot::currentId(store);
        // Whatever replaces the cached JSON has to call this, or a start goes on showing the old
        // copy, as was just seen. It takes away the current id, and without one the JSON is read.
        catalogue_snapshot::forget(store);
        QVERIFY(!catalogue_snapshot::currentId(store));
        QCOMPARE(shownNames(*openScreen()), QStringList{"Only Tea"});
        QTRY_VERIFY(catalogue_snapshot::currentId(store));
        QVERIFY(*catalogue_snapshot::currentId(store) != oldId);
        QCOMPARE(shownNames(*openScreen()), QStringList{"Only Tea"});

        // A copy cut short on disk: the JSON again, and the copy made anew.
        {
            QFile copy(file);
            QVERIFY(copy.open(QIODevice::ReadWrite));
            QVERIFY(copy.resize(copy.size() / 2));
        }
        QCOMPARE(shownNames(*openScreen()), QStringList{"Only Tea"});
        // An id alone is not enough, since the one from before the damage may still be set. The
        // file must also load under it, which happens once the new copy is written.
        const auto copyIsWhole = [&] {
            const std::optional<QByteArray> id = catalogue_snapshot::currentId(store);
            return id && catalogue_snapshot::load(file, *id);
        };
        QTRY_VERIFY(copyIsWhole());

        // A catalogue read from the copy keeps its texts when the file is
        // replaced (as a new copy is kept) or removed (at sign-out), and when
        // it is moved on.
        {
            std::optional<Catalogue> read = catalogue_snapshot::load(file, *catalogue_snapshot::currentId(store));
            QVERIFY(read);
            // The catalogue is moved and its source reset, so the texts must live through what the
            // moved object holds itself and not through the place they were loaded into.
            Catalogue held = std::move(*read);
            read.reset();
            const std::optional<Json> other = json::parse(R"({"products":[{"id":1,"name":"Other Coffee","sku":"X"}]})");
            // Writes another catalogue to the path that held was read from. Its texts and its
            // search must still give Only Tea, here and after the file is removed.
            QVERIFY(catalogue_snapshot::save(file, catalogue_snapshot::encode(
                Catalogue::build(other->at("products"), Json::array()), catalogue_snapshot::newId())));
            QCOMPARE(held.name(0), u"Only Tea");
            QCOMPARE(held.search(u"tea"), std::vector<int>{0});
            QVERIFY(QFile::remove(file));
            QCOMPARE(held.products[0].id, Json(9));
            QCOMPARE(held.name(0), u"Only Tea");
            QCOMPARE(held.search(u"only"), std::vector<int>{0});
        }

        // A copy made from a cache that was replaced meanwhile is not adopted.
        const quint64 before = catalogue_snapshot::generation();
        catalogue_snapshot::forget(store);
        catalogue_snapshot::adopt(store, catalogue_snapshot::newId(), before);
        QVERIFY(!catalogue_snapshot::currentId(store));

        server->respond("POST", "logout", 200, R"({"success":true})");
        QCoro::waitFor(ApiService(&store).logout());
        QVERIFY(!QFileInfo::exists(file));
    }

    void newCustomerIsSelected()
    {
        auto screen = openScreen();
        server->clearRequests();
        // A name of blanks only is dropped before anything is sent. There is no signal to wait for
        // in that case, so a short wait gives a wrong request time to show up.
        screen->saveNewCustomer("   ", "98");
        QTest::qWait(100);
        QVERIFY(server->requests().isEmpty());

        server->respond("POST", "pos/customer", 201, R"({"success":true,"customer":{"id":31,"name":"Kavya","ledger_balance":0}})");
        QSignalSpy closed(screen.get(), &PosScreenState::closeNewCustomer);
        screen->saveNewCustomer(" Kavya ", " 98765 ");
        QVERIFY(closed.wait(5000));
        // Both fields are trimmed before they are sent.
        QCOMPARE(server->requests().last().body, QByteArray(R"({"name":"Kavya","mobile":"98765"})"));
        // The new customer is selected by the id in the server's answer, the number 31 turned into
        // text, and is added at the end of the list.
        QCOMPARE(screen->selectedCustomerId(), QString("31"));
        QCOMPARE(screen->customersForView().last().toMap().value("label").toString(), QString("Kavya (Bal: ₹0)"));
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include that follows is required
// because a Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPosScreen)
#include "test_pos_screen.moc"
