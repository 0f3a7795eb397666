#include "scripted_http_server.h"
#include "main.h"
#include "catalogue_snapshot.h"
#include "ui_helpers.h"

#include <QElapsedTimer>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The three products differ on purpose: Milk sells by the piece, rice may be sold loose and has
// its stock as a string, and Ghee has no stock. Their order gives the productCard numbers 0 to 2
// used by the tests.
const QByteArray kCatalogue = R"({"success":true,"products":[
 {"id":1,"name":"Milk","sku":"Dairy","selling_price":30,"stock_quantity":10},
 {"id":2,"name":"Basmati Rice","sku":"Grocery","selling_price":100,"stock_quantity":"50","allow_loose_sale":1,"unit_weight":5},
 {"id":3,"name":"Ghee","sku":"Dairy","selling_price":250,"stock_quantity":0}
],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"}]})";

// Builds a catalogue of any size in which the ids run from 1 to count and the names from "Product
// 0", all in one category and with no customers.
QByteArray bigCatalogue(int count)
{
    QJsonArray products;
    for (int i = 0; i < count; ++i)
        products.append(QJsonObject{{"id", i + 1}, {"name", QString("Product %1").arg(i)}, {"sku", "Bulk"},
                                    {"selling_price", 10}, {"stock_quantity", 5}});
    return QJsonDocument(QJsonObject{{"success", true}, {"products", products}, {"customers", QJsonArray()}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

class TestUiPos : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedHttpServer> server;

    // A signed-in retail terminal on its selling screen with the catalogue shown.
    void openPos(UiTerminal &terminal, QSize size = QSize(1280, 800))
    {
        // The preferences must be open before the token is written, and the token must be there
        // before start(), or the selling screen would not be the first one shown.
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "tok-retail"));
        terminal.start(size);
        QVERIFY(terminal.waitFor("posTab"));
        QVERIFY(terminal.waitFor("productCard0"));
    }

    // Waits until a dialog has finished its opening transition, so clicks land where its items rest.
    static bool waitOpened(UiTerminal &terminal, const QString &dialog)
    {
        // The named item sits inside the popup's own visual item, and the QObject parent of that
        // item is the popup. Its "opened" property turns true once the enter transition has ended,
        // whereas the content item can be found earlier. The lookup is repeated on each poll
        // because the dialog may not exist yet.
        return QTest::qWaitFor([&] {
            QQuickItem *content = terminal.item(dialog);
            QObject *popup = content && content->parentItem() ? content->parentItem()->parent() : nullptr;
            return popup && popup->property("opened").toBool();
        });
    }

    // Keys to whatever has the focus.
    static void keys(UiTerminal &terminal, const QString &text)
    {
        // Sends to the window and not to an item, so a test also proves that the right field holds
        // the focus. toLatin1 limits the text to Latin-1 characters.
        for (const QChar c : text)
            QTest::keyClick(terminal.view.get(), c.toLatin1());
    }

    static int requestsTo(const ScriptedHttpServer &server, const QString &path)
    {
        // Compares the full path, "/api" included, and counts every method. The server's own
        // requestsTo is called with a method and a path without that prefix.
        int n = 0;
        for (const auto &request : server.requests())
            n += request.path == path;
        return n;
    }

private slots:
    void init()
    {
        // The views must load and run without a single QML warning.
        QTest::failOnWarning(QRegularExpression(".*"));
        // The base URL is set from the running server, so both come before any terminal is created
        // in a test.
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
        server->respond("GET", "pos/data", 200, kCatalogue);
    }
    void cleanup() { server.reset(); }

    void sellByThePieceAndLooseThroughCheckout()
    {
        server->respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-2026-000042","new_balance":0})");
        // The new customer's id comes back as the number 31; the sale further down must refer to
        // it.
        server->respond("POST", "pos/customer", 201, R"({"success":true,"customer":{"id":31,"name":"Kavya","ledger_balance":0}})");
        UiTerminal terminal;
        openPos(terminal, QSize(1280, 1000)); // the whole checkout dialog without scrolling

        terminal.click("productCard0"); // Milk, by the piece
        QTRY_COMPARE(terminal.text("cartLineCount"), QString("1"));
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹30.00"));

        terminal.click("productCard1"); // rice, loose allowed: the quantity modal
        QVERIFY(waitOpened(terminal, "quantityDialog"));
        QCOMPARE(terminal.text("quantityProductInfo"), QString("Price: ₹100 | Stock: 50"));
        QCOMPARE(terminal.text("quantityField"), QString("1"));
        keys(terminal, "2.5"); // replaces the selected "1"
        // The mode is switched after the amount was typed, so this also shows that switching keeps
        // the 2.5.
        terminal.click("modeLoose");
        terminal.click("addToCartButton");
        QTRY_VERIFY(!terminal.item("quantityDialog"));
        QCOMPARE(terminal.text("cartLineCount"), QString("2"));
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹80.00")); // 30 + 2.5 × 100/5

        terminal.click("checkoutBar");
        QVERIFY(waitOpened(terminal, "checkoutDialog"));
        // The line total is the loose price: 100 for a unit of 5 gives 20 each, and 2.5 of them
        // make 50.
        QCOMPARE(terminal.text("lineTotal1"), QString("₹50.00"));
        QCOMPARE(terminal.item("customerCombo")->property("displayText").toString(), QString("Walk-in Customer (Default)"));

        // A new customer from checkout is selected at once.
        terminal.click("newCustomerButton");
        QVERIFY(waitOpened(terminal, "newCustomerDialog"));
        terminal.type("newCustomerName", "Kavya");
        terminal.type("newCustomerMobile", "9876543210");
        terminal.click("saveCustomerButton");
        QTRY_VERIFY(!terminal.item("newCustomerDialog"));
        QCOMPARE(terminal.item("customerCombo")->property("displayText").toString(), QString("Kavya (Bal: ₹0)"));

        terminal.click("payment_upi");
        terminal.click("confirmSaleButton");

        QVERIFY(terminal.waitFor("receiptDialog"));
        QTRY_VERIFY(!terminal.item("checkoutDialog"));
        QCOMPARE(terminal.text("receiptInvoice"), QString("Inv: INV-2026-000042"));
        QCOMPARE(terminal.text("receiptTotalDue"), QString("0.00"));
        QCOMPARE(terminal.text("receiptCustomer"), QString("Customer: Kavya"));
        QVERIFY(terminal.item("receiptLine1"));

        QCOMPARE(requestsTo(*server, "/api/pos/sale"), 1);
        QJsonObject sale;
        // Keeps the last matching body, which is the sole one because the count was checked just
        // before.
        for (const auto &request : server->requests())
            if (request.path == "/api/pos/sale")
                sale = QJsonDocument::fromJson(request.body).object();
        QCOMPARE(sale.value("payment_method").toString(), QString("upi"));
        // The chosen button sets payment_method alone; payment_type remains "cash" even for a UPI
        // sale.
        QCOMPARE(sale.value("payment_type").toString(), QString("cash"));
        QCOMPARE(sale.value("total_amount").toDouble(), 80.0);
        QCOMPARE(sale.value("customer_id").toString(), QString("31"));
        const QJsonArray cart = sale.value("cart").toArray();
        QCOMPARE(cart.size(), 2);
        QCOMPARE(cart.at(1).toObject().value("unit_mode").toString(), QString("loose"));
        // The cart sends the loose amount as entered, not converted into units of 5, which would
        // be 0.5.
        QCOMPARE(cart.at(1).toObject().value("quantity").toDouble(), 2.5);

        // The receipt stays until closed; the sale emptied the cart.
        QVERIFY(!terminal.item("checkoutBar"));
        terminal.click("closeReceiptButton");
        QTRY_VERIFY(!terminal.item("receiptDialog"));
        // The first request was the one at start, so a count of 2 means exactly one reload after
        // the sale.
        QTRY_COMPARE(requestsTo(*server, "/api/pos/data"), 2); // stock figures reloaded
    }

    void categoryPillsNarrowTheGrid()
    {
        UiTerminal terminal;
        openPos(terminal);
        QVERIFY(!terminal.item("category_Dairy"));

        terminal.click("categoryAll"); // expands the row
        QVERIFY(terminal.waitFor("category_Dairy"));
        // The row unfolds over time. Waiting until the revealed width equals the row's full width
        // makes sure the pill is in place when it is clicked.
        QTRY_COMPARE(terminal.item("categoryReveal")->width(), terminal.item("categoryRow")->width());
        terminal.click("category_Dairy");
        // Dairy leaves two products, numbered 0 and 1, so card 2 must go. Cards are numbered by
        // their place in the filtered grid, not by product id.
        QTRY_VERIFY(!terminal.item("productCard2"));
        QVERIFY(terminal.item("productCard1")); // Milk and Ghee

        terminal.click("categoryAll"); // back to all, row collapsed
        QTRY_VERIFY(terminal.item("productCard2"));
        QTRY_VERIFY(!terminal.item("category_Dairy"));
    }

    void sixthHoldIsRefusedAndTheCartKept()
    {
        UiTerminal terminal;
        openPos(terminal);

        // Fills all five hold places. Each round waits for its own tile and for the checkout bar
        // to go, so the next tap starts a new cart and does not add to the one being held.
        for (int i = 0; i < 5; ++i) {
            terminal.click("productCard0");
            QTRY_VERIFY(terminal.item("holdButton"));
            terminal.click("holdButton");
            QTRY_VERIFY(terminal.item(QString("heldTile%1").arg(i)));
            QTRY_VERIFY(!terminal.item("checkoutBar"));
        }
        terminal.click("productCard0");
        // The second tap raises the quantity of the same line instead of adding another: one line,
        // 2 × 30 = 60.
        terminal.click("productCard0");
        QTRY_COMPARE(terminal.text("cartLineCount"), QString("1"));
        terminal.click("holdButton");
        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("You can only hold up to 5 carts at a time."));
        QVERIFY(terminal.item("heldTile4"));
        // A refused hold must leave three things alone: the fifth tile is still there, no sixth
        // appears, and the open cart keeps its ₹60.
        QVERIFY(!terminal.item("heldTile5"));
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹60.00"));

        // The card's minus button takes one piece off, then the line.
        terminal.click("minusButton");
        QTRY_COMPARE(terminal.text("checkoutTotal"), QString("₹30.00"));
        terminal.click("minusButton");
        QTRY_VERIFY(!terminal.item("checkoutBar"));
        // The minus button belongs to a card whose product is in the cart, so it goes away
        // together with the last piece.
        QVERIFY(!terminal.item("minusButton"));
    }

    void sellingFromTheKeyboard()
    {
        UiTerminal terminal;
        openPos(terminal);

        // One product left by the search: Enter adds it and clears the search.
        terminal.type("searchField", "ghee");
        // Enter must wait until the filter has been applied, as before that the grid still holds
        // several products.
        QTRY_VERIFY(!terminal.item("productCard1"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        QTRY_COMPARE(terminal.text("cartLineCount"), QString("1"));
        // Ghee has a stock of 0 and is still added: the stock figure does not block a sale here.
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹250.00"));
        QTRY_COMPARE(terminal.text("searchField"), QString());
        QVERIFY(terminal.item("productCard2"));

        // A loose product opens the quantity modal; Esc closes it.
        keys(terminal, "basmati");
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        QVERIFY(terminal.waitFor("quantityField"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!terminal.item("quantityDialog"));
        QCOMPARE(terminal.text("cartLineCount"), QString("1"));

        // The search is cleared behind the open modal, so the grid's first row is Milk again:
        // the modal still adds the rice it was opened for.
        terminal.type("searchField", "basmati");
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        QVERIFY(terminal.waitFor("quantityField"));
        QTRY_COMPARE(terminal.text("searchField"), QString());
        // Replaces the preset quantity of 1. The mode is left as it opens, so 2 means two whole
        // units at 100 each.
        keys(terminal, "2");
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        QTRY_VERIFY(!terminal.item("quantityDialog"));
        QCOMPARE(terminal.text("cartLineCount"), QString("2"));
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹450.00")); // 250 + 2 × 100

        // Checkout takes the keys at once. Enter in the discount moves on to the payment
        // method and never sells; Esc closes with the discount applied.
        terminal.click("checkoutBar");
        QVERIFY(terminal.waitFor("globalDiscountField"));
        QTRY_VERIFY(terminal.item("globalDiscountField")->hasActiveFocus());
        keys(terminal, "50");
        QTRY_COMPARE(terminal.text("finalTotal"), QString("₹400.00"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        // That something does not happen cannot be polled for, so a wrongly triggered sale is
        // given 200 ms to show up before the checks.
        QTest::qWait(200);
        QVERIFY(terminal.item("checkoutDialog"));
        QCOMPARE(requestsTo(*server, "/api/pos/sale"), 0);
        QTRY_VERIFY(terminal.item("payment_cash")->hasActiveFocus());
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!terminal.item("checkoutDialog"));
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹450.00")); // before the discount

        // Only CONFIRM SALE sells, reached with Tab.
        server->respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-2026-000043","new_balance":0})");
        terminal.click("checkoutBar");
        QVERIFY(terminal.waitFor("globalDiscountField"));
        QTRY_VERIFY(terminal.item("globalDiscountField")->hasActiveFocus());
        // The discount is entered a second time after reopening. The sale must carry 50, so the
        // new entry may not be appended or added to the earlier one.
        keys(terminal, "50");
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        // Tabs on until the button has the focus, but at most eight times, so a broken focus chain
        // ends in a failed check and not in an endless loop.
        for (int i = 0; i < 8 && !terminal.item("confirmSaleButton")->hasActiveFocus(); ++i)
            QTest::keyClick(terminal.view.get(), Qt::Key_Tab);
        QVERIFY(terminal.item("confirmSaleButton")->hasActiveFocus());
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        QVERIFY(terminal.waitFor("receiptDialog"));
        QCOMPARE(requestsTo(*server, "/api/pos/sale"), 1);
        const QJsonObject sale = QJsonDocument::fromJson(server->requestsTo("POST", "pos/sale").at(0).body).object();
        QCOMPARE(sale.value("discount").toDouble(), 50.0);
        // Rice was the second line added. Its name in the request confirms that the modal sold the
        // product it was opened for and not the grid's first row.
        QCOMPARE(sale.value("cart").toArray().at(1).toObject().value("name").toString(), QString("Basmati Rice"));
    }

    // A catalogue that arrives while the quantity modal is open (the server's answer after
    // the cached copy) moves the rows and changes the price: the modal shows and adds the
    // product it was opened for, at the price the catalogue now has.
    void quantityModalFollowsItsProductThroughAReload()
    {
        // The answer from init is withdrawn first, so the delayed catalogue below is the one the
        // terminal receives.
        server->forget("GET", "pos/data");
        ScriptedHttpServer::Answer fresh;
        fresh.body = R"({"success":true,"products":[
 {"id":1,"name":"Milk","sku":"Dairy","selling_price":30,"stock_quantity":10},
 {"id":3,"name":"Ghee","sku":"Dairy","selling_price":250,"stock_quantity":0},
 {"id":2,"name":"Basmati Rice","sku":"Grocery","selling_price":120,"stock_quantity":40,"allow_loose_sale":1,"unit_weight":5}
],"customers":[]})";
        // Two seconds leave time to open the modal on the cached catalogue before the server's
        // copy arrives.
        fresh.delayMs = 2000;
        server->on("GET", "pos/data", fresh);

        UiTerminal terminal;
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "tok-retail"));
        // The cached copy lists rice first at 100, and the server's copy lists it last at 120. A
        // modal that remembered the row would therefore switch to Milk. openPos is not used here
        // because this entry must be stored before start().
        QCoro::waitFor(terminal.prefs()->setString("offline_pos_data", R"({"products":[
 {"id":2,"name":"Basmati Rice","sku":"Grocery","selling_price":100,"stock_quantity":50,"allow_loose_sale":1,"unit_weight":5},
 {"id":1,"name":"Milk","sku":"Dairy","selling_price":30,"stock_quantity":10}],"customers":[]})"));
        terminal.start();
        QVERIFY(terminal.waitFor("productCard0"));
        terminal.click("productCard0"); // the cached rice
        QVERIFY(waitOpened(terminal, "quantityDialog"));
        QCOMPARE(terminal.text("quantityProductInfo"), QString("Price: ₹100 | Stock: 50"));

        // The cache has two products and the server three, so a third card proves that the new
        // catalogue is in. The 5 s limit leaves room for the 2 s delay.
        QTRY_VERIFY_WITH_TIMEOUT(terminal.item("productCard2"), 5000); // the server's catalogue
        QTRY_COMPARE(terminal.text("quantityProductInfo"), QString("Price: ₹120 | Stock: 40"));
        QCOMPARE(terminal.text("quantityProductName"), QString("Basmati Rice"));
        terminal.click("addToCartButton");
        QTRY_VERIFY(!terminal.item("quantityDialog"));
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹120.00"));
    }

    // Text is laid out and drawn at 85 % of its nominal size, fractions included: a font
    // rounded to whole pixels would draw 16 as 14 and 14 as 12.
    void textIsDrawnAt85PercentOfItsNominalSize()
    {
        UiTerminal terminal;
        openPos(terminal, QSize(1280, 1000));
        // Takes pairs of an item and its nominal size and names the item in the failure text. A
        // missing item is reported before its size is read.
        const auto check = [](const QList<std::pair<QQuickItem *, qreal>> &texts) {
            for (const auto &[item, nominal] : texts) {
                QVERIFY(item);
                const qreal drawn = UiTerminal::drawnTextSize(item);
                // The tolerance is far smaller than the gap to a whole pixel: 15 × 0.85 = 12.75
                // differs from 13 by 0.25, and 13 × 0.85 = 11.05 from 11 by 0.05.
                QVERIFY2(qAbs(drawn - nominal * 0.85) < 0.001,
                         qPrintable(QString("%1 (%2) drawn at %3").arg(item->objectName()).arg(nominal).arg(drawn)));
            }
        };
        // The search field keeps its height on screen: only its text is scaled.
        QCOMPARE(terminal.item("searchField")->height(), 52.0);
        // Puts a line in the cart, as the checkout part below needs both the checkout bar and a
        // first line with its discount field.
        terminal.click("productCard0");
        QTRY_COMPARE(terminal.text("cartLineCount"), QString("1"));
        terminal.click("productCard1");
        QVERIFY(waitOpened(terminal, "quantityDialog"));
        check({
            {terminal.item("posTitle"), 22},
            {terminal.item("searchField"), 15}, // 12.75, not 13
            {terminal.item("quantityProductInfo"), 14},
            {terminal.item("quantityField"), 22}, // 18.7, not 19
            {terminal.item("addToCartButton")->property("contentItem").value<QQuickItem *>(), 16}, // "ADD TO CART"
        });
        QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
        QTRY_VERIFY(!terminal.item("quantityDialog"));

        terminal.click("checkoutBar");
        QVERIFY(waitOpened(terminal, "checkoutDialog"));
        check({
            {terminal.item("globalDiscountField"), 16}, // 13.6, not 14
            {terminal.item("lineDiscount0"), 13},       // 11.05, not 11
            {terminal.item("customerCombo"), 14},       // its shown customer, 11.9
        });
    }

    // Names and skus come from the server: they are shown as they are, never
    // read as markup (which would also fetch the images it names).
    void productTextsAreShownAsPlainText()
    {
        const QString probe = QString("http://127.0.0.1:%1/probe").arg(server->port());
        const QJsonArray products{QJsonObject{{"id", 1},
                                              {"name", QString("<img src=\"%1-name.png\"><b>Rice</b>").arg(probe)},
                                              {"sku", QString("<img src=\"%1-sku.png\">").arg(probe)},
                                              {"selling_price", 10},
                                              {"stock_quantity", 5}}};
        server->forget("GET", "pos/data");
        server->respond("GET", "pos/data", 200,
                        QJsonDocument(QJsonObject{{"success", true}, {"products", products}, {"customers", QJsonArray()}})
                            .toJson(QJsonDocument::Compact));
        UiTerminal terminal;
        openPos(terminal);
        terminal.click("productCard0");
        QTRY_COMPARE(terminal.text("cartLineCount"), QString("1"));
        QTest::qWait(300);
        for (const auto &request : server->requests())
            QVERIFY2(!request.path.contains("probe"), qPrintable(request.path));
        // Laid out as its characters: as markup it would be "Rice" and an image.
        int shown = 0;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            shown += item->property("text").toString().contains("<b>Rice</b>") && item->implicitWidth() > 200;
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(terminal.view->contentItem());
        QCOMPARE(shown, 1); // the card's name
    }

    // A start with a stored session makes these fonts while it waits; one the
    // screen uses but the list lacks is made later, on the UI thread's path.
    void homeScreenFontsCoverTheSellingScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("small cards") << QSize(1280, 800);
        QTest::newRow("large cards") << QSize(1100, 800);
    }
    void homeScreenFontsCoverTheSellingScreen()
    {
        QFETCH(QSize, size);
        UiTerminal terminal;
        openPos(terminal, size);
        const auto key = [](const QFont &f) { return QString("%1 %2px %3").arg(f.family()).arg(f.pixelSize()).arg(f.weight()); };
        QSet<QString> made;
        for (const QFont &font : kassora::homeScreenFonts())
            made.insert(key(font));
        QSet<QString> missing;
        const std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            const QVariant font = item->property("font");
            if (font.isValid() && !item->property("text").toString().isEmpty()) {
                const QString used = key(font.value<QFont>());
                if (!made.contains(used))
                    missing << used;
            }
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(terminal.view->contentItem());
        QVERIFY2(missing.isEmpty(), qPrintable(QStringList(missing.begin(), missing.end()).join(", ")));
    }

    // With the catalogue's copy kept, the shop's window first appears with its
    // cards: shown earlier, it would draw the screen without them first.
    void windowAppearsWithTheStoredCards()
    {
        UiTerminal terminal;
        openPos(terminal);
        QTRY_VERIFY_WITH_TIMEOUT(catalogue_snapshot::currentId(*terminal.prefs()).has_value(), 5000);
        terminal.view.reset();

        server->forget("GET", "pos/data");
        ScriptedHttpServer::Answer slow;
        slow.body = kCatalogue;
        slow.delayMs = 3000; // the stored copy is all there is at first
        server->on("GET", "pos/data", slow);
        bool cardsWhenShown = false;
        bool shown = false;
        qint64 shownAfterMs = 0;
        QElapsedTimer sinceStart;
        terminal.onViewMade = [&](QQuickView *view) {
            sinceStart.start();
            QObject::connect(view, &QWindow::visibleChanged, view, [&, view](bool visible) {
                if (!visible || shown)
                    return;
                shown = true;
                shownAfterMs = sinceStart.elapsed();
                cardsWhenShown = UiTerminal::find(view->contentItem(), "productCard0") != nullptr;
            });
        };
        terminal.startLikeTheProgram();
        QVERIFY(shown);
        if (!cardsWhenShown && shownAfterMs >= kassora::kShowWindowAtTheLatest.count())
            QSKIP("the screen took longer than the window may wait (a machine this busy shows it empty first)");
        QVERIFY(cardsWhenShown);
    }

    void gridColumnsFollowTheWindowAndCreateOnlyVisibleCards()
    {
        server->forget("GET", "pos/data");
        server->respond("GET", "pos/data", 200, bigCatalogue(20000));
        UiTerminal terminal;
        openPos(terminal, QSize(1401, 800));
        QQuickItem *grid = terminal.item("productGrid");
        QVERIFY(grid);
        QCOMPARE(grid->property("count").toInt(), 20000);
        const auto contentItem = grid->property("contentItem").value<QQuickItem *>();
        // Cards in existence are children of the grid's content item. The limit of 300 leaves room
        // for rows kept around the view, yet it is far below the 20000 that would appear if each
        // product got a card.
        QVERIFY(contentItem->childItems().size() < 300);

        // The pairs sit on both sides of each limit, which itself belongs to the narrower layout:
        // 1401 gives 12 columns and 1400 gives 10, 801 gives 7 and 800 gives 5. The last pair
        // checks a phone-like width.
        const QList<std::pair<int, int>> widths = {
            {1401, 12}, {1400, 10}, {1101, 10}, {1100, 7}, {801, 7}, {800, 5}, {601, 5}, {600, 3}, {360, 3}};
        for (const auto &[width, columns] : widths) {
            // The same window is resized instead of starting a new terminal, so the columns must
            // follow a live change; the new count may take a moment and is polled.
            terminal.view->resize(width, 800);
            QTRY_COMPARE_WITH_TIMEOUT(grid->property("columns").toInt(), columns, 2000);
            // Every column fits: the cards of one row share its width.
            QVERIFY2(grid->property("cellWidth").toReal() * columns <= grid->width(), qPrintable(QString::number(width)));
        }
    }
};

QTEST_MAIN(TestUiPos)
#include "test_ui_pos.moc"
