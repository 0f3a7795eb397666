#include "res_user/master_carts.h"

#include <QtTest>

// The restaurant's open orders as one structure: money values, slot keys,
// and the stored / shared JSON form.
class TestMasterCarts : public QObject
{
    Q_OBJECT

    static Json line(qint64 id, double price, qint64 qty, const char *notes = "")
    {
        return MasterCarts::makeLine(Json(id), "Dish", "VEG", price, qty, "plate", "base", notes);
    }

private slots:
    void money_data()
    {
        QTest::addColumn<QByteArray>("cart");
        QTest::addColumn<double>("discountPercent");
        QTest::addColumn<QByteArray>("tax");
        QTest::addColumn<QList<double>>("expected"); // subTotal, discount, after, cgst, sgst, igst, tax, total
        QTest::addColumn<qint64>("items");
        const QByteArray worked = R"([{"id":1,"price":100.0,"qty":2},{"id":2,"price":50.0,"qty":1}])";
        QTest::newRow("worked example") << worked << 10.0 << QByteArray(R"({"cgst":2.5,"sgst":2.5})")
                                        << QList<double>{250, 25, 225, 5.625, 5.625, 0, 11.25, 236} << qint64(3);
        QTest::newRow("rates as text") << worked << 10.0 << QByteArray(R"({"cgst":"2.5","sgst":" 2.5 ","igst":"0"})")
                                       << QList<double>{250, 25, 225, 5.625, 5.625, 0, 11.25, 236} << qint64(3);
        QTest::newRow("rates that are not numbers")
            << worked << 10.0 << QByteArray(R"({"cgst":"abc","sgst":null,"igst":true})")
            << QList<double>{250, 25, 225, 0, 0, 0, 0, 225} << qint64(3);
        QTest::newRow("no tax record") << worked << 10.0 << QByteArray("null")
                                       << QList<double>{250, 25, 225, 0, 0, 0, 0, 225} << qint64(3);
        QTest::newRow("igst alone") << QByteArray(R"([{"id":1,"price":100.0,"qty":1}])") << 0.0
                                    << QByteArray(R"({"cgst":0,"sgst":0,"igst":18})")
                                    << QList<double>{100, 0, 100, 0, 0, 18, 18, 118} << qint64(1);
        QTest::newRow("half a rupee rounds up") << QByteArray(R"([{"id":1,"price":99.5,"qty":1}])") << 0.0
                                                << QByteArray("null")
                                                << QList<double>{99.5, 0, 99.5, 0, 0, 0, 0, 100} << qint64(1);
        QTest::newRow("empty cart") << QByteArray("[]") << 10.0 << QByteArray(R"({"cgst":2.5})")
                                    << QList<double>{0, 0, 0, 0, 0, 0, 0, 0} << qint64(0);
    }

    void money()
    {
        QFETCH(QByteArray, cart);
        QFETCH(double, discountPercent);
        QFETCH(QByteArray, tax);
        QFETCH(QList<double>, expected);
        QFETCH(qint64, items);
        const CartMoney m = CartMoney::of(*json::parse(cart), discountPercent, *json::parse(tax));
        const QList<double> got{m.subTotal, m.discountAmount, m.amountAfterDiscount, m.cgstAmount,
                                m.sgstAmount, m.igstAmount, m.taxAmount, m.total};
        QCOMPARE(got, expected);
        QCOMPARE(m.totalItems, items);
    }

    void quantityOfAProductSpansItsLines()
    {
        const Json cart = Json::array({line(7, 120.0, 2, "less spicy"), line(7, 120.0, 1, ""), line(8, 60.0, 4)});
        QCOMPARE(cartQuantityOf(cart, Json(7)), qint64(3));
        QCOMPARE(cartQuantityOf(cart, Json(9)), qint64(0));
    }

    void linesKeepTheirMemberOrder()
    {
        const Json made = MasterCarts::makeLine(Json(4), "Paneer Tikka (Half)", "VEG", 260.0, 2, "plate", "Half", "");
        // Plain literals here and wherever a key holds '#': moc misreads such raw strings.
        QCOMPARE(json::encode(made), QByteArray("{\"id\":4,\"name\":\"Paneer Tikka (Half)\",\"sku\":\"VEG\",\"price\":260.0,"
                                                "\"qty\":2,\"sent_qty\":0,\"unit\":\"plate\",\"variant\":\"Half\",\"notes\":\"\"}"));
    }

    void orderNumbersTakeTheLowestFreeNumber()
    {
        MasterCarts carts;
        QCOMPARE(carts.nextOrderKey(MasterCarts::kPickupPrefix), QString("Pickup #1"));
        carts.setCart("Pickup #1", Json::array()); // empty still counts as taken
        carts.setCart("Pickup #3", Json::array({line(1, 10.0, 1)}));
        carts.setCart("Delivery #1", Json::array());
        QCOMPARE(carts.nextOrderKey(MasterCarts::kPickupPrefix), QString("Pickup #2"));
        QCOMPARE(carts.nextOrderKey(MasterCarts::kDeliveryPrefix), QString("Delivery #2"));
        carts.remove("Pickup #1"); // a checked-out number is free again
        QCOMPARE(carts.nextOrderKey(MasterCarts::kPickupPrefix), QString("Pickup #1"));
    }

    void defaultSlot_data()
    {
        QTest::addColumn<QByteArray>("carts");
        QTest::addColumn<QByteArray>("tables");
        QTest::addColumn<QString>("productTap");
        QTest::addColumn<QString>("elsewhere");
        QTest::newRow("first key, the oldest") << QByteArray("{\"T4\":[],\"Pickup #1\":[]}")
                                               << QByteArray(R"([{"name":"T1"}])") << "T4" << "T4";
        QTest::newRow("first table") << QByteArray("{}") << QByteArray(R"([{"name":"T1"},{"name":"T2"}])") << "T1" << "T1";
        QTest::newRow("nothing at all") << QByteArray("{}") << QByteArray("[]") << "Walk-in 1" << "";
    }

    void defaultSlot()
    {
        QFETCH(QByteArray, carts);
        QFETCH(QByteArray, tables);
        QFETCH(QString, productTap);
        QFETCH(QString, elsewhere);
        const MasterCarts map = *MasterCarts::fromText(carts);
        QCOMPARE(map.defaultSlot(*json::parse(tables), MasterCarts::Fallback::WalkIn), productTap);
        QCOMPARE(map.defaultSlot(*json::parse(tables), MasterCarts::Fallback::None), elsewhere);
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("expected"); // "-" when refused
        QTest::newRow("round trip keeps order and extra members")
            << QByteArray("{\"T2\":[{\"id\":4,\"name\":\"Dal\",\"price\":120.0,\"qty\":1,\"sent_qty\":1,\"x\":true}],\"Pickup #1\":[]}")
            << QByteArray("{\"T2\":[{\"id\":4,\"name\":\"Dal\",\"price\":120.0,\"qty\":1,\"sent_qty\":1,\"x\":true}],\"Pickup #1\":[]}");
        QTest::newRow("member that is not an array is skipped")
            << QByteArray(R"({"T1":"x","T2":[{"id":1}],"T3":null,"T4":{}})") << QByteArray(R"({"T2":[{"id":1}]})");
        QTest::newRow("element that is not an object stops the reading")
            << QByteArray(R"({"T1":[{"id":1}],"T2":[{"id":2},7,{"id":3}],"T3":[{"id":4}]})")
            << QByteArray(R"({"T1":[{"id":1}]})");
        QTest::newRow("not an object") << QByteArray("[1,2]") << QByteArray("-");
        QTest::newRow("not JSON") << QByteArray("\x01garbage") << QByteArray("-");
        QTest::newRow("nested far too deep") << QByteArray(300, '[') + QByteArray(300, ']') << QByteArray("-");
    }

    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const std::optional<MasterCarts> carts = MasterCarts::fromText(text);
        if (expected == "-") {
            QVERIFY(!carts);
            return;
        }
        QVERIFY(carts);
        QCOMPARE(carts->toText(), expected);
    }

    // What arrives from outside replaces whole slots and leaves the others.
    void merging_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("complete");
        // Local map: T1 with one line, T2 empty, T3 with one line (sent to the kitchen).
        QTest::newRow("whole slot replaced, sent_qty included")
            << QByteArray(R"({"T3":[{"id":9,"qty":3,"sent_qty":3}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":3,"sent_qty":3}]})") << true;
        QTest::newRow("new slot appended, unknown slots kept")
            << QByteArray(R"({"T9":[{"id":5,"qty":1}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1,"sent_qty":1}],"T9":[{"id":5,"qty":1}]})")
            << true;
        QTest::newRow("members that are not arrays skipped")
            << QByteArray(R"({"T1":7,"T2":"x","T3":[]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[]})") << true;
        QTest::newRow("bad element stops, earlier slots merged")
            << QByteArray(R"({"T2":[{"id":4,"qty":1}],"T3":[{"id":9},null],"T1":[]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[{"id":4,"qty":1}],"T3":[{"id":9,"qty":1,"sent_qty":1}]})")
            << false;
        QTest::newRow("not an object") << QByteArray("[1]")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1,"sent_qty":1}]})") << true;
    }

    void merging()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, expected);
        QFETCH(bool, complete);
        MasterCarts carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1,"sent_qty":1}]})");
        QCOMPARE(carts.merge(*json::parse(received)), complete);
        QCOMPARE(carts.toText(), expected);
    }

    // The poll compares slot by slot and empties what the server no longer lists.
    void serverCopy_data()
    {
        QTest::addColumn<QByteArray>("liveCarts");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("changed");
        const QByteArray local = R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}]})";
        QTest::newRow("same copy changes nothing") << local << local << false;
        QTest::newRow("one slot differs")
            << QByteArray(R"({"T1":[{"id":1,"qty":3}],"T2":[],"T3":[{"id":9,"qty":1}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":3}],"T2":[],"T3":[{"id":9,"qty":1}]})") << true;
        QTest::newRow("missing non-empty slot emptied, key kept")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[]})") << true;
        QTest::newRow("missing empty slot is no change")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T3":[{"id":9,"qty":1}]})") << local << false;
        QTest::newRow("listed under a non-array member: kept")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T3":"busy"})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}]})") << false;
        QTest::newRow("new slot from another terminal")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}],"T7":[{"id":3,"qty":1}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}],"T7":[{"id":3,"qty":1}]})") << true;
        QTest::newRow("an array in place of the object changes nothing") << QByteArray("[]") << local << false;
        QTest::newRow("a bad element changes nothing")
            << QByteArray(R"({"T1":[1]})") << local << false;
    }

    void serverCopy()
    {
        QFETCH(QByteArray, liveCarts);
        QFETCH(QByteArray, expected);
        QFETCH(bool, changed);
        MasterCarts carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}]})");
        QCOMPARE(carts.applyServerCopy(*json::parse(liveCarts)), changed);
        QCOMPARE(carts.toText(), expected);
    }

    void slotLife()
    {
        MasterCarts carts;
        QCOMPARE(carts.cart("T1"), Json::array()); // no entry: an empty cart, nothing stored
        QVERIFY(!carts.contains("T1"));
        carts.entry("T1").push_back(line(1, 10.0, 2));
        carts.setCart("T2", Json::array());
        QCOMPARE(carts.keys(), (QStringList{"T1", "T2"}));
        carts.setCart("T1", Json::array()); // emptied: the key stays where it was
        QCOMPARE(carts.keys(), (QStringList{"T1", "T2"}));
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[],"T2":[]})"));
    }
};

QTEST_GUILESS_MAIN(TestMasterCarts)
#include "test_master_carts.moc"
