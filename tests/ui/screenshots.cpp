/*
 * Drives the program through scripted use and saves a PNG at each stop. A test points the API base
 * URL at a ScriptedHttpServer that answers with JSON, seeds preferences and local data in a
 * UiTerminal where a screen needs them, starts it, and then finds and clicks items by object name.
 * Seeding comes before start(), and a wait for the next item comes before the clicks and shots
 * that depend on it. The checks prove that a screen was reached and drawn; no picture is compared
 * with a reference.
 */
#include "res_user/res_pos_screen.h"
#include "scripted_http_server.h"
#include "ui_helpers.h"

#include "main.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The entries mix the shapes a client has to take: prices and stock as numbers or strings,
// allow_loose_sale as 1 or true, a product without a sku, and stock that is zero, negative or
// fractional (22.5). Keep that variety when editing, because the pictures show how each is drawn.
const QByteArray kPosCatalogue = R"({"success":true,"products":[
 {"id":1,"name":"Amul Taaza Toned Milk 1L","sku":"Dairy","selling_price":68,"stock_quantity":40},
 {"id":2,"name":"Basmati Rice Premium","sku":"Grocery","selling_price":"120.50","stock_quantity":"85","allow_loose_sale":1,"unit_weight":5},
 {"id":3,"name":"Tata Salt","sku":"Grocery","selling_price":28,"stock_quantity":120},
 {"id":4,"name":"Pure Cow Ghee 500ml","sku":"Dairy","selling_price":325,"stock_quantity":0},
 {"id":5,"name":"Parle-G Biscuits","sku":"Snacks","selling_price":10,"stock_quantity":300},
 {"id":6,"name":"Toor Dal","sku":"Grocery","selling_price":160,"stock_quantity":22.5,"allow_loose_sale":true},
 {"id":7,"name":"Sunflower Oil 1L","sku":"Grocery","selling_price":145,"stock_quantity":18},
 {"id":8,"name":"Masala Chai Tea Leaves Extra Strong Blend 250g","sku":"Beverages","selling_price":189,"stock_quantity":9},
 {"id":9,"name":"Paneer 200g","sku":"Dairy","selling_price":90,"stock_quantity":-2},
 {"id":10,"name":"Maggi Noodles","sku":"Snacks","selling_price":14,"stock_quantity":150},
 {"id":11,"name":"Copper Wire","sku":"Hardware","selling_price":400,"stock_quantity":12,"allow_loose_sale":1,"unit_weight":10},
 {"id":12,"name":"Detergent Powder 1kg","sku":"Household","selling_price":99,"stock_quantity":30},
 {"id":13,"name":"Bath Soap","selling_price":35,"stock_quantity":60},
 {"id":14,"name":"Coconut Oil 500ml","sku":"Household","selling_price":110,"stock_quantity":14}
],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"},{"id":12,"name":"Asha Verma","ledger_balance":0}]})";

// The pizza is the only dish with prices per size, which mainScreens() needs for its variant
// dialog. live_carts is empty, so this answer never holds the carts a test has stored locally.
const QByteArray kResPosData = "{\"status\":true,\"data\":{\"products\":["
    "{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"South Indian Veg\",\"selling_price\":120},"
    "{\"id\":2,\"name\":\"Chicken Biryani\",\"sku\":\"Non-Veg Mains\",\"selling_price\":300,"
    "\"allow_loose_sale\":1,\"price_per_sub_unit\":180,\"notes\":\"Serves two\"},"
    "{\"id\":3,\"name\":\"Paneer Butter Masala\",\"sku\":\"Veg Mains\",\"selling_price\":240},"
    "{\"id\":4,\"name\":\"Margherita Pizza\",\"sku\":\"Veg Pizza\",\"selling_price\":250,"
    "\"price_small\":199,\"price_medium\":299,\"price_large\":399},"
    "{\"id\":5,\"name\":\"Sweet Lassi\",\"sku\":\"Drinks\",\"selling_price\":60},"
    "{\"id\":6,\"name\":\"Mutton Rogan Josh with Butter Naan\",\"sku\":\"Non-Veg Mains\",\"selling_price\":420},"
    "{\"id\":7,\"name\":\"Gulab Jamun\",\"sku\":\"Desserts\",\"selling_price\":80},"
    "{\"id\":8,\"name\":\"Masala Chai\",\"sku\":\"Drinks\",\"selling_price\":30}],"
    "\"tables\":[{\"name\":\"T1\"},{\"name\":\"T2\"},{\"name\":\"T3\"},{\"name\":\"Terrace 1\"}],"
    "\"customers\":[{\"id\":1,\"name\":\"Asha Verma\",\"mobile\":\"9845012345\"},"
    "{\"id\":2,\"name\":\"Ravi Kumar\",\"mobile\":\"9000011111\"}],\"tax\":{\"cgst\":2.5,\"sgst\":2.5},"
    "\"business\":{\"name\":\"Spice Route Kitchen\",\"address\":\"12 MG Road, Bengaluru\",\"mobile\":\"080 4000 1234\","
    "\"gst\":\"29ABCDE1234F1Z5\"},\"live_carts\":{}}}";

// The numbers agree with each other. Sale 21 has 2 x 120 + 299 = 539 in dishes; 2.5% of that is
// 13.48 for each tax, and 539 + 26.96 rounds to 566. The aggregates add up as 566 + 315 + 80 =
// 961. Only sale 21 lists its items, and has_passcode is what the delete steps at the end of
// mainScreens() rely on.
const QByteArray kResHistory =
    "{\"status\":true,\"data\":{\"sales\":["
    "{\"id\":21,\"invoice_number\":\"RES-2026-000021\",\"created_at\":\"2026-12-15 13:42\",\"table_name\":\"T2\","
    "\"total_amount\":566,\"payment_method\":\"cash\",\"customer_name\":\"Walk-in Customer\",\"cgst\":13.48,\"sgst\":13.48,"
    "\"items\":[{\"name\":\"Masala Dosa\",\"qty\":2,\"price\":120},"
    "{\"name\":\"Margherita Pizza\",\"variant\":\"Medium\",\"qty\":1,\"price\":299,\"notes\":\"Extra cheese\"}]},"
    "{\"id\":20,\"invoice_number\":\"RES-2026-000020\",\"created_at\":\"2026-12-15 13:05\",\"table_name\":\"Delivery #1\","
    "\"total_amount\":\"315.00\",\"payment_method\":\"upi\",\"customer_name\":\"Asha Verma\",\"customer_mobile\":\"9845012345\"},"
    "{\"id\":19,\"invoice_number\":\"RES-2026-000019\",\"created_at\":\"2026-12-15 12:31\",\"table_name\":\"Pickup #2\","
    "\"total_amount\":80,\"payment_method\":\"card\"}],"
    "\"aggregates\":{\"total_sales\":\"961.00\",\"cash_total\":566,\"upi_total\":315,\"card_total\":80,"
    "\"dine_in_count\":1,\"delivery_count\":1,\"pickup_count\":1,\"has_passcode\":true}}}";

// T2 is occupied with 2 x 120 + 299 = 539, one dish already sent and one not; T1 is free, so both
// kinds of table can be opened. Terrace 1 gives its total as a string and one dish with "quantity"
// in place of "qty". In the name with escaped UTF-8 bytes, the space ends the last hex escape,
// which would otherwise swallow any hex digit after it.
const QByteArray kResLiveTables =
    "{\"status\":true,\"data\":{\"dine_in\":["
    "{\"name\":\"T1\",\"floor_name\":\"Ground Floor\",\"status\":\"available\",\"total\":0,\"cart\":[]},"
    "{\"name\":\"T2\",\"floor_name\":\"Ground Floor\",\"status\":\"occupied\",\"total\":539,\"cart\":["
    "{\"id\":1,\"name\":\"Masala Dosa\",\"price\":120,\"qty\":2,\"sent_qty\":2,\"variant\":\"base\",\"notes\":\"\"},"
    "{\"id\":4,\"name\":\"Margherita Pizza (Medium)\",\"price\":299,\"qty\":1,\"sent_qty\":0,\"variant\":\"Medium\",\"notes\":\"Extra cheese\"}]},"
    "{\"name\":\"T3\",\"floor_name\":\"Ground Floor\",\"status\":\"available\",\"total\":0,\"cart\":[]},"
    "{\"name\":\"\xF0\x9F\x9A\x9A Zomato\",\"floor_name\":\"Ground Floor\",\"status\":\"available\",\"total\":0,\"cart\":[]},"
    "{\"name\":\"Terrace 1\",\"floor_name\":\"Terrace\",\"status\":\"occupied\",\"total\":\"1234.5\",\"cart\":["
    "{\"id\":6,\"name\":\"Mutton Rogan Josh\",\"price\":420,\"qty\":2},{\"id\":7,\"name\":\"Butter Naan\",\"price\":50,\"quantity\":3}]}],"
    "\"special\":[{\"name\":\"Pickup #1\",\"floor_name\":\"Pickup\",\"status\":\"occupied\",\"total\":80,"
    "\"cart\":[{\"id\":5,\"name\":\"Sweet Lassi\",\"price\":80,\"qty\":1}]}],"
    "\"tax\":{\"cgst\":2.5,\"sgst\":2.5}}}";

// T2 is the only slot with a dish, and its sent_qty of 0 against a qty of 2 leaves something for
// the first kitchen ticket to send. With sent_qty at 2 that dish would have nothing new to print.
const QByteArray kResStoredCarts = "{\"T2\":[{\"id\":1,\"name\":\"Masala Dosa\",\"sku\":\"South Indian Veg\","
    "\"price\":120.0,\"qty\":2,\"sent_qty\":0,\"unit\":\"unit\",\"variant\":\"base\",\"notes\":\"\"}],"
    "\"Pickup #1\":[],\"T1\":[]}";

} // namespace

// Pictures of the main screens, light and dark, wide and compact, for a
// person to look at. Runs on a real X server (Xvfb), where the Material
// effects are drawn.
class Screenshots : public QObject
{
    Q_OBJECT
    QString outDir;

    // Saves the window as <name>.png in outDir, replacing a picture of the same name, so names
    // have to differ between screens and between data rows. The caller brings the screen to the
    // wanted state first; this adds only a fixed pause.
    void shoot(UiTerminal &terminal, const QString &name)
    {
        QTest::qWait(400); // let animations reach a steady frame
        const QImage image = terminal.view->grabWindow();
        QVERIFY(!image.isNull());
        // grabWindow() returns device pixels while size() is in logical ones: at a ratio of 2, a
        // 480 x 800 window must give a 960 x 1600 image.
        QCOMPARE(image.size(), terminal.view->size() * terminal.view->devicePixelRatio());
        // A blank frame would mean nothing was drawn.
        QSet<QRgb> colours;
        // Every seventh pixel in both directions is enough to tell a drawn screen from an empty
        // one and keeps the loop short: 1280 x 800 at ratio 1 gives 183 x 115 = 21045 samples. At
        // least 21 different colours must turn up.
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(name + " looks blank"));
        QVERIFY(image.save(outDir + "/" + name + ".png"));
    }

private slots:
    void initTestCase()
    {
        // The variable lets a test run collect its pictures elsewhere; without it they go below
        // the current folder. mkpath() also succeeds when the folder is already there, so repeated
        // runs write into the same place.
        outDir = qEnvironmentVariable("KASSORA_TEST_OUTPUT", QDir::currentPath() + "/test-output") + "/screenshots";
        QVERIFY(QDir().mkpath(outDir));
    }

    // Each row runs the whole of mainScreens() again with a new server and new terminals. The row
    // names are only for the test log; the file names get their suffix from the values themselves.
    void mainScreens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light-wide") << false << QSize(1280, 800);
        QTest::newRow("light-compact") << false << QSize(480, 800);
        QTest::newRow("dark-wide") << true << QSize(1280, 800);
        QTest::newRow("dark-compact") << true << QSize(480, 800);
    }

    void mainScreens()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        // The width decides the word: 1280 is over 600 and gives "-light-wide" or "-dark-wide",
        // 480 gives the compact names. Two sizes on the same side of 600 would overwrite each
        // other's pictures.
        const QString suffix = QString("-%1-%2").arg(dark ? "dark" : "light", size.width() > 600 ? "wide" : "compact");

        // The window colour is all that sets dark apart from light here. It is set before any
        // terminal starts and stays on the application afterwards, so every row, and hindi() too,
        // has to set its own.
        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, dark ? QColor("#202020") : QColor("#f0f0f0"));
        QGuiApplication::setPalette(palette);

        // One server serves all the blocks below, so an answer scripted in one block is still
        // there in the later ones. It is declared outside them and therefore outlives each
        // terminal.
        ScriptedHttpServer server;
        TestProfile::setBaseUrl(server.baseUrl());
        // The refusal comes as HTTP 200 with status false in the body, so the message shown is the
        // server's own text and not a transport error.
        server.respond("POST", "login", 200, R"({"status":false,"message":"Invalid email or password"})");
        server.respond("POST", "logout", 200, "{}");

        {
            UiTerminal terminal;
            terminal.start(size);
            QVERIFY(terminal.waitFor("splashScreen"));
            shoot(terminal, "splash" + suffix);
            // Nothing is clicked on the splash screen: it gives way to the login by itself, and
            // this wait allows 4 seconds for that.
            QVERIFY(terminal.waitFor("loginScreen", 4000));
            terminal.type("emailField", "cashier@kassora.demo");
            shoot(terminal, "login" + suffix);
            terminal.click("signInButton");
            QVERIFY(terminal.waitFor("snackBarText"));
            shoot(terminal, "login-failed" + suffix);
        }
        {
            // A stored token takes this terminal past the login. The preferences have to be open
            // before anything is written to them, and all the values must be in place before
            // start() so that the first screen already finds them.
            UiTerminal terminal;
            QCoro::waitFor(terminal.prefs()->open());
            QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
            QCoro::waitFor(terminal.prefs()->setString("user_name", "Asha Verma"));
            // No answer for pos/data is scripted until the next block, so this stored copy is the
            // one source of a customer list here. Its product list is empty.
            QCoro::waitFor(terminal.prefs()->setString("offline_pos_data",
                R"({"products":[],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"1250.00"}]})"));
            // Puts one sale in the offline queue next to the one the server will report, so Home
            // has two sales to list. The id is given twice, as the key and inside the JSON, and
            // both must be the same.
            QVERIFY(terminal.services.database()->saveSaleLocally("5f0c1c9e-8d7a-4b1e-9a51-2f3c4d5e6f70", Json::parse(
                R"({"offline_id":"5f0c1c9e-8d7a-4b1e-9a51-2f3c4d5e6f70","cart":[{"id":3,"name":"Toor Dal","price":160.0,)"
                R"("quantity":1.0,"stock":22.0,"discount":0.0,"unit_mode":"unit"}],"total_amount":160.0,"discount":0.0,)"
                R"("payment_type":"cash","payment_method":"cash","customer_id":null})")));
            // The payment sums 845.5 + 300 + 100 give the 1245.5 sold, which is also the total of
            // the single sale, with lines of 300.5 and 945. The daily-stats answer repeats the
            // same three sums; change them together.
            server.respond("GET", "pos/sales-history", 200,
                R"({"success":true,"summary":{"total_sales_amount":1845.5,"total_sold_amount":1245.5,"cash_collection":845.5,)"
                R"("upi_collection":300,"card_collection":100},"sales":[{"id":42,"invoice_number":"INV-2026-000042",)"
                R"("total_amount":"1245.50","payment_method":"upi","created_at":"2026-12-15T10:42:00+05:30",)"
                R"("customer":{"name":"Ramesh Kumar"},"discount":20,"items":[{"product":{"name":"Basmati Rice","unit_type":"Sack"},)"
                R"("quantity":2.5,"unit_mode":"loose","subtotal":300.5},{"product":{"name":"Amul Ghee 1L"},"quantity":1,)"
                R"("unit_mode":"unit","subtotal":945}]}]})");
            server.respond("GET", "pos/daily-stats", 200,
                R"({"success":true,"stats":{"cash":845.5,"upi":300,"card":100},"logs":[{"amount":500,"source":"cash",)"
                R"("remarks":"Bank Deposit","created_at":"2026-12-15T12:10:00+05:30"}]})");
            terminal.start(size);
            QVERIFY(terminal.waitFor("posTab"));
            shoot(terminal, "dashboard-pos" + suffix);
            terminal.click("bottomTab0");
            // The second row is awaited rather than the first, because one row alone could appear
            // while the other source, the queue or the server, is still being read.
            QVERIFY(terminal.waitFor("saleRow1"));
            shoot(terminal, "dashboard-home" + suffix);
            terminal.click("saleRow1");
            QVERIFY(terminal.waitFor("saleReceiptInvoice"));
            // waitFor() is satisfied once the item is there, which can be in the middle of an
            // opening animation. Together with the pause in shoot() this gives the viewer 700 ms
            // to settle; the similar pauses further down do the same.
            QTest::qWait(300);
            shoot(terminal, "sale-receipt-viewer" + suffix);
            terminal.click("closeSaleReceipt");
            // The viewer has to be gone before the next click, or it could still be lying over the
            // tab bar.
            QTRY_VERIFY(!terminal.item("saleReceiptInvoice"));
            terminal.click("bottomTab2");
            QVERIFY(terminal.waitFor("directPayTab"));
            shoot(terminal, "dashboard-direct-pay" + suffix);
            terminal.click("bottomTab3");
            QVERIFY(terminal.waitFor("cashOutTab"));
            QTest::qWait(300);
            shoot(terminal, "dashboard-cash-out" + suffix);
            terminal.click("bottomTab0");
            QVERIFY(terminal.waitFor("homeTab"));
            terminal.click("drawerButton");
            QVERIFY(terminal.waitFor("logoutEntry"));
            QTest::qWait(400);
            shoot(terminal, "dashboard-drawer" + suffix);
        }
        {
            // The selling screen with a held cart and a cart, then checkout and the receipt.
            server.respond("GET", "pos/data", 200, kPosCatalogue);
            server.respond("POST", "pos/sale", 200, R"({"success":true,"invoice":"INV-2026-000042","new_balance":0})");
            UiTerminal terminal;
            QCoro::waitFor(terminal.prefs()->open());
            QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
            terminal.start(size);
            QVERIFY(terminal.waitFor("productCard0"));
            terminal.click("productCard3");
            QVERIFY(terminal.waitFor("holdButton"));
            // The first cart is put on hold before the next clicks, so they fill a new one and the
            // picture shows both. Waiting for heldTile0 keeps those clicks from landing in the
            // cart that is being held.
            terminal.click("holdButton");
            QVERIFY(terminal.waitFor("heldTile0"));
            terminal.click("productCard0");
            terminal.click("productCard0");
            terminal.click("productCard2");
            terminal.click("productCard4");
            terminal.click("productCard1"); // loose: the quantity modal
            QVERIFY(terminal.waitFor("quantityField"));
            shoot(terminal, "pos-quantity" + suffix);
            // Key events go to the window and from there to the item with the focus, so the digits
            // are typed before any other control in the dialog is clicked. The picture above is
            // taken first and shows the field as it opens.
            for (const char c : QByteArray("2.5"))
                QTest::keyClick(terminal.view.get(), c);
            terminal.click("modeLoose");
            terminal.click("addToCartButton");
            // The dialog must have closed before the category is clicked, since an open one would
            // be in the way of the click.
            QTRY_VERIFY(!terminal.item("quantityDialog"));
            terminal.click("categoryAll");
            QTest::qWait(400);
            shoot(terminal, "pos" + suffix);
            terminal.click("checkoutBar");
            QVERIFY(terminal.waitFor("confirmSaleButton"));
            for (const char c : QByteArray("20")) // the discount field has the focus
                QTest::keyClick(terminal.view.get(), c);
            shoot(terminal, "pos-checkout" + suffix);
            QQuickItem *body = terminal.item("checkoutBody");
            QVERIFY(body);
            // Scrolls to the end by setting the offset directly. A body of 600 with content of 900
            // moves to 300; content of 500 would give -100, which max() turns into 0. The payment
            // buttons may lie below the visible part in the compact size, so this comes before the
            // click on one.
            body->setProperty("contentY", std::max(0.0, body->property("contentHeight").toReal() - body->height()));
            terminal.click("payment_upi");
            shoot(terminal, "pos-checkout-end" + suffix);
            terminal.click("confirmSaleButton");
            QVERIFY(terminal.waitFor("receiptDialog"));
            shoot(terminal, "pos-receipt" + suffix);
        }
        {
            // Home over an offline queue that cannot be read.
            UiTerminal terminal;
            QCoro::waitFor(terminal.prefs()->open());
            QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
            // The folder is made by hand because QFile creates files but not the folders above
            // them, and this runs before the terminal starts.
            QDir().mkpath(terminal.profile.dataDir());
            QFile damaged(terminal.services.database()->filePath());
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            // Eight bytes repeated 500 times make a 4000-byte file without an SQLite header.
            // Content is needed: SQLite takes an empty file for a new database and reports no
            // error. It is written before start() so that the first read of the queue meets it.
            damaged.write(QByteArray("damaged ").repeated(500));
            damaged.close();
            terminal.start(size);
            QVERIFY(terminal.waitFor("posTab"));
            terminal.click("bottomTab0");
            QVERIFY(terminal.waitFor("queueErrorBanner"));
            shoot(terminal, "dashboard-home-queue-unreadable" + suffix);
        }
        {
            UiTerminal terminal;
            QCoro::waitFor(terminal.prefs()->open());
            QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
            // This preference opens the restaurant screens in place of the shop's. It is read from
            // the same store as the token, so it too is set before start().
            QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
            server.respond("GET", "res/live-tables", 200, kResLiveTables);
            terminal.start(size);
            QVERIFY(terminal.waitFor("table_Terrace 1"));
            QTest::qWait(300);
            shoot(terminal, "res-dashboard" + suffix);
            // T2 has a cart in the scripted answer and so opens a bill, unlike the free T1 further
            // down. Swapping is cancelled again, which leaves the bill open for billClose.
            terminal.click("table_T2");
            QVERIFY(terminal.waitFor("billTotal"));
            QTest::qWait(400);
            shoot(terminal, "res-tables-bill" + suffix);
            terminal.click("billSwap");
            QVERIFY(terminal.waitFor("cancelSwap"));
            QTest::qWait(400);
            shoot(terminal, "res-tables-swap" + suffix);
            terminal.click("cancelSwap");
            QTest::qWait(300);
            terminal.click("billClose");
            QTest::qWait(400);
            terminal.click("table_T1"); // an empty table offers to take its order
            QVERIFY(terminal.waitFor("takeOrder"));
            QTest::qWait(400);
            shoot(terminal, "res-tables-take-order" + suffix);
            terminal.click("freeTableClose");
            QTest::qWait(400);
            terminal.click("newTableButton");
            QVERIFY(terminal.waitFor("newTableName"));
            QTest::qWait(400);
            shoot(terminal, "res-tables-create" + suffix);
            // The new table is only shown, never created: Escape leaves the dialog, and the drawer
            // is opened once it has had time to close.
            QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
            QTest::qWait(400);
            terminal.click("drawerButton");
            QVERIFY(terminal.waitFor("logoutEntry"));
            QTest::qWait(400);
            shoot(terminal, "res-dashboard-drawer" + suffix);
        }
        {
            keepLiveCartsOnLoopback();
            server.respond("GET", "res/pos-data", 200, kResPosData);
            server.respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
            QTcpServer kitchen; // a kitchen printer on loopback that takes every ticket
            // Port 0 lets the system choose a free port, which is written into the stored printer
            // list below. The listener is declared before the terminal and so is destroyed after
            // it, staying reachable for as long as tickets can be sent.
            QVERIFY(kitchen.listen(QHostAddress::LocalHost, 0));
            connect(&kitchen, &QTcpServer::newConnection, &kitchen, [&kitchen] {
                QTcpSocket *ticket = kitchen.nextPendingConnection();
                // The bytes are read and thrown away so that the socket's buffer does not grow.
                // The socket is the context of its own connection and a child of the server, which
                // frees it at the latest when the block ends.
                connect(ticket, &QTcpSocket::readyRead, ticket, [ticket] { ticket->readAll(); });
            });
            UiTerminal terminal;
            auto printing = std::make_unique<FakePrintService>();
            // The fake answers the choice of a printer at once with "Counter", so no system dialog
            // opens over the screens being photographed.
            printing->pick = {PrinterPick::Picked, {"Counter", "Counter"}, {}};
            // Ownership moves to the registry on the next line; this plain pointer stays for
            // reading the recorded jobs and is valid only while the terminal's registry keeps the
            // service.
            FakePrintService *printer = printing.get();
            terminal.services.setPrintService(std::move(printing));
            QCoro::waitFor(terminal.prefs()->open());
            QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
            QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
            QCoro::waitFor(terminal.prefs()->setString("pos_master_carts", QString::fromUtf8(kResStoredCarts)));
            // One arg() call fills both ports, because it replaces every occurrence of %1. Two
            // printers are listed so that the kitchen ticket has to ask which one to use; both
            // lead to the same listener.
            QCoro::waitFor(terminal.prefs()->setString(
                "printers_list", QString("[{\"name\":\"Kitchen\",\"ip\":\"127.0.0.1\",\"port\":\"%1\"},"
                                         "{\"name\":\"Bar\",\"ip\":\"127.0.0.1\",\"port\":\"%1\"}]")
                                     .arg(kitchen.serverPort())));
            terminal.start(size);
            QVERIFY(terminal.waitFor("tablesTab"));
            terminal.click("bottomTab1");
            QVERIFY(terminal.waitFor("dish_Masala Dosa"));
            // The scripted server does not keep pushed carts: its poll answer would empty them.
            terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState")->sync()->setOnline(false);
            QTest::qWait(300); // the pill row lays itself out first; T2, the oldest slot, is active
            shoot(terminal, "res-pos" + suffix);
            // Showing all categories first makes the pizza reachable whichever category was
            // selected on opening.
            terminal.click("resCategoryAll");
            terminal.click("dish_Margherita Pizza");
            QVERIFY(terminal.waitFor("variantDialog"));
            QTest::qWait(400); // opened and still
            terminal.click("variantCard_Medium");
            shoot(terminal, "res-pos-variant" + suffix);
            // The cart now holds two dosas at 120 and one medium pizza at 299, together 539. Those
            // two lines are what the move dialog below needs for its rows 0 and 1.
            terminal.click("variantAddButton");
            QTest::qWait(400);
            terminal.click("cartButton");
            QVERIFY(terminal.waitFor("resCartDialog"));
            shoot(terminal, "res-cart" + suffix);
            terminal.click("moveButton");
            QVERIFY(terminal.waitFor("moveCancel"));
            QTest::qWait(400);
            terminal.click("movePlus0");
            terminal.click("movePlus1");
            shoot(terminal, "res-move-dishes" + suffix);
            terminal.click("moveCancel"); // back to the cart
            QVERIFY(terminal.waitFor("swapButton"));
            QTest::qWait(400);
            terminal.click("swapButton");
            QVERIFY(terminal.waitFor("swapCancel"));
            QTest::qWait(400);
            shoot(terminal, "res-swap" + suffix);
            // Unlike moveCancel, which leads back to the cart, this leaves the cart closed, so it
            // is opened again before the ticket is printed.
            terminal.click("swapCancel");
            QTest::qWait(400);
            terminal.click("cartButton");
            QVERIFY(terminal.waitFor("printKotButton"));
            QTest::qWait(400);
            terminal.click("printKotButton");
            QVERIFY(terminal.waitFor("kotPrinter1"));
            QTest::qWait(400);
            shoot(terminal, "res-kot-choice" + suffix);
            // Sends both unsent dishes to the kitchen listener. That is why the second click on
            // printKotButton, with nothing added in between, ends in a message and not in another
            // ticket.
            terminal.click("kotPrinter0");
            QVERIFY(terminal.waitFor("kotSentPrinter"));
            QTest::qWait(400);
            shoot(terminal, "res-kot-sent" + suffix);
            // With the two pauses of 400 ms before it, this makes 4.1 seconds since the
            // confirmation appeared. If that dialog stays open longer, this has to grow, or the
            // next click will not reach the cart.
            QTest::qWait(3300); // the dialog closes itself
            terminal.click("printKotButton");
            QVERIFY(terminal.waitFor("messageOk"));
            QTest::qWait(400);
            shoot(terminal, "res-kot-nothing-new" + suffix);
            terminal.click("messageOk");
            QTest::qWait(400);
            terminal.click("printBillButton");
            QVERIFY(terminal.waitFor("receiptPaper"));
            shoot(terminal, "res-receipt-estimate" + suffix);
            terminal.click("receiptPrint");
            QVERIFY(terminal.waitFor("messageText"));
            QTest::qWait(300);
            shoot(terminal, "res-printed" + suffix);
            // The message has been up for 300 + 400 ms already, so it gets 2.4 seconds in all. The
            // check that follows looks once and does not wait, so the receipt must be gone by
            // then.
            QTest::qWait(1700); // closes itself
            QVERIFY(!terminal.item("receiptPaper"));
            // Changes to a pickup order, whose placing brings up the customer sheet. The order is
            // not completed: Escape closes the sheet.
            terminal.click("pickupAction");
            QTest::qWait(100);
            terminal.click("dish_Sweet Lassi");
            QTest::qWait(100);
            terminal.click("cartButton");
            QVERIFY(terminal.waitFor("placeOrderButton"));
            QTest::qWait(300);
            terminal.click("placeOrderButton");
            QVERIFY(terminal.waitFor("customerSheet"));
            shoot(terminal, "res-customer-sheet" + suffix);
            QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
            QTest::qWait(400);
            terminal.click("printerButton");
            QVERIFY(terminal.waitFor("printerRow0"));
            shoot(terminal, "res-printer-settings" + suffix);
            terminal.click("addPrinterButton");
            QVERIFY(terminal.waitFor("addPrinterCancel"));
            QTest::qWait(400);
            shoot(terminal, "res-add-printer" + suffix);
            terminal.click("printAsImage");
            QVERIFY(terminal.waitFor("paper58"));
            shoot(terminal, "res-add-printer-image" + suffix);
            // A second click turns image printing off again, so the refusal below is shown on the
            // same form as in the first picture of this dialog.
            terminal.click("printAsImage");
            terminal.type("printerName", "Kitchen");
            terminal.click("addPrinterSave"); // no address: the dialog says so
            QVERIFY(terminal.waitFor("addPrinterError"));
            QTest::qWait(200);
            shoot(terminal, "res-add-printer-refused" + suffix);
            terminal.click("addPrinterCancel");
            QTest::qWait(400);
            QTest::keyClick(terminal.view.get(), Qt::Key_Escape);
            QTest::qWait(400);

            server.respond("GET", "res/sales-history", 200, kResHistory);
            terminal.click("bottomTab2");
            // The scripted history has three sales, so the third row tells that the list is
            // complete.
            QVERIFY(terminal.waitFor("sale_2"));
            QTest::qWait(300);
            shoot(terminal, "res-history" + suffix);
            // The day summary goes to the printer remembered by the receipts; its
            // first page is kept as a picture next to the screens.
            const qsizetype jobsBefore = printer->jobs.size() + printer->directJobs.size();
            terminal.click("printDaySummary");
            QTRY_VERIFY(printer->jobs.size() + printer->directJobs.size() > jobsBefore);
            const QByteArray summary = printer->directJobs.size() ? printer->directJobs.last().pdf : printer->jobs.last().second;
            QVERIFY(summary.startsWith("%PDF"));
            QFile summaryFile(outDir + "/res-day-summary" + suffix + ".pdf");
            QVERIFY(summaryFile.open(QIODevice::WriteOnly));
            summaryFile.write(summary);
            // Closing writes out what is still buffered; pdftoppm opens the file by name in a
            // process of its own and needs all of it.
            summaryFile.close();
            // The picture is optional: without pdftoppm only the PDF is kept. Where the tool
            // exists, it must exit with 0. With -singlefile it converts one page and adds .png to
            // the name it is given, without a page number, which is why the target has no
            // extension.
            if (!QStandardPaths::findExecutable("pdftoppm").isEmpty())
                QCOMPARE(QProcess::execute("pdftoppm", {"-png", "-r", "110", "-singlefile", summaryFile.fileName(),
                                                        outDir + "/res-day-summary" + suffix}),
                         0);
            terminal.click("sale_0");
            QVERIFY(terminal.waitFor("detailsPreview"));
            QTest::qWait(400);
            shoot(terminal, "res-history-details" + suffix);
            terminal.click("detailsDelete");
            QVERIFY(terminal.waitFor("confirmDeleteButton"));
            QTest::qWait(400);
            shoot(terminal, "res-history-confirm-delete" + suffix);
            // The history answer says a passcode is set, so confirming leads to the passcode
            // field. Two digits are typed for the picture and nothing is confirmed after them; no
            // answer for a deletion is scripted.
            terminal.click("confirmDeleteButton");
            QVERIFY(terminal.waitFor("passcodeField"));
            QTest::keyClick(terminal.view.get(), Qt::Key_1);
            QTest::keyClick(terminal.view.get(), Qt::Key_2);
            QTest::qWait(400);
            shoot(terminal, "res-history-passcode" + suffix);
            // The options belong to the class and not to one terminal, so they would carry over to
            // whatever runs next. The empty value puts the defaults back.
            ResPosScreenState::setSyncOptions({});
        }
    }

    // The restaurant screens in Hindi: tables, ordering, the cart.
    void hindi()
    {
        QVERIFY(kassora::installTranslation(QLocale(QLocale::Hindi, QLocale::India)));
        // The translation is set for the whole process, so English has to come back on every way
        // out, including the early return of a failed check. Being declared before the server and
        // the terminal, the guard runs after both are gone.
        auto english = qScopeGuard([] { kassora::installTranslation(QLocale(QLocale::English, QLocale::UnitedStates)); });
        QPalette palette = QGuiApplication::palette();
        // The last row of mainScreens() leaves a dark palette behind; these pictures are meant to
        // be light.
        palette.setColor(QPalette::Window, QColor("#f0f0f0"));
        QGuiApplication::setPalette(palette);
        ScriptedHttpServer server;
        TestProfile::setBaseUrl(server.baseUrl());
        keepLiveCartsOnLoopback();
        server.respond("GET", "res/live-tables", 200, kResLiveTables);
        server.respond("GET", "res/pos-data", 200, kResPosData);
        server.respond("POST", "res/sync-live-cart", 200, "{\"status\":true}");
        UiTerminal terminal;
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
        QCoro::waitFor(terminal.prefs()->setString("pos_master_carts", QString::fromUtf8(kResStoredCarts)));
        terminal.start(QSize(1280, 800));
        // Object names and the names sent by the server stay the same in every language, so the
        // same lookups work here as in the English run.
        QVERIFY(terminal.waitFor("table_Terrace 1"));
        QTest::qWait(300);
        shoot(terminal, "res-dashboard-hindi");
        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("dish_Masala Dosa"));
        // The scripted pos-data answer has no live carts, so the stored T2 cart would be lost with
        // the next poll, and the cart dialog below would have nothing to show.
        terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState")->sync()->setOnline(false);
        QTest::qWait(300);
        shoot(terminal, "res-pos-hindi");
        terminal.click("cartButton");
        QVERIFY(terminal.waitFor("resCartDialog"));
        QTest::qWait(400);
        shoot(terminal, "res-cart-hindi");
        ResPosScreenState::setSyncOptions({});
    }
};

// Creates the application object before the first slot runs, which the palette calls and the
// windows depend on.
QTEST_MAIN(Screenshots)
#include "screenshots.moc"
