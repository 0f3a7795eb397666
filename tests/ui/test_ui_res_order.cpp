/*
 * Drives the restaurant screens of a terminal against one in-process back office, and checks each
 * result where it lands: in the popups, in bytes reaching a loopback socket, in the PDF a print
 * queue writes, in stored preferences and in the server's own sales list. initTestCase starts the
 * server once, and each test then makes its own terminal, signs in and moves between screens
 * through the bottom tabs. The server and its data outlive a single test, so the order of the
 * tests and the tables they use matter. Within a test the steps build on one another, and waits
 * between them let popups close and cards settle before the next click.
 */
#include "backoffice_server.h"
#include "res_user/master_carts.h"
#include "res_user/res_pos_screen.h"
#include "printing_helpers.h"
#include "ui_helpers.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUdpSocket>

// A whole restaurant order through the real screens, against the reference
// back office: dishes, a kitchen ticket to a network printer on loopback, the
// bill, the order placed online and, with the server refusing, queued and
// sent at the next start; the receipts printed on a queue of the tests' own
// CUPS daemon.
class TestUiResOrder : public QObject
{
    Q_OBJECT
    QTemporaryDir dir;
    // Shared by all the test functions, so orders and sales carry over from one to the next. The
    // tests therefore keep to separate tables: T1 and T2 for the full order, T3 and T4 for the
    // board, T5 for orders from the board. Declared after dir, whose directory holds its database
    // file.
    std::unique_ptr<backoffice::BackofficeServer> server;

    // Sends one request past the screens and blocks until it is answered, processing events
    // meanwhile. A reply that takes more than 5 seconds gives an empty array. The HTTP status is
    // not reported: an error answer comes back as its body, so callers have to judge by the
    // content.
    QByteArray call(const QByteArray &verb, const QUrl &url, const QByteArray &token = {}, const QByteArray &body = {})
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(url);
        request.setRawHeader("Accept", "application/json");
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // Declared after the manager so that it is destroyed first; the manager is the reply's
        // parent and would otherwise delete it before the unique_ptr does.
        std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb, body));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
            return {};
        return reply->readAll();
    }

    // The leading slash replaces the whole path of the API URL, keeping host and port, so the
    // faults address sits at the server's root and not below the API.
    QUrl faultsUrl() const { return server->apiUrl().resolved(QUrl("/_faults")); }

    // Looks the state object up afresh on each call and gives null while no ordering screen is
    // loaded. Don't keep the pointer across a change of tab: the screen is started anew when the
    // tab is opened again.
    static ResPosScreenState *state(UiTerminal &terminal)
    {
        return terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState");
    }

    // A failing QVERIFY returns from this helper alone, not from the test that called it. Callers
    // therefore check QTest::currentTestFailed() right after it and stop there.
    static void signIn(UiTerminal &terminal)
    {
        QVERIFY(terminal.waitFor("loginScreen", 5000));
        terminal.type("emailField", "restaurant@kassora.demo");
        terminal.type("passwordField", "demo1234");
        terminal.click("signInButton");
        QVERIFY(terminal.waitFor("resDashboardScreen"));
    }

    // Taps a dish and waits for the cart to count it.
    static bool tapDish(UiTerminal &terminal, const QString &name)
    {
        // Returns false where a QVERIFY might be expected, because QVERIFY can't be used in a
        // function that returns a value; callers wrap the call in their own QVERIFY.
        if (!state(terminal) || !terminal.waitFor("dish_" + name))
            return false;
        // The count is of portions, not cart lines: a second tap on Butter Naan takes it from 1 to
        // 2 although the dish already has its line.
        const qint64 before = state(terminal)->totalItems();
        terminal.click("dish_" + name);
        const bool counted = QTest::qWaitFor([&] { return state(terminal)->totalItems() == before + 1; }, 5000);
        QTest::qWait(60); // two taps are not a double click
        return counted;
    }

    // Expects dishes in the active slot's cart and the cart dialog closed. Leaves the receipt
    // open, so the caller can read its invoice number and press PRINT.
    void placeOrder(UiTerminal &terminal)
    {
        terminal.click("cartButton");
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        terminal.click("placeOrderButton");
        QTRY_VERIFY(terminal.popupOpen("resReceiptPopup"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // A temporary directory is created for its owner alone. These bits grant read, write and
        // execute to everyone, so a print daemon running under another account can write the
        // receipt file here.
        QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777));
        backoffice::ServerConfig config;
        config.databasePath = dir.filePath("backoffice.db");
        config.demo = true;
        config.faultInjection = true;
        server = std::make_unique<backoffice::BackofficeServer>(config);
        QString error;
        QVERIFY2(server->start(&error), qPrintable(error));
        // Has to follow start(), as the address handed to the terminals is that of the running
        // server.
        TestProfile::setBaseUrl(server->apiUrl().toString());
        keepLiveCartsOnLoopback();
    }

    void cleanupTestCase()
    {
        // The sync options are static, shared by the state objects of all terminals, so they are
        // put back to their default value instead of being left set after the tests.
        ResPosScreenState::setSyncOptions({});
        server.reset();
    }

    void fullOrderOnlineThenQueuedThenSent()
    {
        // Only the presence of the variable counts: set to 0 or to nothing, it still skips the
        // test.
        if (qEnvironmentVariableIsSet("KASSORA_NO_CUPS"))
            QSKIP("needs root and cupsd: run through tests/support/with-cupsd");
        // Printed jobs end up in this file. The steps below wait for it to exist, so it has to be
        // removed before a print whose output is to be told from the previous one.
        const QString receipts = dir.filePath("counter.bin");
        QProcess lpadmin;
        // The queue name Counter is what the test later picks and what the terminal remembers. -E
        // has to come after -p: there it enables the queue and lets it accept jobs, while before
        // it the option asks for encryption.
        lpadmin.start("lpadmin", {"-p", "Counter", "-E", "-v", "capture://" + receipts, "-D", "Counter printer"});
        QVERIFY(lpadmin.waitForFinished(10000));
        QCOMPARE(lpadmin.exitCode(), 0);

        QTcpServer kitchen; // the kitchen's network printer
        // Port 0 lets the system choose a free port. Listening comes before the printer list is
        // written, because the list needs the chosen number from serverPort().
        QVERIFY(kitchen.listen(QHostAddress::LocalHost, 0));
        QByteArray tickets;
        connect(&kitchen, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *socket = kitchen.nextPendingConnection();
            // A ticket may arrive in several reads, so the pieces are appended. The socket is also
            // the context object, which ends the connection together with it.
            connect(socket, &QTcpSocket::readyRead, socket, [&tickets, socket] { tickets += socket->readAll(); });
        });

        UiTerminal terminal;
        QCoro::waitFor(terminal.prefs()->open());
        // Stored before the terminal starts, so the kitchen printer is already known when the
        // ticket is sent; as the first in the list it is the one clicked as kotPrinter0. The port
        // is stored as text, not as a number.
        QCoro::waitFor(terminal.prefs()->setString(
            "printers_list", QString("[{\"name\":\"Kitchen\",\"ip\":\"127.0.0.1\",\"port\":\"%1\"}]").arg(kitchen.serverPort())));
        terminal.start();
        signIn(terminal);
        if (QTest::currentTestFailed())
            return;
        // The token of the signed-in session, kept for asking the server directly for its sales
        // further down.
        const QByteArray token = terminal.prefs()->getString("auth_token").value_or("").toUtf8();
        QVERIFY(!token.isEmpty());
        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("resPosScreen"));
        QTRY_VERIFY(!state(terminal)->loading());
        QVERIFY(state(terminal)->online());

        // Table T1: dishes, the kitchen ticket, the bill.
        QVERIFY(terminal.standsStill("slot_T1"));
        terminal.click("slot_T1");
        QTRY_COMPARE(state(terminal)->activeSlot(), QString("T1"));
        QVERIFY(tapDish(terminal, "Butter Naan"));
        QVERIFY(tapDish(terminal, "Butter Naan"));
        QVERIFY(tapDish(terminal, "Garlic Naan"));
        terminal.click("cartButton");
        QTRY_VERIFY(terminal.popupOpen("resCartDialogPopup"));
        terminal.click("printKotButton");
        QTRY_VERIFY(terminal.popupOpen("kotChoicePopup"));
        terminal.click("kotPrinter0");
        QTRY_VERIFY(terminal.popupOpen("kotSentPopup"));
        // Waiting for the closing bytes makes sure the whole ticket has arrived before its lines
        // are checked. The length 8 is given because the last byte is zero: taken as a plain C
        // string, the array would end after seven bytes.
        QTRY_VERIFY(tickets.endsWith(QByteArray("\n\n\n\n\x1d\x56\x42\x00", 8)));
        // Two taps on the same dish make one ticket line with quantity 2, not two lines.
        QVERIFY2(tickets.contains("Butter Naan                                    2\n"), tickets.constData());
        QVERIFY(tickets.contains("Garlic Naan                                    1\n"));
        QVERIFY(tickets.contains("Table/Type: T1\n"));
        QTRY_VERIFY_WITH_TIMEOUT(terminal.popupGone("kotSentPopup"), 5000);
        // Sending the ticket brings each line's sent_qty up to its qty: 2 of 2 for Butter Naan, 1
        // of 1 for Garlic Naan.
        for (const Json &line : state(terminal)->currentCart())
            QCOMPARE(lineCountOf(line, "sent_qty"), lineCountOf(line, "qty"));

        terminal.click("printBillButton"); // the cart gives way to the estimate
        QTRY_VERIFY(terminal.popupOpen("resReceiptPopup"));
        QVERIFY(terminal.popupGone("resCartDialogPopup"));
        QCOMPARE(terminal.text("receiptInvoice"), QString("Inv: ESTIMATE"));
        // The estimate places nothing and leaves the cart filled: the next step places the same T1
        // order.
        terminal.click("receiptClose");
        QTRY_VERIFY(terminal.popupGone("resReceiptPopup"));

        // Placed online: the server's invoice; PRINT asks for a printer once.
        placeOrder(terminal);
        // The text is "Inv: " followed by the number; mid(5) below drops those five characters,
        // leaving the bare number to look for in the PDF.
        const QString onlineInvoice = terminal.text("receiptInvoice");
        QVERIFY2(onlineInvoice.startsWith("Inv: RES-"), qPrintable(onlineInvoice));
        QCOMPARE(state(terminal)->currentCart(), Json::array());
        terminal.click("receiptPrint");
        QTRY_VERIFY_WITH_TIMEOUT(printing_test::picker() != nullptr, 5000);
        QVERIFY(printing_test::pickInPicker("Counter"));
        QTRY_VERIFY(terminal.popupOpen("messagePopup"));
        QCOMPARE(terminal.text("messageText"), QString("Bill sent to printer."));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receipts), 10000);
        const QString firstReceipt = printing_test::pdfText(receipts);
        QVERIFY2(firstReceipt.contains(onlineInvoice.mid(5)), qPrintable(firstReceipt));
        QVERIFY(firstReceipt.contains("Thanks Visit Again"));
        QVERIFY(firstReceipt.contains("Butter Naan"));
        // Picking the printer stored its queue name, which is why the later prints in this test
        // open no picker.
        QCOMPARE(terminal.prefs()->getString("usb_printer_url"), std::optional<QString>("Counter"));
        QTRY_VERIFY_WITH_TIMEOUT(terminal.popupGone("messagePopup"), 4000);
        // Without this, the wait for the next receipt would be met at once by the old file.
        QFile::remove(receipts);

        // The server refuses sales: the order is queued under an offline id and
        // still printed, now on the remembered printer without asking.
        QVERIFY(call("POST", faultsUrl(), {}, R"({"method":"POST","path":"res/sales","action":"respond","status":503})")
                    .contains("true"));
        QVERIFY(terminal.standsStill("slot_T2"));
        terminal.click("slot_T2");
        QTRY_COMPARE(state(terminal)->activeSlot(), QString("T2"));
        QVERIFY(tapDish(terminal, "Tandoori Roti"));
        placeOrder(terminal);
        const QString offlineInvoice = terminal.text("receiptInvoice");
        QVERIFY2(offlineInvoice.startsWith("Inv: OFF-"), qPrintable(offlineInvoice));
        terminal.click("receiptPrint");
        QTRY_VERIFY(terminal.popupOpen("messagePopup"));
        // Checked once the message is up: any earlier, a missing picker could just mean that it
        // had not opened yet.
        QVERIFY(!printing_test::picker());
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receipts), 10000);
        QVERIFY(printing_test::pdfText(receipts).contains(offlineInvoice.mid(5)));
        QTRY_VERIFY_WITH_TIMEOUT(terminal.popupGone("messagePopup"), 4000);
        // An empty optional is not the same as an empty queue, so the value is tested before its
        // size: exactly the T2 order has to be waiting.
        const std::optional<Json> queued = state(terminal)->offlineSales()->queued();
        QVERIFY(queued && queued->size() == 1);

        // Back to normal: the next start of the ordering screen sends the queue.
        call("DELETE", faultsUrl());
        // Leaving for the tables tab and coming back is what starts the ordering screen again,
        // without restarting the terminal.
        terminal.click("bottomTab0");
        QVERIFY(terminal.waitFor("tablesTab"));
        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("resPosScreen"));
        QTRY_VERIFY_WITH_TIMEOUT(state(terminal)->offlineSales()->queued()
                                     && state(terminal)->offlineSales()->queued()->empty(),
                                 10000);
        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Offline sales synced!"));

        // Asks the server itself, so the check doesn't rest on what the terminal believes it has
        // sent. The path has no leading slash here and is resolved relative to the API URL.
        const std::optional<Json> history =
            json::parse(call("GET", server->apiUrl().resolved(QUrl("res/sales-history")), token));
        QVERIFY(history && history->is_object());
        const Json sales = history->value("data", Json::object()).value("sales", Json::array());
        QStringList tables;
        for (const Json &sale : sales)
            tables.append(json::memberText(sale, "table_name"));
        // Sorted so that the server's order doesn't matter. A queued order sent twice would show
        // as T1, T2, T2 and fail the comparison.
        tables.sort();
        QCOMPARE(tables, QStringList({"T1", "T2"})); // each order once

        // The day's sales: newest first, reprinted on the remembered printer,
        // one deleted behind the business's passcode.
        terminal.click("bottomTab2");
        QVERIFY(terminal.waitFor("resSalesHistoryScreen"));
        QVERIFY(terminal.waitFor("sale_1"));
        QVERIFY(!terminal.item("sale_2"));
        QCOMPARE(terminal.text("chip_All"), QString("All (2)"));
        QCOMPARE(terminal.text("chip_Dine-In"), QString("Dine-In (2)"));
        // Row 0 is the newest sale, the T2 order with the Tandoori Roti; T1 is row 1.
        terminal.click("sale_0");
        QTRY_VERIFY(terminal.popupOpen("saleDetailsPopup"));
        QVERIFY(terminal.text("detailsPreview").contains("*** REPRINT RECEIPT ***"));
        QVERIFY(terminal.text("detailsPreview").contains("Tandoori Roti"));
        // The receipt of the offline order is still there and has to go, or the reprint would seem
        // finished before it began.
        QFile::remove(receipts);
        terminal.click("detailsReprint");
        QTRY_VERIFY(terminal.popupGone("saleDetailsPopup"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(receipts), 10000);
        QVERIFY(!printing_test::picker());
        const QString reprinted = printing_test::pdfText(receipts);
        QVERIFY2(reprinted.contains("*** REPRINT RECEIPT ***"), qPrintable(reprinted));
        QVERIFY(reprinted.contains("Tandoori Roti"));

        terminal.click("sale_0");
        QTRY_VERIFY(terminal.popupOpen("saleDetailsPopup"));
        terminal.click("detailsDelete");
        QTRY_VERIFY(terminal.popupOpen("confirmDeletePopup"));
        terminal.click("confirmDeleteButton");
        QTRY_VERIFY(terminal.popupOpen("passcodePopup"));
        terminal.type("passcodeField", "00001"); // four digits at most
        QCOMPARE(terminal.text("passcodeField"), QString("0000"));
        terminal.click("verifyAndDelete");
        QVERIFY(terminal.waitFor("snackBarText"));
        // The text is retried because an earlier message may still be in the snack bar when the
        // wait above succeeds.
        QTRY_COMPARE(terminal.text("snackBarText"), QString("Invalid Passcode"));
        QVERIFY(terminal.popupOpen("passcodePopup"));
        QTRY_VERIFY(terminal.item("verifyAndDelete")->isEnabled());
        // The refused code is cleared by hand: four digits are the limit, so 1234 typed after 0000
        // would not get in.
        terminal.click("passcodeField");
        QTest::keyClick(terminal.view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(terminal.view.get(), Qt::Key_Backspace);
        QCOMPARE(terminal.text("passcodeField"), QString());
        terminal.type("passcodeField", "1234");
        terminal.click("verifyAndDelete");
        QTRY_VERIFY(terminal.popupGone("passcodePopup"));
        QTRY_COMPARE(terminal.text("snackBarText"), QString("Sale Deleted Successfully"));
        QTRY_COMPARE(terminal.text("chip_All"), QString("All (1)"));
        QVERIFY(!terminal.item("sale_1"));
        // With T2's sale deleted, T1's moves up from row 1 to row 0 and is the one left.
        QCOMPARE(terminal.text("saleTable"), QString("T1"));
    }

    // The live tables board: an order taken on the POS tab shows as booked,
    // its bill adds the taxes, a swap moves it, and a new table appears.
    void tablesBoardShowsSwapsAndCreates()
    {
        UiTerminal terminal;
        terminal.start();
        signIn(terminal);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(terminal.waitFor("table_T3"));
        QVERIFY(terminal.item("noDispatches"));
        // Cards stay square on a narrow window too, three to a row.
        for (const QSize size : {QSize(480, 800), QSize(1280, 800)}) {
            terminal.view->resize(size);
            // Waits until the new size has reached the root item; otherwise the square check could
            // pass on the layout of the previous size.
            QTRY_COMPARE(terminal.view->rootObject()->width(), qreal(size.width()));
            QTRY_COMPARE(terminal.item("table_T3")->height(), terminal.item("table_T3")->width());
        }

        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("resPosScreen"));
        QTRY_VERIFY(!state(terminal)->loading());
        QVERIFY(terminal.standsStill("slot_T3"));
        terminal.click("slot_T3");
        QTRY_COMPARE(state(terminal)->activeSlot(), QString("T3"));
        QVERIFY(tapDish(terminal, "Butter Naan"));
        terminal.click("bottomTab0"); // the push waiting in its delay goes out now

        QVERIFY(terminal.waitFor("table_T3"));
        // The card shows the sum before taxes. The name cardTotal is looked up without a table, so
        // this relies on T3 being the one booked table at this point.
        QTRY_COMPARE(terminal.text("cardTotal"), QString("₹50"));
        QVERIFY(terminal.standsStill("table_T3")); // the board settles after the push
        terminal.click("table_T3");
        QTRY_VERIFY(terminal.popupOpen("billPopup"));
        QCOMPARE(terminal.text("billName"), QString("T3"));
        QCOMPARE(terminal.text("billLineQty"), QString("1x"));
        QCOMPARE(terminal.text("billLineAmount"), QString("₹50.00"));
        // 50.00 plus two taxes of 1.25 each.
        QCOMPARE(terminal.text("billTotal"), QString("₹52.50")); // 2.5 % + 2.5 %

        terminal.click("billSwap");
        QTRY_VERIFY(terminal.popupOpen("boardSwapPopup"));
        // A table is not offered as a target for its own swap.
        QVERIFY(!terminal.item("swapTarget_T3"));
        terminal.click("swapTarget_T4");
        QTRY_VERIFY(terminal.popupGone("boardSwapPopup"));
        QTRY_VERIFY(terminal.popupGone("billPopup"));
        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Swapped to T4"));
        const std::optional<Json> stored = json::parse(terminal.prefs()->getString("pos_master_carts").value_or("").toUtf8());
        QVERIFY(stored && stored->is_object());
        // T3 has to remain as an empty array. A missing key would give the null default and fail,
        // so emptied and removed are told apart.
        QCOMPARE(stored->value("T3", Json()), Json::array());
        QCOMPARE(stored->value("T4", Json()).size(), size_t(1));
        // The server took the push: its next poll keeps the order on T4.
        QTest::qWait(2500);
        // The card is looked up again on each try and may be null for a moment. cardTotal inside
        // it shows that T4 is still booked after the wait above.
        QVERIFY(QTest::qWaitFor([&] {
            QQuickItem *t4 = terminal.item("table_T4");
            return t4 && UiTerminal::find(t4, "cardTotal");
        }, 5000));

        terminal.click("newTableButton");
        QTRY_VERIFY(terminal.popupOpen("createTablePopup"));
        QCOMPARE(terminal.text("newTableFloor"), QString("Main Floor"));
        // The spaces around the name are trimmed before the table is created: the card appears as
        // "table_Patio 1".
        terminal.type("newTableName", "  Patio 1 ");
        terminal.click("createTableButton");
        QTRY_VERIFY(terminal.popupGone("createTablePopup"));
        QTRY_COMPARE(terminal.text("snackBarText"), QString("Table Created!"));
        QVERIFY(terminal.waitFor("table_Patio 1"));
    }

    // TAKE ORDER on a free table and ADD ITEMS on a booked one's bill open
    // the POS tab on that table; the POS tab opened by its own tab button
    // starts on the default slot, as always.
    void ordersFromTheBoard()
    {
        UiTerminal terminal;
        terminal.start();
        signIn(terminal);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(terminal.waitFor("table_T5"));
        QVERIFY(terminal.standsStill("table_T5"));
        terminal.click("table_T5"); // free
        QTRY_VERIFY(terminal.popupOpen("freeTablePopup"));
        QCOMPARE(terminal.text("freeTableName"), QString("T5"));
        terminal.click("takeOrder");
        QVERIFY(terminal.waitFor("resPosScreen"));
        QTRY_VERIFY(!state(terminal)->loading());
        QCOMPARE(state(terminal)->activeSlot(), QString("T5"));
        QVERIFY(tapDish(terminal, "Butter Naan"));
        QTRY_COMPARE(state(terminal)->carts().cart("T5").size(), size_t(1));

        terminal.click("bottomTab0"); // the push goes out as the tab closes
        QVERIFY(terminal.waitFor("table_T5"));
        // Searched inside T5's card, since any other booked table, such as T4 from the test
        // before, would have a cardTotal of its own.
        QTRY_VERIFY(UiTerminal::find(terminal.item("table_T5"), "cardTotal"));
        QVERIFY(terminal.standsStill("table_T5"));
        terminal.click("table_T5"); // booked now
        QTRY_VERIFY(terminal.popupOpen("billPopup"));
        terminal.click("billAddItems");
        QVERIFY(terminal.waitFor("resPosScreen"));
        QTRY_VERIFY(!state(terminal)->loading());
        QCOMPARE(state(terminal)->activeSlot(), QString("T5"));

        // Back to the board and to POS by its tab: the default slot, not T5.
        terminal.click("bottomTab0");
        QVERIFY(terminal.waitFor("table_T5"));
        terminal.click("bottomTab1");
        QVERIFY(terminal.waitFor("resPosScreen"));
        QTRY_VERIFY(!state(terminal)->loading());
        // The expected slot is worked out by the carts object instead of being written as a name,
        // so the check follows whatever the default is.
        QCOMPARE(state(terminal)->activeSlot(), state(terminal)->carts().defaultSlot(Json::array(), MasterCarts::Fallback::None));
    }
};

QTEST_MAIN(TestUiResOrder)
#include "test_ui_res_order.moc"
