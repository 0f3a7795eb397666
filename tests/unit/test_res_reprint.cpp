/*
 * Runs fixed sale records through res_reprint and compares what comes out in three forms: the
 * printer text with its closing cut bytes, the preview without them, and a PDF that the external
 * pdftotext turns back into text. One full sale serves as the common fixture, which single tests
 * copy and alter. Data tables cover the customer text, item lines, discounts, broken records and
 * passcode flag. The expected strings are spelled out blank by blank, so a changed column width in
 * the layout shows up in several tests at once.
 */
#include "res_user/res_reprint.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace res_reprint;

// The reprint of a history sale: its 32-column preview text byte for byte, the
// roll PDF as pdftotext reads it, and the delete passcode flag.
class TestResReprint : public QObject
{
    Q_OBJECT

    static Json parse(const char *text) { return Json::parse(text); }
    static QByteArray sp(int n) { return QByteArray(n, ' '); }
    // Built from hex because the last byte is zero: a plain C string literal would end there and
    // lose it, and the comparison needs all four bytes.
    static QByteArray cutBytes() { return QByteArray::fromHex("1d564200"); }

    // A variant, a "base" variant with a text `quantity`, a name longer than
    // the column, a non-object element, a discount and one tax at zero.
    static Json sale()
    {
        // Numbers come both as JSON numbers and as text ("120.5", 9.5), as do the two taxes, so
        // one sale covers both readings. The figures balance: items 241.00 + 28.50 + 450.00 =
        // 719.50, less 19.50 discount, plus 17.50 twice, gives 735. Changing one of them means
        // reworking the others and the expected text.
        return parse("{\"id\":1042,\"invoice_number\":\"INV-1042\",\"created_at\":\"2024-03-05 09:07:42\","
                     "\"order_type\":\"Dine-In\",\"table_name\":\"T4\",\"customer_name\":\"Asha Rao\","
                     "\"customer_mobile\":9876543210,\"items\":["
                     "{\"name\":\"Paneer Tikka\",\"variant\":\"Large\",\"qty\":2,\"price\":\"120.5\","
                     "\"notes\":\"extra mint\"},"
                     "{\"name\":\"Masala Dosa\",\"variant\":\"base\",\"quantity\":\"3\",\"price\":9.5},"
                     "42,"
                     "{\"name\":\"Chicken Tikka Masala with Butter Naan\",\"price\":450.0,\"notes\":\"\"}],"
                     "\"discount\":\"19.5\",\"cgst\":17.5,\"sgst\":\"17.50\",\"igst\":0,"
                     "\"total_amount\":735,\"payment_method\":\"upi\"}");
    }

    // The line of the text that starts with `prefix`.
    static QString lineStarting(const QString &text, const QString &prefix)
    {
        // Returns the first match; without one the result is a null string, which fails the
        // caller's comparison against a non-empty line.
        for (const QString &line : text.split(u'\n')) {
            if (line.startsWith(prefix))
                return line;
        }
        return {};
    }

    // Runs a program to its end and returns its standard output. A failed start, a timeout after
    // 30 seconds, a crash or a non-zero exit code instead gives a text starting with "FAILED: "
    // followed by the error output, so callers must look for that prefix.
    static QString run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return QStringLiteral("FAILED: ") + QString::fromUtf8(process.readAllStandardError());
        return QString::fromUtf8(process.readAllStandardOutput());
    }

private slots:
    void textBytes()
    {
        const QByteArray dashes(32, '-');
        // An item line is 32 wide: 20 for the name, 4 for the quantity, then two blanks and an
        // amount at least 6 wide. "Paneer Tikka (Large)" fills its 20 exactly, the "base" variant
        // is not shown, and the 42 among the items leaves no line. The last item has no quantity
        // and counts as 1; its empty notes add no line. IGST at 0 is left out. The total has nine
        // blanks after its label whatever the payment method's length, as the CASH case further
        // down also shows.
        const QByteArray expected = "\n*** REPRINT RECEIPT ***\n"                    //
                                    + dashes + "\n"                                  //
                                    + "Invoice No: INV-1042\n"                       //
                                    + "Date/Time: 2024-03-05 09:07:42\n"             //
                                    + "Order Type: Dine-In (T4)\n"                   //
                                    + "Customer: Asha Rao (9876543210)\n"            //
                                    + dashes + "\n"                                  //
                                    + "ITEM" + sp(17) + "QTY" + sp(3) + "AMT\n"      //
                                    + "Paneer Tikka (Large)" + sp(3) + "2  241.00\n" //
                                    + "  * extra mint\n"                             //
                                    + "Masala Dosa" + sp(9) + sp(3) + "3" + sp(3) + "28.50\n"
                                    + "Chicken Tikka Masala" + sp(3) + "1  450.00\n" //
                                    + dashes + "\n"                                  //
                                    + "SUBTOTAL:" + sp(12) + "Rs 719.50\n"           //
                                    + "DISCOUNT:" + sp(11) + "-Rs 19.50\n"           //
                                    + "CGST:" + sp(16) + "Rs 17.50\n"                //
                                    + "SGST:" + sp(16) + "Rs 17.50\n"                //
                                    + "TOTAL (UPI):" + sp(9) + "Rs 735.00\n"         //
                                    + "\n"                                           //
                                    + cutBytes();
        QCOMPARE(text(sale()).toUtf8(), expected);
    }

    void defaultsForMissingOrBrokenRecords_data()
    {
        QTest::addColumn<QByteArray>("sale");
        // Every record in this table must give the same receipt, so a missing member, a null, a
        // wrong type and a wrong top-level type are all treated alike.
        QTest::newRow("empty object") << QByteArray("{}");
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("null") << QByteArray("null");
        // The text "1e999" is beyond the range of a double and must end as 0.00, not as infinity.
        // Likewise `items` as text gives no item lines, and an unreadable discount or tax gives no
        // line of its own.
        QTest::newRow("nulls and broken members")
            << QByteArray("{\"invoice_number\":null,\"created_at\":null,\"order_type\":null,\"table_name\":null,"
                          "\"customer_name\":null,\"items\":\"abc\",\"discount\":\"lots\",\"cgst\":[1],"
                          "\"total_amount\":\"1e999\",\"payment_method\":null}");
    }

    void defaultsForMissingOrBrokenRecords()
    {
        QFETCH(QByteArray, sale);
        const Json record = Json::parse(sale.constData());
        const QByteArray dashes(32, '-');
        const QByteArray expected = "\n*** REPRINT RECEIPT ***\n" + dashes + "\n" //
                                    + "Invoice No: N/A\nDate/Time: N/A\nOrder Type: N/A (N/A)\nCustomer: Walk-in \n"
                                    + dashes + "\nITEM" + sp(17) + "QTY" + sp(3) + "AMT\n" + dashes + "\n" //
                                    + "TOTAL (CASH):" + sp(9) + "Rs 0.00\n\n" + cutBytes();
        QCOMPARE(text(record).toUtf8(), expected);
        // Only checks that the PDF builder copes with the same broken records and still returns
        // something; the content is read in pdfReadBack.
        QVERIFY(!buildPdf(record).isEmpty());
    }

    void customerText_data()
    {
        QTest::addColumn<QByteArray>("sale");
        QTest::addColumn<QString>("customer");
        // An absent name becomes "Walk-in" and runs through the name format, which leaves a blank
        // where the mobile would go. An empty name becomes "Walk-in Customer" with no blank, so
        // absent and empty are different cases.
        QTest::newRow("no name: default keeps its blank") << QByteArray("{}") << "Walk-in ";
        QTest::newRow("walk-in customer, mobile ignored")
            << QByteArray("{\"customer_name\":\"Walk-in Customer\",\"customer_mobile\":\"99\"}") << "Walk-in Customer";
        QTest::newRow("empty name") << QByteArray("{\"customer_name\":\"\"}") << "Walk-in Customer";
        QTest::newRow("name and mobile")
            << QByteArray("{\"customer_name\":\"Asha\",\"customer_mobile\":\"98765\"}") << "Asha (98765)";
        QTest::newRow("name, empty mobile") << QByteArray("{\"customer_name\":\"Asha\",\"customer_mobile\":\"\"}")
                                           << "Asha ";
        // Shows that the default name is still joined with a mobile, and that the mobile may be a
        // number.
        QTest::newRow("default name with a numeric mobile") << QByteArray("{\"customer_mobile\":98765}")
                                                            << "Walk-in (98765)";
    }

    void customerText()
    {
        QFETCH(QByteArray, sale);
        QFETCH(QString, customer);
        QCOMPARE(res_reprint::customerText(Json::parse(sale.constData())), customer);
    }

    void itemLines_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<QString>("line");
        QTest::newRow("no name, empty variant") << QByteArray("{\"variant\":\"\",\"qty\":1,\"price\":5}")
                                                << "Item" + QString(16, u' ') + "   1    5.00";
        // The variant is appended before the cut to 20 characters: "Butter Chicken (Half Plate)"
        // keeps "Butter Chicken (Half" and loses its closing bracket. The missing price counts as
        // 0.
        QTest::newRow("variant cut with the name")
            << QByteArray("{\"name\":\"Butter Chicken\",\"variant\":\"Half Plate\",\"qty\":1}")
            << "Butter Chicken (Half   1    0.00";
        // The amount uses the unrounded quantity: 2.4 × 10 = 24.00, although the column shows 2.
        QTest::newRow("a decimal qty is shown rounded, its amount is not")
            << QByteArray("{\"name\":\"Tea\",\"qty\":\"2.4\",\"price\":10}") << "Tea" + QString(17, u' ') + "   2   24.00";
        QTest::newRow("qty not a number counts 1") << QByteArray("{\"name\":\"Tea\",\"qty\":\"two\",\"price\":10}")
                                                   << "Tea" + QString(17, u' ') + "   1   10.00";
        QTest::newRow("no qty: quantity") << QByteArray("{\"name\":\"Tea\",\"quantity\":\"3\",\"price\":150.5}")
                                          << "Tea" + QString(17, u' ') + "   3  451.50";
        QTest::newRow("qty null falls back to quantity")
            << QByteArray("{\"name\":\"Tea\",\"qty\":null,\"quantity\":4,\"price\":10}")
            << "Tea" + QString(17, u' ') + "   4   40.00";
        QTest::newRow("qty wins over quantity") << QByteArray("{\"name\":\"Tea\",\"qty\":\"2\",\"quantity\":4,\"price\":10}")
                                                << "Tea" + QString(17, u' ') + "   2   20.00";
        // A quantity too large to read falls back to 1, just like text that is no number, rather
        // than wrapping or being clamped.
        QTest::newRow("overflowing qty counts 1")
            << QByteArray("{\"name\":\"Tea\",\"qty\":\"99999999999999999999\",\"price\":10}")
            << "Tea" + QString(17, u' ') + "   1   10.00";
        // 10 × 12345.678 gives 123456.78, nine characters where six are reserved. The line grows
        // to 35 columns, since a shortened amount would show a wrong figure.
        QTest::newRow("wide amount is not cut") << QByteArray("{\"name\":\"Thali\",\"qty\":10,\"price\":12345.678}")
                                                << "Thali" + QString(15, u' ') + "  10  123456.78";
        // Each control character is replaced by one blank, not removed: "Tea", two blanks, "VB"
        // and one more blank make 8 characters, and 12 blanks fill the column. A newline left in
        // would split the item line.
        QTest::newRow("control characters become blanks")
            << QByteArray("{\"name\":\"Tea\\n\\u001dVB\\u0000\",\"qty\":1,\"price\":1}")
            << "Tea  VB " + QString(12, u' ') + "   1    1.00";
    }

    void itemLines()
    {
        QFETCH(QByteArray, item);
        QFETCH(QString, line);
        // A sale with nothing but this one item, so the item line must sit directly below the
        // column header.
        Json sale = Json::object();
        sale["items"] = Json::array({Json::parse(item.constData())});
        const QStringList lines = text(sale).split(u'\n');
        const qsizetype header = lines.indexOf(QStringLiteral("ITEM                 QTY   AMT"));
        // indexOf gives -1 when the header is missing; stopping here keeps the next lookups from
        // reading the wrong line.
        QVERIFY(header > 0);
        QCOMPARE(lines.at(header + 1), line);
        // The rule right after the item proves that it took exactly one line.
        QCOMPARE(lines.at(header + 2), QString(32, u'-'));
    }

    void notesControlCharactersStayOnTheirLine()
    {
        const Json sale = parse("{\"items\":[{\"name\":\"Tea\",\"notes\":\"no\\nsugar\\u001d\"}]}");
        // The newline and the 0x1D each become a blank, hence the blank at the end of the expected
        // line.
        QCOMPARE(lineStarting(text(sale), QStringLiteral("  * ")), QStringLiteral("  * no sugar "));
        // Looks in the preview because the full text ends with the cut, which contains 0x1D
        // itself; in the preview such a character could only have come from the notes.
        QVERIFY(!previewText(sale).contains(QChar(0x1D)));
    }

    void discountLinesOnlyWhenPositive_data()
    {
        QTest::addColumn<QByteArray>("discount");
        QTest::newRow("zero") << QByteArray("0");
        QTest::newRow("zero text") << QByteArray("\"0.00\"");
        QTest::newRow("negative") << QByteArray("-5");
        QTest::newRow("not a number") << QByteArray("\"ten\"");
    }

    void discountLinesOnlyWhenPositive()
    {
        QFETCH(QByteArray, discount);
        // Works on a copy of the full sale, so the only difference from textBytes is the discount.
        Json record = sale();
        record["discount"] = Json::parse(discount.constData());
        const QString reprint = text(record);
        // Subtotal and discount appear or vanish together, while the total line stays in either
        // case.
        QVERIFY(!reprint.contains(QStringLiteral("SUBTOTAL:")));
        QVERIFY(!reprint.contains(QStringLiteral("DISCOUNT:")));
        QVERIFY(reprint.contains(QStringLiteral("TOTAL (UPI):")));
    }

    void previewDropsTheCut()
    {
        const QString full = text(sale());
        const QString preview = previewText(sale());
        QVERIFY(full.contains(QChar(0x1D)));
        QVERIFY(!preview.contains(QChar(0x1D)));
        // Appending the cut bytes must restore the full text, so the preview differs from it by
        // nothing else, blank lines at the end included.
        QCOMPARE(preview + QString::fromLatin1(cutBytes()), full);
    }

    void hasPasscode_data()
    {
        QTest::addColumn<QByteArray>("aggregates");
        QTest::addColumn<bool>("set");
        // Counts as set: the boolean true, the number 1, the text "1" and "true" in the
        // capitalisations listed here. Other values such as "yes", null, or a top-level array
        // holding true count as not set.
        QTest::newRow("true") << QByteArray("{\"has_passcode\":true}") << true;
        QTest::newRow("text 1") << QByteArray("{\"has_passcode\":\"1\"}") << true;
        QTest::newRow("number 1") << QByteArray("{\"has_passcode\":1}") << true;
        QTest::newRow("TRUE") << QByteArray("{\"has_passcode\":\"TRUE\"}") << true;
        QTest::newRow("True") << QByteArray("{\"has_passcode\":\"True\"}") << true;
        QTest::newRow("false") << QByteArray("{\"has_passcode\":false}") << false;
        QTest::newRow("0") << QByteArray("{\"has_passcode\":0}") << false;
        QTest::newRow("absent") << QByteArray("{\"total_sales\":5}") << false;
        QTest::newRow("yes") << QByteArray("{\"has_passcode\":\"yes\"}") << false;
        QTest::newRow("null") << QByteArray("{\"has_passcode\":null}") << false;
        QTest::newRow("not an object") << QByteArray("[true]") << false;
    }

    void hasPasscode()
    {
        QFETCH(QByteArray, aggregates);
        QFETCH(bool, set);
        QCOMPARE(res_reprint::hasPasscode(Json::parse(aggregates.constData())), set);
    }

    void pdfReadBack()
    {
        // Skips instead of failing on machines without the tool, since the PDF can't be read back
        // there.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        Json record = sale();
        record["items"].push_back(parse("{\"name\":\"Lassi\",\"quantity\":2,\"price\":40}"));
        // 2.6 is shown as 3 but charged as 2.6 × 10 = 26.00; charging the rounded quantity would
        // give 30.00.
        record["items"].push_back(parse("{\"name\":\"Chai\",\"qty\":\"2.6\",\"price\":10}"));
        const QByteArray pdf = buildPdf(record);
        QVERIFY(pdf.startsWith("%PDF"));

        // Declared before the file object, so the file is destroyed first and the directory can
        // then be removed with its content.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("reprint.pdf"));
        QFile file(path);
        // Comparing the written size catches a partial write, which would otherwise look like a
        // fault in the PDF.
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
        // Closing flushes the buffered bytes to disk; pdftotext opens the file by path and could
        // otherwise see an incomplete one.
        file.close();
        // The layout mode keeps the columns of a row on one text line, as the row patterns below
        // need. The raw mode follows the order of the content, which keeps the parts of a wrapped
        // name together for the last check.
        const QString layout = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
        const QString raw = run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        QVERIFY2(!layout.startsWith(QStringLiteral("FAILED")), qPrintable(layout));

        // The multiline option lets ^ and $ match at every line instead of only at the ends of the
        // whole text. The pattern's \s also matches line breaks.
        const auto has = [&layout](const char *pattern) {
            return QRegularExpression(QString::fromLatin1(pattern), QRegularExpression::MultilineOption)
                .match(layout)
                .hasMatch();
        };
        QVERIFY2(has("^\\s*\\*\\*\\* REPRINT RECEIPT \\*\\*\\*\\s*$"), qPrintable(layout));
        QVERIFY2(has("Inv: INV-1042\\s+2024-03-05 09:07:42"), qPrintable(layout));
        // The PDF puts the table name right after this label, whereas the text receipt prints the
        // order type with the table in brackets.
        QVERIFY2(has("Table/Type: T4"), qPrintable(layout));
        QVERIFY2(has("Customer: Asha Rao \\(9876543210\\)"), qPrintable(layout));
        // The name wraps in its column, under it the notes.
        QVERIFY2(has("Paneer Tikka\\s+2\\s+241\\.00\\n\\s*\\(Large\\)\\n\\s*\\* extra mint"), qPrintable(layout));
        // Counted as the preview and the text count (`quantity` when there is
        // no `qty`); a decimal one is rounded, its amount is not.
        QVERIFY2(has("Masala Dosa\\s+3\\s+28\\.50"), qPrintable(layout));
        QVERIFY2(has("Lassi\\s+2\\s+80\\.00"), qPrintable(layout));
        // The preview is built from the same extended record, so both outputs are held to the same
        // quantities and amounts.
        const QString preview = previewText(record);
        QVERIFY2(preview.contains(QRegularExpression("Masala Dosa\\s+3\\s+28\\.50")), qPrintable(preview));
        QVERIFY2(preview.contains(QRegularExpression("Lassi\\s+2\\s+80\\.00")), qPrintable(preview));
        QVERIFY2(preview.contains(QRegularExpression("Chai\\s+3\\s+26\\.00")), qPrintable(preview));
        QVERIFY2(has("Chai\\s+3\\s+26\\.00"), qPrintable(layout));
        QVERIFY2(has("Discount:\\s+-19\\.50"), qPrintable(layout));
        QVERIFY2(has("CGST:\\s+17\\.50"), qPrintable(layout));
        QVERIFY2(has("SGST:\\s+17\\.50"), qPrintable(layout));
        QVERIFY2(!has("IGST:"), qPrintable(layout));
        // Both the paid row and the total due carry the sale's `total_amount` of 735.
        QVERIFY2(has("Paid \\(UPI\\):\\s+735\\.00"), qPrintable(layout));
        QVERIFY2(has("TOTAL DUE:\\s+735\\.00"), qPrintable(layout));
        QVERIFY2(has("^\\s*Thanks Visit Again\\s*$"), qPrintable(layout));
        // The long name may wrap in its column but is never cut.
        const QString joined = QString(raw).remove(QRegularExpression(QStringLiteral("\\s")));
        // Dropping all whitespace makes the check independent of where the name wraps. A failed
        // raw run would also show here, as the message prints its text.
        QVERIFY2(joined.contains(QStringLiteral("ChickenTikkaMasalawithButterNaan")), qPrintable(raw));
    }
};

// Unlike the guiless variant, QTEST_MAIN sets up a GUI application when Qt Gui is linked in, which
// Qt requires for drawing text with its fonts.
QTEST_MAIN(TestResReprint)
#include "test_res_reprint.moc"
