/*
 * Prints PDFs on real CUPS queues and compares what comes out, byte for byte, with what went in,
 * then drives the selling screen's print action against a fake print service. A queue's device is
 * a file in one temporary folder shared by the whole class, so tests that print use separate queue
 * and file names. The CUPS tests skip when KASSORA_NO_CUPS is set; the selling screen test has no
 * such check. Where a dialog has to be operated during a print, the test keeps the coroutine's
 * task and polls an optional result while the event loop runs.
 */
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/cups_print_service.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "pos_screen.h"
#include "preferences.h"
#include "printing_helpers.h"
#include "res_user/receipt_printing.h"
#include "res_user/res_receipt.h"
#include "test_env.h"

#include <QCoroTask>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <cups/cups.h>

// Printing on a real CUPS queue (a private cupsd started by
// tests/support/with-cupsd, whose capture backend keeps each job's bytes)
// and the receipt's print flow on the selling screen.
class TestPrinting : public QObject
{
    Q_OBJECT
    QTemporaryDir spool;

    // Reads the title from the last entry CUPS returns for the queue, finished jobs included,
    // since a job may be done before the test asks. With no jobs, or an error count below zero,
    // the title is empty. It is copied into the QString before cupsFreeJobs releases the array
    // that owns it.
    static QString jobTitle(const QString &queue)
    {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        const QString title = count > 0 ? QString::fromUtf8(jobs[count - 1].title) : QString();
        cupsFreeJobs(count, jobs);
        return title;
    }

    // A queue whose jobs land in the spool folder as `file`.
    bool addQueue(const QString &name, const QString &file, const QString &description = {})
    {
        // After -p, lpadmin's -E enables the queue and makes it accept jobs; before -p it would
        // ask for encryption instead.
        QStringList args{"-p", name, "-E", "-v", "capture://" + spool.filePath(file)};
        if (!description.isEmpty())
            args << "-D" << description;
        QProcess lpadmin;
        lpadmin.start("lpadmin", args);
        // The exit code counts once the process has finished; a start failure or a run over 10 s
        // gives false.
        return lpadmin.waitForFinished(10000) && lpadmin.exitCode() == 0;
    }

    // "Table 5" and "Paneer Tikka" are searched for in the printed PDF's text by
    // directPrintOnANamedQueue(), so change both places together. Total and paid are given here
    // and not worked out from the lines.
    static res_receipt::Input dinnerForTwo()
    {
        res_receipt::Input input;
        input.invoice = "INV-77";
        input.customerName = "Walk-in Customer";
        input.slot = "Table 5";
        input.lines = *json::parse(R"([{"name":"Paneer Tikka","qty":2,"price":180},{"name":"Butter Naan","qty":4,"price":40}])");
        input.total = 552;
        input.paid = 552;
        return input;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(spool.isValid());
        QDir(spool.path()).mkpath(".");
        // All read, write and execute bits, because the capture backend writes here from another
        // process that may run under another account.
        QFile::setPermissions(spool.path(), QFileDevice::Permissions(0x7777));
    }

    void pdfReachesTheQueueUnchanged()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_CUPS"))
            QSKIP("needs root and cupsd: run through tests/support/with-cupsd");
        const QString out = spool.filePath("receipt.bin");
        QProcess lpadmin;
        lpadmin.start("lpadmin", {"-p", "Receipts", "-E", "-v", "capture://" + out});
        QVERIFY(lpadmin.waitForFinished(10000));
        QCOMPARE(lpadmin.exitCode(), 0);

        QByteArray pdf = "%PDF-1.4\n% a receipt\n";
        // The 3000 filler bytes make this no drawable document, so equality at the end shows that
        // the queue passed the raw bytes through without converting them.
        pdf += QByteArray(3000, 'x') + "\n%%EOF\n";
        const PrintOutcome outcome = printPdfOnCupsPrinter("Receipts", pdf, "Receipt_INV-2026-000042");
        QCOMPARE(outcome.status, PrintOutcome::Printed);
        // The backend writes the file in its own process, so it may appear after the print call
        // has returned.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
        QCOMPARE(printing_test::fileBytes(out), pdf);
        QCOMPARE(jobTitle("Receipts"), QString("Receipt_INV-2026-000042"));
    }

    void unknownPrinterFails()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_CUPS"))
            QSKIP("needs root and cupsd: run through tests/support/with-cupsd");
        const PrintOutcome outcome = printPdfOnCupsPrinter("NoSuchPrinter", "%PDF-1.4", "Receipt_X");
        QCOMPARE(outcome.status, PrintOutcome::Failed);
        QVERIFY(!outcome.error.isEmpty());
    }

    // The restaurant receipt printed without a dialog: the queue gets the
    // PDF as built; an unknown queue is a plain "not printed".
    void directPrintOnANamedQueue()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_CUPS"))
            QSKIP("needs root and cupsd: run through tests/support/with-cupsd");
        QVERIFY(addQueue("Counter", "counter.bin"));
        const Json business = *json::parse(R"({"name":"Spice Route","address":"MG Road","phone":"080 1234"})");
        const Json taxes = *json::parse(R"({"cgst":2.5,"sgst":2.5})");
        // One PDF, built with a fixed date and time, is used for both the known and the unknown
        // queue, so the two outcomes differ by the queue alone.
        const QByteArray pdf = res_receipt::buildPdf(dinnerForTwo(), business, taxes, Json(), "CASH",
                                                     QDateTime(QDate(2026, 12, 15), QTime(19, 30)));
        QVERIFY(pdf.startsWith("%PDF"));
        SystemPrintService service;
        const DirectPrint printed = QCoro::waitFor(
            service.printPdfDirect({"Counter", "Counter"}, pdf, "Receipt_INV-77", std::chrono::seconds(5)));
        QCOMPARE(printed.status, DirectPrint::Printed);
        const QString out = spool.filePath("counter.bin");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
        QCOMPARE(printing_test::fileBytes(out), pdf);
        QCOMPARE(jobTitle("Counter"), QString("Receipt_INV-77"));
        // Byte equality would also hold for a wrong receipt; reading the text back checks that
        // slot, item, tax label and closing line were drawn.
        const QString text = printing_test::pdfText(out);
        QVERIFY2(text.contains("Thanks Visit Again"), qPrintable(text));
        QVERIFY(text.contains("Table 5"));
        QVERIFY(text.contains("CGST"));
        QVERIFY(text.contains("Paneer Tikka"));

        const DirectPrint unknown = QCoro::waitFor(
            service.printPdfDirect({"Gone", "Gone"}, pdf, "Receipt_INV-77", std::chrono::seconds(5)));
        QCOMPARE(unknown.status, DirectPrint::NotPrinted);
    }

    // A remembered printer whose printing system does not answer: after the
    // 5 s the picker opens, the pick is remembered and printed on.
    void silentRememberedPrinterFallsBackToThePicker()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_CUPS"))
            QSKIP("needs root and cupsd: run through tests/support/with-cupsd");
        QVERIFY(addQueue("Kitchen_Laser", "kitchen.bin", "Kitchen laser"));
        QTcpServer silent; // accepts and never says a word
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        // Taking each connection from the server without reading or closing it leaves the client
        // waiting. The list also proves later that a connection was made.
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] { held.append(silent.nextPendingConnection()); });

        TestProfile profile;
        Preferences prefs(profile.configDir(), std::make_shared<MemorySecretStore>());
        QCoro::waitFor(prefs.open());
        QCoro::waitFor(prefs.setString(prefkeys::usbPrinterUrl, "Counter"));
        QCoro::waitFor(prefs.setString(prefkeys::usbPrinterName, "Counter"));

        SystemPrintService service;
        // Copied, because cupsServer() returns CUPS's own string, which the next cupsSetServer()
        // call replaces.
        const QByteArray realServer = cupsServer();
        cupsSetServer(qPrintable("127.0.0.1:" + QString::number(silent.serverPort())));
        QElapsedTimer clock;
        clock.start();
        std::optional<receipt_printing::Result> result;
        // The coroutine reaches result, prefs and service through the lambda's captured
        // references, so the lambda and these locals have to outlive the task.
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await receipt_printing::print(&service, &prefs, "%PDF-1.4\n% kitchen copy\n%%EOF\n",
                                                      "Receipt_INV-78", std::chrono::seconds(5),
                                                      std::chrono::seconds(5));
        };
        // A QCoro task starts at once and runs up to its first suspension before run() returns.
        // The real server may be set again only after that: set earlier, the remembered printer
        // would be asked there; left unset, the picker would query the silent one.
        QCoro::Task<void> task = run();
        cupsSetServer(realServer.constData()); // the silent one was taken for the remembered printer only

        QTRY_VERIFY_WITH_TIMEOUT(printing_test::picker() != nullptr, 15000);
        // 5 % off 5 s is 4750 ms, still above the 4500 floor; the 9000 ceiling lies under the 10 s
        // that both limits would take together.
        const qint64 waited = clock.elapsed();
        // About 5 s: the wait is a coarse timer, which may end up to 5 % early.
        QVERIFY2(waited >= 4500 && waited < 9000, qPrintable(QString::number(waited)));
        QVERIFY(!held.isEmpty()); // the remembered printer was tried
        QVERIFY(printing_test::pickInPicker("Kitchen_Laser"));
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 10000);
        QCOMPARE(result->status, receipt_printing::Result::Printed);
        // The remembered "Counter" has been replaced: the queue name goes to the URL key and the
        // queue's description to the name key.
        QCOMPARE(prefs.getString(prefkeys::usbPrinterUrl), std::optional<QString>("Kitchen_Laser"));
        QCOMPARE(prefs.getString(prefkeys::usbPrinterName), std::optional<QString>("Kitchen laser"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(spool.filePath("kitchen.bin")), 10000);
        QCOMPARE(printing_test::fileBytes(spool.filePath("kitchen.bin")), QByteArray("%PDF-1.4\n% kitchen copy\n%%EOF\n"));
    }

    // Cancelling the picker prints nothing and remembers nothing.
    void cancelledPickerLeavesEverythingAsItWas()
    {
        if (qEnvironmentVariableIsSet("KASSORA_NO_CUPS"))
            QSKIP("needs root and cupsd: run through tests/support/with-cupsd");
        TestProfile profile;
        Preferences prefs(profile.configDir(), std::make_shared<MemorySecretStore>());
        QCoro::waitFor(prefs.open());
        SystemPrintService service;
        std::optional<receipt_printing::Result> result;
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await receipt_printing::print(&service, &prefs, "%PDF-1.4", "Receipt_X",
                                                      std::chrono::seconds(5), std::chrono::seconds(5));
        };
        // The profile is new and holds no printer, so the picker is expected without a remembered
        // one being tried first.
        QCoro::Task<void> task = run();
        QTRY_VERIFY_WITH_TIMEOUT(printing_test::picker() != nullptr, 10000);
        QVERIFY(printing_test::picker()->findChild<QListWidget *>("printerList")->count() >= 1);
        printing_test::picker()->reject();
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->status, receipt_printing::Result::Cancelled);
        QVERIFY(!prefs.containsKey(prefkeys::usbPrinterUrl));
        QVERIFY(!prefs.containsKey(prefkeys::usbPrinterName));
    }

    void receiptPrintFlow()
    {
        TestProfile profile;
        ServiceRegistry services;
        // With no connection the checkout takes the offline way, which is why the job title later
        // starts with Receipt_OFFLINE-.
        services.setConnectivity(std::make_unique<FakeConnectivityMonitor>(QStringList{"none"}));
        services.setPreferences(std::make_unique<Preferences>(profile.configDir(), std::make_shared<MemorySecretStore>()));
        services.setDatabase(std::make_unique<DatabaseHelper>(profile.dataDir()));
        auto printer = std::make_unique<FakePrintService>();
        // The registry takes ownership below; this plain pointer stays valid while services lives
        // and lets the test read jobs and set outcomes.
        FakePrintService *fake = printer.get();
        services.setPrintService(std::move(printer));
        // The registry has to be current and the products stored before the screen is built,
        // because the screen loads them on its own and the tap below picks entry 0.
        ServiceRegistry::setCurrent(&services);
        QCoro::waitFor(services.preferences()->open());
        QCoro::waitFor(services.preferences()->setString(
            "offline_pos_data", R"({"products":[{"id":1,"name":"Milk","selling_price":30,"stock_quantity":4}],"customers":[]})"));

        PosScreenState screen;
        QSignalSpy receipt(&screen, &PosScreenState::showReceiptDialog);
        QSignalSpy snack(&screen, &PosScreenState::snackBar);
        QTRY_VERIFY(!screen.loading());
        screen.handleProductTap(0);
        screen.checkout();
        QTRY_COMPARE(receipt.count(), 1);
        const QVariantMap shown = receipt.at(0).at(0).toMap();
        // Checkout may have shown messages of its own, so later checks count from here.
        const int before = snack.count();

        screen.printReceipt(shown.value("json").toString());
        QTRY_COMPARE(fake->jobs.size(), 1);
        QCOMPARE(fake->jobs.at(0).first, "Receipt_" + shown.value("invoice").toString());
        QVERIFY(fake->jobs.at(0).first.startsWith("Receipt_OFFLINE-"));
        QVERIFY(fake->jobs.at(0).second.startsWith("%PDF"));
        // A message that must not come cannot be polled for, so the event loop runs 50 ms to let a
        // late one arrive.
        QTest::qWait(50);
        QCOMPARE(snack.count(), before);

        fake->outcome = {PrintOutcome::Cancelled, {}};
        screen.printReceipt(shown.value("json").toString());
        QTRY_COMPARE(fake->jobs.size(), 2);
        QTest::qWait(50);
        QCOMPARE(snack.count(), before); // cancelling is not an error

        fake->outcome = {PrintOutcome::Failed, "printer on fire"};
        // Each expected warning has to be announced before it is logged, and Qt Test fails the
        // test if one of them does not come.
        QTest::ignoreMessage(QtWarningMsg, "===== PRINTING ERROR =====");
        QTest::ignoreMessage(QtWarningMsg, "printer on fire");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CUPS"));
        screen.printReceipt(shown.value("json").toString());
        QTRY_COMPARE(snack.count(), before + 1);
        QCOMPARE(snack.last().at(0).toString(),
                 QString("Printing failed! Missing macOS Print Permissions. Read terminal instructions."));
        QCOMPARE(snack.last().at(1).toString(), QString("error"));
        // services is a local, so the global pointer is cleared before it is destroyed.
        ServiceRegistry::setCurrent(nullptr);
    }
};

// The picker is a widget dialog, so this main has to create a QApplication.
QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
