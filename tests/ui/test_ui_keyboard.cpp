/*
 * Performs sales, payments and orders through key presses and checks where the focus goes, what
 * scrolls into sight and what is sent to the server. A fresh ScriptedHttpServer is made for each
 * test with canned replies, and its recorded requests are then compared with what was typed. Tests
 * store a token before the terminal starts, which takes them past the login screen, and
 * restaurant_mode selects the restaurant screens. Replies therefore have to be registered, and
 * settings written, before start(). The restaurant order tests also switch the cart sync offline
 * once loading has ended, because the canned replies hold no carts.
 */
#include "res_user/res_pos_screen.h"
#include "scripted_http_server.h"
#include "ui_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Cards are numbered by position from 0, not by id: productCard0 is the salt and productCard1 the
// rice. The rice is sold loose, so choosing it asks for a quantity, while the salt goes straight
// into the cart. Stock and balance appear partly as strings, so the terminal has to accept numbers
// in both forms.
const QByteArray kCatalogue = R"({"success":true,"products":[
 {"id":1,"name":"Tata Salt","sku":"Grocery","selling_price":25,"stock_quantity":12},
 {"id":2,"name":"Basmati Rice","sku":"Grocery","selling_price":100,"stock_quantity":"50","allow_loose_sale":1,"unit_weight":5}
],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"}]})";

// The two dishes take different paths: the first has a single price and is added at once, while
// the second has price_small and price_large and opens the size dialog.
const QByteArray kResPosData = "{\"status\":true,\"data\":{\"products\":["
    "{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"VEG\",\"selling_price\":120},"
    "{\"id\":2,\"name\":\"Pizza\",\"sku\":\"VEG\",\"selling_price\":250,\"price_small\":199,\"price_large\":399}],"
    "\"tables\":[{\"name\":\"T1\"}],\"customers\":[],\"tax\":{\"cgst\":2.5,\"sgst\":2.5},\"live_carts\":{}}}";

} // namespace

// Whole tasks with the keyboard alone: Tab, typing, Enter, Space and Esc, no mouse.
class TestUiKeyboard : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedHttpServer> server;

    // Prepares a terminal that starts already signed in. The preferences are opened and written
    // before start(), because the start-up choice of screen depends on them. QCoro::waitFor blocks
    // until each asynchronous write has finished. Without the restaurant flag the mode is left
    // unset and the retail screens appear.
    static void signedIn(UiTerminal &terminal, bool restaurant = false)
    {
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        if (restaurant)
            QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
        terminal.start();
        // Keys go to the active window (on X the window manager may not make it so).
        terminal.view->requestActivate();
        // A failure here returns from this helper only; the calling test carries on to its own
        // first check.
        QVERIFY(QTest::qWaitForWindowActive(terminal.view.get()));
    }

    // A control reached with Tab shows that it has the focus.
    static bool showsFocus(UiTerminal &terminal, const QString &name)
    {
        // visualFocus is true only when a control got its focus from the keyboard, so focus given
        // by a mouse click would not count. A missing item or property gives false.
        QQuickItem *target = terminal.item(name);
        return target && target->property("visualFocus").toBool();
    }

    // The item lies wholly inside the visible part of its scrolling area.
    static bool inView(UiTerminal &terminal, const QString &name, const QString &area)
    {
        QQuickItem *target = terminal.item(name);
        QQuickItem *view = terminal.item(area);
        if (!target || !view)
            return false;
        // Mapping into the area's own coordinates takes the current scroll position into account,
        // so the visible part is simply 0 to width and 0 to height. The area must be the scrolling
        // item itself, not its content. For example, an item 100 wide at x = 400 in an area 480
        // wide ends at 500 and is not in view.
        const QRectF rect = target->mapRectToItem(view, QRectF(0, 0, target->width(), target->height()));
        return rect.top() >= 0 && rect.bottom() <= view->height() && rect.left() >= 0 && rect.right() <= view->width();
    }

private slots:
    void init()
    {
        // Turns any warning logged during a test, QML binding errors included, into a failure. Qt
        // Test forgets such patterns after each test function, so this belongs in init() and not
        // in initTestCase().
        QTest::failOnWarning(QRegularExpression(".*"));
        // A new server for each test starts with no recorded requests, which lets the tests
        // compare exact request counts.
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
        server->respond("GET", "pos/data", 200, kCatalogue);
    }
    void cleanup()
    {
        // cleanup() runs after a failed test too, so changed sync options cannot reach the next
        // one. The test's local UiTerminal has already been destroyed by then, so the server
        // outlives its client.
        ResPosScreenState::setSyncOptions({});
        server.reset();
    }

    void retailSaleFromSearchToReceipt()
    {
        server->respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-2026-000044","new_balance":0})");
        UiTerminal terminal;
        signedIn(terminal);
        QVERIFY(terminal.waitFor("productCard1"));

        // Reading order: the menu button, then the search.
        QVERIFY(terminal.tabTo("posDrawerButton", 1));
        QVERIFY(showsFocus(terminal, "posDrawerButton"));
        QVERIFY(terminal.tabTo("searchField", 1));
        terminal.keys("basmati");
        // The rice was productCard1 in the full list. Once the filter leaves it alone it becomes
        // productCard0, so the disappearance of card 1 is the sign that the filter has been
        // applied.
        QTRY_VERIFY(!terminal.item("productCard1"));
        terminal.key(Qt::Key_Return); // the one product left: loose, so the quantity dialog
        QTRY_VERIFY(terminal.popupOpen("quantityDialogPopup"));
        // The dialog must take the focus by itself, since the next keys are typed without any Tab
        // or click.
        QVERIFY(terminal.focused("quantityField"));
        terminal.keys("2");
        terminal.key(Qt::Key_Return);
        QTRY_VERIFY(terminal.popupGone("quantityDialogPopup"));
        // 2 × 100 = 200: the typed quantity multiplies the selling price directly, and unit_weight
        // 5 plays no part in the total.
        QCOMPARE(terminal.text("checkoutTotal"), QString("₹200.00"));

        // The grid is one stop: Enter taps its current card, shown by a ring.
        QVERIFY(terminal.tabTo("productGrid", 3));
        // Looks the card up afresh on each call, so no pointer is kept to a card that the grid may
        // have recreated. The border is a grouped property, reached as an object with a width of
        // its own.
        const auto ringWidth = [&] {
            return terminal.item("productCard0")->property("border").value<QObject *>()->property("width").toReal();
        };
        QCOMPARE(ringWidth(), 3.0);
        terminal.key(Qt::Key_Return);
        // The 25 added is the salt's price, so the grid shows the full list again. Had the search
        // still been applied, card 0 would be the rice and Enter would have opened the quantity
        // dialog.
        QTRY_COMPARE(terminal.text("checkoutTotal"), QString("₹225.00"));

        QVERIFY(terminal.tabTo("checkoutBar", 3));
        // A border of 2 marks a card whose product is in the cart and 3 the current card, so the
        // width has to fall back once the focus has left the grid.
        QCOMPARE(ringWidth(), 2.0); // in the cart, without the ring
        QVERIFY(showsFocus(terminal, "checkoutBar"));
        terminal.key(Qt::Key_Return);
        QTRY_VERIFY(terminal.popupOpen("checkoutDialogPopup"));
        QVERIFY(terminal.focused("globalDiscountField"));
        // The discount is left empty, which is why the sale is later sent with the full 225.
        terminal.key(Qt::Key_Return); // on to the payment method
        QTRY_VERIFY(terminal.focused("payment_cash"));
        terminal.key(Qt::Key_Tab);
        QVERIFY(showsFocus(terminal, "payment_upi"));
        QTRY_VERIFY(inView(terminal, "payment_upi", "checkoutBody")); // scrolled to follow the focus
        // Tab only moves the focus; Space makes the choice, and the "upi" in the request proves
        // that it was taken.
        terminal.key(Qt::Key_Space);
        QVERIFY(terminal.tabTo("confirmSaleButton", 4));
        terminal.key(Qt::Key_Return);

        QTRY_VERIFY(terminal.popupOpen("receiptDialogPopup"));
        QCOMPARE(terminal.text("receiptInvoice"), QString("Inv: INV-2026-000044"));
        const auto sales = server->requestsTo("POST", "pos/sale");
        QCOMPARE(sales.size(), 1);
        const QJsonObject sale = QJsonDocument::fromJson(sales.at(0).body).object();
        QCOMPARE(sale.value("payment_method").toString(), QString("upi"));
        // 2 × 100 for the rice plus 25 for the salt.
        QCOMPARE(sale.value("total_amount").toDouble(), 225.0);
        const QJsonArray cart = sale.value("cart").toArray();
        QCOMPARE(cart.size(), 2);
        // Cart lines keep the order in which they were added, so the rice comes first although the
        // catalogue lists it second.
        QCOMPARE(cart.at(0).toObject().value("name").toString(), QString("Basmati Rice"));
        QCOMPARE(cart.at(0).toObject().value("quantity").toDouble(), 2.0);

        QVERIFY(terminal.tabTo("closeReceiptButton", 3));
        terminal.key(Qt::Key_Return);
        QTRY_VERIFY(terminal.popupGone("receiptDialogPopup"));
        QTRY_VERIFY(terminal.focused("searchField")); // ready for the next sale
    }

    void directPaymentFromTheKeyboard()
    {
        // Registered before the terminal starts; init() has already supplied the catalogue, whose
        // customer fills the combo box.
        server->respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        UiTerminal terminal;
        signedIn(terminal);
        QVERIFY(terminal.waitFor("productCard1"));

        QVERIFY(terminal.tabTo("bottomTab2", 12));
        QVERIFY(showsFocus(terminal, "bottomTab2"));
        terminal.key(Qt::Key_Return);
        QVERIFY(terminal.waitFor("paymentCustomerCombo")); // the customers are loaded

        QVERIFY(terminal.tabTo("paymentCustomerCombo", 6));
        terminal.key(Qt::Key_Space);
        // The list entry exists only once the combo box has opened. Waiting for it keeps Enter
        // from arriving too early; Enter then takes the first customer without any arrow key.
        QTRY_VERIFY(terminal.item("paymentCustomer0"));
        terminal.key(Qt::Key_Return);
        // The label joins the name and the ledger balance, which the catalogue sends as the string
        // "500".
        QTRY_COMPARE(terminal.item("paymentCustomerCombo")->property("displayText").toString(),
                     QString("Ramesh Kumar (Bal: ₹500)"));
        QVERIFY(terminal.tabTo("paymentAmountField", 1));
        terminal.keys("12.50");
        QVERIFY(terminal.tabTo("method_upi", 2));
        terminal.key(Qt::Key_Return);
        QVERIFY(terminal.tabTo("paymentRemarksField", 2));
        terminal.keys("counter");
        QVERIFY(terminal.tabTo("confirmPaymentButton", 1));
        terminal.key(Qt::Key_Return);

        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Transaction Recorded Successfully!"));
        const auto sent = server->requestsTo("POST", "pos/direct-payment");
        QCOMPARE(sent.size(), 1);
        const QByteArray body = sent.at(0).body;
        // Compares raw bytes, so the order and the types of the members matter as well: the
        // numeric id 11 goes out as the string "11", and the typed 12.50 as the number 12.5. Using
        // endsWith leaves the members before customer_id unchecked.
        QVERIFY2(body.endsWith(R"(,"customer_id":"11","type":"payment","amount":12.5,"remarks":"counter","payment_method":"upi"})"),
                 body.constData());
    }

    void restaurantOrderFromTheKeyboard()
    {
        keepLiveCartsOnLoopback();
        server->respond("GET", "res/live-tables", 200, "{\"status\":true,\"data\":{\"dine_in\":[],\"special\":[]}}");
        server->respond("GET", "res/pos-data", 200, kResPosData);
        server->respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
        server->respond("POST", "res/sales", 200, "{\"status\":true,\"invoice\":\"INV-2026-78\"}");
        UiTerminal terminal;
        signedIn(terminal, true);
        QVERIFY(terminal.waitFor("tablesTab"));

        QVERIFY(terminal.tabTo("bottomTab1", 10));
        terminal.key(Qt::Key_Return);
        QVERIFY(terminal.waitFor("dish_Masala Dosa"));
        auto *state = terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState");
        // Wait for the load to end before going offline, so that the dishes and tables have
        // arrived from the server.
        QTRY_VERIFY(!state->loading());
        state->sync()->setOnline(false); // the scripted server keeps no pushed carts

        QVERIFY(terminal.tabTo("dish_Masala Dosa", 12));
        terminal.key(Qt::Key_Return);
        // A dish with a single price is added by Enter alone, with no dialog in between.
        QTRY_COMPARE(state->totalItems(), 1);
        // A dish with sizes: its dialog, then the focus is back on the dish.
        QVERIFY(terminal.tabTo("dish_Pizza", 12));
        terminal.key(Qt::Key_Return);
        QTRY_VERIFY(terminal.popupOpen("variantDialogPopup"));
        // No size is chosen on the way to the button, so the dialog must open with a choice that
        // can be added as it stands.
        QVERIFY(terminal.tabTo("variantAddButton", 12));
        terminal.key(Qt::Key_Return);
        QTRY_VERIFY(terminal.popupGone("variantDialogPopup"));
        QTRY_COMPARE(state->totalItems(), 2);
        // Closing a dialog must give the focus back to the dish that opened it; otherwise the
        // keyboard user would lose their place in the grid.
        QTRY_VERIFY(terminal.focused("dish_Pizza"));
        QVERIFY(terminal.tabTo("cartButton", 12));
        terminal.key(Qt::Key_Return);
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        QVERIFY(terminal.tabTo("placeOrderButton", 25));
        terminal.key(Qt::Key_Return);

        QTRY_VERIFY(terminal.popupOpen("resReceiptPopup"));
        QCOMPARE(terminal.text("receiptInvoice"), QString("Inv: INV-2026-78"));
        const auto sales = server->requestsTo("POST", "res/sales");
        QCOMPARE(sales.size(), 1);
        QVERIFY(sales.at(0).body.contains("Masala Dosa"));
        // The receipt opens with its close button focused, so a single Enter dismisses it.
        QVERIFY(terminal.focused("receiptClose"));
        terminal.key(Qt::Key_Return);
        QTRY_VERIFY(terminal.popupGone("resReceiptPopup"));
        // The cart dialog that opened it has gone: the focus goes to the cart button.
        QTRY_VERIFY(terminal.focused("cartButton"));
    }

    // On a narrow window the slot pills and the dishes go past the edges: whatever
    // Tab reaches is scrolled into sight, sideways in the pill row, down in the grid.
    void focusedPillsAndDishesAreScrolledIntoView()
    {
        keepLiveCartsOnLoopback();
        QByteArray dishes, tables;
        // Each entry but the first gets a leading comma, which keeps the joined text valid JSON: i
        // = 1 adds {"id":1,...} and i = 2 adds ,{"id":2,...}.
        for (int i = 1; i <= 24; ++i)
            dishes += QByteArray(i > 1 ? "," : "") + "{\"id\":" + QByteArray::number(i) + ",\"name\":\"Dish " + QByteArray::number(i)
                    + "\",\"sku\":\"VEG\",\"selling_price\":100}";
        for (int i = 1; i <= 12; ++i)
            tables += QByteArray(i > 1 ? "," : "") + "{\"name\":\"Table " + QByteArray::number(i) + "\"}";
        server->respond("GET", "res/live-tables", 200, "{\"status\":true,\"data\":{\"dine_in\":[],\"special\":[]}}");
        server->respond("GET", "res/pos-data", 200, "{\"status\":true,\"data\":{\"products\":[" + dishes + "],\"tables\":[" + tables
                                                    + "],\"customers\":[],\"tax\":{},\"live_carts\":{}}}");
        server->respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
        UiTerminal terminal;
        // The same preparation as signedIn(), written out because that helper starts the terminal
        // without a window size and this test needs a narrow one.
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
        terminal.start(QSize(480, 800));
        terminal.view->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(terminal.view.get()));
        QVERIFY(terminal.waitFor("tablesTab"));
        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("dish_Dish 1"));
        auto *state = terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState");
        QTRY_VERIFY(!state->loading());
        state->sync()->setOnline(false);
        // Checks the starting point: if the last pill were visible already, the check after
        // tabbing would prove nothing about scrolling.
        QVERIFY(!inView(terminal, "slot_Table 12", "slotRow")); // past the right edge at first
        QVERIFY(terminal.tabTo("slot_Table 12", 30));
        // Polled, because the row may still be moving when the focus arrives.
        QTRY_VERIFY(inView(terminal, "slot_Table 12", "slotRow"));
        QVERIFY(terminal.tabTo("dish_Dish 24", 40));
        QTRY_VERIFY(inView(terminal, "dish_Dish 24", "dishGrid"));
        // And back: Shift+Tab to the first pill scrolls the row back.
        for (int i = 0; i < 60 && !terminal.focused("deliveryAction"); ++i)
            QTest::keyClick(terminal.view.get(), Qt::Key_Backtab);
        // The loop above gives up after 60 presses, so a focus that never arrives cannot hang the
        // test. Qt reports Shift+Tab as Key_Backtab, hence the key used there.
        QTRY_VERIFY(inView(terminal, "deliveryAction", "slotRow"));
    }

    // Tab walks Sales History in reading order: PRINT DAY SUMMARY, the filter
    // chips, then the sales from the top.
    void salesHistoryInReadingOrder()
    {
        server->respond("GET", "res/live-tables", 200, "{\"status\":true,\"data\":{\"dine_in\":[],\"special\":[]}}");
        // Rows are named by position, so sale_0 is the first sale sent (id 2) and sale_1 the
        // second (id 1). The aggregates agree with the rows: 80 cash + 60 UPI = 140.
        server->respond("GET", "res/sales-history", 200,
                        "{\"status\":true,\"data\":{\"sales\":["
                        "{\"id\":2,\"invoice_number\":\"R-2\",\"table_name\":\"T2\",\"total_amount\":80,\"payment_method\":\"cash\"},"
                        "{\"id\":1,\"invoice_number\":\"R-1\",\"table_name\":\"T1\",\"total_amount\":60,\"payment_method\":\"upi\"}],"
                        "\"aggregates\":{\"total_sales\":140,\"cash_total\":80,\"upi_total\":60,\"card_total\":0,"
                        "\"dine_in_count\":2,\"delivery_count\":0,\"pickup_count\":0}}}");
        UiTerminal terminal;
        signedIn(terminal, true);
        QVERIFY(terminal.waitFor("tablesTab"));
        terminal.click("bottomTab2");
        QVERIFY(terminal.waitFor("sale_1"));
        QVERIFY(terminal.standsStill("sale_1"));

        QStringList order;
        // Stops as soon as the second sale is reached, or after 40 presses if it never is; the
        // checks below then fail and print the stops that were seen.
        for (int i = 0; i < 40 && !order.contains("sale_1"); ++i) {
            terminal.key(Qt::Key_Tab);
            // The focus may sit on an inner part of a control, so the walk goes up through the
            // parents to the nearest item with one of the wanted names.
            for (QQuickItem *at = terminal.view->activeFocusItem(); at; at = at->parentItem()) {
                if (at->objectName().startsWith("chip_") || at->objectName().startsWith("sale_")
                    || at->objectName() == "printDaySummary") {
                    // Only the first visit counts, so a control with several inner stops, or one
                    // reached again, does not upset the order.
                    if (!order.contains(at->objectName()))
                        order << at->objectName();
                    break;
                }
            }
        }
        const qsizetype summary = order.indexOf("printDaySummary");
        // indexOf() with a regular expression has to match the whole string, hence the trailing .*
        // after the prefix.
        const qsizetype firstChip = order.indexOf(QRegularExpression("chip_.*"));
        QVERIFY2(summary >= 0 && firstChip > summary, qPrintable(order.join(' ')));
        // indexOf() gives -1 for a name that was not reached. As firstChip is already known to be
        // above 0, the comparisons also fail when either sale is absent.
        QVERIFY2(order.indexOf("sale_0") > firstChip && order.indexOf("sale_1") > order.indexOf("sale_0"),
                 qPrintable(order.join(' ')));
    }
};

QTEST_MAIN(TestUiKeyboard)
#include "test_ui_keyboard.moc"
