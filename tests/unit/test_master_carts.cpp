/*
 * Checks the cart code from the outside: money totals, reading and writing the map of slots,
 * merging what other terminals and the server send, and moving dishes between slots. Where a slot
 * has a partner ending in _data, Qt Test calls that one first to fill a table, then runs the slot
 * once per row. Results are mostly compared as encoded JSON text, so the order of slots, lines and
 * members counts as much as their values. Each run builds its own maps, so no test depends on what
 * another one left behind.
 */
#include "res_user/master_carts.h"

#include <QtTest>

// The restaurant's open orders as one structure: money values, slot keys,
// and the stored / shared JSON form.
class TestMasterCarts : public QObject
{
    Q_OBJECT

    static Json line(qint64 id, double price, qint64 qty, const char *notes = "")
    {
        // Name, sku, unit and variant are the same for every line built here, so two such lines
        // with the same id can differ only in price, quantity and notes.
        return MasterCarts::makeLine(Json(id), "Dish", "VEG", price, qty, "plate", "base", notes);
    }

private slots:
    // Each row gives a cart, a discount and the tax rates, with the eight amounts expected from
    // them in the order the column comment lists.
    void money_data()
    {
        QTest::addColumn<QByteArray>("cart");
        QTest::addColumn<double>("discountPercent");
        QTest::addColumn<QByteArray>("tax");
        QTest::addColumn<QList<double>>("expected"); // subTotal, discount, after, cgst, sgst, igst, tax, total
        QTest::addColumn<qint64>("items");
        const QByteArray worked = R"([{"id":1,"price":100.0,"qty":2},{"id":2,"price":50.0,"qty":1}])";
        // 100 x 2 + 50 x 1 = 250; 10 % off is 25, leaving 225. Tax is taken on the discounted
        // amount: 2.5 % of 225 is 5.625, twice, so 11.25. The sum of 236.25 is rounded to a total
        // of 236, while the other amounts keep their fractions.
        QTest::newRow("worked example") << worked << 10.0 << QByteArray(R"({"cgst":2.5,"sgst":2.5})")
                                        << QList<double>{250, 25, 225, 5.625, 5.625, 0, 11.25, 236} << qint64(3);
        // Rates may arrive as text, with spaces around the number, and must give the same money as
        // the numeric row above.
        QTest::newRow("rates as text") << worked << 10.0 << QByteArray(R"({"cgst":"2.5","sgst":" 2.5 ","igst":"0"})")
                                       << QList<double>{250, 25, 225, 5.625, 5.625, 0, 11.25, 236} << qint64(3);
        // Text that is no number, null and a boolean each count as a rate of zero: the bill is
        // still made, and its total is the discounted 225.
        QTest::newRow("rates that are not numbers")
            << worked << 10.0 << QByteArray(R"({"cgst":"abc","sgst":null,"igst":true})")
            << QList<double>{250, 25, 225, 0, 0, 0, 0, 225} << qint64(3);
        QTest::newRow("no tax record") << worked << 10.0 << QByteArray("null")
                                       << QList<double>{250, 25, 225, 0, 0, 0, 0, 225} << qint64(3);
        // 18 % of 100 lands in igst alone and in the tax sum, giving 118.
        QTest::newRow("igst alone") << QByteArray(R"([{"id":1,"price":100.0,"qty":1}])") << 0.0
                                    << QByteArray(R"({"cgst":0,"sgst":0,"igst":18})")
                                    << QList<double>{100, 0, 100, 0, 0, 18, 18, 118} << qint64(1);
        // Only the total is rounded: 99.5 becomes 100 there, while the subtotal and the amount
        // after discount stay at 99.5.
        QTest::newRow("half a rupee rounds up") << QByteArray(R"([{"id":1,"price":99.5,"qty":1}])") << 0.0
                                                << QByteArray("null")
                                                << QList<double>{99.5, 0, 99.5, 0, 0, 0, 0, 100} << qint64(1);
        QTest::newRow("empty cart") << QByteArray("[]") << 10.0 << QByteArray(R"({"cgst":2.5})")
                                    << QList<double>{0, 0, 0, 0, 0, 0, 0, 0} << qint64(0);
    }

    void money()
    {
        // QFETCH finds a column by the variable's name and checks its type, so both must match the
        // addColumn calls.
        QFETCH(QByteArray, cart);
        QFETCH(double, discountPercent);
        QFETCH(QByteArray, tax);
        QFETCH(QList<double>, expected);
        QFETCH(qint64, items);
        // The parse results are dereferenced without a check, so cart and tax in a new row must be
        // valid JSON; a missing tax record is written as the text null.
        const CartMoney m = CartMoney::of(*json::parse(cart), discountPercent, *json::parse(tax));
        // The order here must follow the list in the expected column, as the amounts are compared
        // by position.
        const QList<double> got{m.subTotal, m.discountAmount, m.amountAfterDiscount, m.cgstAmount,
                                m.sgstAmount, m.igstAmount, m.taxAmount, m.total};
        QCOMPARE(got, expected);
        QCOMPARE(m.totalItems, items);
    }

    void quantityOfAProductSpansItsLines()
    {
        // Product 7 is on two lines that differ in notes, so its quantity is 2 + 1 = 3; the 4 of
        // product 8 must not be counted in. A product that is not in the cart gives 0.
        const Json cart = Json::array({line(7, 120.0, 2, "less spicy"), line(7, 120.0, 1, ""), line(8, 60.0, 4)});
        QCOMPARE(cartQuantityOf(cart, Json(7)), qint64(3));
        QCOMPARE(cartQuantityOf(cart, Json(9)), qint64(0));
    }

    void linesKeepTheirMemberOrder()
    {
        // The exact text is pinned: members come out in the order they were set, a new line starts
        // with sent_qty 0, and the price stays a floating value, so it is written 260.0 and not
        // 260.
        const Json made = MasterCarts::makeLine(Json(4), "Paneer Tikka (Half)", "VEG", 260.0, 2, "plate", "Half", "");
        // Plain literals here and wherever a key holds '#': moc misreads such raw strings.
        QCOMPARE(json::encode(made), QByteArray("{\"id\":4,\"name\":\"Paneer Tikka (Half)\",\"sku\":\"VEG\",\"price\":260.0,"
                                                "\"qty\":2,\"sent_qty\":0,\"unit\":\"plate\",\"variant\":\"Half\",\"notes\":\"\"}"));
    }

    // What a sale leaves of its slot: what it held unchanged goes; what
    // another terminal added meanwhile stays.
    void saleLeavesWhatItDidNotSell_data()
    {
        QTest::addColumn<QByteArray>("now");
        QTest::addColumn<QByteArray>("sold");
        QTest::addColumn<QByteArray>("held");
        QTest::addColumn<QByteArray>("left");
        // The three building blocks: a dosa line fully sent to the kitchen, a tea line not sent
        // yet, and a vada line lowered to 0 after one was sent, so its cancellation is still owed.
        const QByteArray dosa = R"({"id":1,"name":"Dosa","qty":2,"sent_qty":2,"variant":"base","notes":""})";
        const QByteArray tea = R"({"id":5,"name":"Tea","qty":1,"sent_qty":0,"variant":"base","notes":""})";
        const QByteArray cancelled = R"({"id":7,"name":"Vada","qty":0,"sent_qty":1,"variant":"base","notes":""})";
        QTest::newRow("unchanged") << "[" + dosa + "]" << "[" + dosa + "]" << "[" + dosa + "]" << QByteArray("[]");
        QTest::newRow("a dish added meanwhile stays") << "[" + dosa + "," + tea + "]" << "[" + dosa + "]"
                                                      << "[" + dosa + "]" << "[" + tea + "]";
        // The subtraction works within a line as well: 3 now less 2 sold leaves 1. Both sent dosas
        // belong to the sale, so the remaining one has sent_qty 2 - 2 = 0 and still has to go to
        // the kitchen.
        QTest::newRow("one more of a sold dish stays")
            << QByteArray(R"([{"id":1,"name":"Dosa","qty":3,"sent_qty":2,"variant":"base","notes":""}])")
            << "[" + dosa + "]" << "[" + dosa + "]"
            << QByteArray(R"([{"id":1,"name":"Dosa","qty":1,"sent_qty":0,"variant":"base","notes":""}])");
        QTest::newRow("emptied meanwhile") << QByteArray("[]") << "[" + dosa + "]" << "[" + dosa + "]" << QByteArray("[]");
        // The cancelled line is not among the sold ones, having no quantity to charge, but the
        // slot held it at the time of the sale. That is why held is passed besides sold: without
        // it this line would look like something added later.
        QTest::newRow("a cancellation it held goes too") << "[" + dosa + "," + cancelled + "]" << "[" + dosa + "]"
                                                         << "[" + dosa + "," + cancelled + "]" << QByteArray("[]");
        // Lines are matched by what they are and not by position, so a different order still
        // leaves nothing behind.
        QTest::newRow("moved away and back: the same lines") << "[" + tea + "," + dosa + "]" << "[" + dosa + "," + tea + "]"
                                                             << "[" + dosa + "," + tea + "]" << QByteArray("[]");
    }

    void saleLeavesWhatItDidNotSell()
    {
        QFETCH(QByteArray, now);
        QFETCH(QByteArray, sold);
        QFETCH(QByteArray, held);
        QFETCH(QByteArray, left);
        // The arguments are the slot as it is now, the lines that were charged, and the slot as it
        // was when the sale was made, in that order.
        const Json result = MasterCarts::withoutSold(Json::parse(now.toStdString()), Json::parse(sold.toStdString()),
                                                     Json::parse(held.toStdString()));
        QCOMPARE(json::encode(result), left);
    }

    void orderNumbersTakeTheLowestFreeNumber()
    {
        MasterCarts carts;
        QCOMPARE(carts.nextOrderKey(MasterCarts::kPickupPrefix), QString("Pickup #1"));
        carts.setCart("Pickup #1", Json::array()); // empty still counts as taken
        carts.setCart("Pickup #3", Json::array({line(1, 10.0, 1)}));
        carts.setCart("Delivery #1", Json::array());
        // Pickup 1 and 3 are taken, so the gap at 2 is filled before 4 is used.
        QCOMPARE(carts.nextOrderKey(MasterCarts::kPickupPrefix), QString("Pickup #2"));
        // Pickup and delivery numbers are counted apart: Delivery #1 did not block a pickup
        // number, nor do the pickups block Delivery #2.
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
        // T4 wins by being first in the map, although its cart is empty, although the table list
        // offers T1, and although Pickup #1 would sort before it.
        QTest::newRow("first key, the oldest") << QByteArray("{\"T4\":[],\"Pickup #1\":[]}")
                                               << QByteArray(R"([{"name":"T1"}])") << "T4" << "T4";
        // The table list is consulted only when the map has no slot at all.
        QTest::newRow("first table") << QByteArray("{}") << QByteArray(R"([{"name":"T1"},{"name":"T2"}])") << "T1" << "T1";
        // The two fallbacks differ only here, with neither slots nor tables: WalkIn names a slot
        // to put the product in, None gives an empty string for the caller to handle.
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
        // Slots keep the order of the text, not an alphabetical one, and a member such as x, which
        // this code does not know, survives being read and written back.
        QTest::newRow("round trip keeps order and extra members")
            << QByteArray("{\"T2\":[{\"id\":4,\"name\":\"Dal\",\"price\":120.0,\"qty\":1,\"sent_qty\":1,\"x\":true}],\"Pickup #1\":[]}")
            << QByteArray("{\"T2\":[{\"id\":4,\"name\":\"Dal\",\"price\":120.0,\"qty\":1,\"sent_qty\":1,\"x\":true}],\"Pickup #1\":[]}");
        // A slot whose value is text, null or an object is dropped, and reading goes on with the
        // next one.
        QTest::newRow("member that is not an array is skipped")
            << QByteArray(R"({"T1":"x","T2":[{"id":1}],"T3":null,"T4":{}})") << QByteArray(R"({"T2":[{"id":1}]})");
        // A bad element is stricter than a bad slot: T1, read before it, is kept; T2 is dropped
        // whole, with its good lines; T3 is not reached. What was read up to there is still
        // returned as a map.
        QTest::newRow("element that is not an object stops the reading")
            << QByteArray(R"({"T1":[{"id":1}],"T2":[{"id":2},7,{"id":3}],"T3":[{"id":4}]})")
            << QByteArray(R"({"T1":[{"id":1}]})");
        QTest::newRow("not an object") << QByteArray("[1,2]") << QByteArray("-");
        QTest::newRow("not JSON") << QByteArray("\x01garbage") << QByteArray("-");
        // 300 nested arrays are well-formed JSON, so it is the depth alone that gets this text
        // refused.
        QTest::newRow("nested far too deep") << QByteArray(300, '[') + QByteArray(300, ']') << QByteArray("-");
    }

    void reading()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, expected);
        const std::optional<MasterCarts> carts = MasterCarts::fromText(text);
        // A lone dash is not valid JSON, so it cannot be confused with the text of a real map.
        if (expected == "-") {
            QVERIFY(!carts);
            return;
        }
        // This must come before the dereference below: QVERIFY returns from the test when there is
        // no map.
        QVERIFY(carts);
        QCOMPARE(carts->toText(), expected);
    }

    // What arrives from outside replaces whole slots and leaves the others.
    void merging_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("expected");
        // What merge returns: false only in the row where a bad element stopped it, true also
        // where there was nothing usable to merge.
        QTest::addColumn<bool>("complete");
        // Local map: T1 with one line, T2 empty, T3 with one line (sent to the kitchen).
        QTest::newRow("whole slot replaced, sent_qty included")
            << QByteArray(R"({"T3":[{"id":9,"qty":3,"sent_qty":3}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":3,"sent_qty":3}]})") << true;
        // A slot missing from the received map is left alone, since a merge may carry just a part
        // of the slots; T9 is unknown here and goes to the end.
        QTest::newRow("new slot appended, unknown slots kept")
            << QByteArray(R"({"T9":[{"id":5,"qty":1}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1,"sent_qty":1}],"T9":[{"id":5,"qty":1}]})")
            << true;
        // The number and the text leave T1 and T2 as they were, while an empty array is a real
        // value and empties T3.
        QTest::newRow("members that are not arrays skipped")
            << QByteArray(R"({"T1":7,"T2":"x","T3":[]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[]})") << true;
        // Slots are taken in the order received: T2 is already replaced when T3 fails, T3 keeps
        // its local line although its first element was good, and the T1 that follows is not
        // applied, so its line stays.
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
        // The map is built anew for each row, because merge changes it in place; the expected
        // texts above all start from these three slots.
        MasterCarts carts = *MasterCarts::fromText(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1,"sent_qty":1}]})");
        QCOMPARE(carts.merge(*json::parse(received)), complete);
        QCOMPARE(carts.toText(), expected);
    }

    // The poll compares slot by slot and empties what the server no longer lists.
    void serverCopy_data()
    {
        QTest::addColumn<QByteArray>("liveCarts");
        QTest::addColumn<QByteArray>("expected");
        // What applyServerCopy returns: true only when a slot really differs, so a poll that
        // brings the same carts reports no change.
        QTest::addColumn<bool>("changed");
        const QByteArray local = R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}]})";
        QTest::newRow("same copy changes nothing") << local << local << false;
        QTest::newRow("one slot differs")
            << QByteArray(R"({"T1":[{"id":1,"qty":3}],"T2":[],"T3":[{"id":9,"qty":1}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":3}],"T2":[],"T3":[{"id":9,"qty":1}]})") << true;
        // Unlike in a merge, a missing slot means something here: the server has no lines for T3,
        // so it is emptied. Its key stays, which keeps the order of the slots.
        QTest::newRow("missing non-empty slot emptied, key kept")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[]})") << true;
        // T2 is missing from the copy but was empty already, so nothing changes and the result is
        // false.
        QTest::newRow("missing empty slot is no change")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T3":[{"id":9,"qty":1}]})") << local << false;
        // Being listed is enough to protect a slot: the text under T3 cannot be used as a cart,
        // but it shows that the server knows the slot, so its line is not cleared.
        QTest::newRow("listed under a non-array member: kept")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T3":"busy"})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}]})") << false;
        QTest::newRow("new slot from another terminal")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}],"T7":[{"id":3,"qty":1}]})")
            << QByteArray(R"({"T1":[{"id":1,"qty":2}],"T2":[],"T3":[{"id":9,"qty":1}],"T7":[{"id":3,"qty":1}]})") << true;
        QTest::newRow("an array in place of the object changes nothing") << QByteArray("[]") << local << false;
        // T3 is missing from this copy and still keeps its line: a copy with a bad element is
        // rejected whole, where merge would keep the slots taken before it.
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

    // A placed pickup or delivery order travels as an empty list: it goes
    // wherever it still holds lines, and is never made from it. Tables and
    // an order just opened here (empty) keep the plain rule.
    void placedOrdersFromOutside_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("hold");     // slots the poll must leave alone, comma-separated
        QTest::addColumn<QByteArray>("datagram"); // the map after a datagram
        QTest::addColumn<QByteArray>("poll");     // the map after the same as the server's copy
        // Local: an open pickup order, an order just opened here, a table.
        QTest::newRow("placed order sent as []")
            << QByteArray("{\"Pickup #1\":[],\"T1\":[{\"id\":1,\"qty\":2}],\"Delivery #2\":[]}") << QByteArray()
            << QByteArray("{\"Delivery #2\":[],\"T1\":[{\"id\":1,\"qty\":2}]}")
            << QByteArray("{\"Delivery #2\":[],\"T1\":[{\"id\":1,\"qty\":2}]}");
        // The datagram leaves everything as it was and makes no Pickup #7. Read as the server's
        // copy, the same map lacks the local slots: Pickup #1 held lines and goes with its key, T1
        // is emptied but keeps its key, and the empty Delivery #2 stays.
        QTest::newRow("unknown order sent as [] is not made")
            << QByteArray("{\"Pickup #7\":[]}") << QByteArray()
            << QByteArray("{\"Pickup #1\":[{\"id\":5,\"qty\":1}],\"Delivery #2\":[],\"T1\":[{\"id\":1,\"qty\":2}]}")
            << QByteArray("{\"Delivery #2\":[],\"T1\":[]}");
        // The same empty list that removes an order only clears a table, whose key must outlast
        // its bill.
        QTest::newRow("table sent as [] is emptied, key kept")
            << QByteArray("{\"T1\":[],\"Pickup #1\":[{\"id\":5,\"qty\":1}],\"Delivery #2\":[]}") << QByteArray()
            << QByteArray("{\"Pickup #1\":[{\"id\":5,\"qty\":1}],\"Delivery #2\":[],\"T1\":[]}")
            << QByteArray("{\"Pickup #1\":[{\"id\":5,\"qty\":1}],\"Delivery #2\":[],\"T1\":[]}");
        // Only the poll honours the hold. The datagram sets T1 to quantity 1, while the poll
        // leaves it at 2 and also keeps Pickup #1, which would otherwise go for being missing from
        // the copy.
        QTest::newRow("a slot changed since the poll went out is left alone")
            << QByteArray("{\"T1\":[{\"id\":1,\"qty\":1}]}") << QByteArray("T1,Pickup #1")
            << QByteArray("{\"Pickup #1\":[{\"id\":5,\"qty\":1}],\"Delivery #2\":[],\"T1\":[{\"id\":1,\"qty\":1}]}")
            << QByteArray("{\"Pickup #1\":[{\"id\":5,\"qty\":1}],\"Delivery #2\":[],\"T1\":[{\"id\":1,\"qty\":2}]}");
    }

    void placedOrdersFromOutside()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, hold);
        QFETCH(QByteArray, datagram);
        QFETCH(QByteArray, poll);
        // Both paths start from this same map, each with its own copy, so the effect of one cannot
        // leak into the other.
        const QByteArray local = "{\"Pickup #1\":[{\"id\":5,\"qty\":1}],\"Delivery #2\":[],\"T1\":[{\"id\":1,\"qty\":2}]}";
        MasterCarts byDatagram = *MasterCarts::fromText(local);
        QVERIFY(byDatagram.mergeShared(*json::parse(received)));
        QCOMPARE(byDatagram.toText(), datagram);
        MasterCarts byPoll = *MasterCarts::fromText(local);
        QSet<QString> held;
        // Splitting an empty byte array still yields one empty piece, so without the check below a
        // row with no hold would hold a slot with an empty key.
        for (const QByteArray &key : hold.split(','))
            if (!key.isEmpty())
                held.insert(QString::fromUtf8(key));
        byPoll.applyServerCopy(*json::parse(received), held);
        QCOMPARE(byPoll.toText(), poll);
    }

    // One reader of a line's numbers: what is shown is what is charged,
    // printed and merged, whichever form another terminal sent.
    void lineNumbers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("qty");
        QTest::addColumn<qint64>("sent");
        QTest::addColumn<double>("price");
        QTest::newRow("numbers") << QByteArray(R"({"price":120.0,"qty":2,"sent_qty":1})") << qint64(2) << qint64(1) << 120.0;
        // Text is read as a number with the spaces around it ignored: " 1 " is 1.
        QTest::newRow("numeric text") << QByteArray(R"({"price":"120.5","qty":"2","sent_qty":" 1 "})") << qint64(2)
                                      << qint64(1) << 120.5;
        // A double counts as a quantity when it is whole, in a number (3.0) as well as in text
        // ("2.0").
        QTest::newRow("whole doubles") << QByteArray(R"({"price":60,"qty":3.0,"sent_qty":"2.0"})") << qint64(3)
                                       << qint64(2) << 60.0;
        // A line without a quantity stands for one dish, none of it sent and with a price of 0.
        QTest::newRow("absent") << QByteArray("{}") << qint64(1) << qint64(0) << 0.0;
        // Unreadable values fall back to the same defaults as absent ones; true is not taken as 1.
        QTest::newRow("not numbers") << QByteArray(R"({"price":"abc","qty":"x","sent_qty":true})") << qint64(1)
                                     << qint64(0) << 0.0;
        // 2.5 is neither cut to 2 nor rounded: it is no count at all, so the default of 1 applies,
        // and "0.5" gives 0 sent.
        QTest::newRow("fractions are no count") << QByteArray(R"({"price":10,"qty":2.5,"sent_qty":"0.5"})")
                                                << qint64(1) << qint64(0) << 10.0;
        // Counts are limited to a million million either way, which keeps them inside qint64;
        // converting 1e300 directly would be undefined. The price text 1e400 is beyond the range
        // of a double and is read as 0.
        QTest::newRow("absurd counts are bounded") << QByteArray(R"({"price":"1e400","qty":1e300,"sent_qty":"-1e300"})")
                                                   << qint64(1'000'000'000'000) << qint64(-1'000'000'000'000) << 0.0;
    }

    void lineNumbers()
    {
        QFETCH(QByteArray, line);
        QFETCH(qint64, qty);
        QFETCH(qint64, sent);
        QFETCH(double, price);
        const Json parsed = *json::parse(line);
        QCOMPARE(lineQtyOf(parsed), qty);
        QCOMPARE(lineSentQtyOf(parsed), sent);
        QCOMPARE(linePriceOf(parsed), price);
        // The totals count it as the cart dialog shows it.
        const CartMoney m = CartMoney::of(Json::array({parsed}), 0, Json());
        QCOMPARE(m.totalItems, qty);
        // With text values the sum still works out: "120.5" times "2" gives 241. If CartMoney read
        // a line in its own way, one of these rows would differ.
        QCOMPARE(m.subTotal, price * double(qty));
    }

    void sharedMapLimits()
    {
        // A slot that is not an array does not break the limits; skipping it is left to the
        // reading and merging code.
        QVERIFY(MasterCarts::withinLimits(*json::parse(R"({"T1":[{"id":1,"name":"Dal","qty":2}],"T2":"x"})")));
        QVERIFY(!MasterCarts::withinLimits(Json::array()));
        Json many = Json::object();
        // The loop runs up to and including the limit, so it makes one slot more than allowed. The
        // line count and the text length below go over by one in the same way.
        for (size_t i = 0; i <= MasterCarts::kMaxSlots; ++i)
            many["T" + std::to_string(i)] = Json::array();
        QVERIFY(!MasterCarts::withinLimits(many));
        Json lines = Json::array();
        for (size_t i = 0; i <= MasterCarts::kMaxLinesPerSlot; ++i)
            lines.push_back(Json::object({{"id", 1}}));
        QVERIFY(!MasterCarts::withinLimits(Json::object({{"T1", lines}})));
        const std::string longText(MasterCarts::kMaxTextBytes + 1, 'a');
        QVERIFY(!MasterCarts::withinLimits(Json::object({{"T1", Json::array({Json::object({{"notes", longText}})})}})));
        // The text limit holds for slot keys too, not only for the values inside a line.
        QVERIFY(!MasterCarts::withinLimits(Json::object({{longText, Json::array()}})));
        // Nesting has its own limit: a few arrays inside one another in a member of a line are
        // already refused, far below the depth that stops the parser.
        QVERIFY(!MasterCarts::withinLimits(
                Json::object({{"T1", Json::array({Json::object({{"x", Json::array({Json::array({Json::array()})})}})})}})));
    }

    void slotLife()
    {
        MasterCarts carts;
        QCOMPARE(carts.cart("T1"), Json::array()); // no entry: an empty cart, nothing stored
        QVERIFY(!carts.contains("T1"));
        // Unlike cart(), entry() creates the slot when it is missing and gives access to the
        // stored array, so the push lands in the map.
        carts.entry("T1").push_back(line(1, 10.0, 2));
        carts.setCart("T2", Json::array());
        QCOMPARE(carts.keys(), (QStringList{"T1", "T2"}));
        carts.setCart("T1", Json::array()); // emptied: the key stays where it was
        QCOMPARE(carts.keys(), (QStringList{"T1", "T2"}));
        QCOMPARE(carts.toText(), QByteArray(R"({"T1":[],"T2":[]})"));
    }

    // Splitting a bill: the chosen quantities move with what the kitchen was
    // sent (sent ones first), into a line alike where there is one; the
    // source keeps the rest.
    void movingDishes_data()
    {
        QTest::addColumn<QByteArray>("source"); // T4's lines
        QTest::addColumn<QByteArray>("target"); // the target's lines before (null: no slot)
        QTest::addColumn<QByteArray>("moves");  // [[index of the line in T4, quantity]]
        QTest::addColumn<qint64>("moved");
        QTest::addColumn<QByteArray>("sourceAfter");
        QTest::addColumn<QByteArray>("targetAfter");
        // Dal has 3 ordered and 2 sent, so a move can take both kinds; naan has nothing sent and
        // carries a note, which makes it a different line from plain naan.
        const QByteArray dal = R"({"id":1,"name":"Dal","qty":3,"sent_qty":2,"notes":""})";
        const QByteArray naan = R"({"id":2,"name":"Naan","qty":4,"sent_qty":0,"notes":"butter"})";
        // Moving 2 of 3 takes the 2 sent ones first: the target gets quantity 2 with 2 sent, and
        // the source keeps 1 that the kitchen has not seen. The two sides still add up to 3
        // ordered and 2 sent.
        QTest::newRow("part of a line, sent first") << "[" + dal + "]" << QByteArray("null") << QByteArray("[[0,2]]")
            << qint64(2) << QByteArray(R"([{"id":1,"name":"Dal","qty":1,"sent_qty":0,"notes":""}])")
            << QByteArray(R"([{"id":1,"name":"Dal","qty":2,"sent_qty":2,"notes":""}])");
        QTest::newRow("a whole line leaves the source") << "[" + dal + "," + naan + "]" << QByteArray("null")
            << QByteArray("[[1,4]]") << qint64(4) << "[" + dal + "]" << "[" + naan + "]";
        // Both numbers are added to the line already there: quantity 1 + 3 = 4, sent 1 + 2 = 3.
        // The source has no lines left.
        QTest::newRow("into a line alike") << "[" + dal + "]"
            << QByteArray(R"([{"id":1,"name":"Dal","qty":1,"sent_qty":1,"notes":""}])") << QByteArray("[[0,3]]")
            << qint64(3) << QByteArray("[]") << QByteArray(R"([{"id":1,"name":"Dal","qty":4,"sent_qty":3,"notes":""}])");
        // Only the notes differ, yet the moved naan becomes a line of its own at the end; merging
        // the two would lose the butter.
        QTest::newRow("notes keep lines apart") << "[" + naan + "]"
            << QByteArray(R"([{"id":2,"name":"Naan","qty":1,"sent_qty":0,"notes":""}])") << QByteArray("[[0,1]]")
            << qint64(1) << QByteArray(R"([{"id":2,"name":"Naan","qty":3,"sent_qty":0,"notes":"butter"}])")
            << QByteArray(R"([{"id":2,"name":"Naan","qty":1,"sent_qty":0,"notes":""},{"id":2,"name":"Naan","qty":1,"sent_qty":0,"notes":"butter"}])");
        // A request for 9 is cut to the 4 there are, and the return value is what was really
        // moved.
        QTest::newRow("no more than there is") << "[" + naan + "]" << QByteArray("null") << QByteArray("[[0,9]]")
            << qint64(4) << QByteArray("[]") << "[" + naan + "]";
        // A move of nothing must not create the target slot, hence null and not an empty list.
        QTest::newRow("nothing chosen") << "[" + naan + "]" << QByteArray("null") << QByteArray("[[0,0]]")
            << qint64(0) << "[" + naan + "]" << QByteArray("null");
        // Lowered after its ticket (a cancellation owed): what moves is a dish
        // the kitchen has; the source keeps the cancellation.
        QTest::newRow("a line owing a cancellation") << QByteArray(R"([{"id":1,"name":"Dal","qty":1,"sent_qty":3}])")
            << QByteArray("null") << QByteArray("[[0,1]]") << qint64(1)
            << QByteArray(R"([{"id":1,"name":"Dal","qty":0,"sent_qty":2}])")
            << QByteArray(R"([{"id":1,"name":"Dal","qty":1,"sent_qty":1}])");
    }

    void movingDishes()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, moves);
        QFETCH(qint64, moved);
        QFETCH(QByteArray, sourceAfter);
        QFETCH(QByteArray, targetAfter);
        MasterCarts carts;
        carts.setCart("T4", Json::parse(source.constData()));
        const Json before = Json::parse(target.constData());
        // An absent target and an empty one are different starting points, so the slot is only
        // made when the row gives it lines.
        if (!before.is_null())
            carts.setCart("T4 split 1", before);
        QList<MasterCarts::DishMove> chosen;
        // Rows name lines by index, moveDishes by key. The keys are all taken before anything
        // moves, while the indexes still fit the cart.
        for (const Json &move : Json::parse(moves.constData()))
            chosen.append({MasterCarts::lineKey(carts.cart("T4").at(move[0].get<size_t>())), move[1].get<qint64>()});
        QCOMPARE(carts.moveDishes("T4", "T4 split 1", chosen), moved);
        QCOMPARE(QString::fromUtf8(json::encode(carts.cart("T4"))), QString::fromUtf8(sourceAfter));
        // An absent slot is shown as null, because cart() would return an empty array for it and
        // hide the difference from an emptied slot.
        QCOMPARE(carts.contains("T4 split 1") ? QString::fromUtf8(json::encode(carts.cart("T4 split 1"))) : QString("null"),
                 QString::fromUtf8(targetAfter));
    }

    void splitKeys()
    {
        MasterCarts carts;
        QCOMPARE(carts.nextSplitKey("T4"), QString("T4 split 1"));
        carts.setCart("T4 split 1", Json::parse(R"([{"id":1}])"));
        carts.setCart("T4 split 2", Json::array()); // emptied: free again
        // Split 1 holds a line and is taken; split 2 is empty and is given out again. Order
        // numbers work the other way: there an empty slot still blocks its number.
        QCOMPARE(carts.nextSplitKey("T4"), QString("T4 split 2"));
        QVERIFY(MasterCarts::isSplitKey("T4 split 2") && MasterCarts::isSplitKey("Patio 3 split 10"));
        // A split key needs a name in front and a number from 1 up; a plain table, a bare "split
        // 1" and number 0 do not qualify.
        QVERIFY(!MasterCarts::isSplitKey("T4") && !MasterCarts::isSplitKey("split 1") && !MasterCarts::isSplitKey("T4 split 0"));
        QCOMPARE(carts.moveDishes("T4", "T4", {{"x", 1}}), qint64(0)); // nowhere to go
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it
// belongs to the Q_OBJECT class defined in this .cpp: without it the class's meta-object code
// would be missing and the program would not link.
QTEST_GUILESS_MAIN(TestMasterCarts)
#include "test_master_carts.moc"
