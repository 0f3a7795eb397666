/*
 * Checks the text of a kitchen ticket and the bookkeeping around it. A cart line holds what is
 * ordered (qty) and what the kitchen already knows (sent_qty), and the difference decides whether
 * it is printed as new, printed as cancelled or left out. The tests follow that path: lines are
 * picked from the cart, turned into text, and marked afterwards so that the next ticket lists only
 * what changed. Marking takes the lines picked earlier, not the cart's present state, since the
 * cart may change while the printer is busy. Everything works on JSON values and a fixed time, so
 * no printer or clock is needed.
 */
#include "res_user/kitchen_ticket.h"
#include "res_user/master_carts.h"

#include <QtTest>

using namespace kitchen_ticket;

// The kitchen ticket's text, byte for byte, and what sending it does to the
// cart. Slot keys with '#' are plain literals: moc misreads them in raw strings.
class TestKitchenTicket : public QObject
{
    Q_OBJECT

    static Json parse(const char *text) { return Json::parse(text); }
    static QByteArray sp(int n) { return QByteArray(n, ' '); }

    // Already sent, partly sent with notes, and a 45-character name.
    static Json cart()
    {
        // The three lines have 0, 2 and 1 portions unsent, so tickets made from this cart list the
        // second and third dish only.
        return parse("[{\"id\":1,\"name\":\"Masala Dosa\",\"qty\":2,\"sent_qty\":2,\"variant\":\"base\",\"notes\":\"\"},"
                     "{\"id\":2,\"name\":\"Paneer Butter Masala\",\"qty\":3,\"sent_qty\":1,\"variant\":\"Full\","
                     "\"notes\":\"less spicy, no onion\"},"
                     "{\"id\":3,\"name\":\"Chicken Tikka Masala with Butter Naan and Rai\",\"qty\":1,\"sent_qty\":0,"
                     "\"variant\":\"base\",\"notes\":\"\"}]");
    }

    // Fixed so that the expected bytes can be written out. The seconds are set although the ticket
    // prints only 09:07.
    static QDateTime ticketTime() { return QDateTime(QDate(2024, 3, 5), QTime(9, 7, 42)); }

private slots:
    // Compares a whole ticket, so a change in spacing, order or line ends shows up here. The dish
    // already sent is missing, the partly sent one appears with 2 instead of 3, and its variant
    // "Full" is not printed.
    void ticketBytes()
    {
        const Json customer = parse("{\"id\":7,\"name\":\"Asha Rao\",\"mobile\":\"9876543210\"}");
        // The caller passes the title already padded to 29.
        const QString text = generateReceiptText(QString("*** KOT ***").rightJustified(29), "Delivery #3", cart(),
                                                 customer, ticketTime());
        // The paper is 48 characters wide. An item line is 40 for the name, 7 spaces and the
        // digit; names are cut at 38, which is why the long one is followed by 2 spaces and then
        // 7.
        const QByteArray equals(48, '=');
        const QByteArray dashes(48, '-');
        const QByteArray expected = "\n" + equals + "\n"                                      //
                                    + sp(18) + "*** KOT ***\n"                                //
                                    + equals + "\n"                                           //
                                    + "Table/Type: Delivery\n"                                //
                                    + "Date: 05/03/2024   Time: 09:07\n"                      //
                                    + "Customer: Asha Rao (9876543210)\n"                     //
                                    + dashes + "\n"                                           //
                                    + "ITEM" + sp(36) + sp(5) + "QTY\n"                       //
                                    + dashes + "\n"                                           //
                                    + "Paneer Butter Masala" + sp(20) + sp(7) + "2\n"         //
                                    + "  * less spicy, no onion\n"                            //
                                    + "Chicken Tikka Masala with Butter Naan " + sp(2) + sp(7) + "1\n"
                                    + dashes + "\n"                                           //
                                    + "\n\n\n"                                                //
                                    + QByteArray::fromHex("1d564200");
        const QByteArray bytes = text.toUtf8();
        QCOMPARE(bytes, expected);
        // The first of the four line ends closes the dashes, the other three feed blank lines
        // before the cut command.
        QVERIFY(bytes.endsWith(QByteArray::fromHex("0a0a0a0a1d564200")));
        // The last four bytes are the cut command and not text, so they are taken off before the
        // widths are measured.
        for (const QByteArray &line : bytes.chopped(4).split('\n'))
            QVERIFY2(line.size() <= 48, line.constData());
    }

    // A slot that begins with delivery or pickup, in any case, is reduced to that word, so the
    // order number is not printed. Other slots are printed as they are, and an empty one becomes
    // "N/A".
    void slotLabels_data()
    {
        QTest::addColumn<QString>("slot");
        QTest::addColumn<QString>("label");
        QTest::newRow("delivery") << "Delivery #3" << "Delivery";
        QTest::newRow("pickup, any case") << "pickup #12" << "Pickup";
        QTest::newRow("upper case") << "DELIVERY #1" << "Delivery";
        QTest::newRow("table named like an order") << "Pickup Lounge" << "Pickup";
        QTest::newRow("table") << "T4" << "T4";
        QTest::newRow("walk-in") << "Walk-in 1" << "Walk-in 1";
        QTest::newRow("no slot") << "" << "N/A";
    }

    // Checks the function alone and then its place on the ticket, so a label that is right but not
    // used would be noticed.
    void slotLabels()
    {
        QFETCH(QString, slot);
        QFETCH(QString, label);
        QCOMPARE(slotLabel(slot), label);
        const QString text = generateReceiptText(kTitle, slot, cart(), nullptr, ticketTime());
        // The ticket starts with a line end, so index 0 is empty. Then come the rule, the title
        // and a rule (1 to 3), and the slot is index 4.
        QCOMPARE(text.split(u'\n').at(4), "Table/Type: " + label);
    }

    // The name decides: without a usable one, or with the walk-in name itself, the mobile is
    // dropped. With a name, the mobile follows in brackets if there is one, and the space after
    // the name stays either way.
    void customerLabels_data()
    {
        // The record is kept as JSON text, so each row can show exactly which kinds of value it
        // holds.
        QTest::addColumn<QByteArray>("customer");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << QByteArray("null") << "Walk-in Customer";
        QTest::newRow("no name") << QByteArray("{\"mobile\":\"98\"}") << "Walk-in Customer";
        QTest::newRow("null name") << QByteArray("{\"name\":null}") << "Walk-in Customer";
        QTest::newRow("empty name") << QByteArray("{\"name\":\"\",\"mobile\":\"98\"}") << "Walk-in Customer";
        QTest::newRow("named walk-in") << QByteArray("{\"name\":\"Walk-in Customer\",\"mobile\":\"98\"}")
                                       << "Walk-in Customer";
        QTest::newRow("name and mobile") << QByteArray("{\"name\":\"Asha\",\"mobile\":\"98\"}") << "Asha (98)";
        QTest::newRow("mobile as number") << QByteArray("{\"name\":\"Asha\",\"mobile\":9876543210}")
                                          << "Asha (9876543210)";
        QTest::newRow("no mobile: trailing space") << QByteArray("{\"name\":\"Asha\"}") << "Asha ";
        QTest::newRow("empty mobile") << QByteArray("{\"name\":\"Asha\",\"mobile\":\"\"}") << "Asha ";
        QTest::newRow("not a record") << QByteArray("[\"Asha\"]") << "Walk-in Customer";
    }

    void customerLabels()
    {
        QFETCH(QByteArray, customer);
        QFETCH(QString, label);
        const Json record = Json::parse(customer.constData());
        QCOMPARE(customerLabel(record), label);
        const QString text = generateReceiptText(kTitle, "T1", cart(), record, ticketTime());
        // Index 6 is the customer line, two below the slot, with the date between them.
        QCOMPARE(text.split(u'\n').at(6), "Customer: " + label);
    }

    // Lines may come from another terminal with any type in qty / sent_qty.
    void unsentQuantities_data()
    {
        // The result is qty minus sent_qty. A qty that is missing or not a whole number counts as
        // 1, and a sent_qty that is missing or unusable as 0, so "two" and true give 1 - 0 = 1.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<qint64>("unsent");
        QTest::newRow("integers") << QByteArray("{\"qty\":3,\"sent_qty\":1}") << qint64(2);
        QTest::newRow("all sent") << QByteArray("{\"qty\":2,\"sent_qty\":2}") << qint64(0);
        // The result is not held at zero: a negative one means that the kitchen was told of more
        // than is now ordered.
        QTest::newRow("sent above qty") << QByteArray("{\"qty\":2,\"sent_qty\":3}") << qint64(-1);
        QTest::newRow("numeric texts") << QByteArray("{\"qty\":\"3\",\"sent_qty\":\"1\"}") << qint64(2);
        QTest::newRow("both missing") << QByteArray("{}") << qint64(1);
        QTest::newRow("sent null") << QByteArray("{\"qty\":4,\"sent_qty\":null}") << qint64(4);
        QTest::newRow("qty a whole double") << QByteArray("{\"qty\":2.0}") << qint64(2); // as the totals count it
        QTest::newRow("qty a fraction") << QByteArray("{\"qty\":2.5}") << qint64(1);
        QTest::newRow("qty not numeric") << QByteArray("{\"qty\":\"two\",\"sent_qty\":true}") << qint64(1);
        QTest::newRow("hex is not decimal") << QByteArray("{\"qty\":\"0x10\"}") << qint64(1);
        // The quantity is held at 1000000000000 before 5 is added by subtracting -5. Without the
        // bound that subtraction would overflow a signed 64-bit integer, which is undefined in
        // C++.
        QTest::newRow("absurd counts are bounded") << QByteArray("{\"qty\":9223372036854775807,\"sent_qty\":-5}")
                                                   << qint64(1'000'000'000'005);
        QTest::newRow("not an object") << QByteArray("[3]") << qint64(1);
    }

    void unsentQuantities()
    {
        QFETCH(QByteArray, line);
        QFETCH(qint64, unsent);
        QCOMPARE(unsentQtyOf(Json::parse(line.constData())), unsent);
    }

    // The picked items carry just a name and the unsent count. The name is whole here; shortening
    // it to the column belongs to printing.
    void sentItemsAreTheTicketLines()
    {
        QCOMPARE(json::encode(sentItems(cart())),
                 QByteArray("[{\"name\":\"Paneer Butter Masala\",\"qty\":2},"
                            "{\"name\":\"Chicken Tikka Masala with Butter Naan and Rai\",\"qty\":1}]"));
        QVERIFY(hasUnsentItems(cart()));
        // The second line has 1 - 5 = -4, and a negative difference is not an unsent item.
        QVERIFY(!hasUnsentItems(parse("[{\"qty\":2,\"sent_qty\":2},{\"qty\":1,\"sent_qty\":5}]")));
        QVERIFY(!hasUnsentItems(Json::array()));
        // A single object where a list of lines is expected counts as having no items, although
        // its qty of 1 would be unsent as a line.
        QVERIFY(!hasUnsentItems(parse("{\"qty\":1}")));
    }

    // Marks the cart with its own unsent lines, the plain case in which nothing changed in
    // between.
    void markingSetsSentToQty()
    {
        const Json before = cart();
        const Json marked = markSent(before, linesToSend(before));
        QCOMPARE(marked.size(), before.size());
        for (size_t i = 0; i < marked.size(); ++i) {
            QCOMPARE(marked.at(i).at("sent_qty"), marked.at(i).at("qty"));
            // Nothing else on the line changes.
            Json rest = marked[i];
            // sent_qty is taken out of copies of both lines, and the rest is compared as encoded
            // text, which also notices a changed value kind such as 2 turning into "2".
            Json original = before[i];
            rest.erase("sent_qty");
            original.erase("sent_qty");
            QCOMPARE(json::encode(rest), json::encode(original));
        }
        QVERIFY(!hasUnsentItems(marked));
        QCOMPARE(json::encode(before), json::encode(cart())); // the input is not touched

        // A count kept as text is marked in the same kind, so the terminal that sent it reads it back.
        const Json textQty = markSent(parse("[{\"id\":1,\"qty\":\"3\"}]"), parse("[{\"id\":1,\"qty\":\"3\"}]"));
        QCOMPARE(json::encode(textQty), QByteArray("[{\"id\":1,\"qty\":\"3\",\"sent_qty\":\"3\"}]"));
    }

    // The printer is reached asynchronously; the cart may change meanwhile.
    void markingOnlyCoversWhatWasPrinted()
    {
        // Taken before the cart changes, as it would be when the ticket goes to the printer. It
        // remembers Paneer with a quantity of 3 and the chicken dish with 1.
        const Json sent = linesToSend(cart());
        Json now = cart();
        now.erase(now.begin());         // Masala Dosa removed: positions move
        now[0]["qty"] = 5;              // two more Paneer ordered
        now[1]["qty"] = 4;              // ... and another terminal already sent them
        now[1]["sent_qty"] = 4;
        now.push_back(parse("{\"id\":4,\"name\":\"Lassi\",\"qty\":1,\"sent_qty\":0,\"variant\":\"base\",\"notes\":\"\"}"));
        // A line with the same dish but other notes is another line.
        now.push_back(parse("{\"id\":2,\"name\":\"Paneer Butter Masala\",\"qty\":1,\"sent_qty\":0,\"variant\":\"Full\","
                            "\"notes\":\"\"}"));

        // The sent lines have to be found again by what they are. By position, the mark for Paneer
        // would land on the chicken dish, because the first line was removed.
        const Json marked = markSent(now, sent);
        // The mark is the quantity at printing time. Using the present 5 would lose the two
        // portions ordered since, which no ticket has shown.
        QCOMPARE(marked.at(0).at("sent_qty"), Json(3)); // the 3 it had when printed
        QCOMPARE(marked.at(1).at("sent_qty"), Json(4)); // never lowered to the 1 printed
        QCOMPARE(marked.at(2).at("sent_qty"), Json(0));
        QCOMPARE(marked.at(3).at("sent_qty"), Json(0));
        // What the next ticket owes: Paneer 5 - 3 = 2, the Lassi, and the Paneer without notes.
        // The chicken dish has 4 - 4 = 0 and is left out.
        QCOMPARE(json::encode(sentItems(marked)),
                 QByteArray("[{\"name\":\"Paneer Butter Masala\",\"qty\":2},{\"name\":\"Lassi\",\"qty\":1},"
                            "{\"name\":\"Paneer Butter Masala\",\"qty\":1}]"));
    }

    // Cart texts come from the network: no printer command may ride in them.
    void controlCharactersDoNotReachThePrinter()
    {
        // The escapes are doubled so that the JSON parser makes the control characters. A real
        // zero byte in this literal would end the C string early.
        const Json lines = parse("[{\"name\":\"Tea\\u001bp\\u0000\\u0019\\u00fa\",\"qty\":1,"
                                 "\"notes\":\"one\\ntwo\\u001dVB\\u0000\\u009b\"}]");
        const Json customer = parse("{\"name\":\"A\\rB\",\"mobile\":\"1\\t2\"}");
        // Name, notes, customer, mobile and slot each carry a control character, since each of
        // them reaches the paper by its own line.
        const QByteArray bytes = generateReceiptText(kTitle, "T\n1", lines, customer, ticketTime()).toUtf8();
        const QByteArray body = bytes.chopped(4); // the cut command is the only one
        // Line ends are allowed because the ticket makes them itself. The cast matters where char
        // is signed: the UTF-8 bytes of a letter like ú would otherwise be negative and look
        // smaller than 0x20.
        for (char c : body)
            QVERIFY2(c == '\n' || uchar(c) >= 0x20, QByteArray::number(uchar(c), 16).constData());
        QVERIFY(body.contains("Table/Type: T 1\n"));
        QVERIFY(body.contains("Customer: A B (1 2)\n"));
        // Each control character becomes one space, so "Tea", escape, "p", zero and 0x19 give "Tea
        // p" and two spaces. The two bytes after them are the letter ú, which is no control
        // character and stays.
        QVERIFY(body.contains("Tea p  \xC3\xBA "));
        // The line break inside the notes turns into a space too, so a note cannot start a ticket
        // line of its own.
        QVERIFY(body.contains("  * one two VB  \n"));
    }

    // A QString counts UTF-16 units, and the character after the 37 letters takes two of them. A
    // plain cut at 38 would keep half of it, so the name ends at 37 and is padded with 3 spaces to
    // the 40 of its column.
    void longNameIsNotCutInsideACharacter()
    {
        // 37 letters, then a character outside the basic plane at the cut.
        const QString name = QString(37, u'a') + QString::fromUtf8("\xF0\x9F\x8D\x9B") + "bbbb";
        Json lines = Json::array();
        lines.push_back(parse("{\"qty\":1}"));
        lines[0]["name"] = name.toStdString();
        const QString text = generateReceiptText(kTitle, "T1", lines, nullptr, ticketTime());
        // Index 10 is the first item: after the customer at 6 come a rule, the column heads and
        // another rule.
        const QString itemLine = text.split(u'\n').at(10);
        QCOMPARE(itemLine, QString(37, u'a') + QString(3, u' ') + QString(7, u' ') + "1");
        // These three bytes are the replacement character in UTF-8, a sign that a character was
        // broken on the way.
        QVERIFY(!text.toUtf8().contains("\xEF\xBF\xBD"));
    }

    // The caller's padding is stripped before the title is centred. 11 characters leave 48 - 11 =
    // 37, half of which rounds down to 18 leading spaces; 4 characters leave 44 and get 22.
    // Nothing is added on the right, and a title of 50 has no room and is left alone.
    void titleIsCentredAgain_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("line");
        QTest::newRow("padded by the caller") << "      *** KOT ***   " << QString(18, u' ') + "*** KOT ***";
        QTest::newRow("odd room rounds down") << "ABCD" << QString(22, u' ') + "ABCD";
        QTest::newRow("48 or more: as it is") << QString(50, u'x') << QString(50, u'x');
    }

    void titleIsCentredAgain()
    {
        QFETCH(QString, title);
        QFETCH(QString, line);
        // Index 2 is the title, after the empty start and the first rule.
        QCOMPARE(generateReceiptText(title, "T1", cart(), nullptr, ticketTime()).split(u'\n').at(2), line);
    }

    // A dish lowered or deleted after its ticket: the next ticket lists it
    // under "CANCELLED" after the new items, with its notes; a ticket of
    // cancellations alone is allowed; afterwards the kitchen's count follows
    // and a deleted dish is gone.
    void cancellationsReachTheKitchen()
    {
        // Lowered from 3 to 1 (2 cancelled), deleted after 1 was sent, and one new dish.
        const Json slot = parse("[{\"id\":2,\"name\":\"Paneer Tikka (Half)\",\"qty\":1,\"sent_qty\":3,"
                                "\"variant\":\"Half\",\"notes\":\"no onion\"},"
                                "{\"id\":5,\"name\":\"Masala Papad\",\"qty\":0,\"sent_qty\":1,\"variant\":\"base\",\"notes\":\"\"},"
                                "{\"id\":7,\"name\":\"Sweet Lassi\",\"qty\":2,\"sent_qty\":0,\"variant\":\"base\",\"notes\":\"\"}]");
        // The differences are 1 - 3 = -2, 0 - 1 = -1 and 2 - 0 = 2, so the slot has both
        // cancellations and a new dish.
        QVERIFY(hasKitchenNews(slot));
        QCOMPARE(linesToCancel(slot).size(), size_t(2));
        // A line counts as cancelled only when nothing of it is ordered any more. The lowered dish
        // still has one portion, so it is to be cancelled in part and yet remains an ordinary
        // line.
        QVERIFY(isCancelledLine(slot[1]) && !isCancelledLine(slot[0]));
        QCOMPARE(orderedLines(slot).size(), size_t(2)); // the deleted dish is on no bill
        const QString text = generateReceiptText("*** KOT ***", "T4", slot, Json(), ticketTime());
        const QByteArray dashes(48, '-');
        // Cancellations are laid out differently from items: the count comes first with a minus
        // sign, so that they are not mistaken for new orders in the quantity column.
        const QByteArray body = "ITEM" + sp(36) + sp(5) + "QTY\n" + dashes + "\n"
            + "Sweet Lassi" + sp(29) + sp(7) + "2\n"
            + "CANCELLED\n"
            + "-2  Paneer Tikka (Half)\n"
            + "  * no onion\n"
            + "-1  Masala Papad\n"
            + dashes + "\n\n\n\n" + QByteArray::fromHex("1d564200");
        // Only the end is compared, since the head of the ticket is covered by ticketBytes(). On
        // failure the whole text is shown.
        QVERIFY2(text.toUtf8().endsWith(body), qPrintable(text));

        // Unlike markSent() on its own, this may also lower a count. With the cancelled lines
        // given, Paneer goes from 3 to 1, the Papad line is removed, and the Lassi rises from 0 to
        // 2.
        const Json after = markPrinted(slot, linesToSend(slot), linesToCancel(slot));
        QCOMPARE(QString::fromUtf8(json::encode(after)),
                 QString("[{\"id\":2,\"name\":\"Paneer Tikka (Half)\",\"qty\":1,\"sent_qty\":1,\"variant\":\"Half\","
                         "\"notes\":\"no onion\"},"
                         "{\"id\":7,\"name\":\"Sweet Lassi\",\"qty\":2,\"sent_qty\":2,\"variant\":\"base\",\"notes\":\"\"}]"));
        // Marking must settle everything that was printed, or the same cancellation would be
        // printed again on the next ticket.
        QVERIFY(!hasKitchenNews(after));

        // Cancellations alone still make a ticket; a slot with nothing new, none.
        const Json onlyCancelled = parse("[{\"id\":5,\"name\":\"Masala Papad\",\"qty\":0,\"sent_qty\":2}]");
        QVERIFY(hasKitchenNews(onlyCancelled));
        QVERIFY(generateReceiptText("*** KOT ***", "T4", onlyCancelled, Json(), ticketTime())
                    .contains("CANCELLED\n-2  Masala Papad\n"));
        // The only line was a deleted dish, and once the kitchen has been told, nothing is left in
        // the slot.
        QVERIFY(markPrinted(onlyCancelled, linesToSend(onlyCancelled), linesToCancel(onlyCancelled)).empty());
        // Without cancellations the ticket is the one it always was.
        QCOMPARE(generateReceiptText("*** KOT ***", "T4", cart(), Json(), ticketTime()).contains("CANCELLED"), false);
    }

    // The dish is added again before the next ticket: the cancellation shrinks
    // to what is really off, and a dish deleted before any ticket simply goes.
    void cancellationFollowsTheDish()
    {
        // One dish was sent and the other was not, which decides what removing them does: the sent
        // one must stay until the kitchen hears of it.
        Json lines = parse("[{\"id\":5,\"name\":\"Masala Papad\",\"qty\":2,\"sent_qty\":2},"
                           "{\"id\":6,\"name\":\"Jeera Rice\",\"qty\":1,\"sent_qty\":0}]");
        // Removed from the back, so that index 0 still means the Papad afterwards. The rice was
        // never sent and disappears at once.
        MasterCarts::removeLine(lines, 1);
        // The kitchen has two of these, so the line stays with a qty of 0 and its sent_qty of 2,
        // from which the cancellation is worked out.
        MasterCarts::removeLine(lines, 0);
        QCOMPARE(QString::fromUtf8(json::encode(lines)), QString("[{\"id\":5,\"name\":\"Masala Papad\",\"qty\":0,\"sent_qty\":2}]"));
        lines[0]["qty"] = 1; // one ordered again
        // Two were sent and one is ordered again, so only 2 - 1 = 1 is still to be cancelled.
        QCOMPARE(cancelledQtyOf(lines[0]), qint64(1));
        QVERIFY(!isCancelledLine(lines[0]));
    }
};

// These tests use no windows, so a main() without GUI is enough; the moc output is included after
// the class because Q_OBJECT stands in a .cpp file.
QTEST_GUILESS_MAIN(TestKitchenTicket)
#include "test_kitchen_ticket.moc"
