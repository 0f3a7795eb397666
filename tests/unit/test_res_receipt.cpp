/*
 * Checks the texts that res_receipt builds for the receipt dialog, without opening a window. A
 * table drives slotLabel and customerLabel through their slot, name and mobile cases. A longer
 * test hands dialogView an Input, three Json records, a payment method and a time, then reads the
 * texts back out of the returned QVariantMap. It does so twice with the same Input, first with
 * filled records and then with empty ones.
 */
#include "res_user/res_receipt.h"

#include <QtTest>

// What the restaurant receipt dialog shows for a placed order or an estimate.
class TestResReceipt : public QObject
{
    Q_OBJECT

    static QStringList rowTexts(const QVariantMap &view)
    {
        // Joins each row to "label value", so a single list comparison covers wording, amounts,
        // row order and the absence of extra rows.
        QStringList texts;
        for (const QVariant &row : view.value("rows").toList())
            texts.append(row.toMap().value("label").toString() + " " + row.toMap().value("value").toString());
        return texts;
    }

private slots:
    void labels_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("mobile");
        QTest::addColumn<QString>("slotText");
        QTest::addColumn<QString>("customerText");
        QTest::newRow("delivery, name and mobile") << "Delivery #3" << "Asha" << "98450" << "Delivery" << "Asha (98450)";
        QTest::newRow("pickup, no mobile: trailing space") << "pickup #1" << "Asha" << "" << "Pickup" << "Asha ";
        QTest::newRow("online walk-in") << "T1" << "Walk-in" << "" << "T1" << "Walk-in ";
        // The exact name "Walk-in Customer" suppresses the mobile 123, whereas the shorter
        // "Walk-in" above takes the ordinary name format and keeps its trailing blank.
        QTest::newRow("offline walk-in") << "" << "Walk-in Customer" << "123" << "N/A" << "Walk-in Customer";
        QTest::newRow("no name") << "T2" << "" << "123" << "T2" << "Walk-in Customer";
    }

    void labels()
    {
        QFETCH(QString, slot);
        QFETCH(QString, name);
        QFETCH(QString, mobile);
        QFETCH(QString, slotText);
        QFETCH(QString, customerText);
        QCOMPARE(res_receipt::slotLabel(slot), slotText);
        QCOMPARE(res_receipt::customerLabel(name, mobile), customerText);
    }

    void rowsAndHeader()
    {
        res_receipt::Input input;
        input.invoice = "INV-7";
        input.customerName = "Asha";
        input.slot = "T1";
        // One price is a number and the other is text; both must count, as 120 × 2 + 60 × 1 = 300
        // is the base of the tax rows.
        input.lines = *json::parse("[{\"name\":\"Masala Dosa\",\"price\":120.0,\"qty\":2},{\"name\":\"Lassi\",\"price\":\"60\",\"qty\":1}]");
        // Shown as given: 270 plus two taxes of 6.75 would be 283.50, yet the Bill Amount row must
        // read 284.00.
        input.total = 284;
        input.discount = 30;
        input.paid = 200;
        input.due = 84;
        const Json business = *json::parse("{\"name\":\"Spice Route\",\"phone\":98450,\"gst\":\"29ABC\"}");
        const Json tax = *json::parse("{\"cgst\":\"2.5\",\"sgst\":2.5,\"igst\":0}");
        const Json customer = *json::parse("{\"name\":\"Asha\",\"mobile\":\"90000\"}");
        const QVariantMap view = res_receipt::dialogView(input, business, tax, customer, "upi",
                                                         QDateTime(QDate(2025, 3, 5), QTime(9, 7)));
        QCOMPARE(view.value("businessName").toString(), QString("Spice Route"));
        QCOMPARE(view.value("phone").toString(), QString("98450")); // `mobile` first, then `phone`
        QCOMPARE(view.value("address").toString(), QString());
        // Day, month and hour carry no leading zero, but the minutes do.
        QCOMPARE(view.value("dateText").toString(), QString("5/3/2025 9:07"));
        QCOMPARE(view.value("customerText").toString(), QString("Customer: Asha (90000)")); // the chosen customer's mobile
        QCOMPARE(view.value("items").toList().at(0).toMap().value("amount").toString(), QString("240.00"));
        // Taxes on the items total less the discount: (300 − 30) × 2.5 % each; IGST 0 is left out.
        QCOMPARE(rowTexts(view), QStringList({"Bill Amount: 284.00", "Discount: -30.00", "CGST: 6.75", "SGST: 6.75",
                                              "Paid (UPI): 200.00", "TOTAL DUE: 84.00"}));

        input.discount = 0;
        // With no tax record the tax rows vanish, and a zero discount drops its row too. The
        // current time will do because no date is compared here.
        const QVariantMap plain = res_receipt::dialogView(input, Json(), Json(), Json(), "CASH", QDateTime::currentDateTime());
        QCOMPARE(plain.value("businessName").toString(), QString("BUSINESS NAME"));
        QCOMPARE(rowTexts(plain), QStringList({"Bill Amount: 284.00", "Paid (CASH): 200.00", "TOTAL DUE: 84.00"}));
    }
};

QTEST_GUILESS_MAIN(TestResReceipt)
#include "test_res_receipt.moc"
