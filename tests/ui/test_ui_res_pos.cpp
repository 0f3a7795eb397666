/*
 * Runs the restaurant ordering screen inside a real view and checks what it shows, stores, sends
 * and prints. A scripted HTTP server stands in for the backend and is set up afresh before each
 * test, together with a loopback UDP port that is handed to the screen's live sync through static
 * options. A typical test builds a terminal, lets openPos() store preferences, start it and wait
 * for the menu, then clicks items by object name and compares the QML items, the screen state and
 * the recorded requests. Options, stored preferences and scripted answers have to be in place
 * before the terminal starts, because the screen takes them up as it is created and loads. Most
 * results arrive through the event loop, so checks after an action usually poll instead of reading
 * once.
 */
#include "res_user/res_pos_screen.h"
#include "scripted_http_server.h"
#include "ui_helpers.h"

#include "main.h"

#include <QAccessible>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

namespace {

// The tables argument is spliced in as raw JSON, so it must be a complete array; "[]" gives a
// restaurant without tables. The default ends with an entry that has no name, which the screen
// shows as a pill called "Table".
QByteArray posData(const QByteArray &tables = "[{\"name\":\"T1\"},{\"name\":\"Pickup Lounge\"},{}]")
{
    // The dishes differ on purpose. One price is text and the others are numbers, Lassi has just a
    // medium price, Pizza has small and large but no sku, and "Drinks" and "drinks" differ by case
    // alone. Tests rely on these exact figures: with 2.5 + 2.5 tax, a 120 dosa comes to 126.
    return "{\"status\":true,\"data\":{\"products\":["
           "{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"VEG\",\"selling_price\":\"120\",\"unit_type\":\"plate\"},"
           "{\"id\":2,\"name\":\"Chicken Biryani\",\"sku\":\"NON-VEG\",\"selling_price\":300,"
           "\"allow_loose_sale\":\"1\",\"price_per_sub_unit\":180,\"notes\":\"Spicy\"},"
           "{\"id\":3,\"name\":\"Lassi\",\"sku\":\"Drinks\",\"selling_price\":60,\"price_medium\":80},"
           "{\"id\":4,\"name\":\"Pizza\",\"selling_price\":250,\"price_small\":199,\"price_large\":399},"
           "{\"id\":5,\"name\":\"Veg Thali\",\"sku\":\"drinks\",\"selling_price\":150}],"
           "\"tables\":" + tables + ",\"customers\":[],\"tax\":{\"cgst\":2.5,\"sgst\":2.5},\"live_carts\":{}}}";
}

} // namespace

// The restaurant ordering screen on the real QML, against the scripted server.
// Datagrams stay on loopback: the screen binds a loopback port the test picks.
class TestUiResPos : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedHttpServer> server;
    // Chosen anew in init() and used both as the port the screen binds and as the one it sends to.
    // Tests reach the screen by sending datagrams here.
    quint16 udpPort = 0;

    // Binding to port 0 makes the system pick an unused port. The probe socket closes on return,
    // so the number is free for the screen to bind but is not reserved for it.
    static quint16 freeUdpPort()
    {
        QUdpSocket probe;
        probe.bind(QHostAddress::LocalHost, 0);
        return probe.localPort();
    }

    // A signed-in restaurant terminal on its POS tab with the menu shown.
    void openPos(UiTerminal &terminal, const QByteArray &storedCarts = {}, QSize size = QSize(1280, 800))
    {
        // The preferences are opened and filled before start(), so the terminal comes up already
        // signed in and in restaurant mode.
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "tok-res"));
        QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
        // With no carts given the key is not written at all, so the screen starts as on a terminal
        // that has never stored any.
        if (!storedCarts.isEmpty())
            QCoro::waitFor(terminal.prefs()->setString("pos_master_carts", QString::fromUtf8(storedCarts)));
        terminal.start(size);
        QVERIFY(terminal.waitFor("tablesTab"));
        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("resPosScreen"));
        // The menu arrives asynchronously. Without this wait a test could click a dish before it
        // exists.
        QTRY_VERIFY(!state(terminal)->loading());
        // The scripted server does not keep pushed carts: a poll answer from it
        // would empty them in the middle of a slow run.
        state(terminal)->sync()->setOnline(false);
    }

    // Looks the state up in the QML tree on every call. The result is null when the POS screen
    // does not exist, and a pointer kept from before a tab change must not be used after it.
    static ResPosScreenState *state(UiTerminal &terminal)
    {
        return terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState");
    }

    // Names such as "dishQuantity" or "lineDelete" occur once per dish or cart line, so the search
    // starts at the named outer item and not at the root.
    static QQuickItem *inside(UiTerminal &terminal, const QString &outer, const QString &name)
    {
        return UiTerminal::find(terminal.item(outer), name);
    }

    // For items that cannot be named uniquely from the root: the caller finds the item, usually
    // with inside(), and this clicks its centre.
    static void clickItem(UiTerminal &terminal, QQuickItem *target)
    {
        QVERIFY(target);
        // The mouse event is sent to the view, so the centre must be converted from the item's own
        // coordinates to the scene's. An item of 40 by 20 is hit at its local point (20, 10),
        // wherever it is drawn.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(terminal.view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // A missing item reads as an empty string, which lets QTRY_COMPARE keep polling until the item
    // appears.
    static QString textIn(QQuickItem *item) { return item ? item->property("text").toString() : QString(); }

    // Open and done moving; closed means gone, overlay included.
    static bool dialogOpen(UiTerminal &terminal)
    {
        // A Popup reports "opened" once its enter transition has ended, so clicks that follow do
        // not chase moving cards.
        QObject *popup = terminal.view->rootObject()->findChild<QObject *>("variantDialogPopup");
        return popup && popup->property("opened").toBool();
    }
    static bool dialogGone(UiTerminal &terminal)
    {
        // "visible" stays true through the exit transition. While the dialog is moving,
        // dialogOpen() and dialogGone() are therefore both false, and one is not the negation of
        // the other. A popup that was not found counts as gone.
        QObject *popup = terminal.view->rootObject()->findChild<QObject *>("variantDialogPopup");
        return !popup || !popup->property("visible").toBool();
    }

    // The slot pills in the order they are drawn.
    static QStringList pillsShown(UiTerminal &terminal)
    {
        // A missing row yields a list with a telling text, so the comparison in the test fails
        // with a readable message and no null pointer is followed.
        QQuickItem *row = terminal.item("slotRow");
        if (!row)
            return {"no slot row"};
        QList<QQuickItem *> pills;
        // A std::function because the lambda calls itself by name. It descends through
        // childItems(), the visual tree, and skips pills that exist but are hidden.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            if (item->objectName().startsWith("slot_") && item->isVisible())
                pills.append(item);
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        walk(row);
        // The order of child items need not match the order on screen, so the pills are sorted by
        // x. This compares positions correctly as long as the pills share a parent.
        std::sort(pills.begin(), pills.end(), [](QQuickItem *a, QQuickItem *b) { return a->x() < b->x(); });
        QStringList names;
        // Drops the five characters of "slot_": "slot_Pickup #1" becomes "Pickup #1".
        for (QQuickItem *pill : pills)
            names.append(pill->objectName().mid(5));
        return names;
    }

private slots:
    // Qt Test calls this before every test function, so no scripted answer, recorded request or
    // port carries over from the test before.
    void init()
    {
        // The pattern matches any text, so a single QML or Qt warning fails the running test, even
        // when its comparisons hold.
        QTest::failOnWarning(QRegularExpression(".*"));
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
        // These two answers are what a plain start of the screen needs. Tests that want another
        // menu first forget the GET answer and then script their own.
        server->respond("GET", "res/pos-data", 200, posData());
        server->respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
        udpPort = freeUdpPort();
        LiveCartSync::Options options;
        // Bind and destination are the same loopback address and port, so whatever the screen
        // broadcasts comes back to itself and reaches no other machine.
        options.bindAddress = QHostAddress::LocalHost;
        options.bindPort = udpPort;
        options.destination = QHostAddress::LocalHost;
        options.destinationPort = udpPort;
        // The options are static and must be set before a terminal creates the screen.
        ResPosScreenState::setSyncOptions(options);
    }

    // The terminal is a local of the test function and is already destroyed here, so the server is
    // taken down after its client. The static options go back to their defaults so they do not
    // outlive the test.
    void cleanup()
    {
        ResPosScreenState::setSyncOptions({});
        server.reset();
    }

    // Covers the order of the pills, the booked mark, switching slots and how the numbers of new
    // order slots are chosen.
    void pillsListOrdersThenTablesAndCreateSlots()
    {
        UiTerminal terminal;
        // The first key, "Pickup #2", is the one expected to be active, so the order of the keys
        // in this text matters. "Pickup Lounge" looks like a pickup order but is a table in the
        // server's list.
        openPos(terminal, "{\"Pickup #2\":[],\"Pickup #10\":[],\"Delivery #1\":[],\"Pickup Lounge\":[],"
                          "\"Pickup #1\":[{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"VEG\",\"price\":120.0,\"qty\":2,\"sent_qty\":0,"
                          "\"unit\":\"plate\",\"variant\":\"base\",\"notes\":\"\"}]}");
        // Order slots come first, sorted as text, which puts "Pickup #10" before "Pickup #2". The
        // tables follow in the server's order, and "Pickup Lounge" appears once, among them,
        // although a stored cart has the same name.
        QCOMPARE(pillsShown(terminal), QStringList({"Delivery #1", "Pickup #1", "Pickup #10", "Pickup #2", "T1",
                                                    "Pickup Lounge", "Table"}));
        // The booked mark depends on there being lines in the cart: "Pickup #1" holds a dish,
        // while "Pickup #2" exists with an empty cart.
        QVERIFY(terminal.item("booked_Pickup #1"));
        QVERIFY(!terminal.item("booked_Pickup #2"));
        // The oldest slot is active: its pill is highlighted and the dish shows its count.
        QCOMPARE(state(terminal)->activeSlot(), QString("Pickup #2"));
        QVERIFY(terminal.item("slot_Pickup #2")->property("selected").toBool());
        QCOMPARE(textIn(inside(terminal, "dish_Masala Dosa", "dishQuantity")), QString("0"));
        QVERIFY(!terminal.item("cartBadge"));

        // A click is aimed at a point on the screen, so the pill has to have stopped moving before
        // it is pressed.
        QVERIFY(terminal.standsStill("slot_Pickup #1"));
        terminal.click("slot_Pickup #1");
        QTRY_VERIFY(terminal.item("slot_Pickup #1")->property("selected").toBool());
        QVERIFY(!terminal.item("slot_Pickup #2")->property("selected").toBool());
        QCOMPARE(textIn(inside(terminal, "dish_Masala Dosa", "dishQuantity")), QString("2"));
        QCOMPARE(terminal.text("cartBadgeText"), QString("2"));

        // The new slot takes the lowest free number. With 1, 2 and 10 in use that is 3, not 11;
        // for deliveries, 1 is taken and 2 follows.
        terminal.click("pickupAction");
        QTRY_COMPARE(state(terminal)->activeSlot(), QString("Pickup #3"));
        QVERIFY(terminal.waitFor("slot_Pickup #3"));
        QTest::qWait(50); // two presses a hair apart read as a double click
        terminal.click("deliveryAction");
        QTRY_COMPARE(state(terminal)->activeSlot(), QString("Delivery #2"));
        // Compares the first seven pills, which reach from the order slots to the first table; the
        // remaining tables were checked above.
        QTRY_COMPARE(pillsShown(terminal).mid(0, 7), QStringList({"Delivery #1", "Delivery #2", "Pickup #1",
                                                                 "Pickup #10", "Pickup #2", "Pickup #3", "T1"}));
        // New slots reach the server in one push.
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
        // A slot without dishes is still sent, as an empty array. Finding the later slot in the
        // first request shows that both creations were gathered into one push.
        QVERIFY(server->requestsTo("POST", "res/sync-live-cart").first().body.contains("\"Delivery #2\":[]"));
    }

    // Follows one screen through its end and a second one through its start: the pending push, the
    // UDP port, the reload and the stored cart.
    void leavingPosClosesItsSocketAndComingBackStartsAfresh()
    {
        UiTerminal terminal;
        openPos(terminal);
        // Valid until the tab changes below; after that the state is looked up again.
        ResPosScreenState *first = state(terminal);
        QVERIFY(first->sync()->udpBound());
        terminal.click("dish_Masala Dosa"); // a change whose push still waits in its delay
        QTRY_COMPARE(first->totalItems(), 1);

        terminal.click("bottomTab0");
        QVERIFY(terminal.waitFor("tablesTab"));
        // Finding no state object in the tree means that the screen was really destroyed and not
        // just hidden.
        QTRY_VERIFY(!terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState"));
        // The pending push went out on leaving; the port is free again.
        QTRY_COMPARE(server->requestsTo("POST", "res/sync-live-cart").size(), 1);
        QVERIFY(server->requestsTo("POST", "res/sync-live-cart").first().body.contains("Masala Dosa"));
        // An exclusive bind succeeds only if no other socket holds the port, which proves that the
        // old screen let go of it. It is closed again so that the next screen can bind the same
        // port.
        QUdpSocket exclusive;
        QVERIFY(exclusive.bind(QHostAddress::LocalHost, udpPort, QUdpSocket::DontShareAddress));
        exclusive.close();

        // Counted just before returning, so the comparison below shows exactly one fresh load for
        // the new screen.
        const int loadsBefore = server->requestsTo("GET", "res/pos-data").size();
        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("resPosScreen"));
        // The state may not exist yet on the first polls, hence the null check before loading() is
        // asked.
        QTRY_VERIFY(state(terminal) && !state(terminal)->loading());
        QCOMPARE(server->requestsTo("GET", "res/pos-data").size(), loadsBefore + 1);
        QCOMPARE(state(terminal)->carts().cart("T1").size(), size_t(1)); // read back from the stored copy
    }

    // Runs with no tables, the one setup here in which no slot exists at the start and the first
    // tap has to make one.
    void quickAddAndRemoveOnTheActiveSlot()
    {
        // The answer from init() is removed first, so the menu without tables is the one the
        // screen gets.
        server->forget("GET", "res/pos-data");
        server->respond("GET", "res/pos-data", 200, posData("[]"));
        UiTerminal terminal;
        openPos(terminal);
        // No slot yet: no quick control; the first tap opens "Walk-in 1".
        QCOMPARE(state(terminal)->activeSlot(), QString());
        QVERIFY(!inside(terminal, "dish_Masala Dosa", "quickAddRemove"));
        terminal.click("dish_Masala Dosa");
        QTRY_COMPARE(state(terminal)->activeSlot(), QString("Walk-in 1"));
        QTRY_VERIFY(inside(terminal, "dish_Masala Dosa", "quickAddRemove"));
        QCOMPARE(textIn(inside(terminal, "dish_Masala Dosa", "dishQuantity")), QString("1"));

        // Plus raises the quantity on the existing line: the count becomes 2 while the cart still
        // has one line.
        clickItem(terminal, inside(terminal, "dish_Masala Dosa", "dishPlus"));
        QTRY_COMPARE(textIn(inside(terminal, "dish_Masala Dosa", "dishQuantity")), QString("2"));
        QCOMPARE(terminal.text("cartBadgeText"), QString("2"));
        QCOMPARE(terminal.item("dish_Masala Dosa")->property("inCart").toBool(), true);
        QCOMPARE(state(terminal)->currentCart().size(), size_t(1));

        // Two presses take the count from 2 to 0. At zero the line leaves the cart and the badge
        // goes, but the quick control stays and shows 0, as a slot is still active.
        clickItem(terminal, inside(terminal, "dish_Masala Dosa", "dishMinus"));
        clickItem(terminal, inside(terminal, "dish_Masala Dosa", "dishMinus"));
        QTRY_COMPARE(textIn(inside(terminal, "dish_Masala Dosa", "dishQuantity")), QString("0"));
        QVERIFY(!terminal.item("cartBadge"));
        QVERIFY(state(terminal)->carts().contains("Walk-in 1")); // the slot keeps its empty cart
        // Minus on a dish that is not in the cart changes nothing.
        clickItem(terminal, inside(terminal, "dish_Masala Dosa", "dishMinus"));
        QCOMPARE(state(terminal)->currentCart().size(), size_t(0));
    }

    // Three dishes lead to three forms of the dialog: small and large, medium alone, and half and
    // full for a loose dish.
    void variantDialogAddsWhatWasChosen()
    {
        UiTerminal terminal;
        openPos(terminal);
        terminal.click("dish_Pizza");
        QTRY_VERIFY(dialogOpen(terminal));
        QCOMPARE(terminal.text("variantProductName"), QString("Pizza"));
        // The small size is preselected, so the button starts at its price of 199. Medium has no
        // card because Pizza has no medium price.
        QVERIFY(terminal.item("variantCard_Small")->property("chosen").toBool());
        QVERIFY(terminal.item("variantCard_Large"));
        QVERIFY(!terminal.item("variantCard_Medium"));
        QCOMPARE(terminal.item("variantAddButton")->property("label").toString(), QString("ADD TO CART • ₹199"));

        // Starting at 1, plus, plus and minus give 2, and the button shows 2 × 399 = 798. The
        // sequence also shows that choosing a card and stepping the quantity both update the
        // label.
        terminal.click("variantCard_Large");
        terminal.click("variantPlus");
        terminal.click("variantPlus");
        terminal.click("variantMinus");
        QCOMPARE(terminal.text("variantQuantity"), QString("2"));
        QCOMPARE(terminal.item("variantAddButton")->property("label").toString(), QString("ADD TO CART • ₹798"));
        terminal.type("variantNotes", "extra cheese");
        terminal.click("variantAddButton");
        QTRY_VERIFY(dialogGone(terminal));
        // The size becomes part of the line's name and is also kept as "variant"; the price is for
        // one unit, not the total of 798.
        const Json line = state(terminal)->currentCart().at(0);
        QCOMPARE(line.value("name", std::string()), std::string("Pizza (Large)"));
        QCOMPARE(line.value("price", 0.0), 399.0);
        QCOMPARE(line.value("qty", 0), 2);
        QCOMPARE(line.value("variant", std::string()), std::string("Large"));
        QCOMPARE(line.value("notes", std::string()), std::string("extra cheese"));
        // The grid has a single Pizza tile, which counts the line named "Pizza (Large)" as its
        // own.
        QTRY_COMPARE(textIn(inside(terminal, "dish_Pizza", "dishQuantity")), QString("2"));

        // Only a medium price: one card, none chosen; ADD at once adds the plain dish.
        terminal.click("dish_Lassi");
        QTRY_VERIFY(dialogOpen(terminal));
        QVERIFY(terminal.item("variantCard_Medium"));
        QVERIFY(!terminal.item("variantCard_Medium")->property("chosen").toBool());
        terminal.click("variantAddButton");
        QTRY_VERIFY(dialogGone(terminal));
        QCOMPARE(state(terminal)->currentCart().at(1).value("name", std::string()), std::string("Lassi"));
        // With no card chosen the line keeps the plain name, gets the variant "Base" and costs 60,
        // not the medium price of 80.
        QCOMPARE(state(terminal)->currentCart().at(1).value("variant", std::string()), std::string("Base"));
        QCOMPARE(state(terminal)->currentCart().at(1).value("price", 0.0), 60.0);

        // Loose by the text "1": Half and Full; the close button adds nothing.
        terminal.click("dish_Chicken Biryani");
        QTRY_VERIFY(dialogOpen(terminal));
        QVERIFY(terminal.item("variantCard_Half")->property("chosen").toBool());
        QVERIFY(terminal.item("variantCard_Full"));
        terminal.click("variantClose");
        QTRY_VERIFY(dialogGone(terminal));
        // Still the Pizza and the Lassi: closing the dialog left the cart as it was.
        QCOMPARE(state(terminal)->currentCart().size(), size_t(2));
    }

    // The search matches part of the name or sku without regard to case, while a category must
    // match the sku exactly. Both halves are checked on the same five dishes.
    void searchAndCategoriesFilterTheGrid()
    {
        UiTerminal terminal;
        openPos(terminal);
        // Relies on item() finding no tile for a dish that is filtered out. Names are collected in
        // the order of this list, so the comparisons do not depend on where the tiles lie.
        auto shown = [&] {
            QStringList names;
            for (const char *name : {"Masala Dosa", "Chicken Biryani", "Lassi", "Pizza", "Veg Thali"})
                if (terminal.item(QString("dish_") + name))
                    names.append(name);
            return names;
        };
        QCOMPARE(shown().size(), 5);
        QVERIFY(terminal.item("dish_Masala Dosa")->property("vegMark").toString() == "veg");
        QVERIFY(terminal.item("dish_Chicken Biryani")->property("vegMark").toString() == "nonveg");

        terminal.click("resSearchButton");
        QTRY_VERIFY(terminal.item("resSearchField"));
        QTRY_VERIFY(terminal.item("resSearchField")->hasActiveFocus());
        for (const char c : {'V', 'E', 'G'})
            QTest::keyClick(terminal.view.get(), c); // name or sku, any case
        // "Masala Dosa" matches through its sku VEG, "Chicken Biryani" through NON-VEG and "Veg
        // Thali" through its name, as its sku is "drinks". Lassi and Pizza contain the text in
        // neither.
        QTRY_COMPARE(shown(), QStringList({"Masala Dosa", "Chicken Biryani", "Veg Thali"}));
        terminal.click("resSearchButton"); // now the close icon
        QTRY_COMPARE(shown().size(), 5);
        // Closing the search also clears the query; otherwise the grid would stay filtered with no
        // field to show why.
        QVERIFY(!terminal.item("resSearchField"));
        QCOMPARE(state(terminal)->searchQuery(), QString());

        // A tap outside any control takes the focus from the field.
        terminal.click("resSearchButton");
        QTRY_VERIFY(terminal.item("resSearchField") && terminal.item("resSearchField")->hasActiveFocus());
        QQuickItem *categories = terminal.item("resCategoryReveal"); // collapsed: empty space beside it
        // The point lies 200 to the right of the collapsed category strip, at its middle height.
        QTest::mouseClick(terminal.view.get(), Qt::LeftButton, Qt::NoModifier,
                          categories->mapToScene(QPointF(categories->width() + 200, categories->height() / 2)).toPoint());
        QTRY_VERIFY(!terminal.item("resSearchField")->hasActiveFocus());
        // Losing the focus did not close the field, so this press closes it.
        terminal.click("resSearchButton");
        QTRY_VERIFY(!terminal.item("resSearchField"));

        terminal.click("resCategoryAll");
        QVERIFY(terminal.waitFor("resCategory_Drinks"));
        // The strip unfolds gradually. Waiting for the full value of 1.0 keeps the next click from
        // landing on a button that is still moving.
        QTRY_COMPARE(terminal.item("resCategoryReveal")->property("reveal").toReal(), 1.0);
        QVERIFY(terminal.item("resCategory_drinks"));
        terminal.click("resCategory_Drinks"); // exact, with case: not "drinks"
        // "Veg Thali" has the sku "drinks" and is left out, although the two categories differ by
        // case alone.
        QTRY_COMPARE(shown(), QStringList({"Lassi"}));
        // A second press on the same button removes the filter and folds the strip away again.
        terminal.click("resCategoryAll");
        QTRY_COMPARE(shown().size(), 5);
        QTRY_VERIFY(!terminal.item("resCategory_Drinks"));
    }

    // Checks the step of one wheel notch, that a sideways wheel is ignored, and the stops at both
    // ends of the row.
    void wheelScrollsThePillRowSideways()
    {
        QByteArray tables = "[";
        // Builds {"name":"Table 1"} to {"name":"Table 30"}, with a comma before every entry but
        // the first; the closing bracket is added below.
        for (int i = 1; i <= 30; ++i)
            tables += QByteArray(i > 1 ? "," : "") + "{\"name\":\"Table " + QByteArray::number(i) + "\"}";
        server->forget("GET", "res/pos-data");
        server->respond("GET", "res/pos-data", 200, posData(tables + "]"));
        UiTerminal terminal;
        // The narrow window, together with thirty tables, makes the row wider than the space it
        // has.
        openPos(terminal, {}, QSize(700, 800));
        QQuickItem *row = terminal.item("slotRow");
        // The width grows as pills are created. Reading it too early would give a wrong end
        // position, and a single step of 120 needs room to move.
        QTRY_VERIFY(row->property("contentWidth").toReal() - row->width() > 300); // once the pills are laid out
        const qreal maxX = row->property("contentWidth").toReal() - row->width();
        const QPoint over = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
        // The event is built by hand and sent straight to the view. It carries an angle and an
        // empty pixel delta, as from an ordinary mouse wheel and not a touchpad.
        auto wheel = [&](QPoint angle) {
            QWheelEvent event(over, terminal.view->mapToGlobal(over), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(terminal.view.get(), &event);
        };
        // One notch down, an angle of -120, moves the row 120 to the right.
        wheel(QPoint(0, -120));
        QTRY_COMPARE(row->property("contentX").toReal(), 120.0);
        wheel(QPoint(-120, 0)); // sideways wheel: ignored
        QCOMPARE(row->property("contentX").toReal(), 120.0);
        // Forty notches ask for 4800 in total, more than the row can scroll, so the position must
        // stop at the end; the same number back must stop at 0.
        for (int i = 0; i < 40; ++i)
            wheel(QPoint(0, -120));
        QTRY_COMPARE(row->property("contentX").toReal(), maxX);
        for (int i = 0; i < 40; ++i)
            wheel(QPoint(0, 120));
        QTRY_COMPARE(row->property("contentX").toReal(), 0.0);
    }

    // A plain socket plays the other terminal and sends a cart in the same form as the stored
    // ones.
    void anotherTerminalsDishShowsAtOnce()
    {
        UiTerminal terminal;
        openPos(terminal);
        QCOMPARE(state(terminal)->activeSlot(), QString("T1"));
        QVERIFY(!terminal.item("booked_T1"));
        QUdpSocket other;
        // One line with a quantity of 3 marks T1 as booked and sets both the badge and the Pizza
        // tile to 3, without any request to the server.
        other.writeDatagram("{\"T1\":[{\"id\":4,\"name\":\"Pizza (Large)\",\"sku\":\"\",\"price\":399.0,\"qty\":3,\"sent_qty\":1,"
                            "\"unit\":\"unit\",\"variant\":\"Large\",\"notes\":\"\"}]}",
                            QHostAddress::LocalHost, udpPort);
        QTRY_COMPARE(textIn(inside(terminal, "dish_Pizza", "dishQuantity")), QString("3"));
        QVERIFY(terminal.item("booked_T1"));
        QCOMPARE(terminal.text("cartBadgeText"), QString("3"));
        // The kitchen-ticket check mark covers the screen while it is asked for.
        state(terminal)->setShowKotOverlay(true);
        QTRY_VERIFY(terminal.item("kotOverlay"));
        state(terminal)->setShowKotOverlay(false);
        QTRY_VERIFY(!terminal.item("kotOverlay"));
        // Garbage changes nothing and breaks nothing.
        other.writeDatagram("{\"T1\":[1]}", QHostAddress::LocalHost, udpPort);
        other.writeDatagram("\xff\xfe", QHostAddress::LocalHost, udpPort);
        // A fixed wait, because the expected result is that nothing changes: a polling check would
        // pass at once, before the datagrams had been read.
        QTest::qWait(200);
        QCOMPARE(textIn(inside(terminal, "dish_Pizza", "dishQuantity")), QString("3"));
    }

    // In Hindi the screen's own words change (QML and C++ alike), while money,
    // quantities and what goes on the wire stay as they are in English.
    void hindiInterfaceKeepsFiguresAndWireForms()
    {
        // Installed before the terminal is created, so the screen's texts are translated from the
        // start.
        QVERIFY(kassora::installTranslation(QLocale(QLocale::Hindi, QLocale::India)));
        // A failed check returns from the test at once, so the guard is what puts English back for
        // the tests that follow. It is declared before the terminal and therefore runs after the
        // terminal is destroyed.
        auto english = qScopeGuard([] { QVERIFY(!kassora::installTranslation(QLocale(QLocale::English, QLocale::UnitedStates))); });
        // Reads the name that assistive technology gets, which for these controls is where the
        // translated label can be read. A missing item gives an empty string.
        const auto name = [](QQuickItem *item) {
            QAccessibleInterface *node = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
            return node ? node->text(QAccessible::Name) : QString();
        };
        UiTerminal terminal;
        openPos(terminal);
        QCOMPARE(terminal.text("appBarTitle"), QString("रेस्टोरेंट POS")); // from C++
        QCOMPARE(name(terminal.item("bottomTab0")), QString("टेबल"));
        terminal.click("dish_Masala Dosa");
        QTRY_COMPARE(state(terminal)->totalItems(), 1);
        QCOMPARE(name(terminal.item("cartButton")), QString("कार्ट, 1 आइटम"));

        terminal.click("cartButton");
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        QCOMPARE(name(terminal.item("placeOrderButton")), QString("ऑर्डर करें"));
        QCOMPARE(textIn(inside(terminal, "rowTotal", "label")), QString("कुल"));
        QCOMPARE(textIn(inside(terminal, "rowTotal", "value")), QString("₹126")); // 120 + 5 % → 126, digits as in English
        QCOMPARE(textIn(inside(terminal, "cartLine0", "lineQuantity")), QString("1"));
        // "UPI" reads the same in both languages, while the card label is translated. The check
        // after the click shows that the label is separate from the value kept for the order.
        QCOMPARE(textIn(terminal.item("pay_UPI")), QString("UPI"));
        QCOMPARE(textIn(terminal.item("pay_CARD")), QString("कार्ड"));
        terminal.click("pay_CARD");
        QTRY_COMPARE(state(terminal)->cart()->paymentMethod(), QString("CARD")); // the method sent is unchanged
    }

    // Follows one table order from the first tap to the printed bill, so the figures build on each
    // other and a changed step shifts the ones after it.
    void cartDialogKitchenTicketAndPlacingTheOrder()
    {
        QTcpServer kitchen; // a network printer on loopback
        QVERIFY(kitchen.listen(QHostAddress::LocalHost, 0));
        // Gathers the ticket over as many reads as it takes, since TCP may deliver it in pieces.
        QByteArray printed;
        connect(&kitchen, &QTcpServer::newConnection, [&] {
            QTcpSocket *socket = kitchen.nextPendingConnection();
            // The socket pointer is captured by value because the local variable is gone when data
            // arrives; the buffer is captured by reference so that it fills up.
            connect(socket, &QTcpSocket::readyRead, [&, socket] { printed += socket->readAll(); });
        });
        server->respond("POST", "res/sales", 200, "{\"status\":true,\"invoice\":\"INV-2026-77\"}");
        UiTerminal terminal;
        auto printing = std::make_unique<FakePrintService>();
        // Ownership of the fake printer moves into the terminal's services below. This plain
        // pointer remains for scripting its answer and for reading what it was asked to print.
        FakePrintService *receiptPrinter = printing.get();
        receiptPrinter->pick = {PrinterPick::Picked, {"Counter", "Counter printer"}, {}};
        terminal.services.setPrintService(std::move(printing));
        QCoro::waitFor(terminal.prefs()->open());
        // Stored before openPos() starts the terminal. The kitchen's port is known only at run
        // time, so it is filled into the JSON here.
        QCoro::waitFor(terminal.prefs()->setString(
            "printers_list", QString("[{\"name\":\"Kitchen\",\"ip\":\"127.0.0.1\",\"port\":\"%1\"},"
                                     "{\"name\":\"Bar\",\"ip\":\"127.0.0.1\",\"port\":\"1\"}]")
                                 .arg(kitchen.serverPort())));
        openPos(terminal);
        terminal.click("dish_Masala Dosa");
        // Keeps the two taps on the same dish apart, so they do not read as a double click.
        QTest::qWait(60);
        terminal.click("dish_Masala Dosa");
        QTest::qWait(60);
        terminal.click("dish_Veg Thali");
        QTRY_COMPARE(state(terminal)->totalItems(), 3);

        terminal.click("cartButton");
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        QVERIFY(terminal.item("cartBackdrop")); // the screen behind is blurred
        QCOMPARE(terminal.text("cartSlotKey"), QString("T1"));
        QCOMPARE(textIn(inside(terminal, "cartLine0", "lineQuantity")), QString("2"));
        QCOMPARE(textIn(inside(terminal, "cartLine0", "lineAmount")), QString("₹240"));
        // 2 × 120 + 150 = 390. Each of the two taxes is 2.5 % of that, 9.75, and the sum of 409.5
        // is rounded to 410 for the total and the paid field. There is no IGST row because the
        // menu data gives just CGST and SGST.
        QCOMPARE(textIn(inside(terminal, "rowSubtotal", "value")), QString("₹390"));
        QCOMPARE(textIn(inside(terminal, "rowCgst", "value")), QString("₹9.75"));
        QVERIFY(!terminal.item("rowIgst"));
        QCOMPARE(textIn(inside(terminal, "rowTotal", "value")), QString("₹410")); // 409.5 → 410
        QCOMPARE(terminal.text("paidField"), QString("410"));
        // Steppers, amounts and delete buttons line up in columns, whatever the dish's name.
        const auto left = [&](const char *line, const char *part) { return inside(terminal, line, part)->mapToScene({0, 0}).x(); };
        // Amounts differ in width, so they are compared by their right edges; the buttons above
        // are compared by their left ones.
        const auto right = [&](const char *line, const char *part) {
            QQuickItem *at = inside(terminal, line, part);
            return at->mapToScene({at->width(), 0}).x();
        };
        for (const char *part : {"lineMinus", "lineQuantity", "linePlus", "lineDelete"})
            QCOMPARE(left("cartLine1", part), left("cartLine0", part));
        QCOMPARE(right("cartLine1", "lineAmount"), right("cartLine0", "lineAmount"));

        // Lines act on the line they show; the paid field follows the total until typed in.
        clickItem(terminal, inside(terminal, "cartLine1", "lineDelete"));
        QTRY_VERIFY(!terminal.item("cartLine1"));
        clickItem(terminal, inside(terminal, "cartLine0", "linePlus"));
        QTRY_COMPARE(textIn(inside(terminal, "cartLine0", "lineQuantity")), QString("3"));
        QCOMPARE(terminal.text("paidField"), QString("378"));
        QVERIFY(!terminal.item("rowDiscount"));
        terminal.type("discountField", "10");
        // 360 - 36 = 324, and 324 × 1.05 = 340.2, shown as 340. The discount is taken off before
        // the tax is worked out.
        QTRY_COMPARE(textIn(inside(terminal, "rowTotal", "value")), QString("₹340")); // 360 less 10 %, plus 5 % tax
        QCOMPARE(textIn(inside(terminal, "rowDiscount", "value")), QString("-₹36.00")); // the figures add up
        QCOMPARE(terminal.text("paidField"), QString("340"));
        terminal.click("pay_UPI");
        QTRY_COMPARE(state(terminal)->paymentMethod(), QString("UPI"));

        // PRINT KOT: the chosen printer gets the ticket once; the dialog stays.
        terminal.click("printKotButton");
        QTRY_VERIFY(terminal.popupOpen("kotChoicePopup"));
        // The divider belongs to a row that has another above it, so the first printer has none.
        QVERIFY(!inside(terminal, "kotPrinter0", "kotPrinterDivider"));
        QVERIFY(inside(terminal, "kotPrinter1", "kotPrinterDivider")); // rows apart
        terminal.click("kotPrinter0");
        QTRY_VERIFY(terminal.popupOpen("kotSentPopup"));
        QCOMPARE(terminal.text("kotSentPrinter"), QString("Printer: Kitchen"));
        QVERIFY(terminal.item("kotOverlay"));
        // A red check of 100 in a white circle of 160 (30 around it).
        QCOMPARE(terminal.item("kotCheckIcon")->property("size").toReal(), 100.0);
        QCOMPARE(terminal.item("kotCheckIcon")->property("iconColor").value<QColor>(), QColor("#E53935"));
        QCOMPARE(terminal.item("kotCheckCircle")->width(), 160.0);
        // The length is given explicitly because the sequence ends in a zero byte, which would
        // otherwise be lost as a string terminator. Waiting for the end of the data means the
        // whole ticket has arrived before its text is checked.
        QTRY_VERIFY(printed.endsWith(QByteArray("\x1d\x56\x42\x00", 4)));
        QVERIFY(printed.contains("Masala Dosa"));
        QTRY_VERIFY_WITH_TIMEOUT(terminal.popupGone("kotSentPopup"), 5000); // closes itself
        QVERIFY(!terminal.item("kotOverlay"));
        QCOMPARE(state(terminal)->currentCart().size(), size_t(1));
        // Printing the ticket marks the full quantity as sent. The second press then finds 3 - 3 =
        // 0 new dosas and gives a message instead of another ticket.
        QCOMPARE(lineCountOf(state(terminal)->currentCart().at(0), "sent_qty"), qint64(3));
        terminal.click("printKotButton");
        QTRY_VERIFY(terminal.popupOpen("messagePopup"));
        QCOMPARE(terminal.text("messageText"), QString("No new items to send to Kitchen."));
        terminal.click("messageOk");
        QTRY_VERIFY(terminal.popupGone("messagePopup"));

        terminal.click("placeOrderButton");
        QTRY_VERIFY(terminal.popupOpen("resReceiptPopup"));
        // The receipt replaces the cart dialog; the two are not open together.
        QVERIFY(terminal.popupGone("resCartDialogPopup"));
        QVERIFY(terminal.item("receiptBackdrop"));
        QCOMPARE(terminal.text("receiptInvoice"), QString("Inv: INV-2026-77"));
        QCOMPARE(terminal.text("receiptSlot"), QString("Table/Type: T1"));
        QCOMPARE(terminal.text("receiptRowLabel4"), QString("Paid (UPI):"));
        // The receipt writes the amount with two decimals and no currency sign, unlike the cart.
        QCOMPARE(terminal.text("receiptRowValue4"), QString("340.00"));
        QCOMPARE(server->requestsTo("POST", "res/sales").size(), 1);
        // After the sale T1 stays the active slot with an empty cart. A pickup slot is dropped
        // instead, as the next test shows.
        QCOMPARE(state(terminal)->currentCart(), Json::array());

        // PRINT: no printer remembered yet, so the picker; the pick is kept,
        // the receipt closes and the success dialog closes itself.
        terminal.click("receiptPrint");
        QTRY_VERIFY(terminal.popupOpen("messagePopup"));
        QCOMPARE(terminal.text("messageText"), QString("Bill sent to printer."));
        QTRY_VERIFY(terminal.popupGone("resReceiptPopup"));
        // One pick and one direct job: the receipt went to the printer just picked without a
        // second question.
        QCOMPARE(receiptPrinter->picks, 1);
        QCOMPARE(receiptPrinter->directJobs.size(), qsizetype(1));
        QCOMPARE(receiptPrinter->directJobs.at(0).jobName, QString("Receipt_INV-2026-77"));
        // The key holds what the pick returned as the printer's address, so it can be found again
        // for a later receipt.
        QCOMPARE(terminal.prefs()->getString("usb_printer_url"), std::optional<QString>("Counter"));
        QTRY_VERIFY_WITH_TIMEOUT(terminal.popupGone("messagePopup"), 4000);
    }

    // An order that is not for a table needs a customer before it is sold. The test goes from the
    // refused order through creating a customer to the receipt.
    void pickupOrderAsksForACustomer()
    {
        QByteArray data = posData();
        // Puts one known customer into the shared menu data, so the search below has someone to
        // filter out.
        data.replace("\"customers\":[]", "\"customers\":[{\"id\":7,\"name\":\"Asha Verma\",\"mobile\":\"9845012345\"}]");
        server->forget("GET", "res/pos-data");
        server->respond("GET", "res/pos-data", 200, data);
        server->respond("POST", "pos/customer", 200,
                        "{\"success\":true,\"customer\":{\"id\":9,\"name\":\"Ravi Kumar\"}}");
        server->respond("POST", "res/sales", 200, "{\"status\":true,\"invoice\":\"INV-5\"}");
        UiTerminal terminal;
        openPos(terminal);
        terminal.click("pickupAction");
        QTRY_COMPARE(state(terminal)->activeSlot(), QString("Pickup #1"));
        terminal.click("dish_Masala Dosa");
        terminal.click("cartButton");
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        terminal.click("placeOrderButton");
        QTRY_VERIFY(terminal.popupOpen("customerSheetPopup"));
        QVERIFY(terminal.popupGone("resCartDialogPopup"));
        // Asking for the customer comes before the sale: nothing has been posted yet.
        QCOMPARE(server->requestsTo("POST", "res/sales").size(), 0);

        // Digits that match nobody become the new customer's mobile number.
        terminal.type("customerSearch", "98765");
        // "98765" is not part of 9845012345, which differs from the third digit on, so the one
        // known customer leaves the list.
        QTRY_VERIFY(!terminal.item("customer_Asha Verma"));
        terminal.click("createCustomerButton");
        QTRY_VERIFY(terminal.item("newCustomerName"));
        QCOMPARE(terminal.text("newCustomerMobile"), QString("98765"));
        terminal.type("newCustomerName", "Ravi Kumar");
        terminal.click("saveAndUse");
        // Saving returns to the cart dialog with the customer set, and the order is placed from
        // there with a second press.
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        QCOMPARE(state(terminal)->customerName(), QString("Ravi Kumar"));
        QVERIFY(terminal.item("customerChip"));
        terminal.click("placeOrderButton");
        QTRY_VERIFY(terminal.popupOpen("resReceiptPopup"));
        // The server's answer for the new customer has no mobile number, so the one on the receipt
        // is the number that was typed.
        QCOMPARE(terminal.text("receiptCustomer"), QString("Customer: Ravi Kumar (98765)"));
        // The receipt names the kind of order without its number, where a table is named in full.
        QCOMPARE(terminal.text("receiptSlot"), QString("Table/Type: Pickup"));
        QVERIFY(!state(terminal)->carts().contains("Pickup #1"));
        // PRINT and CLOSE are two equal buttons; the bottom tabs share the bar equally.
        QCOMPARE(terminal.item("receiptPrint")->size(), terminal.item("receiptClose")->size());
        // A difference of up to one pixel is allowed, since the bar's width need not divide evenly
        // by three.
        for (int tab = 1; tab < 3; ++tab)
            QVERIFY2(qAbs(terminal.item(QString("bottomTab%1").arg(tab))->width() - terminal.item("bottomTab0")->width()) <= 1,
                     qPrintable(QString("%1 vs %2").arg(terminal.item(QString("bottomTab%1").arg(tab))->width()).arg(terminal.item("bottomTab0")->width())));
        terminal.click("receiptClose");
        QTRY_VERIFY(terminal.popupGone("resReceiptPopup"));
    }

    // Adds a printer past two refused attempts, then deletes until none is left, checking the
    // stored text along the way.
    void printerSettingsAddAndDelete()
    {
        UiTerminal terminal;
        openPos(terminal);
        terminal.click("printerButton");
        QTRY_VERIFY(terminal.popupOpen("printerSettingsPopup"));
        // Nothing stored: the legacy default is listed but not stored.
        QCOMPARE(state(terminal)->printersForView().size(), 1);
        QVERIFY(terminal.item("printerRow0"));
        QVERIFY(!terminal.prefs()->containsKey("printers_list"));

        terminal.click("addPrinterButton");
        QTRY_VERIFY(terminal.popupOpen("addPrinterPopup"));
        QCOMPARE(terminal.text("printerPort"), QString("9100"));
        terminal.type("printerName", "Kitchen");
        terminal.click("addPrinterSave"); // no address: nothing is saved, and it says why
        QTRY_COMPARE(terminal.text("addPrinterError"), QString("Enter the printer's IP address."));
        QVERIFY(terminal.popupOpen("addPrinterPopup"));
        terminal.type("printerIp", "10.0.0.7");
        // Tab into the port selects "9100": typing replaces it.
        terminal.key(Qt::Key_Tab);
        QTRY_VERIFY(terminal.focused("printerPort"));
        terminal.keys("9101");
        QCOMPARE(terminal.text("printerPort"), QString("9101"));
        // A number that is no port is refused with a message.
        terminal.key(Qt::Key_End);
        // End moves the cursor behind "9101", so the field now holds "91019100", far above the
        // highest port of 65535.
        terminal.keys("9100");
        terminal.click("addPrinterSave");
        QTRY_COMPARE(terminal.text("addPrinterError"), QString("The port must be a number from 1 to 65535."));
        QVERIFY(terminal.popupOpen("addPrinterPopup"));
        // Neither refused attempt wrote anything, not even the default printer.
        QVERIFY(!terminal.prefs()->containsKey("printers_list"));
        terminal.click("printerPort");
        // Selects the rejected number so that the typed one replaces it and is not added to it.
        QMetaObject::invokeMethod(terminal.item("printerPort"), "selectAll");
        terminal.keys("9101");
        terminal.click("addPrinterSave");
        QTRY_VERIFY(terminal.popupGone("addPrinterPopup"));
        QTRY_VERIFY(terminal.item("printerRow1"));
        // The first successful save also writes the listed default, ahead of the new printer.
        // Ports are stored as text.
        QTRY_COMPARE(terminal.prefs()->getString("printers_list").value_or(""),
                     QString("[{\"name\":\"Main Printer\",\"ip\":\"192.168.1.100\",\"port\":\"9100\"},"
                             "{\"name\":\"Kitchen\",\"ip\":\"10.0.0.7\",\"port\":\"9101\"}]"));

        // Removing the first row moves Kitchen up to row 0, so the second delete aims at the same
        // name and place. The short wait keeps the two clicks from reading as a double click.
        clickItem(terminal, inside(terminal, "printerRow0", "deletePrinter"));
        QTest::qWait(60);
        QTRY_VERIFY(!terminal.item("printerRow1"));
        clickItem(terminal, inside(terminal, "printerRow0", "deletePrinter"));
        QTRY_VERIFY(terminal.item("noPrinters"));
        // An empty list is stored as "[]", which is not the same as the missing key that made the
        // default appear at the start.
        QTRY_COMPARE(terminal.prefs()->getString("printers_list").value_or(""), QString("[]"));
    }

    // The menu request fails, so the screen has just its stored carts to work with.
    void offlineKeepsOrderPillsAndSaysSo()
    {
        server->forget("GET", "res/pos-data");
        // The connection is dropped without a reply, which the screen has to take as being offline
        // and not as an empty menu.
        server->on("GET", "res/pos-data", ScriptedHttpServer::Answer::drop());
        UiTerminal terminal;
        openPos(terminal, "{\"T1\":[],\"Pickup #1\":[]}");
        QVERIFY(terminal.item("offlineLabel"));
        QCOMPARE(terminal.text("offlineLabel"), QString("OFFLINE"));
        QTRY_COMPARE(terminal.text("snackBarText"), QString("Offline Mode Active."));
        // T1 has a stored cart too, but it is a table, and the tables come with the menu that did
        // not load. Order slots need no such list.
        QCOMPARE(pillsShown(terminal), QStringList({"Pickup #1"}));
        QVERIFY(!terminal.item("dish_Masala Dosa"));
    }

    // MOVE in the cart dialog: two of the three dosas to a bill split off
    // T1, which shows as a pill of its own and holds them with what the
    // kitchen was sent; T1 keeps the rest; the change is pushed.
    void movingDishesSplitsTheBill()
    {
        server->respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
        UiTerminal terminal;
        // The dosas are all sent to the kitchen and the thali is not, so the test can follow how
        // the sent count is divided when a part of the line moves.
        openPos(terminal, "{\"T1\":[{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"VEG\",\"price\":120.0,\"qty\":3,"
                          "\"sent_qty\":3,\"unit\":\"plate\",\"variant\":\"base\",\"notes\":\"\"},"
                          "{\"id\":3,\"name\":\"Veg Thali\",\"sku\":\"VEG\",\"price\":150.0,\"qty\":1,"
                          "\"sent_qty\":0,\"unit\":\"plate\",\"variant\":\"base\",\"notes\":\"\"}]}");
        terminal.click("cartButton");
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        terminal.click("moveButton");
        QTRY_VERIFY(terminal.popupOpen("moveDishesPopup"));
        QCOMPARE(terminal.text("moveCount0"), QString("0 / 3"));
        // Each press marks one more dosa to move; the line offers at most its own quantity of 3.
        terminal.click("movePlus0");
        terminal.click("movePlus0");
        QTRY_COMPARE(terminal.text("moveCount0"), QString("2 / 3"));
        terminal.click("moveTarget_T1 split 1");
        terminal.click("moveConfirm");
        // Back in the cart, which keeps what stays.
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        QCOMPARE(textIn(inside(terminal, "cartLine0", "lineQuantity")), QString("1"));
        // A copy, so removing a member from it below leaves the screen's own cart untouched.
        Json splitLines = state(terminal)->carts().cart("T1 split 1");
        // The split is an order of its own, paid apart from the table's.
        const QString splitOrder = LiveCartSync::orderOfLine(splitLines.at(0));
        QVERIFY(!splitOrder.isEmpty());
        QVERIFY(splitOrder != LiveCartSync::orderOfLine(state(terminal)->carts().cart("T1").at(0)));
        // The order's identity was checked above. It is taken out so that the rest of the line can
        // be compared with a fixed text.
        splitLines.at(0).erase(LiveCartSync::kOrderMember);
        const QString split = QString::fromUtf8(json::encode(splitLines));
        QCOMPARE(split, QString("[{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"VEG\",\"price\":120.0,\"qty\":2,"
                                "\"sent_qty\":2,\"unit\":\"plate\",\"variant\":\"base\",\"notes\":\"\"}]"));
        // The sent count is divided along with the dishes: 2 of the 3 went with the split and 1
        // stays, so neither bill sends a dosa to the kitchen again.
        QCOMPARE(lineCountOf(state(terminal)->carts().cart("T1").at(0), "sent_qty"), qint64(1));
        terminal.click("cartClose");
        QTRY_VERIFY(terminal.item("slot_T1 split 1"));
        // Pushed after its delay, as any change.
        QTRY_VERIFY_WITH_TIMEOUT(!server->requestsTo("POST", "res/sync-live-cart").isEmpty()
                                     && server->requestsTo("POST", "res/sync-live-cart").last().body.contains("T1 split 1"),
                                 5000);
    }
};

// Supplies main(), which runs the private slots as tests in the order they are declared. The
// include below is needed because a Q_OBJECT class declared in a .cpp file has its moc output
// compiled into that same file.
QTEST_MAIN(TestUiResPos)
#include "test_ui_res_pos.moc"
