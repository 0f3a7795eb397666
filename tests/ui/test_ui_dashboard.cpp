/*
 * Drives the Home tab against a scripted HTTP server and a local queue of unsent sales, which the
 * tests fill or damage before the terminal starts. Home merges both sources into one list, queued
 * sales first, and the tests check what it shows and where a deletion goes: to the local queue or
 * to the server. The token is stored before start(), which takes the terminal straight to the
 * dashboard without a sign-in.
 */
#include "scripted_http_server.h"
#include "ui_helpers.h"

// The retail home's Home tab on the real QML: summary, recent sales, and
// deleting a queued sale by swiping it.
class TestUiDashboard : public QObject
{
    Q_OBJECT

    static void swipeToStart(UiTerminal &terminal, const QString &name)
    {
        // Presses 20 pixels inside the right edge at half height, then drags left in 12 steps of
        // 25 pixels, so the release at 300 pixels is where the last move ended.
        QQuickItem *row = terminal.item(name);
        QVERIFY(row);
        const QPointF start = row->mapToScene(QPointF(row->width() - 20, row->height() / 2));
        QTest::mousePress(terminal.view.get(), Qt::LeftButton, Qt::NoModifier, start.toPoint());
        for (int step = 1; step <= 12; ++step) {
            // The 16 ms pause before each move makes this a gradual drag instead of one jump.
            QTest::mouseMove(terminal.view.get(), (start - QPointF(step * 25, 0)).toPoint(), 16);
        }
        QTest::mouseRelease(terminal.view.get(), Qt::LeftButton, Qt::NoModifier, (start - QPointF(300, 0)).toPoint());
    }

private slots:
    void homeShowsTodayAndDeletesAQueuedSale()
    {
        ScriptedHttpServer server;
        TestProfile::setBaseUrl(server.baseUrl());
        server.respond("GET", "pos/sales-history", 200,
                       R"({"success":true,"summary":{"total_sales_amount":1500,"total_sold_amount":1200.5,)"
                       R"("cash_collection":700,"upi_collection":100.006,"card_collection":200.006},)"
                       R"("sales":[{"id":42,"invoice_number":"INV-2026-000042","total_amount":"1500.00",)"
                       R"("payment_method":"upi","created_at":"2026-12-15T09:05:00"}]})");
        UiTerminal terminal;
        // The monitor reports no network before the terminal starts, and the sale is still queued
        // when it is swiped. Requests to the scripted server are answered all the same, which is
        // how the history row gets into the list.
        static_cast<FakeConnectivityMonitor *>(terminal.services.connectivity())->setKinds({"none"});
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        QVERIFY(terminal.services.database()->saveSaleLocally(
            "q-1", Json::parse(R"({"offline_id":"q-1","cart":[],"total_amount":240.0,"payment_method":"cash"})")));
        terminal.start();
        QVERIFY(terminal.waitFor("dashboardScreen"));
        terminal.click("bottomTab0");
        // Row 1 exists only when both sources are in: the queued sale is row 0, the server's sale
        // row 1.
        QVERIFY(terminal.waitFor("saleRow1"));

        QCOMPARE(terminal.text("summary_totalSales"), QString("₹1500.00"));
        QCOMPARE(terminal.text("summary_collected"), QString("₹1200.50"));
        // Rounding only the sum would turn 300.012 into 300.01.
        QCOMPARE(terminal.text("summary_upiCard"), QString("₹300.02")); // 100.01 + 200.01, each rounded first
        QVERIFY(terminal.item("saleRow0")->property("modelData").toMap().value("offline").toBool());

        swipeToStart(terminal, "saleRow0");
        QVERIFY(terminal.waitFor("confirmDelete"));
        terminal.click("confirmDelete");
        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Offline Sale Deleted"));
        QVERIFY(terminal.services.database()->getPendingSales()->isEmpty());
        // A queued sale is unknown to the server, so its deletion must send nothing, neither under
        // the plain id nor under the prefixed one.
        QVERIFY(server.requestsTo("DELETE", "pos/sale/q-1").isEmpty());
        QVERIFY(server.requestsTo("DELETE", "pos/sale/OFFLINE-q-1").isEmpty());

        // A reload while the confirmation is open (a sync does one) rebuilds the rows, here
        // with a newly queued sale in the first place: the dialog still shows and deletes
        // the sale it was opened for.
        server.respond("DELETE", "pos/sale/42", 200, R"({"success":true,"message":"Sale deleted"})");
        // With row 1 gone, the row left at index 0 is the server's sale 42. The old dialog must be
        // gone as well, or the next wait for confirmDelete would find it instead of the new one.
        QTRY_VERIFY(!terminal.item("saleRow1"));
        QTRY_VERIFY(!terminal.item("confirmDelete"));
        QVERIFY(terminal.waitFor("saleRow0"));
        swipeToStart(terminal, "saleRow0");
        QVERIFY(terminal.waitFor("confirmDelete"));
        // A QPointer becomes null when its item is destroyed, which later proves that the rows
        // really were rebuilt under the open dialog.
        QPointer<QQuickItem> swiped = terminal.item("saleRow0");
        QVERIFY(terminal.services.database()->saveSaleLocally(
            "q-2", Json::parse(R"({"offline_id":"q-2","cart":[],"total_amount":80.0,"payment_method":"cash"})")));
        auto *home = terminal.item("homeTab")->property("homeState").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(home, "fetchDashboardData"));
        QTRY_VERIFY(swiped.isNull());
        // Two rows again: q-2 has taken index 0 and sale 42 has moved to index 1.
        QVERIFY(terminal.waitFor("saleRow1"));
        QCOMPARE(terminal.text("deleteSaleInvoice"), QString("Invoice: INV-2026-000042"));
        QCOMPARE(terminal.text("deleteSaleAmount"), QString("Amount: ₹1500.00"));
        terminal.click("confirmDelete");
        // A dialog that remembered the row index would now delete q-2. One DELETE for sale 42 and
        // one sale still pending show that it kept the sale itself.
        QTRY_COMPARE(server.requestsTo("DELETE", "pos/sale/42").size(), 1);
        QCOMPARE(terminal.services.database()->getPendingSales()->size(), 1);
    }

    // A queue that cannot be read is not "no sales": Home says so for as long as it lasts.
    void unreadableQueueIsShownNotHidden()
    {
        ScriptedHttpServer server;
        TestProfile::setBaseUrl(server.baseUrl());
        // The history request succeeds with no sales, so the banner can come only from the local
        // queue.
        server.respond("GET", "pos/sales-history", 200, R"({"success":true,"sales":[]})");
        UiTerminal terminal;
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        QDir().mkpath(terminal.profile.dataDir());
        {
            // The inner block closes the file, and so flushes it, before the terminal starts and
            // reads it.
            QFile file(terminal.services.database()->filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            // 8 bytes repeated 500 times: 4000 bytes of text where the database should be.
            file.write(QByteArray("damaged ").repeated(500));
        }
        terminal.start();
        QVERIFY(terminal.waitFor("dashboardScreen"));
        terminal.click("bottomTab0");
        QVERIFY(terminal.waitFor("queueErrorBanner"));
        // Only the fixed start is compared, as the text in the brackets depends on the error.
        QVERIFY(terminal.text("queueErrorText").startsWith("The offline queue cannot be read ("));
        QVERIFY(terminal.text("queueErrorText").contains("nothing was deleted"));
    }
};

QTEST_MAIN(TestUiDashboard)
#include "test_ui_dashboard.moc"
