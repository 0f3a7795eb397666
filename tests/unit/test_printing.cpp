#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/print_service.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "pos_screen.h"
#include "preferences.h"
#include "test_env.h"

#include <QCoroTask>
#include <QProcess>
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

    static QString jobTitle(const QString &queue)
    {
        cups_job_t *jobs = nullptr;
        const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_ALL);
        const QString title = count > 0 ? QString::fromUtf8(jobs[count - 1].title) : QString();
        cupsFreeJobs(count, jobs);
        return title;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(spool.isValid());
        QDir(spool.path()).mkpath(".");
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
        pdf += QByteArray(3000, 'x') + "\n%%EOF\n";
        const PrintOutcome outcome = printPdfOnCupsPrinter("Receipts", pdf, "Receipt_INV-2026-000042");
        QCOMPARE(outcome.status, PrintOutcome::Printed);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
        QFile captured(out);
        QVERIFY(captured.open(QIODevice::ReadOnly));
        QCOMPARE(captured.readAll(), pdf);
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

    void receiptPrintFlow()
    {
        TestProfile profile;
        ServiceRegistry services;
        services.setConnectivity(std::make_unique<FakeConnectivityMonitor>(QStringList{"none"}));
        services.setPreferences(std::make_unique<Preferences>(profile.configDir(), std::make_shared<MemorySecretStore>()));
        services.setDatabase(std::make_unique<DatabaseHelper>(profile.dataDir()));
        auto printer = std::make_unique<FakePrintService>();
        FakePrintService *fake = printer.get();
        services.setPrintService(std::move(printer));
        ServiceRegistry::setCurrent(&services);
        QCoro::waitFor(services.preferences()->open());
        QCoro::waitFor(services.preferences()->setString(
            "offline_pos_data", R"({"products":[{"id":1,"name":"Milk","selling_price":30,"stock_quantity":4}],"customers":[]})"));

        PosScreenState screen;
        QSignalSpy receipt(&screen, &PosScreenState::showReceiptDialog);
        QSignalSpy snack(&screen, &PosScreenState::snackBar);
        screen.handleProductTap(0);
        screen.checkout();
        QTRY_COMPARE(receipt.count(), 1);
        const QVariantMap shown = receipt.at(0).at(0).toMap();
        const int before = snack.count();

        screen.printReceipt(shown.value("json").toString());
        QTRY_COMPARE(fake->jobs.size(), 1);
        QCOMPARE(fake->jobs.at(0).first, "Receipt_" + shown.value("invoice").toString());
        QVERIFY(fake->jobs.at(0).first.startsWith("Receipt_OFFLINE-"));
        QVERIFY(fake->jobs.at(0).second.startsWith("%PDF"));
        QTest::qWait(50);
        QCOMPARE(snack.count(), before);

        fake->outcome = {PrintOutcome::Cancelled, {}};
        screen.printReceipt(shown.value("json").toString());
        QTRY_COMPARE(fake->jobs.size(), 2);
        QTest::qWait(50);
        QCOMPARE(snack.count(), before); // cancelling is not an error

        fake->outcome = {PrintOutcome::Failed, "printer on fire"};
        QTest::ignoreMessage(QtWarningMsg, "===== PRINTING ERROR =====");
        QTest::ignoreMessage(QtWarningMsg, "printer on fire");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("CUPS"));
        screen.printReceipt(shown.value("json").toString());
        QTRY_COMPARE(snack.count(), before + 1);
        QCOMPARE(snack.last().at(0).toString(),
                 QString("Printing failed! Missing macOS Print Permissions. Read terminal instructions."));
        QCOMPARE(snack.last().at(1).toString(), QString("error"));
        ServiceRegistry::setCurrent(nullptr);
    }
};

QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
