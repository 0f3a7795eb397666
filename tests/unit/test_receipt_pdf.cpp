// The receipt PDF is read back with poppler's command-line tools, the way a
// person or a printer sees it: page box, fonts, text rows and word positions.

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "common/money.h"
#include "common/receipt_layout.h"
#include "common/retail_receipt.h"
#include "res_user/res_receipt.h"

namespace {

// Lengths are in PDF points, 72 to the inch, which makes the page 80 mm wide and the margin 5 mm.
// The page width is compared with the figure pdfinfo prints, so the two decimals here have to
// match it.
constexpr double kWidth = 226.77;
constexpr double kMargin = 14.17;

// The box of one word in points, with y counted downwards from the top of the page.
struct Word
{
    QString text;
    double xMin, yMin, xMax, yMax;
};

// Everything the tools report about one PDF. The other fields mean something only while `error` is
// empty, so a test checks that first.
struct ReadBack
{
    QString error;
    QString info;     // pdfinfo
    QString fonts;    // pdffonts
    QString layout;   // pdftotext -layout
    QString raw;      // pdftotext -raw: drawing order
    QList<Word> words; // pdftotext -bbox
    int pages = 0;
    double width = 0;
    double height = 0;

    // Blank lines are dropped and the padding is trimmed, so an index into the result counts rows
    // of text and not vertical space.
    QStringList layoutLines() const
    {
        QStringList lines;
        for (const QString &line : layout.split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty())
                lines.append(line.trimmed());
        }
        return lines;
    }
    // Words in drawing order with the blanks and line ends removed, so a
    // wrapped text reads as one.
    QString rawJoined() const { return QString(raw).remove(QRegularExpression(QStringLiteral("\\s"))); }
    // Matches the whole word and its case, so "TOTAL" does not find "Total". The words keep the
    // order in which pdftotext listed them.
    QList<Word> wordsNamed(const QString &text) const
    {
        QList<Word> found;
        for (const Word &word : words) {
            if (word.text == text)
                found.append(word);
        }
        return found;
    }
};

// Returns what the program printed and appends problems to `error`. Because it appends, several
// runs can share one text and an early complaint is not overwritten by a later success.
QString run(const QString &program, const QStringList &arguments, QString *error)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is false when the program is not installed or takes longer than 30 s. The
    // exit status has to be checked too, since a crashed process has no meaningful exit code.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error += program + QStringLiteral(" failed (poppler-utils installed?): ")
            + QString::fromUtf8(process.readAllStandardError());
        return {};
    }
    // A damaged file (for example a broken cross-reference table) shows up here.
    const QByteArray complaints = process.readAllStandardError();
    // A complaint counts as an error even when the exit code is 0, because the tools repair many
    // damaged files and carry on.
    if (!complaints.isEmpty())
        *error += program + QStringLiteral(" complained: ") + QString::fromUtf8(complaints);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Writes the PDF to a temporary file, runs the tools on it and takes page count, page size and
// word boxes out of their text. The folder is removed on return, so all the runs have to happen in
// here.
ReadBack readBack(const QByteArray &pdf)
{
    ReadBack result;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
    QFile file(path);
    // An empty PDF or a short write ends here with a clear message. Otherwise the tools would
    // complain about a file they cannot understand.
    if (pdf.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        result.error = QStringLiteral("no PDF bytes to read");
        return result;
    }
    // Closing writes out what QFile still buffers. Without it the tools could read a file with its
    // end missing.
    file.close();

    result.info = run(QStringLiteral("pdfinfo"), {path}, &result.error);
    result.fonts = run(QStringLiteral("pdffonts"), {path}, &result.error);
    // The "-" sends the text to standard output; without it pdftotext would write a file next to
    // the PDF.
    result.layout = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")}, &result.error);
    result.raw = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")}, &result.error);
    const QString bbox =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")}, &result.error);

    // Each line of the pdfinfo output is matched on its own. If the line is missing, the captured
    // text is empty and the count becomes 0, which no test accepts.
    const auto pages = QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
                           .match(result.info);
    const auto size = QRegularExpression(QStringLiteral("^Page size:\\s+([\\d.]+) x ([\\d.]+) pts"),
                                         QRegularExpression::MultilineOption)
                          .match(result.info);
    result.pages = pages.captured(1).toInt();
    result.width = size.captured(1).toDouble();
    result.height = size.captured(2).toDouble();

    // The coordinates allow digits and a point but no minus sign, so a word that starts left of
    // the page or above it is not listed. The text is taken as written in the markup, with
    // entities such as &amp; left as they are.
    static const QRegularExpression wordPattern(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    for (auto it = wordPattern.globalMatch(bbox); it.hasNext();) {
        const auto m = it.next();
        // Group 5, the text, comes first because Word declares it before the coordinates.
        result.words.append({m.captured(5), m.captured(1).toDouble(), m.captured(2).toDouble(),
                             m.captured(3).toDouble(), m.captured(4).toDouble()});
    }
    return result;
}

// Builds one cart line. The mode decides the letter behind the quantity: "loose" prints as "2.5 L"
// and "unit" as "3.0 U". The discount is an amount taken off the whole line, not off each piece.
Json cartLine(int id, const char *name, double price, double quantity, double discount, const char *mode)
{
    Json line = Json::object();
    line["id"] = id;
    line["name"] = name;
    line["price"] = price;
    line["quantity"] = quantity;
    line["stock"] = 50.0;
    line["discount"] = discount;
    line["unit_mode"] = mode;
    return line;
}

// Rice: 20 × 2.5 = 50.00; Soap: 30 × 3 − 5 = 85.00.
RetailReceipt sale(const QString &method, double globalDiscount = 0)
{
    RetailReceipt receipt;
    receipt.invoice = QStringLiteral("INV-1001");
    receipt.customerName = QStringLiteral("Walk-in Customer");
    receipt.lines = Json::array({cartLine(7, "Rice", 20.0, 2.5, 0.0, "loose"), cartLine(9, "Soap", 30.0, 3.0, 5.0, "unit")});
    // 135 is the sum of the two lines, 50 and 85, and has to be changed together with them. A
    // global discount of 40 gives 95, and one of -5 gives 140.
    receipt.billAmount = 135.0 - globalDiscount;
    receipt.paymentMethod = method;
    receipt.globalDiscount = globalDiscount;
    return receipt;
}

} // namespace

// Lets a RetailReceipt travel through a test table as a QVariant. The macro has to stand in the
// global namespace, which is why the unnamed namespace is closed before it and opened again after
// it.
Q_DECLARE_METATYPE(RetailReceipt)

namespace {
// A fixed moment with one-digit day, month and hour, and a minute below ten, so it shows which
// parts of a date are padded.
const QDateTime kNow(QDate(2025, 3, 5), QTime(9, 7));

// "Bill Amount: | 135.00" → one text row whose cells are apart.
QRegularExpression rowPattern(const QString &row)
{
    // Escaping each cell keeps brackets and points from acting as pattern signs: "Paid (cash): |
    // 135.00" matches only these characters with blanks between the cells. The anchors at both
    // ends make the whole row count, so "0.00" cannot match the end of "100.00".
    QStringList cells;
    for (const QString &cell : row.split(QStringLiteral(" | ")))
        cells.append(QRegularExpression::escape(cell));
    return QRegularExpression(QLatin1Char('^') + cells.join(QStringLiteral("\\s+")) + QLatin1Char('$'));
}

} // namespace

// Qt Test pairs each test with the table function of the same name ending in _data, so both have
// to be renamed together.
class TestReceiptPdf : public QObject
{
    Q_OBJECT

private slots:
    void doubleTexts_data();
    void doubleTexts();
    void dateText_data();
    void dateText();
    void rows_data();
    void rows();
    void pageFitsItsContent();
    void heightGrowsWithLines();
    void fontsEmbeddedAndOtherScriptsDrawn();
    void layoutWrapsAndElides();
    void restaurantReceipt();
};

// The first text keeps as many digits as the value needs and at least one after the point; the
// second always has two. On the receipt quantities take the first form, as in "3.0 U", and amounts
// the second, as in "85.00".
void TestReceiptPdf::doubleTexts_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pointed");
    QTest::addColumn<QString>("two");

    QTest::newRow("fraction") << 2.5 << "2.5" << "2.50";
    QTest::newRow("whole keeps a point") << 3.0 << "3.0" << "3.00";
    QTest::newRow("zero") << 0.0 << "0.0" << "0.00";
    QTest::newRow("negative") << -12.75 << "-12.75" << "-12.75";
    // The sum is not exactly 0.3, and 17 digits are needed to read the same double back. Rounded
    // to two places the difference disappears.
    QTest::newRow("shortest round trip") << 0.1 + 0.2 << "0.30000000000000004" << "0.30";
    // The nearest double to 2.675 is slightly smaller than it, so two decimals give 2.67 and not
    // 2.68.
    QTest::newRow("binary value below the half") << 2.675 << "2.675" << "2.67";
    QTest::newRow("no grouping") << 1234567.5 << "1234567.5" << "1234567.50";
    // The value is written out in full, without an exponent, however large it is.
    QTest::newRow("large whole") << 1e20 << "100000000000000000000.0" << "100000000000000000000.00";
}

void TestReceiptPdf::doubleTexts()
{
    QFETCH(double, value);
    QFETCH(QString, pointed);
    QFETCH(QString, two);
    QCOMPARE(money::pointedDoubleText(value), pointed);
    QCOMPARE(money::twoDecimals(value), two);
}

void TestReceiptPdf::dateText_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("text");

    QTest::newRow("only minutes padded") << kNow << "5/3/2025 9:07";
    // There is no month 15, so this row proves that the day comes first.
    QTest::newRow("two-digit parts") << QDateTime(QDate(2025, 12, 15), QTime(23, 59)) << "15/12/2025 23:59";
    QTest::newRow("midnight") << QDateTime(QDate(2024, 1, 1), QTime(0, 0)) << "1/1/2024 0:00";
}

void TestReceiptPdf::dateText()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, text);
    QCOMPARE(receiptDateText(when), text);
}

void TestReceiptPdf::rows_data()
{
    QTest::addColumn<RetailReceipt>("receipt");
    QTest::addColumn<QStringList>("rows");   // in this order, among the text rows
    QTest::addColumn<QStringList>("absent"); // anywhere

    // The balance adds up from top to bottom: 0.00 before, plus 135.00 for this sale, minus 135.00
    // paid, leaves 0.00 due.
    QTest::newRow("cash sale, every row")
        << sale(QStringLiteral("cash"))
        << QStringList{"BUSINESS NAME", "TAX INVOICE", "Inv: INV-1001 | 5/3/2025 9:07",
                       "Customer: Walk-in Customer", "Item | Qty | Total", "Rice | 2.5 L | 50.00",
                       "Soap | 3.0 U | 85.00", "Bill Amount: | 135.00", "Paid (cash): | 135.00",
                       "Prev Balance: | 0.00", "Current Sale: | 135.00", "Amount Paid: | -135.00",
                       "TOTAL DUE: | 0.00", "Thank you for your business!"}
        << QStringList{"Discount:"};

    // Built from the record checkout keeps; a balance may arrive as numeric text.
    Json record = Json::object();
    record["customer_name"] = "Asha Traders";
    record["lines"] = sale(QString()).lines;
    record["bill_amount"] = 135.0;
    record["previous_balance"] = 100.0;
    record["payment_method"] = "credit";
    record["global_discount"] = 0.0;
    record["invoice"] = "INV-1002";
    // A number given as text. It still has to print as 235.00, which is the 100 owed before plus
    // the 135 of this sale.
    record["new_balance"] = "235";
    const RetailReceipt credit = RetailReceipt::fromJson(record);
    // On credit nothing is paid, so both paid rows are zero. The minus sign stays in front of the
    // amount even then, hence "-0.00".
    QTest::newRow("credit pays nothing now")
        << credit
        << QStringList{"Customer: Asha Traders", "Bill Amount: | 135.00", "Paid (credit): | 0.00",
                       "Prev Balance: | 100.00", "Current Sale: | 135.00", "Amount Paid: | -0.00",
                       "TOTAL DUE: | 235.00"}
        << QStringList{"Discount:"};

    // The discount is already taken off the bill, 135 - 40 = 95, and its own row only shows how
    // much it was.
    QTest::newRow("upi with a global discount")
        << sale(QStringLiteral("upi"), 40)
        << QStringList{"Bill Amount: | 95.00", "Discount: | -40.00", "Paid (upi): | 95.00",
                       "Current Sale: | 95.00", "Amount Paid: | -95.00"}
        << QStringList{};

    // A discount of -5 raises the bill to 140. It is not shown as a discount, which would read as
    // a reduction.
    QTest::newRow("negative discount has no row")
        << sale(QStringLiteral("card"), -5) << QStringList{"Bill Amount: | 140.00", "Paid (card): | 140.00"}
        << QStringList{"Discount:"};

    // The invoice wraps beside the date; drawing order is checked below.
    RetailReceipt offline = sale(QStringLiteral("cash"));
    // The number is too long for its cell, so it is broken over several rows and cannot be matched
    // as one. That is why this case lists no "Inv:" row.
    offline.invoice = QStringLiteral("OFFLINE-3b9e2f4c-7d1a-4c2e-9f6b-0a5d8e1c2b37");
    QTest::newRow("offline invoice")
        << offline << QStringList{"Customer: Walk-in Customer", "Rice | 2.5 L | 50.00"} << QStringList{};
}

void TestReceiptPdf::rows()
{
    QFETCH(RetailReceipt, receipt);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, absent);

    const ReadBack pdf = readBack(buildRetailReceiptPdf(receipt, kNow));
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    const QStringList lines = pdf.layoutLines();

    // The search for each row starts behind the previous match, so the rows have to appear in the
    // given order. Other rows may stand between them, and a case can name just the rows it is
    // about.
    qsizetype next = 0;
    for (const QString &row : rows) {
        const QRegularExpression pattern = rowPattern(row);
        qsizetype at = next;
        while (at < lines.size() && !pattern.match(lines[at]).hasMatch())
            ++at;
        QVERIFY2(at < lines.size(), qPrintable(QStringLiteral("row \"%1\" not found after line %2 in:\n%3")
                                                   .arg(row)
                                                   .arg(next)
                                                   .arg(lines.join(QLatin1Char('\n')))));
        next = at + 1;
    }
    // Searched in the whole text and not row by row, so the label is found wherever it might be
    // printed.
    for (const QString &text : absent)
        QVERIFY2(!pdf.layout.contains(text), qPrintable(text));

    // Checks the invoice number for every case, wrapped or not. The blanks have been removed from
    // the PDF's text but not from the number, so test numbers must not contain any.
    QVERIFY2(pdf.rawJoined().contains(QStringLiteral("Inv:") + receipt.invoice), qPrintable(pdf.raw));
}

void TestReceiptPdf::pageFitsItsContent()
{
    // The discount of 40 adds the rows with "-40.00" and "-95.00" that are measured below.
    const ReadBack pdf = readBack(buildRetailReceiptPdf(sale(QStringLiteral("cash"), 40), kNow));
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pdf.pages, 1);
    QCOMPARE(pdf.width, kWidth);
    QVERIFY(!pdf.words.isEmpty());

    // The first text starts at the top margin, the last ends at the bottom one
    // (poppler's word boxes span the font's ascent and descent).
    QVERIFY2(qAbs(pdf.words.first().yMin - kMargin) < 1.5, qPrintable(QString::number(pdf.words.first().yMin)));
    QVERIFY2(qAbs(pdf.height - kMargin - pdf.words.last().yMax) < 1.5,
             qPrintable(QStringLiteral("%1 / %2").arg(pdf.words.last().yMax).arg(pdf.height)));

    // Labels sit on the left margin, values and totals on the right one.
    for (const QString &label : QStringList{"Inv:", "Customer:", "Item", "Rice", "Discount:", "TOTAL"}) {
        const QList<Word> found = pdf.wordsNamed(label);
        QVERIFY2(found.size() == 1, qPrintable(label));
        QVERIFY2(qAbs(found.first().xMin - kMargin) < 1, qPrintable(label));
    }
    for (const QString &value : QStringList{"9:07", "Total", "50.00", "85.00", "-40.00", "-95.00"}) {
        const QList<Word> found = pdf.wordsNamed(value);
        QVERIFY2(!found.isEmpty(), qPrintable(value));
        // The right edge of the text should lie at 226.77 - 14.17 = 212.60 points. "9:07" is
        // included because it ends the date, which stands on the right of the invoice row.
        QVERIFY2(qAbs(found.first().xMax - (kWidth - kMargin)) < 1, qPrintable(value));
    }
    // Item | Qty | Total take 3 : 2 : 2 of the width; the quantity is centred in its share.
    const double printable = kWidth - 2 * kMargin;
    // The shares add up to 7. The quantity column begins after 3 of them and is 2 wide, so its
    // centre lies at 4 of 7: 14.17 + 198.43 × 4 / 7 is about 127.56 points.
    const double qtyCentre = kMargin + printable * 4 / 7;
    for (const QString &centred : QStringList{"Qty", "L"}) {
        const Word word = pdf.wordsNamed(centred).value(0);
        // "2.5 L" is two words to pdftotext, so its centre is taken from the left edge of "2.5" to
        // the right edge of "L". A word that is not found gives a box of zeros, which is far from
        // the centre and fails.
        const double centre = centred == QLatin1String("L") ? (pdf.wordsNamed(QStringLiteral("2.5")).value(0).xMin + word.xMax) / 2
                                                            : (word.xMin + word.xMax) / 2;
        QVERIFY2(qAbs(centre - qtyCentre) < 1, qPrintable(centred));
    }
    // Text lines hold the title centred on the page.
    const Word business = pdf.wordsNamed(QStringLiteral("BUSINESS")).value(0);
    // The heading is two words as well, so its middle is measured from the start of the first to
    // the end of the second.
    const Word name = pdf.wordsNamed(QStringLiteral("NAME")).value(0);
    QVERIFY(qAbs((business.xMin + name.xMax) / 2 - kWidth / 2) < 1);
}

void TestReceiptPdf::heightGrowsWithLines()
{
    // Gives the page height for a number of equal lines, or -1 if the PDF has an error or more
    // than one page. The callers test for values above 0, so such a failure is not taken for a
    // height.
    auto heightWith = [](int lineCount) {
        RetailReceipt receipt = sale(QStringLiteral("cash"));
        receipt.lines = Json::array();
        for (int i = 0; i < lineCount; ++i)
            receipt.lines.push_back(cartLine(i, "Dal", 10.0, 1.0, 0.0, "unit"));
        const ReadBack pdf = readBack(buildRetailReceiptPdf(receipt, kNow));
        return pdf.error.isEmpty() && pdf.pages == 1 ? pdf.height : -1.0;
    };
    const double one = heightWith(1);
    const double two = heightWith(2);
    const double six = heightWith(6);
    QVERIFY(one > 0 && two > 0 && six > 0);
    // Each row is at least its 10-point text and the 5 points below it, and
    // every row adds the same.
    QVERIFY2(two - one >= 15, qPrintable(QStringLiteral("%1 → %2").arg(one).arg(two)));
    // Going from one line to six adds five rows, which must equal five times the step from one to
    // two. The small tolerance is for rounding in the reported page size.
    QVERIFY2(qAbs((six - one) - 5 * (two - one)) < 0.05, qPrintable(QStringLiteral("%1 %2 %3").arg(one).arg(two).arg(six)));
}

void TestReceiptPdf::fontsEmbeddedAndOtherScriptsDrawn()
{
    RetailReceipt receipt = sale(QStringLiteral("cash"));
    // The receipt's usual font has no glyphs for these two names, so the test also needs
    // Devanagari and Tamil fonts on the machine.
    receipt.lines.push_back(cartLine(11, "चावल बासमती", 90.0, 1.0, 0.0, "unit"));
    receipt.lines.push_back(cartLine(12, "பருப்பு", 120.0, 0.5, 0.0, "loose"));
    const ReadBack pdf = readBack(buildRetailReceiptPdf(receipt, kNow));
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));

    // pdffonts: a two-line heading, then one font a line with "emb" in column 4 from the right.
    const QStringList fontLines = pdf.fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    QStringList names;
    for (const QString &line : fontLines) {
        // Fields are counted from the right because the type column may itself contain a blank, as
        // in "CID TrueType". The object ID at the end is two numbers, so after splitting "emb" is
        // the fifth field from the right.
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(fields.size() >= 6, qPrintable(line));
        names.append(fields.first());
        QVERIFY2(fields.at(fields.size() - 5) == QLatin1String("yes"), qPrintable(QStringLiteral("not embedded: ") + line));
    }
    // Helvetica resolves to its metric twin, in the three styles the receipt uses.
    for (const QString &style : QStringList{"NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-Italic"})
        QVERIFY2(names.contains(style), qPrintable(pdf.fonts));
    // Product names in other scripts are drawn by fonts that have their glyphs.
    for (const QString &script : QStringList{"Devanagari", "Tamil"}) {
        // Part of the name is enough here, since any installed font for the script will do. The
        // three styles above have to match in full.
        QVERIFY2(std::any_of(names.cbegin(), names.cend(), [&](const QString &n) { return n.contains(script); }),
                 qPrintable(pdf.fonts));
    }
    QVERIFY2(pdf.layout.contains(QStringLiteral("चावल")), qPrintable(pdf.layout));
    QVERIFY2(pdf.layout.contains(QStringLiteral("0.5 L")), qPrintable(pdf.layout));
}

void TestReceiptPdf::layoutWrapsAndElides()
{
    const QString words = QStringLiteral("Extra long basmati rice family pack with free steel container and spoon");
    // Sets one row between the marks HEAD and FOOT and returns how many text rows it took, or -1
    // if the PDF could not be read. With HEAD at index 0 and FOOT at index 4 the answer is 3.
    auto lineCount = [&](int maxLines, QString *text) {
        ReceiptLayout layout;
        layout.text({QStringLiteral("HEAD"), {10, true}})
            .row({{3, {{words, {10}, ReceiptAlign::Left, maxLines}}}, {2, {{QStringLiteral("2.0 U"), {10}, ReceiptAlign::Center}}}})
            .text({QStringLiteral("FOOT"), {10}});
        const ReadBack pdf = readBack(layout.toPdf());
        *text = pdf.layout;
        const QStringList lines = pdf.layoutLines();
        return pdf.error.isEmpty() ? lines.indexOf(QStringLiteral("FOOT")) - lines.indexOf(QStringLiteral("HEAD")) - 1 : -1;
    };

    QString wrapped;
    // 0 means no limit on the lines. The last word, "spoon", must still be there, so wrapping has
    // lost nothing.
    QVERIFY2(lineCount(0, &wrapped) >= 3, qPrintable(wrapped));
    QVERIFY2(wrapped.contains(QStringLiteral("spoon")), qPrintable(wrapped));

    QString cut;
    // With a limit of 2 the rest is cut off and an ellipsis marks the place. The row must use
    // exactly both lines, not stop at the first.
    QCOMPARE(lineCount(2, &cut), 2);
    QVERIFY2(cut.contains(QStringLiteral("…")) && !cut.contains(QStringLiteral("spoon")), qPrintable(cut));
}

// restaurantReceipt() is defined below this line but runs all the same, because the slots are
// taken from the class declaration.
QTEST_MAIN(TestReceiptPdf)
#include "test_receipt_pdf.moc"

void TestReceiptPdf::restaurantReceipt()
{
    // The two dishes come to 240 + 90 = 330. CGST and SGST at 2.5 % add 8.25 each, which makes
    // 346.50, and the total passed in is the whole amount 347.
    res_receipt::Input input;
    input.invoice = QStringLiteral("INV-2026-000077");
    input.customerName = QStringLiteral("Asha Verma");
    input.slot = QStringLiteral("Pickup #4"); // removed after checkout; the label stays
    input.mobile = QStringLiteral("9845012345");
    // The second price is given as text, like the SGST rate below, and both have to count as
    // numbers: without the 90, CGST would be 6.00 and not the 8.25 looked for.
    input.lines = *json::parse(QStringLiteral("[{\"name\":\"मसाला डोसा\",\"price\":120.0,\"qty\":2},"
                                              "{\"name\":\"தயிர் சாதம்\",\"price\":\"90\",\"qty\":1}]").toUtf8());
    input.total = 347;
    // A discount of zero must leave out the "Discount:" row altogether, which is checked further
    // down.
    input.discount = 0;
    input.paid = 300;
    input.due = 0;
    // Names no GST number, so the receipt must not print an empty "GST:" row.
    const Json business = *json::parse("{\"name\":\"Spice Route\",\"phone\":\"080 4000 1234\"}");
    const Json tax = *json::parse("{\"cgst\":2.5,\"sgst\":\"2.5\"}");
    // "cash" is printed in capitals, as "Paid (CASH):". The date is padded here, "05/03/2025
    // 09:07", while the retail receipt writes the same moment as "5/3/2025 9:07".
    const QByteArray bytes = res_receipt::buildPdf(input, business, tax, Json(), QStringLiteral("cash"),
                                                   QDateTime(QDate(2025, 3, 5), QTime(9, 7)));
    const ReadBack pdf = readBack(bytes);
    QVERIFY2(pdf.error.isEmpty(), qPrintable(pdf.error));
    QCOMPARE(pdf.pages, 1);
    QVERIFY(qAbs(pdf.width - kWidth) < 0.5);
    const QString text = pdf.layout;
    // These texts may stand anywhere on the page, so unlike rows() this does not check their
    // order. "Pickup #4" has to appear as "Pickup", without its number.
    for (const QString &expected : {QStringLiteral("Spice Route"), QStringLiteral("Ph: 080 4000 1234"),
                                    QStringLiteral("RECEIPT"), QStringLiteral("Receipt: INV-2026-000077"),
                                    QStringLiteral("05/03/2025 09:07"), QStringLiteral("Table/Type: Pickup"),
                                    QStringLiteral("Customer: Asha Verma (9845012345)"), QStringLiteral("मसाला"),
                                    QStringLiteral("தய"), QStringLiteral("240.00"), QStringLiteral("CGST:"),
                                    QStringLiteral("8.25"), QStringLiteral("Paid (CASH):"), QStringLiteral("TOTAL DUE:"),
                                    QStringLiteral("Thanks Visit Again")})
        QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in:\n") + text));
    QVERIFY2(!text.contains(QStringLiteral("Discount:")), qPrintable(text));
    // Compares only the start of each row, because "CGST:" contains "GST:" as well and a search of
    // the whole text would find it.
    for (const QString &line : pdf.layoutLines())
        QVERIFY2(!line.startsWith(QStringLiteral("GST:")), qPrintable(text)); // no GST number, no row
    // Dish names in other scripts are drawn with fonts that have them (the text
    // layer drops Tamil vowel signs, so the font list is the proof there).
    for (const QString &script : QStringList{"Devanagari", "Tamil"})
        QVERIFY2(pdf.fonts.contains(script), qPrintable(pdf.fonts));
    // The left margin is 12 points, the right one 28.
    const QList<Word> receipt = pdf.wordsNamed(QStringLiteral("RECEIPT"));
    // An exact match in capitals, so this is the heading and not the "Receipt:" label in front of
    // the invoice number.
    QVERIFY(!receipt.isEmpty());
    const QList<Word> item = pdf.wordsNamed(QStringLiteral("Item"));
    QVERIFY(!item.isEmpty());
    QVERIFY2(qAbs(item.first().xMin - 12) < 1.5, qPrintable(QString::number(item.first().xMin)));
    const QList<Word> total = pdf.wordsNamed(QStringLiteral("Total"));
    QVERIFY(!total.isEmpty());
    // The right edge should be at 226.77 - 28 = 198.77 points. "TOTAL DUE:" is not among these
    // words, as the match depends on case.
    QVERIFY2(qAbs(total.last().xMax - (kWidth - 28)) < 1.5, qPrintable(QString::number(total.last().xMax)));
}
