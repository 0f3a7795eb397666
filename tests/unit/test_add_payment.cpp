/*
 * Drives AddPaymentScreenState against a scripted HTTP server, a switchable network and a real
 * SQLite queue, checking the messages shown, the bodies posted and the rows stored. Before each
 * test init() builds the terminal and scripts the customer list; openScreen() waits for the load,
 * fill() enters the form and submitPayment() starts the work. Server answers and the network kind
 * must be set before the step that meets them. Payloads are compared as exact text, once kHead has
 * picked out the offline_id, which differs on each run.
 */
#include "add_payment_screen.h"
#include "dashboard_screen.h"
#include "db_helper.h"
#include "platform/connectivity_monitor.h"
#include "platform/secret_store.h"
#include "platform/service_registry.h"
#include "preferences.h"
#include "scripted_http_server.h"
#include "terminal_fixture.h"
#include "test_env.h"

#include <QCoroTask>
#include <QRegularExpression>
#include <QtTest>

namespace {

// One id is a number and the other a string, and so are the two balances in reverse, so both JSON
// forms are covered. The screen hands ids out as text: "11" and "c-12".
const QByteArray kPosData = R"({"success":true,"products":[{"id":1,"name":"Milk"}],)"
                            R"("customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"},)"
                            R"({"id":"c-12","name":"Asha","ledger_balance":0}]})";

// The payload up to and including "customer_id", with the id it was sent under.
const QRegularExpression kHead(R"re(^\{"offline_id":"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})",)re");

} // namespace

// The Direct-Pay tab: customers, validation, the payload, and the online
// and offline paths against a scripted server and a real SQLite queue.
class TestAddPayment : public QObject, TerminalFixture
{
    Q_OBJECT

    std::unique_ptr<AddPaymentScreenState> openScreen()
    {
        // Constructing the screen is what starts the load, so the network kind, cache and server
        // answers have to be in place by now.
        auto screen = std::make_unique<AddPaymentScreenState>();
        // A timeout only warns: QVERIFY returns without a value and so cannot be used in a
        // function that returns one. The screen is handed back still loading, for the test's own
        // checks to judge.
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 5000))
            qWarning("customers did not load");
        return screen;
    }

    Preferences &prefs() { return *services->preferences(); }

    // The payment rows as stored in the profile's database file, read through
    // a second connection so nothing cached in the screen's helper counts.
    QList<DatabaseHelper::PendingRow> storedPayments()
    {
        DatabaseHelper reader(profile->dataDir());
        const auto rows = reader.getPendingPayments();
        return rows ? *rows : QList<DatabaseHelper::PendingRow>{};
    }

    static void fill(AddPaymentScreenState &s, const QString &customer, const QString &amount,
                     const QString &remarks = {})
    {
        // An empty customer leaves the screen without a selection instead of selecting an empty
        // id.
        if (!customer.isEmpty())
            s.selectCustomer(customer);
        s.setAmountText(amount);
        s.setRemarksText(remarks);
    }

    // A failed QCOMPARE here records the failure but returns only from this helper, so the calling
    // test runs on. Callers pick "upi" or "card" beforehand, which makes the return to "cash" a
    // real change.
    static void verifyFormReset(const AddPaymentScreenState &s)
    {
        QCOMPARE(s.amountText(), QString());
        QCOMPARE(s.remarksText(), QString());
        QCOMPARE(s.selectedCustomerId(), QString());
        QCOMPARE(s.type(), QString("payment"));
        QCOMPARE(s.paymentMethod(), QString("cash"));
        QVERIFY(!s.submitting());
    }

private slots:
    void init()
    {
        setUpTerminal();
        // Scripted after setUpTerminal(), since the server is used here. Opening a screen online
        // costs one of these requests, which later tests include in their counts.
        server->respond("GET", "pos/data", 200, kPosData);
    }

    void cleanup()
    {
        tearDownTerminal();
    }

    void customersComeFromCacheThenServer()
    {
        // waitFor() runs the event loop until the write has finished, so the screen below finds
        // the cache.
        QCoro::waitFor(prefs().setString("offline_pos_data", R"({"products":[],"customers":[{"id":7,"name":"Cached","ledger_balance":"12.50"}]})"));

        // Offline: the cache alone, labels with the balance as stored.
        network->setKinds({"none"});
        {
            // The inner scope destroys this screen before the network comes back, leaving a single
            // screen alive in the online half.
            auto screen = openScreen();
            QCOMPARE(screen->customersForView().size(), 1);
            const QVariantMap entry = screen->customersForView().at(0).toMap();
            QCOMPARE(entry.value("id").toString(), QString("7"));
            QCOMPARE(entry.value("label").toString(), QString("Cached (Bal: ₹12.50)"));
            QVERIFY(server->requestsTo("GET", "pos/data").isEmpty());
        }

        // Online: the server's list replaces it and is written back as the
        // cache, retiring the selling screen's binary copy of the old one.
        QCoro::waitFor(prefs().setString("offline_pos_data_snapshot", QString(32, 'a')));
        network->setKinds({"wifi"});
        // Built directly, because openScreen() would return only after loading ended and the
        // cached list of one entry could no longer be seen.
        auto screen = std::make_unique<AddPaymentScreenState>();
        QCOMPARE(screen->customersForView().size(), 1); // the cache is shown before the answer
        QTRY_COMPARE(screen->customersForView().size(), 2);
        QCOMPARE(screen->customersForView().at(0).toMap().value("label").toString(), QString("Ramesh Kumar (Bal: ₹500)"));
        QCOMPARE(screen->customersForView().at(1).toMap().value("id").toString(), QString("c-12"));
        // Only products and customers are kept, "success" is dropped, and the JSON types survive:
        // id 11 stays a number, balance "500" a string. There is no waiting here, so the cache
        // must already be written when the list shows two entries.
        QCOMPARE(prefs().getString("offline_pos_data").value_or(QString()),
                 QString(R"({"products":[{"id":1,"name":"Milk"}],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"},{"id":"c-12","name":"Asha","ledger_balance":0}]})"));
        QVERIFY(!prefs().containsKey("offline_pos_data_snapshot"));
    }

    void noCacheAndNoServerLeavesAnEmptyList()
    {
        // A cache that does not decode is ignored and kept; the server fails too.
        QCoro::waitFor(prefs().setString("offline_pos_data", "{not json"));
        // init() has scripted a 200 for this request; it is withdrawn so that the screen meets the
        // 500.
        server->forget("GET", "pos/data");
        server->respond("GET", "pos/data", 500, "oops");
        auto screen = openScreen();
        QVERIFY(screen->customersForView().isEmpty());
        QCOMPARE(prefs().getString("offline_pos_data").value_or(QString()), QString("{not json"));
        // The amount is valid, which leaves the missing customer as the sole reason for refusal.
        screen->setAmountText("10");
        QSignalSpy snack(screen.get(), &AddPaymentScreenState::snackBar);
        screen->submitPayment();
        QCOMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("Please select a customer!"));

        network->setKinds({"none"});
        // With neither cache nor network there is nothing to load from, yet loading() must still
        // turn false.
        QCoro::waitFor(prefs().remove("offline_pos_data"));
        auto offline = openScreen();
        QVERIFY(!offline->loading());
        QVERIFY(offline->customersForView().isEmpty());
    }

    void validation_data()
    {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("message");
        QTest::newRow("no customer") << "" << "10" << "Please select a customer!";
        // Both fields are wrong here, which fixes the order of the checks: customer first, then
        // amount.
        QTest::newRow("no customer beats a bad amount") << "" << "abc" << "Please select a customer!";
        QTest::newRow("zero") << "11" << "0" << "Enter a valid amount!";
        QTest::newRow("negative") << "11" << "-5" << "Enter a valid amount!";
        QTest::newRow("a word") << "11" << "five" << "Enter a valid amount!";
        QTest::newRow("empty") << "11" << "" << "Enter a valid amount!";
        // Infinity is greater than zero, so a check for a positive amount alone would let it
        // through.
        QTest::newRow("not finite") << "11" << "inf" << "Enter a valid amount!";
    }

    void validation()
    {
        QFETCH(QString, customer);
        QFETCH(QString, amount);
        QFETCH(QString, message);
        // Submitting takes a different path online and offline; the entries must be refused before
        // either one starts.
        for (const bool online : {true, false}) {
            network->setKinds({online ? "ethernet" : "none"});
            auto screen = openScreen();
            fill(*screen, customer, amount, "note");
            QSignalSpy snack(screen.get(), &AddPaymentScreenState::snackBar);
            screen->submitPayment();
            // Read straight after the call, without waiting: a refusal is reported before
            // submitPayment() returns.
            QCOMPARE(snack.count(), 1);
            QCOMPARE(snack.at(0).at(0).toString(), message);
            QCOMPARE(snack.at(0).at(1).toString(), QString("error"));
            QVERIFY(!screen->submitting());
            QCOMPARE(screen->amountText(), amount); // nothing is cleared
            QCOMPARE(screen->remarksText(), QString("note"));
        }
        // That nothing was sent cannot be waited for, so a stray request gets a moment to arrive
        // before the counts are read.
        QTest::qWait(50);
        QVERIFY(server->requestsTo("POST", "pos/direct-payment").isEmpty());
        QVERIFY(storedPayments().isEmpty());
    }

    void paymentIsSentAndTheFormResets()
    {
        server->respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        auto screen = openScreen();
        fill(*screen, "11", "12.50", "  cash at counter \t");
        screen->setPaymentMethod("upi");
        QSignalSpy snack(screen.get(), &AddPaymentScreenState::snackBar);
        screen->submitPayment();
        // The flag must be up as soon as the call returns, since it is the state the second press
        // below runs into.
        QVERIFY(screen->submitting());
        screen->submitPayment(); // a second press while sending does nothing
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("Transaction Recorded Successfully!"));
        QCOMPARE(snack.at(0).at(1).toString(), QString("success"));
        verifyFormReset(*screen);

        const auto sent = server->requestsTo("POST", "pos/direct-payment");
        QCOMPARE(sent.size(), 1);
        // The id is captured from the body and put back into the expected text, so everything
        // else, key order and number format included, is compared exactly: "12.50" goes out as
        // 12.5.
        const QRegularExpressionMatch head = kHead.match(QString::fromUtf8(sent.at(0).body));
        QVERIFY2(head.hasMatch(), sent.at(0).body.constData());
        QCOMPARE(sent.at(0).body, ("{\"offline_id\":\"" + head.captured(1) + "\",\"customer_id\":\"11\",\"type\":\"payment\","
                                   "\"amount\":12.5,\"remarks\":\"cash at counter\",\"payment_method\":\"upi\"}").toUtf8());
        // The balances are reloaded.
        QTRY_COMPARE(server->requestsTo("GET", "pos/data").size(), 2);
        QVERIFY(storedPayments().isEmpty());
    }

    void chargeHasNoPaymentMethod()
    {
        server->respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        auto screen = openScreen();
        // A method is chosen first to show that a charge leaves the payment_method key out
        // altogether, whatever was selected.
        screen->setPaymentMethod("card");
        fill(*screen, "c-12", "3", "   ");
        screen->setType("adjustment_charge");
        QCOMPARE(screen->amountText(), QString("3")); // switching keeps the entries
        QCOMPARE(screen->selectedCustomerId(), QString("c-12"));
        screen->submitPayment();
        // The first request is the customer list from opening the screen, the second is the post.
        QVERIFY(server->waitForRequests(2));
        const QByteArray body = server->requestsTo("POST", "pos/direct-payment").at(0).body;
        const QRegularExpressionMatch head = kHead.match(QString::fromUtf8(body));
        QVERIFY2(head.hasMatch(), body.constData());
        QCOMPARE(body, ("{\"offline_id\":\"" + head.captured(1)
                        + "\",\"customer_id\":\"c-12\",\"type\":\"adjustment_charge\",\"amount\":3.0,\"remarks\":\"\"}").toUtf8());
        // The reset follows the server's answer, so it is polled for; the type falls back from the
        // charge to "payment".
        QTRY_COMPARE(screen->type(), QString("payment"));
    }

    void refusalKeepsTheEntries_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("refused") << 422 << false << "Failed: Customer not found";
        // The body is the same as in the 422 row, but for a 500 the status is shown and the
        // server's message is not.
        QTest::newRow("server error") << 500 << false << "Failed: Server error: 500";
        // The status is unused when the connection is dropped. Checks compare only the start of
        // the message, because the rest varies with the error.
        QTest::newRow("network failure") << 0 << true << "Failed: Failed to process payment: ";
    }

    void refusalKeepsTheEntries()
    {
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(QString, prefix);
        if (drop)
            server->on("POST", "pos/direct-payment", ScriptedHttpServer::Answer::drop());
        else
            server->respond("POST", "pos/direct-payment", status, R"({"success":false,"message":"Customer not found"})");
        auto screen = openScreen();
        fill(*screen, "11", "40", "advance");
        screen->setPaymentMethod("card");
        QSignalSpy snack(screen.get(), &AddPaymentScreenState::snackBar);
        screen->submitPayment();
        QTRY_COMPARE(snack.count(), 1);
        QVERIFY2(snack.at(0).at(0).toString().startsWith(prefix), qPrintable(snack.at(0).at(0).toString()));
        QCOMPARE(snack.at(0).at(1).toString(), QString("error"));
        QVERIFY(!screen->submitting());
        QCOMPARE(screen->amountText(), QString("40"));
        QCOMPARE(screen->remarksText(), QString("advance"));
        QCOMPARE(screen->selectedCustomerId(), QString("11"));
        QCOMPARE(screen->paymentMethod(), QString("card"));
        // Even a dropped connection does not queue the payment while the network counts as up; the
        // entries stay in the form instead.
        QVERIFY(storedPayments().isEmpty());
    }

    void offlinePaymentIsQueuedAndSyncedUnchanged()
    {
        // Opened while still online so that the customers load; the network goes away only before
        // submitting.
        auto screen = openScreen();
        network->setKinds({"none"});
        fill(*screen, "11", "250", " by cheque ");
        // Switching to a charge and back must leave no trace: the payload below has type "payment"
        // and its method.
        screen->setType("adjustment_charge");
        screen->setType("payment");
        screen->setPaymentMethod("card");
        QSignalSpy snack(screen.get(), &AddPaymentScreenState::snackBar);
        screen->submitPayment();
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snack.at(0).at(0).toString(), QString("No Internet! Transaction saved offline. It will sync automatically."));
        QCOMPARE(snack.at(0).at(1).toString(), QString("offline"));
        verifyFormReset(*screen);
        QVERIFY(server->requestsTo("POST", "pos/direct-payment").isEmpty());

        const auto rows = storedPayments();
        QCOMPARE(rows.size(), 1);
        const QRegularExpressionMatch head = kHead.match(rows.at(0).payload);
        QVERIFY2(head.hasMatch(), qPrintable(rows.at(0).payload));
        // The row's own id must equal the one inside the payload, as both name the same
        // transaction.
        QCOMPARE(rows.at(0).offlineId, head.captured(1));
        const QString expected = "{\"offline_id\":\"" + head.captured(1) + "\",\"customer_id\":\"11\",\"type\":\"payment\","
                                 "\"amount\":250.0,\"remarks\":\"by cheque\",\"payment_method\":\"card\"}";
        QCOMPARE(rows.at(0).payload, expected);
        // The payment screen is gone before the network returns, so the dashboard alone can send
        // the row.
        screen.reset();

        // The home's sync later sends the stored record as it is.
        server->respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        DashboardScreenState dashboard;
        // The spy is attached before the network changes, or an early signal could be missed.
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        network->setKinds({"ethernet"});
        QVERIFY(finished.wait(10000));
        const auto sent = server->requestsTo("POST", "pos/direct-payment");
        QCOMPARE(sent.size(), 1);
        // The same text, offline_id included, shows that the record is not rebuilt for sending.
        QCOMPARE(QString::fromUtf8(sent.at(0).body), expected);
        QVERIFY(storedPayments().isEmpty());
    }

    void screenClosedWhileSending()
    {
        ScriptedHttpServer::Answer slow;
        slow.body = R"({"success":true})";
        slow.delayMs = 200;
        server->on("POST", "pos/direct-payment", slow);
        auto screen = openScreen();
        fill(*screen, "11", "5");
        screen->submitPayment();
        // Waits for the list request and the post, so the screen is destroyed with the post under
        // way and its answer held back for 200 ms.
        QVERIFY(server->waitForRequests(2));
        screen.reset();
        QTest::qWait(400); // the answer arrives for a screen that is gone
        // The one request is from opening the screen; a screen still alive would have reloaded the
        // balances and made it two.
        QCOMPARE(server->requestsTo("GET", "pos/data").size(), 1);
    }
};

// The class with Q_OBJECT is defined in this .cpp, so its moc output has to be included below,
// after the class.
QTEST_MAIN(TestAddPayment)
#include "test_add_payment.moc"
