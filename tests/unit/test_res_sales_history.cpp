/*
 * Runs ResSalesHistoryState without its view and compares the texts, ids and signals it gives with
 * fixed values. A test scripts the HTTP answers first and then calls open(), because building the
 * state already starts a load. Later actions are checked twice where it matters: right after the
 * call for what must happen at once, and with QTRY macros for what follows the server's answer.
 * QtTest calls init() and cleanup() around each test and each data row, so every row starts from a
 * newly set up terminal. The printing tests put a fake print service in place and read back the
 * jobs it received.
 */
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "res_user/res_sales_history.h"
#include "printing_helpers.h"
#include "scripted_http_server.h"
#include "terminal_fixture.h"
#include "test_env.h"

#include <QCoroTask>
#include <QtTest>

// The restaurant's sales history against the scripted server: loading, the
// order types, totals and chips, filters, the guarded delete and its undo,
// and the reprint's printer sequence.
class TestResSalesHistory : public QObject, TerminalFixture
{
    Q_OBJECT

    // Four sales: two dine-in, one delivery, one pickup.
    static QByteArray history(const QByteArray &aggregates)
    {
        // The ids are what the tests compare: 11 and 13 are dine-in, 12 is the delivery, 14 the
        // pickup. The sales differ on purpose: 12 has its amount as text, 14 has no payment
        // method, and only 11 has items and a date. The amounts add up to 252 + 99.50 + 80 + 60 =
        // 491.50. The caller's aggregates go in as raw JSON, so they need not agree with the
        // sales.
        return "{\"status\":true,\"data\":{\"sales\":["
               "{\"id\":11,\"invoice_number\":\"RES-1\",\"table_name\":\"T1\",\"total_amount\":252,\"payment_method\":\"cash\","
               "\"created_at\":\"2026-12-15 12:10\",\"items\":[{\"name\":\"Masala Dosa\",\"qty\":2,\"price\":120}]},"
               "{\"id\":12,\"invoice_number\":\"RES-2\",\"table_name\":\"Delivery #3\",\"total_amount\":\"99.50\",\"payment_method\":\"Upi\"},"
               "{\"id\":13,\"invoice_number\":\"RES-3\",\"table_name\":\"T2\",\"total_amount\":80,\"payment_method\":\"credit\"},"
               "{\"id\":14,\"invoice_number\":\"RES-4\",\"table_name\":\"Pickup #1\",\"total_amount\":60}],"
               "\"aggregates\":" + aggregates + "}}";
    }

    std::unique_ptr<ResSalesHistoryState> open(const QByteArray &answer)
    {
        // Dropping the earlier answers first lets one test call open() several times, each time
        // with its own history.
        server->forget("GET", "res/sales-history");
        server->respond("GET", "res/sales-history", 200, answer);
        auto screen = std::make_unique<ResSalesHistoryState>();
        // The wait runs the event loop, which the request needs to make progress. After 5 seconds
        // it only warns and still returns the state, so the failure shows up in the caller's next
        // comparison.
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 5000))
            qWarning("the history did not load");
        return screen;
    }

    // Ids in the order shown, after the current filter. Compare with allIds(), which ignores the
    // filter; the two orders can differ after a refused deletion.
    static QStringList shownIds(const ResSalesHistoryState &screen)
    {
        QStringList ids;
        for (const Json &sale : screen.shownSales())
            ids.append(json::memberText(sale, "id"));
        return ids;
    }
    static QStringList allIds(const ResSalesHistoryState &screen)
    {
        QStringList ids;
        for (const Json &sale : screen.allSales())
            ids.append(json::memberText(sale, "id"));
        return ids;
    }

private slots:
    void init()
    {
        setUpTerminal({.database = false, .token = "tok"});

    }

    void cleanup()
    {
        tearDownTerminal();
    }

    void orderTypeFromTheTableName_data()
    {
        QTest::addColumn<QString>("tableName");
        QTest::addColumn<QString>("orderType");
        QTest::newRow("delivery") << "Delivery #3" << "Delivery";
        QTest::newRow("pickup") << "Pickup #1" << "Pickup";
        QTest::newRow("table") << "Table 5" << "Dine-In";
        QTest::newRow("absent") << "" << "Dine-In";
        // Delivery wins when both words occur, whichever comes first, and upper or lower case
        // makes no difference.
        QTest::newRow("both words") << "pickup then DELIVERY" << "Delivery";
        QTest::newRow("truck") << QString::fromUtf8("\xF0\x9F\x9A\x9A Swiggy") << "Delivery";
        // This row and the next differ only in the bytes right after the symbol. With them the
        // name counts as a pickup, without them it falls through to dine-in.
        QTest::newRow("bags with selector") << QString::fromUtf8("\xF0\x9F\x9B\x8D\xEF\xB8\x8F Counter") << "Pickup";
        QTest::newRow("bags alone") << QString::fromUtf8("\xF0\x9F\x9B\x8D Counter") << "Dine-In";
    }

    void orderTypeFromTheTableName()
    {
        QFETCH(QString, tableName);
        QFETCH(QString, orderType);
        QCOMPARE(ResSalesHistoryState::orderTypeOf(tableName), orderType);
    }

    void totalsChipsAndCards()
    {
        // The figures mix numbers, numbers as text and a text that is no number, since each of
        // these must give a usable box or chip.
        auto screen = open(history("{\"total_sales\":\"1234.50\",\"cash_total\":1234.5,\"upi_total\":\"1234.49\","
                                   "\"card_total\":\"abc\",\"dine_in_count\":4,\"delivery_count\":\"2\",\"pickup_count\":3.0}"));
        QCOMPARE(screen->totalText(), QString("₹1234.50")); // as stored
        const QVariantList boxes = screen->boxes();
        // The boxes show whole rupees: 1234.5 rounds up to 1235, the text "1234.49" rounds down to
        // 1234, and "abc" counts as 0.
        QCOMPARE(boxes.at(0).toMap().value("amountText").toString(), QString("₹1235"));
        QCOMPARE(boxes.at(1).toMap().value("amountText").toString(), QString("₹1234"));
        QCOMPARE(boxes.at(2).toMap().value("amountText").toString(), QString("₹0"));
        QStringList chips;
        for (const QVariant &chip : screen->chips())
            chips.append(chip.toMap().value("label").toString());
        // The counts come from the aggregates, not from the four sales. The text "2" counts as 2,
        // but 3.0 is not an integer and counts as 0, so All is 4 + 2 + 0 = 6.
        QCOMPARE(chips, QStringList({"All (6)", "Dine-In (4)", "Delivery (2)", "Pickup (0)"}));

        const QVariantList cards = screen->salesForView();
        QCOMPARE(cards.size(), 4);
        const QVariantMap delivery = cards.at(1).toMap();
        QCOMPARE(delivery.value("orderType").toString(), QString("Delivery"));
        QCOMPARE(delivery.value("amountText").toString(), QString("₹99.50"));
        QCOMPARE(delivery.value("methodColor").toString(), QString("#2196F3")); // "Upi" is blue
        const QVariantMap credit = cards.at(2).toMap();
        // A stored method is shown as it was written, here in lower case; only a missing one is
        // replaced by CASH.
        QCOMPARE(credit.value("methodText").toString(), QString("credit"));
        QCOMPARE(credit.value("methodColor").toString(), QString("#FF9800"));
        QCOMPARE(cards.at(3).toMap().value("methodText").toString(), QString("CASH")); // absent
        QCOMPARE(cards.at(0).toMap().value("detailText").toString(), QString("RES-1 • 2026-12-15 12:10"));

        // The details dialog of a card: the preview never shows the cut bytes.
        const QVariantMap details = screen->saleDetails(0, 11);
        // saleDetails() takes the position and the id. The last check of this test asks for id 99
        // at position 0, which holds sale 11, and gets an empty map: a position alone is not
        // enough to open a sale.
        QCOMPARE(details.value("invoiceText").toString(), QString("RES-1"));
        QVERIFY(details.value("preview").toString().contains("Masala Dosa"));
        QVERIFY(!details.value("preview").toString().contains(QChar(0x1d)));
        QVERIFY(screen->saleDetails(0, 99).isEmpty());
    }

    void emptyAnswersAndFailures()
    {
        // No data wrapper, `summary` in place of `aggregates`, no sales.
        auto screen = open("{\"summary\":{\"total_sales\":10}}");
        // A total sent as the number 10 is shown without decimals, while a missing total gives the
        // fixed text ₹0.00 in the next check.
        QCOMPARE(screen->totalText(), QString("₹10"));
        QVERIFY(screen->shownSales().empty());
        screen = open("{\"data\":{}}");
        QCOMPARE(screen->totalText(), QString("₹0.00"));
        // JSON null is "none": each member takes its default, as when absent.
        screen = open("{\"data\":{\"sales\":[{\"id\":21,\"invoice_number\":null,\"table_name\":null}],"
                      "\"aggregates\":{\"total_sales\":null}}}");
        QCOMPARE(screen->totalText(), QString("₹0.00"));
        QCOMPARE(screen->salesForView().at(0).toMap().value("tableText").toString(), QString("N/A"));
        QCOMPARE(screen->saleDetails(0, 21).value("invoiceText").toString(), QString("INV-N/A"));
        // One sale is listed and yet All says 0, because the chips add up the aggregates' counts
        // and these are absent here.
        QCOMPARE(screen->chips().at(0).toMap().value("label").toString(), QString("All (0)"));

        // A failed reload keeps what was shown and says so.
        screen = open(history("{}"));
        // The spy is attached after the first load, so its count covers only the failed reload.
        QSignalSpy snack(screen.get(), &ResSalesHistoryState::snackBar);
        server->forget("GET", "res/sales-history");
        server->respond("GET", "res/sales-history", 500, "oops");
        // The wait below relies on loading() turning true inside this call. If it were set later,
        // the wait would end at once and the message would be counted too early.
        screen->fetchHistory();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("Error loading sales history or offline."));
        QCOMPARE(shownIds(*screen).size(), 4);
    }

    void filterSurvivesAReload()
    {
        auto screen = open(history("{}"));
        screen->applyFilter("Pickup");
        QCOMPARE(shownIds(*screen), QStringList({"14"}));
        screen->applyFilter("Dine-In");
        QCOMPARE(shownIds(*screen), QStringList({"11", "13"}));
        screen->applyFilter("Pickup");
        QByteArray newer = history("{}");
        // Sale 13 moves from table T2 to a pickup in the new answer. With the Pickup filter still
        // active the result must be 13 and 14: a lost filter would show all four sales, an old
        // list only 14.
        newer.replace("\"table_name\":\"T2\"", "\"table_name\":\"Pickup #2\"");
        server->forget("GET", "res/sales-history");
        server->respond("GET", "res/sales-history", 200, newer);
        screen->fetchHistory();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->filter(), QString("Pickup"));
        QCOMPARE(shownIds(*screen), QStringList({"13", "14"}));
    }

    void deleteAsksThePasscodeWhenTheBusinessHasOne_data()
    {
        // The flag is raw JSON pasted into the aggregates, so the text values carry their own
        // quotes. True, 1 and the word "true" in any of the tried spellings ask for the passcode;
        // "yes" does not.
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("asks");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("1") << QByteArray("1") << true;
        QTest::newRow("TRUE") << QByteArray("\"TRUE\"") << true;
        QTest::newRow("True") << QByteArray("\"True\"") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        QTest::newRow("0") << QByteArray("0") << false;
        QTest::newRow("yes") << QByteArray("\"yes\"") << false;
    }

    void deleteAsksThePasscodeWhenTheBusinessHasOne()
    {
        QFETCH(QByteArray, flag);
        QFETCH(bool, asks);
        server->respond("DELETE", "res/sales/13", 200, "{\"status\":true}");
        auto screen = open(history("{\"has_passcode\":" + flag + "}"));
        QSignalSpy passcode(screen.get(), &ResSalesHistoryState::showPasscodeDialog);
        // Sale 13 is at position 2 of the unfiltered list. The dialog signal is counted right
        // after the call, without a wait, so confirmDelete() has to emit it before it returns.
        screen->confirmDelete(13, 2);
        QCOMPARE(passcode.count(), asks ? 1 : 0);
        // Without a passcode the DELETE request goes out with no further question. With one,
        // nothing may be sent until verifyAndDelete() has been called.
        if (!asks)
            QTRY_COMPARE(server->requestsTo("DELETE", "res/sales/13").size(), 1);
        else
            QCOMPARE(server->requestsTo("DELETE", "res/sales/13").size(), 0);
    }

    void guardedDeleteRefusedThenUndoneThenDone()
    {
        auto screen = open(history("{\"has_passcode\":true}"));
        QSignalSpy snack(screen.get(), &ResSalesHistoryState::snackBar);
        QSignalSpy closed(screen.get(), &ResSalesHistoryState::closePasscodeDialog);
        // With this filter sale 11 is at position 0 of the shown list, which is the position
        // passed to verifyAndDelete() below.
        screen->applyFilter("Dine-In");
        QCOMPARE(shownIds(*screen), QStringList({"11", "13"}));

        // A wrong passcode: nothing deleted, the server's message, the dialog stays.
        server->respond("POST", "res/verify-passcode", 403, "{\"success\":false,\"message\":\"Invalid Passcode\"}");
        screen->verifyAndDelete(11, 0, "");
        QVERIFY(!screen->verifying()); // an empty field does nothing
        screen->verifyAndDelete(11, 0, "9999");
        QVERIFY(screen->verifying());
        QTRY_VERIFY(!screen->verifying());
        QCOMPARE(snack.last().at(0).toString(), QString("Invalid Passcode"));
        QCOMPARE(closed.count(), 0);
        // One request after two calls: the call with the empty field never reached the server.
        QCOMPARE(server->requestsTo("POST", "res/verify-passcode").size(), 1);
        QVERIFY(server->requestsTo("POST", "res/verify-passcode").at(0).body.contains("9999"));
        QCOMPARE(server->requestsTo("DELETE", "res/sales/11").size(), 0);

        // Right passcode, deletion refused: the sale goes back where it was
        // shown, and last among all sales.
        server->forget("POST", "res/verify-passcode");
        server->respond("POST", "res/verify-passcode", 200, "{\"success\":true}");
        server->respond("DELETE", "res/sales/11", 200, "{\"status\":false,\"message\":\"Sale is locked\"}");
        screen->verifyAndDelete(11, 0, "1234");
        // The dialog closes once the passcode is accepted, even though the deletion itself is then
        // refused. The count was 0 after the wrong passcode, so this 1 belongs to the second try.
        QTRY_COMPARE(closed.count(), 1);
        QTRY_COMPARE(snack.last().at(0).toString(), QString("Sale is locked"));
        QCOMPARE(shownIds(*screen), QStringList({"11", "13"}));
        QCOMPARE(allIds(*screen), QStringList({"12", "13", "14", "11"}));
        // Applying a filter builds the shown list anew from all sales. Sale 11 was put back at the
        // end of those, so it now shows at position 3, the position used for the next deletion.
        screen->applyFilter("All");
        QCOMPARE(shownIds(*screen), QStringList({"12", "13", "14", "11"}));

        // Accepted: the list reloads from the server.
        server->forget("DELETE", "res/sales/11");
        server->respond("DELETE", "res/sales/11", 200, "{\"status\":true}");
        // Counted before the deletion, so that exactly one more load can be told apart from the
        // earlier ones.
        const qsizetype loads = server->requestsTo("GET", "res/sales-history").size();
        screen->deleteSale(11, 3);
        // No event loop has run since the call, so the sale must leave the list before the server
        // has answered.
        QCOMPARE(shownIds(*screen), QStringList({"12", "13", "14"})); // at once
        QTRY_COMPARE(snack.last().at(0).toString(), QString("Sale Deleted Successfully"));
        QTRY_COMPARE(server->requestsTo("GET", "res/sales-history").size(), loads + 1);

        // A position that no longer holds the sale: the sale is found by its id.
        server->respond("DELETE", "res/sales/14", 200, "{\"status\":false}");
        QTRY_VERIFY(!screen->loading());
        // The scripted history still holds all four sales, so after the reload 14 is at position 3
        // and position 0 holds 11. The wait above matters because a reload still under way would
        // replace the list during this deletion. The refusal carries no message, which gives the
        // general text, and 14 must be back at 3, not at the 0 passed in.
        screen->deleteSale(14, 0);
        QTRY_COMPARE(snack.last().at(0).toString(), QString("Failed to delete"));
        QCOMPARE(server->requestsTo("DELETE", "res/sales/14").size(), 1);
        QCOMPARE(shownIds(*screen).indexOf("14"), 3);
    }

    void reprintUsesTheRememberedPrinterThenThePicker()
    {
        auto printing = std::make_unique<FakePrintService>();
        // The service registry takes over the object, so the test keeps a plain pointer to script
        // the fake and to read its jobs.
        FakePrintService *fake = printing.get();
        services->setPrintService(std::move(printing));
        QCoro::waitFor(services->preferences()->setString(prefkeys::usbPrinterUrl, "Counter"));
        QCoro::waitFor(services->preferences()->setString(prefkeys::usbPrinterName, "Counter"));
        // Answers for the first two jobs in order: the remembered printer fails, then the picked
        // one refuses. The picker result below supplies the second printer.
        fake->directAnswers = {DirectPrint{DirectPrint::Failed, "The printer did not answer within 3 seconds."},
                               DirectPrint{DirectPrint::NotPrinted, "not accepting jobs"}};
        fake->pick = {PrinterPick::Picked, {"Bar", "Bar printer"}, {}};
        auto screen = open(history("{}"));
        QSignalSpy snack(screen.get(), &ResSalesHistoryState::snackBar);
        screen->reprint(11);
        QTRY_VERIFY(!screen->reprinting());
        // One reprint makes two jobs: the remembered printer gets a limit of 3 seconds, the picked
        // one 5 seconds.
        QCOMPARE(fake->directJobs.size(), qsizetype(2));
        QCOMPARE(fake->directJobs.at(0).limit, std::chrono::milliseconds(3000));
        QCOMPARE(fake->directJobs.at(0).printer.url, QString("Counter"));
        QCOMPARE(fake->directJobs.at(1).limit, std::chrono::milliseconds(5000));
        QCOMPARE(fake->directJobs.at(1).printer.url, QString("Bar"));
        QVERIFY(fake->directJobs.at(1).pdf.startsWith("%PDF"));
        QCOMPARE(fake->directJobs.at(1).jobName, QString("Receipt_RES-1"));
        // The picked printer is remembered although the job on it was not printed, which is why
        // the next reprint goes to it directly.
        QCOMPARE(services->preferences()->getString(prefkeys::usbPrinterUrl), std::optional<QString>("Bar"));
        // The first printer's failure is not reported, since the picker follows it. Only the
        // outcome on the picked printer reaches the user.
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("Printing Error: not accepting jobs"));

        // Printed on the remembered one: no message.
        screen->reprint(12);
        QTRY_VERIFY(!screen->reprinting());
        QCOMPARE(fake->directJobs.size(), qsizetype(3));
        // Still one pick in all: the third job went to the remembered printer without opening the
        // picker.
        QCOMPARE(fake->picks, 1);
        QCOMPARE(snack.count(), 1);
    }

    // PRINT DAY SUMMARY: the day's figures as loaded, on an 80 mm roll,
    // printed like a reprint (the remembered printer here).
    void daySummaryOnPaper()
    {
        auto printing = std::make_unique<FakePrintService>();
        FakePrintService *fake = printing.get();
        services->setPrintService(std::move(printing));
        QCoro::waitFor(services->preferences()->setString(prefkeys::usbPrinterUrl, "Counter"));
        QCoro::waitFor(services->preferences()->setString(prefkeys::usbPrinterName, "Counter"));
        // A fixed clock makes the date in the job name and on the paper predictable. It is static,
        // shared by all states, so it is put back once the printing has ended.
        ResSalesHistoryState::setClock([] { return QDateTime(QDate(2026, 12, 15), QTime(22, 30)); });
        // The aggregates hold a count but no amount for each order type. The amounts expected on
        // paper come from the sales: Dine-In is 252 + 80 = 332.00. A card total of null prints as
        // 0.00.
        auto screen = open(history(R"({"total_sales":"491.50","cash_total":252,"upi_total":"99.50","card_total":null,)"
                                   R"("dine_in_count":2,"delivery_count":"1","pickup_count":1})"));
        screen->printDaySummary();
        QTRY_VERIFY(!screen->reprinting());
        ResSalesHistoryState::setClock({});
        QCOMPARE(fake->directJobs.size(), qsizetype(1));
        QCOMPARE(fake->directJobs.at(0).jobName, QString("Day_Summary_2026-12-15"));
        // PDF measures pages in points, 72 to the inch, so a width of 80 mm is 80 / 25.4 × 72,
        // about 226.8. That is the page width looked for further down.
        const QByteArray pdf = fake->directJobs.at(0).pdf;
        QVERIFY(pdf.startsWith("%PDF"));
        QTemporaryDir dir;
        QFile file(dir.filePath("summary.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
        // Closing writes out buffered bytes, so the text tool, which reads the file by name, sees
        // the whole document.
        file.close();
        const QString text = printing_test::pdfText(file.fileName());
        if (text.isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        // Blank lines are dropped and runs of spaces become one, so the comparison depends on the
        // words and their order but not on column widths.
        QStringList lines;
        for (const QString &line : text.split('\n'))
            if (!line.simplified().isEmpty())
                lines << line.simplified();
        // Page size as a reprint's: 80 mm wide.
        QVERIFY(pdf.contains("/MediaBox [0 0 226"));
        const QStringList expected = {"*** DAY SUMMARY ***", "Date: 15/12/2026", "Payments", "CASH: 252.00",
                                      "UPI: 99.50", "CARD: 0.00", "Order types", "Dine-In 2 332.00",
                                      "Delivery 1 99.50", "Pickup 1 60.00", "Sales: 4", "GRAND TOTAL: 491.50"};
        QCOMPARE(lines, expected);
    }
};

QTEST_MAIN(TestResSalesHistory) // the reprint PDF is laid out with fonts
#include "test_res_sales_history.moc"
