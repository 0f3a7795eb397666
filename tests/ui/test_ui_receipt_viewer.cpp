/*
 * Opens one sale from the history list, checks each part of its receipt, and then reprints and
 * shares it. The scripted server supplies the sale, while a fake print service records the jobs
 * and returns the outcome set by the test. The fake has to be handed over before the terminal
 * starts, and its raw pointer is kept to read the records later.
 */
#include "scripted_http_server.h"
#include "ui_helpers.h"

// Tapping a recent sale opens it as a receipt, on the real QML.
class TestUiReceiptViewer : public QObject
{
    Q_OBJECT

private slots:
    void tapOpensTheReceiptAndReprints()
    {
        // Any QML error in the viewer (bad binding, unknown type) fails the test.
        QTest::failOnWarning(QRegularExpression("\\.qml:"));
        ScriptedHttpServer server;
        TestProfile::setBaseUrl(server.baseUrl());
        // The two items come in different shapes: the first has a nested product and a subtotal as
        // text, the second a plain name and a price without subtotal. The viewer must handle both.
        server.respond("GET", "pos/sales-history", 200,
                       R"({"success":true,"summary":{},"sales":[{"id":42,"invoice_number":"INV-2026-000042",)"
                       R"("total_amount":"130.00","payment_method":"upi","created_at":"2026-12-15T09:05:00",)"
                       R"("customer":{"name":"Asha Traders"},"discount":5,"items":[)"
                       R"({"product":{"name":"Rice","unit_type":"Sack"},"quantity":2.5,"unit_mode":"loose","subtotal":"50"},)"
                       R"({"name":"Soap","quantity":3,"price":28.333}]}]})");
        UiTerminal terminal;
        auto printer = std::make_unique<FakePrintService>();
        // Ownership moves to the services in the next line, so this pointer is good for as long as
        // they keep the fake.
        FakePrintService *fake = printer.get();
        terminal.services.setPrintService(std::move(printer));
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        terminal.start(QSize(1280, 800));
        QVERIFY(terminal.waitFor("dashboardScreen"));
        terminal.click("bottomTab0");
        QVERIFY(terminal.waitFor("saleRow0"));

        terminal.click("saleRow0");
        QVERIFY(terminal.waitFor("reprintReceiptButton"));
        QCOMPARE(terminal.text("saleReceiptInvoice"), QString("INV-2026-000042"));
        QCOMPARE(terminal.text("saleReceiptTime"), QString("09:05 AM"));
        QCOMPARE(terminal.text("saleReceiptCustomer"), QString("Asha Traders"));
        QQuickItem *first = terminal.item("saleReceiptLine0");
        QVERIFY(first);
        // Each line uses the same inner object names, so the search starts at the line and not at
        // the window.
        QCOMPARE(UiTerminal::find(first, "saleReceiptLineText")->property("text").toString(),
                 QString("Rice x 2.5 (L - Kg)"));
        QCOMPARE(UiTerminal::find(first, "saleReceiptLineAmount")->property("text").toString(), QString("₹50.00"));
        QQuickItem *second = terminal.item("saleReceiptLine1");
        QVERIFY(second);
        QCOMPARE(UiTerminal::find(second, "saleReceiptLineText")->property("text").toString(), QString("Soap x 3 (U)"));
        // Without a subtotal the amount is worked out: 3 × 28.333 = 84.999, shown as 85.00.
        QCOMPARE(UiTerminal::find(second, "saleReceiptLineAmount")->property("text").toString(), QString("₹85.00"));
        QCOMPARE(terminal.text("saleReceiptDiscount"), QString("- ₹5"));
        QCOMPARE(terminal.text("saleReceiptTotal"), QString("₹130.00"));

        // Wide window: 500 wide; compact from 600 down; always 88 % of the height.
        QObject *dialog = terminal.view->findChild<QObject *>("saleReceiptDialog");
        QVERIFY(dialog);
        QCOMPARE(dialog->property("width").toReal(), 500.0);
        QCOMPARE(dialog->property("height").toReal(), 800 * 0.88);
        terminal.view->resize(600, 800);
        // In the compact layout the width is the window less 16: 600 − 16 = 584. One pixel more
        // brings back the fixed 500.
        QTRY_COMPARE(dialog->property("width").toReal(), 584.0);
        terminal.view->resize(601, 800);
        QTRY_COMPARE(dialog->property("width").toReal(), 500.0);

        terminal.click("reprintReceiptButton");
        QTRY_COMPARE(fake->jobs.size(), 1);
        QCOMPARE(fake->jobs.at(0).first, QString("Receipt_INV-2026-000042"));

        fake->shareOutcome = {PrintOutcome::Failed, "disk full"};
        // Announces the one warning the failed share must log. QTest also fails the test if an
        // announced message does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("disk full"));
        terminal.click("shareReceiptButton");
        QTRY_COMPARE(fake->shares.size(), 1);
        // The shared file name carries the .pdf ending; the print job above has the same name
        // without it.
        QCOMPARE(fake->shares.at(0).first, QString("Receipt_INV-2026-000042.pdf"));
        QTRY_COMPARE(terminal.text("snackBarText"), QString("Failed to share receipt."));
        QVERIFY(terminal.item("reprintReceiptButton")); // the viewer stays open

        terminal.click("closeSaleReceipt");
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(TestUiReceiptViewer)
#include "test_ui_receipt_viewer.moc"
