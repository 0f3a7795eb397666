// The receipt viewer of the retail home: item rows and unit tags, the roll
// PDF read back with poppler's pdftotext, reprint and share through the
// print service, and the save dialog that stands in for a share sheet.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "common/money.h"
#include "common/sale_receipt.h"
#include "dashboard_screen.h"
#include "platform/print_service.h"
#include "platform/service_registry.h"
#include "receipt_viewer.h"

namespace {

// The parse result is dereferenced unchecked, so this is only for literals known to be valid JSON.
// The malformed record in unreadableRecordFailsClearly goes to the viewer as raw text instead.
Json parsed(const char *text)
{
    return *json::parse(QByteArray(text));
}

// Two views of the same PDF. `lines` keeps the columns, so whole rows can be compared where no
// cell wraps; `joined` has no whitespace at all, so item cells can be compared wherever they
// break. An empty `error` means that every tool ran, and tests check it first because the other
// fields stay at their defaults after a failure.
struct PdfText
{
    QString error;
    double width = 0;
    int pages = 0;
    QStringList lines; // pdftotext -layout, trimmed, blank lines dropped
    QString joined;    // pdftotext -raw without blanks: a wrapped cell reads as one
};

// Runs a tool to its end and returns its standard output. A failure to start, a run over 30
// seconds, a crash or a nonzero exit code returns an empty string. The message is appended to
// `error`, not assigned, so one PdfText can collect the failures of all three calls.
QString run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error += program + QStringLiteral(" failed (poppler-utils installed?): ")
            + QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Writes the bytes to a temporary folder, which is deleted on return, and has pdfinfo and
// pdftotext read the file from there. Nothing throws or asserts here; the caller has to look at
// `error`.
PdfText readBack(const QByteArray &pdf)
{
    PdfText result;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
    QFile file(path);
    // Empty input, an unopenable file and a short write all end here, so the tools are never
    // started on a missing or partial PDF.
    if (pdf.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        result.error = QStringLiteral("no PDF bytes to read");
        return result;
    }
    // QFile buffers its writes. Closing flushes them to disk, which must happen before another
    // process opens the file by its path.
    file.close();
    const QString info = run(QStringLiteral("pdfinfo"), {path}, &result.error);
    const QString layout =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &result.error);
    const QString raw =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")}, &result.error);
    // With this option ^ and $ match at every line of the pdfinfo output, not only at the start
    // and end of the whole text.
    const QRegularExpression::PatternOption multi = QRegularExpression::MultilineOption;
    // A pattern that doesn't match captures an empty string, which converts to 0. Missing output
    // thus shows up as 0 pages and, below, as width 0.
    result.pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), multi).match(info).captured(1).toInt();
    result.width =
        QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x"), multi).match(info).captured(1).toDouble();
    // A gap of two or more blanks is taken as a column border and becomes " | ", while single
    // blanks inside a cell stay. "FINAL TOTAL:      160.00" turns into "FINAL TOTAL: | 160.00".
    // Trimming comes first, so that indentation doesn't produce a leading bar.
    for (const QString &line : layout.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            result.lines.append(line.trimmed().replace(QRegularExpression(QStringLiteral("\\s{2,}")), " | "));
    // Line breaks are removed too, so a tag split over two lines as "(L -" and "Kg)" still reads
    // "(L-Kg)".
    result.joined = QString(raw).remove(QRegularExpression(QStringLiteral("\\s")));
    return result;
}

// A server sale: two lines, a customer, a discount, paid by UPI; the
// entries that are not items are skipped.
const char *kServerSale = R"({
  "id": 41, "invoice_number": "INV-2025-0007", "total_amount": "160.00", "payment_method": "upi",
  "created_at": "2025-03-05T09:05:00", "customer": {"id": 3, "name": "Asha Traders"}, "discount": 10,
  "items": [
    7, "not an item", null,
    {"product": {"name": "Rice", "unit_type": "Sack"}, "quantity": 2.5, "unit_mode": "loose", "price": 20, "subtotal": "50"},
    {"product": {"name": "Soap", "unit_type": "box"}, "quantity": 4, "price": 30.0}
  ]})";

// A sale still queued: only the keys the home copies from the queued payload.
const char *kOfflineSale = R"({
  "id": "OFFLINE-5b1e", "invoice_number": "PENDING SYNC", "total_amount": 75.5, "payment_method": null,
  "created_at": "2025-03-05T10:00:00", "is_offline": true,
  "items": [{"id": 9, "name": "Oil", "price": 151.0, "quantity": 0.5, "stock": 10.0, "discount": 0.0, "unit_mode": "liter"}]})";

// Installs a fake print service as the current one for the length of a test. Declare it before the
// viewer calls that print or share, and read the recorded jobs and shares through `printer` while
// it is in scope.
struct Services
{
    ServiceRegistry registry;
    // Not owned: the registry holds the fake, so this pointer is good only as long as `registry`
    // is.
    FakePrintService *printer = nullptr;
    Services()
    {
        auto fake = std::make_unique<FakePrintService>();
        // Has to be taken before the move below, which leaves `fake` null.
        printer = fake.get();
        registry.setPrintService(std::move(fake));
        ServiceRegistry::setCurrent(&registry);
    }
    // The destructor body runs before the members are destroyed, so the global pointer is cleared
    // while the registry still exists and never dangles between tests.
    ~Services() { ServiceRegistry::setCurrent(nullptr); }
};

} // namespace

// Qt Test runs the private slots in the order declared, and a slot ending in _data supplies the
// rows for the slot of the same name. The tests go from the item helpers through the parsed record
// and its PDF to the viewer, and end with the real save dialog and file writing.
class TestSaleReceipt : public QObject
{
    Q_OBJECT

private slots:
    void looseUnitLabels_data();
    void looseUnitLabels();
    void unitTags_data();
    void unitTags();
    void lineNamesAndAmounts_data();
    void lineNamesAndAmounts();
    void serverAndOfflineRecords();
    void pdfOfServerSale();
    void pdfOfOfflineSale();
    void viewerRows();
    void reprint();
    void share();
    void unreadableRecordFailsClearly();
    void saveDialogWritesTheFile();
    void saveDialogCancelled();
    void atomicWriteFailure();
};

// The label follows from the product's unit type. Mixed-case rows such as "Sack" and "TON" check
// that case is ignored.
void TestSaleReceipt::looseUnitLabels_data()
{
    QTest::addColumn<QString>("unitType");
    QTest::addColumn<QString>("label");
    QTest::newRow("sack, any case") << "Sack" << "Kg";
    QTest::newRow("ton") << "TON" << "Kg";
    QTest::newRow("bottles") << "bottles" << "Liter";
    QTest::newRow("jar") << "jar" << "Liter";
    QTest::newRow("cable") << "Cable" << "Meter";
    QTest::newRow("sheet") << "sheet" << "Sq.Ft";
    QTest::newRow("tube") << "tube" << "Pcs";
    QTest::newRow("strip") << "strip" << "Tablets";
    // The type is matched as a whole word, not by stem: "bottles" gives Liter, but "bottle" falls
    // through to the default Qty.
    QTest::newRow("singular bottle is not listed") << "bottle" << "Qty";
    QTest::newRow("empty") << "" << "Qty";
}

void TestSaleReceipt::looseUnitLabels()
{
    QFETCH(QString, unitType);
    QFETCH(QString, label);
    QCOMPARE(getLooseUnitLabel(unitType), label);
}

// A tag is "(U)" for whole units or "(L - label)" for loose ones. In loose mode the label comes
// from the product's unit type, with Qty when the type is unknown or there is no product.
void TestSaleReceipt::unitTags_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("tag");
    QTest::newRow("LOOSE sack") << R"({"unit_mode":"LOOSE","product":{"unit_type":"Sack"}})" << "(L - Kg)";
    QTest::newRow("loose bottles") << R"({"unit_mode":"loose","product":{"unit_type":"bottles"}})" << "(L - Liter)";
    QTest::newRow("loose sheet") << R"({"unit_mode":"loose","product":{"unit_type":"sheet"}})" << "(L - Sq.Ft)";
    QTest::newRow("loose unknown type") << R"({"unit_mode":"loose","product":{"unit_type":"crate"}})" << "(L - Qty)";
    QTest::newRow("loose without product") << R"({"unit_mode":"loose","name":"Dal"})" << "(L - Qty)";
    // Without a unit_mode, sale_unit decides. Its own unit becomes the label, Kg here, whatever
    // the product's type is.
    QTest::newRow("sale_unit kg") << R"({"sale_unit":"kg","product":{"unit_type":"bag"}})" << "(L - Kg)";
    QTest::newRow("sale_unit Tablets") << R"({"sale_unit":"Tablets","product":{"unit_type":"strip"}})"
                                       << "(L - Tablets)";
    // A present unit_mode wins: "unit" gives "(U)" although sale_unit "kg" alone would give "(L -
    // Kg)".
    QTest::newRow("unit_mode before sale_unit") << R"({"unit_mode":"unit","sale_unit":"kg"})" << "(U)";
    QTest::newRow("neither") << R"({"name":"Soap"})" << "(U)";
    QTest::newRow("other mode") << R"({"unit_mode":"box","product":{"unit_type":"box"}})" << "(U)";
}

void TestSaleReceipt::unitTags()
{
    QFETCH(QString, item);
    QFETCH(QString, tag);
    QCOMPARE(saleUnitTag(*json::parse(item.toUtf8())), tag);
}

void TestSaleReceipt::lineNamesAndAmounts_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("amount");
    // Price times quantity would be 99 x 7 = 693, far from the subtotal, so the row shows which of
    // the two was used.
    QTest::newRow("subtotal number wins") << R"({"name":"Rice","price":99,"quantity":7,"subtotal":120.5})" << "Rice"
                                          << "7" << "120.50";
    QTest::newRow("subtotal text wins") << R"({"name":"Rice","price":99,"quantity":7,"subtotal":"120.5"})" << "Rice"
                                        << "7" << "120.50";
    // A subtotal that is present but unreadable counts as 0; it doesn't fall back to the 693 of
    // price times quantity.
    QTest::newRow("unreadable subtotal is 0") << R"({"name":"Rice","price":99,"quantity":7,"subtotal":"n/a"})"
                                              << "Rice" << "7" << "0.00";
    // With no subtotal the amount is computed, and a price given as text is accepted: 151 x 0.5 =
    // 75.50.
    QTest::newRow("price times quantity") << R"({"name":"Oil","price":"151","quantity":0.5})" << "Oil" << "0.5"
                                          << "75.50";
    // The quantity keeps its written form, so 3.0 stays "3.0" instead of becoming "3".
    QTest::newRow("missing price") << R"({"name":"Oil","quantity":3.0})" << "Oil" << "3.0" << "0.00";
    QTest::newRow("product name first") << R"({"product":{"name":"Basmati"},"name":"Rice","price":1,"quantity":1})"
                                        << "Basmati" << "1" << "1.00";
    QTest::newRow("unknown product") << R"({"price":10,"quantity":"2"})" << "Unknown Product" << "2" << "20.00";
}

void TestSaleReceipt::lineNamesAndAmounts()
{
    QFETCH(QString, item);
    const SaleReceiptLine line = saleReceiptLine(*json::parse(item.toUtf8()));
    // QTEST compares the value with the named column of the current data row, which is why only
    // `item` needs a QFETCH.
    QTEST(line.name, "name");
    QTEST(line.quantityText, "quantity");
    QTEST(money::twoDecimals(line.amount), "amount");
}

// Checks the parsed record before any layout. The time formatter is handed in as a function, so
// the receipt code gets the dashboard's time format from its caller.
void TestSaleReceipt::serverAndOfflineRecords()
{
    const SaleReceipt server = SaleReceipt::fromJson(parsed(kServerSale), &DashboardScreenState::formatTime);
    QCOMPARE(server.invoiceNumber, "INV-2025-0007");
    QVERIFY(!server.offline);
    QCOMPARE(server.timeText, "09:05 AM");
    QCOMPARE(server.customerName, "Asha Traders");
    QCOMPARE(server.discountText, "10");
    QCOMPARE(server.discount, 10.0);
    QCOMPARE(server.totalText, "160.00");
    QCOMPARE(server.total, 160.0);
    QCOMPARE(server.paymentMethod, "UPI");
    QCOMPARE(server.documentName(), "Receipt_INV-2025-0007");
    // The array has five entries, but 7, the string and null are not objects and are dropped.
    QCOMPARE(server.lines.size(), 2);
    // Soap has no subtotal, so its amount is 30 x 4 = 120. With Rice at 50 and the discount of 10
    // this adds up to the 160 total.
    QCOMPARE(server.lines.at(1).amount, 120.0);

    const SaleReceipt offline = SaleReceipt::fromJson(parsed(kOfflineSale), &DashboardScreenState::formatTime);
    QVERIFY(offline.offline);
    // The queued sale does carry a created_at; being offline takes precedence over it.
    QCOMPARE(offline.timeText, "Pending Sync");
    QCOMPARE(offline.customerName, "Walk-in Customer");
    // The discount key is missing at the top level of this record, which gives the text "0.0"; the
    // server sale's 10 is kept as "10".
    QCOMPARE(offline.discountText, "0.0");
    QCOMPARE(offline.discount, 0.0);
    QCOMPARE(offline.totalText, "75.5");
    // A null payment method is treated like an absent one and becomes CASH.
    QCOMPARE(offline.paymentMethod, "CASH");

    // The worst readable record: a total that is no number counts as 0, an empty customer object
    // gives the walk-in name, and a missing invoice number still yields a usable document name.
    const SaleReceipt bare = SaleReceipt::fromJson(parsed(R"({"total_amount":"abc","customer":{}})"),
                                                   &DashboardScreenState::formatTime);
    QCOMPARE(bare.total, 0.0);
    QCOMPARE(bare.timeText, "");
    QCOMPARE(bare.customerName, "Walk-in Customer");
    QCOMPARE(bare.documentName(), "Receipt_N/A");
    QVERIFY(bare.lines.isEmpty());
}

void TestSaleReceipt::pdfOfServerSale()
{
    const SaleReceipt receipt = SaleReceipt::fromJson(parsed(kServerSale), &DashboardScreenState::formatTime);
    const PdfText pdf = readBack(buildSaleReceiptPdf(receipt));
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pdf.pages, 1);
    // pdfinfo reports the width in points with decimals, 226.77 here. Scaling by 100 and rounding
    // compares it to the hundredth without depending on exact floating-point equality.
    QCOMPARE(qRound(pdf.width * 100), 22677);

    QCOMPARE(pdf.lines.value(0), "BUSINESS NAME");
    QCOMPARE(pdf.lines.value(1), "TAX INVOICE");
    QCOMPARE(pdf.lines.value(2), "Inv: INV-2025-0007 | 09:05 AM");
    QCOMPARE(pdf.lines.value(3), "Customer: Asha Traders");
    QCOMPARE(pdf.lines.value(4), "Item | Qty | Total");
    // Counted from the end, because wrapped item cells can change how many lines precede the
    // totals. The PDF formats amounts to two decimals, so the discount "10" prints as -10.00.
    QCOMPARE(pdf.lines.mid(pdf.lines.size() - 4),
             QStringList({"Discount: | -10.00", "FINAL TOTAL: | 160.00", "Paid (UPI): | 160.00",
                          "Thank you for your business!"}));
    // Cells may wrap in the narrow columns: read them in drawing order.
    QVERIFY2(pdf.joined.contains("Rice2.5(L-Kg)50.00Soap4(U)120.00Discount:"), qPrintable(pdf.joined));
}

void TestSaleReceipt::pdfOfOfflineSale()
{
    const SaleReceipt receipt = SaleReceipt::fromJson(parsed(kOfflineSale), &DashboardScreenState::formatTime);
    const PdfText pdf = readBack(buildSaleReceiptPdf(receipt));
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pdf.lines.value(2), "Inv: PENDING SYNC | Pending Sync");
    QCOMPARE(pdf.lines.value(3), "Customer: Walk-in Customer");
    // A zero discount prints no row at all, so the totals block below is three lines instead of
    // four.
    QVERIFY(!pdf.joined.contains("Discount"));
    QCOMPARE(pdf.lines.mid(pdf.lines.size() - 3),
             QStringList({"FINAL TOTAL: | 75.50", "Paid (CASH): | 75.50", "Thank you for your business!"}));
    // The unit_mode "liter" marks the item as loose, but a queued item has no product whose unit
    // type could give a label, so the tag ends in Qty. The amount is 151 x 0.5 = 75.50.
    QVERIFY2(pdf.joined.contains("Oil0.5(L-Qty)75.50"), qPrintable(pdf.joined));

    // No invoice number at all: the receipt still prints, as N/A.
    const SaleReceipt bare = SaleReceipt::fromJson(parsed("{}"), &DashboardScreenState::formatTime);
    const PdfText barePdf = readBack(buildSaleReceiptPdf(bare));
    QVERIFY2(barePdf.error.isEmpty(), qPrintable(barePdf.error));
    // Without a creation time the right-hand cell is empty, so no " | " follows the number.
    QCOMPARE(barePdf.lines.value(2), "Inv: N/A");
    QVERIFY(barePdf.joined.contains("FINALTOTAL:0.00Paid(CASH):0.00"));
}

void TestSaleReceipt::viewerRows()
{
    SaleReceiptState viewer;
    // Attached before the first setRecord, so the count of 1 below means that loading a record
    // emits exactly one signal, not one per property.
    QSignalSpy changed(&viewer, &SaleReceiptState::changed);
    viewer.setRecord(QString::fromUtf8(kServerSale));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(viewer.invoiceNumber(), "INV-2025-0007");
    QCOMPARE(viewer.timeText(), "09:05 AM");
    // The viewer shows the discount and total texts as they came, whereas the line amounts are
    // always brought to two decimals. Hence "₹10" here beside "₹50.00" below.
    QCOMPARE(viewer.discountText(), "- ₹10");
    QCOMPARE(viewer.totalText(), "₹160.00");
    const QVariantList lines = viewer.lines();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).toMap().value("text").toString(), "Rice x 2.5 (L - Kg)");
    QCOMPARE(lines.at(0).toMap().value("amountText").toString(), "₹50.00");
    QCOMPARE(lines.at(1).toMap().value("text").toString(), "Soap x 4 (U)");
    QCOMPARE(lines.at(1).toMap().value("amountText").toString(), "₹120.00");

    // Loading a second record into the same viewer must replace everything; the customer and the
    // time would otherwise still be those of the server sale.
    viewer.setRecord(QString::fromUtf8(kOfflineSale));
    QVERIFY(viewer.offline());
    QCOMPARE(viewer.timeText(), "Pending Sync");
    QCOMPARE(viewer.customerName(), "Walk-in Customer");
    // Unlike the PDF, which leaves the row out, the viewer has a discount text even at zero.
    QCOMPARE(viewer.discountText(), "- ₹0.0");
    QCOMPARE(viewer.totalText(), "₹75.5");
}

// Drives the reprint through success, cancel and failure by changing the fake's `outcome` between
// calls. QCoro::waitFor runs an event loop until the task is done, so the results can be checked
// right after it.
void TestSaleReceipt::reprint()
{
    Services services;
    SaleReceiptState viewer;
    viewer.setRecord(QString::fromUtf8(kServerSale));
    QSignalSpy snack(&viewer, &SaleReceiptState::snackBar);

    QCoro::waitFor(viewer.reprintTask());
    QCOMPARE(services.printer->jobs.size(), 1);
    QCOMPARE(services.printer->jobs.at(0).first, "Receipt_INV-2025-0007");
    // The recorded bytes are read back, which shows that the job held the receipt of the loaded
    // sale and not just its name.
    const PdfText pdf = readBack(services.printer->jobs.at(0).second);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QVERIFY(pdf.lines.contains("Paid (UPI): | 160.00"));

    services.printer->outcome = {PrintOutcome::Cancelled, {}};
    QCoro::waitFor(viewer.reprintTask());
    QCOMPARE(snack.count(), 0); // backing out of the dialog is not an error

    services.printer->outcome = {PrintOutcome::Failed, "printer on fire"};
    // Expected warnings must be registered before the call that logs them. Qt Test also fails the
    // test when a registered message never arrives, so these lines assert the log output as well
    // as silence it.
    QTest::ignoreMessage(QtWarningMsg, "===== PRINTING ERROR =====");
    QTest::ignoreMessage(QtWarningMsg, "printer on fire");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lpstat"));
    QCoro::waitFor(viewer.reprintTask());
    QCOMPARE(snack.count(), 1);
    QCOMPARE(snack.at(0).at(0).toString(),
             "Printing failed! Missing macOS Print Permissions. Read terminal instructions.");
    QCOMPARE(snack.at(0).at(1).toString(), "error");
    QCOMPARE(snack.at(0).at(2).toInt(), 4000);
    // One job per attempt: the cancelled and failed ones count too, as the PDF had already been
    // handed to the service each time.
    QCOMPARE(services.printer->jobs.size(), 3);
    QVERIFY(services.printer->shares.isEmpty());
}

// Follows the same three outcomes as reprint, but through `shares` and `shareOutcome`, which the
// fake keeps apart from `jobs` and `outcome`.
void TestSaleReceipt::share()
{
    Services services;
    SaleReceiptState viewer;
    viewer.setRecord(QString::fromUtf8(kOfflineSale));
    QSignalSpy snack(&viewer, &SaleReceiptState::snackBar);

    QCoro::waitFor(viewer.shareTask());
    QCOMPARE(services.printer->shares.size(), 1);
    // Sharing produces a file, so ".pdf" is added to the document name; a print job gets the bare
    // name.
    QCOMPARE(services.printer->shares.at(0).first, "Receipt_PENDING SYNC.pdf");
    const PdfText pdf = readBack(services.printer->shares.at(0).second);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QVERIFY(pdf.lines.contains("Inv: PENDING SYNC | Pending Sync"));
    QCOMPARE(snack.count(), 0);

    services.printer->shareOutcome = {PrintOutcome::Cancelled, {}};
    QCoro::waitFor(viewer.shareTask());
    QCOMPARE(snack.count(), 0);

    services.printer->shareOutcome = {PrintOutcome::Failed, "disk full"};
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("disk full"));
    QCoro::waitFor(viewer.shareTask());
    QCOMPARE(snack.count(), 1);
    QCOMPARE(snack.at(0).at(0).toString(), "Failed to share receipt.");
    QCOMPARE(snack.at(0).at(1).toString(), "error");
    QVERIFY(services.printer->jobs.isEmpty());
}

// An unreadable record leaves the viewer showing defaults. Both actions then report an error of
// their own instead of producing an empty receipt.
void TestSaleReceipt::unreadableRecordFailsClearly()
{
    Services services;
    SaleReceiptState viewer;
    viewer.setRecord(QStringLiteral("{not json"));
    QCOMPARE(viewer.customerName(), "Walk-in Customer");
    QVERIFY(viewer.lines().isEmpty());
    QSignalSpy snack(&viewer, &SaleReceiptState::snackBar);

    QTest::ignoreMessage(QtWarningMsg, "===== PRINTING ERROR =====");
    QTest::ignoreMessage(QtWarningMsg, "the sale record is not readable");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("lpstat"));
    QCoro::waitFor(viewer.reprintTask());
    // Registered only after the reprint has finished, so that this pattern belongs to the warning
    // of the share that follows.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("not readable"));
    QCoro::waitFor(viewer.shareTask());
    QCOMPARE(snack.count(), 2);
    QCOMPARE(snack.at(1).at(0).toString(), "Failed to share receipt.");
    // The failure is found before the print service is involved: the fake has recorded neither a
    // job nor a share.
    QVERIFY(services.printer->jobs.isEmpty());
    QVERIFY(services.printer->shares.isEmpty());
}

namespace {

// Answers the next save dialog: `path` empty cancels it. Reports the file
// name the dialog proposed.
void answerSaveDialog(const QString &path, QString *proposed)
{
    // Call this before the dialog is opened: the timer fires inside the event loop that waits for
    // the dialog. `proposed` is captured as a pointer, so the caller's string has to live until
    // the dialog has been answered.
    QTimer::singleShot(20, [path, proposed] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            // Other top-level widgets and file dialogs that are not on screen are passed over.
            if (!dialog || !dialog->isVisible())
                continue;
            *proposed = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            // The proposed name has been stored by now, so the cancelling test can check it too.
            if (path.isEmpty()) {
                dialog->reject();
                return;
            }
            // Typed as a person would, and accepted at once: selectFile() on another
            // folder is undone when the dialog's background folder load ends.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            // "fileNameEdit" is the object name Qt gives the name field in its own widget-based
            // dialog; a native dialog has no such child.
            QVERIFY(name);
            name->setText(path);
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog hides it
            return;
        }
        // No dialog is showing yet, so the search starts again in another 20 ms.
        answerSaveDialog(path, proposed);
    });
}

} // namespace

// Uses the real SystemPrintService, with the timer playing the user. The file has to land at the
// typed path, not under the name the dialog proposed.
void TestSaleReceipt::saveDialogWritesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("kept.pdf");
    QString proposed;
    answerSaveDialog(path, &proposed);
    SystemPrintService service;
    const PrintOutcome outcome = QCoro::waitFor(service.sharePdf("%PDF-1.4 receipt", "Receipt_INV/7.pdf"));
    // Printed is the success status for a saved file as well.
    QCOMPARE(outcome.status, PrintOutcome::Printed);
    // A slash in an invoice number would be read as a folder separator, so it is replaced: "INV/7"
    // becomes "INV_7".
    QCOMPARE(proposed, "Receipt_INV_7.pdf");
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("%PDF-1.4 receipt"));
}

void TestSaleReceipt::saveDialogCancelled()
{
    QString proposed;
    // An empty path makes the helper reject the dialog.
    answerSaveDialog({}, &proposed);
    SystemPrintService service;
    const PrintOutcome outcome = QCoro::waitFor(service.sharePdf("%PDF-1.4", "Receipt_INV-8.pdf"));
    QCOMPARE(outcome.status, PrintOutcome::Cancelled);
    QCOMPARE(proposed, "Receipt_INV-8.pdf");
}

// writeFileAtomically returns an error text, and an empty one means success, so the checks on
// isEmpty() read the opposite way in the two halves.
void TestSaleReceipt::atomicWriteFailure()
{
    QTemporaryDir dir;
    // The parent folder doesn't exist and must not be created on the way; the write has to fail
    // and leave no file.
    const QString path = dir.filePath("missing-folder/receipt.pdf");
    QVERIFY(!writeFileAtomically(path, "%PDF").isEmpty());
    QVERIFY(!QFile::exists(path));

    // An existing file is replaced whole.
    const QString kept = dir.filePath("receipt.pdf");
    // The first content is longer on purpose. Overwriting in place without truncating would leave
    // "new contents, longer", which the final comparison would catch.
    QVERIFY(writeFileAtomically(kept, "old contents, longer").isEmpty());
    QVERIFY(writeFileAtomically(kept, "new").isEmpty());
    QFile file(kept);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("new"));
}

// Supplies main() with the application object that the save dialog needs. The .moc include after
// it is required because the Q_OBJECT class is declared in a source file, not a header.
QTEST_MAIN(TestSaleReceipt)
#include "test_sale_receipt.moc"
