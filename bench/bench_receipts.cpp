// Receipt PDFs with 100 lines, retail and restaurant, next to a bare
// QPdfWriter page of the same roll width with one line of text.
#include "report.h"

#include "common/retail_receipt.h"
#include "res_user/res_receipt.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

#include <iostream>
#include <map>

namespace {

constexpr int kLines = 100;
// A fixed print time, so that each iteration and each run lays out the same text.
const QDateTime kNow(QDate(2026, 12, 15), QTime(18, 30));

// Cycles through six names of uneven length; the fifth is much the longest, so short and long
// lines mix on the receipt.
std::string lineName(int i)
{
    static const char *const names[] = {"Tata Sugar 1 kg", "Aashirvaad Wheat Atta 5 kg",
                                        "Fortune Sunflower Oil 1 L", "Amul Butter 500 g",
                                        "Haldiram's Namkeen Mixture Family Pack", "Red Label Tea 250 g"};
    return names[i % 6];
}

RetailReceipt retailReceipt()
{
    RetailReceipt receipt;
    receipt.invoice = QStringLiteral("INV-2026-000123");
    receipt.customerName = QStringLiteral("Ramesh Kumar");
    double total = 0;
    for (int i = 0; i < kLines; ++i) {
        Json line = Json::object();
        line["id"] = i + 1;
        line["name"] = lineName(i);
        line["price"] = 10.0 + i;
        line["quantity"] = i % 4 == 0 ? 2.5 : 1.0;
        line["stock"] = 50.0;
        line["discount"] = i % 10 == 0 ? 5.0 : 0.0;
        line["unit_mode"] = i % 4 == 0 ? "loose" : "unit";
        // Summed with the shop's own line formula, so the bill amount agrees with the lines. This
        // has to come before the move, which empties the line.
        total += retailLineTotal(line);
        receipt.lines.push_back(std::move(line));
    }
    receipt.billAmount = total;
    receipt.previousBalance = 500;
    receipt.newBalance = 500;
    receipt.paymentMethod = QStringLiteral("cash");
    return receipt;
}

void retailReceiptPdf(benchmark::State &state)
{
    // Built once outside the loop, so that only the PDF work is timed.
    const RetailReceipt receipt = retailReceipt();
    for (auto _ : state)
        benchmark::DoNotOptimize(buildRetailReceiptPdf(receipt, kNow));
}

void restaurantReceiptPdf(benchmark::State &state)
{
    res_receipt::Input input;
    input.invoice = QStringLiteral("RES-2026-000123");
    input.customerName = QStringLiteral("Asha");
    input.slot = QStringLiteral("T4");
    double total = 0;
    for (int i = 0; i < kLines; ++i) {
        Json line = Json::object();
        line["name"] = i % 2 ? "Masala Dosa" : "Paneer Butter Masala (Half)";
        line["price"] = 60.0 + i;
        line["qty"] = 1 + i % 3;
        total += (60.0 + i) * (1 + i % 3);
        input.lines.push_back(std::move(line));
    }
    input.total = total;
    // Paid in full, so the receipt has nothing outstanding.
    input.paid = total;
    // Parsed before the loop to stay out of the timing. The results are dereferenced without a
    // check, so these literals must remain valid JSON.
    const Json business = *json::parse(
        "{\"name\":\"Kassora Demo Kitchen\",\"address\":\"12 MG Road, Bengaluru\",\"gst\":\"29ABCDE1234F1Z5\","
        "\"mobile\":\"9845012345\"}");
    const Json tax = *json::parse("{\"cgst\":2.5,\"sgst\":2.5,\"igst\":0}");
    const Json customer = *json::parse("{\"name\":\"Asha\",\"mobile\":\"9000000001\"}");
    for (auto _ : state)
        benchmark::DoNotOptimize(res_receipt::buildPdf(input, business, tax, customer, QStringLiteral("cash"), kNow));
}

// The baseline for both receipts: the cost of Qt's PDF writer with a single line of text. The
// writer is set up anew in each iteration, so its start and finish are part of the figure.
void barePdfPage(benchmark::State &state)
{
    for (auto _ : state) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&buffer);
            // At 72 dots per inch one painter unit is one point, so the text position below is in
            // points.
            writer.setResolution(72);
            writer.setPageSize(QPageSize(QSizeF(80, 200), QPageSize::Millimeter));
            QPainter painter(&writer);
            painter.setFont(QFont(QStringLiteral("Helvetica"), 10));
            painter.drawText(QPointF(14, 30), QStringLiteral("Kassora"));
        }
        // Read only after the inner block has closed: the painter is destroyed first and then the
        // writer, which completes the document in the buffer.
        benchmark::DoNotOptimize(buffer.data());
    }
}

// Five repetitions give the median its samples. Only aggregates such as mean and median reach the
// reporter, not the single repetitions.
BENCHMARK(retailReceiptPdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(restaurantReceiptPdf)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(barePdfPage)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Shows the usual console table on stderr and keeps each median.
class MedianReporter : public benchmark::ConsoleReporter
{
public:
    MedianReporter()
        : ConsoleReporter(OO_Tabular)
    {
    }
    // Wall-clock medians keyed by benchmark function name. The values are in each benchmark's own
    // unit, which is milliseconds because all three registrations ask for it.
    std::map<std::string, double> medianMs;

    // Picks the median out of the aggregates, then hands all runs to the base class, without which
    // no table would be printed.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medianMs[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before the application object, which loads the platform plugin. A value from
    // the caller wins.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // fonts
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The keys must match the benchmark function names exactly, since operator[] would silently
    // add a zero entry for an unknown one.
    const double bare = reporter.medianMs["barePdfPage"];
    bench::reportRow("Retail receipt PDF, 100 lines (median)", reporter.medianMs["retailReceiptPdf"], bare, "ms",
                     bench::Goal::atMost(30));
    bench::reportRow("Restaurant receipt PDF, 100 lines (median)", reporter.medianMs["restaurantReceiptPdf"], bare,
                     "ms", bench::Goal::atMost(30));
    return 0;
}
