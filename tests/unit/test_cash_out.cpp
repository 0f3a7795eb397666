/*
 * Drives the cash-out screen state against a scripted HTTP server, a switchable connectivity
 * source and the on-disk store of pending payments. A test sets the field texts, submits, and then
 * compares the messages emitted, the requests the server received and the rows left on disk. The
 * stats answer is registered before each test, because opening a screen loads it at once. The last
 * test carries a queued row from the cash-out screen to the dashboard, whose sync sends it and
 * empties the store.
 */
#include "cash_out_screen.h"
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

// The entries of `logs` that are not records are skipped.
const QByteArray kStats = R"({"success":true,"stats":{"cash":"500.00","upi":120.5,"card":0},"logs":[7,"x",null,)"
                          R"({"remarks":"Bank Deposit","created_at":"2026-12-15T21:30:00","amount":"200"},)"
                          R"({"created_at":"","amount":50.5},)"
                          R"({"remarks":"Tea and snacks for the whole team this week","created_at":"garbage","amount":"x"}]})";

// Takes the first argument of each recorded signal, which is the message. The second argument is
// its kind, such as "error" or "offline", and the tests compare it separately.
QStringList snackTexts(const QSignalSpy &spy)
{
    QStringList texts;
    for (const auto &call : spy)
        texts << call.at(0).toString();
    return texts;
}

} // namespace

// The Cash Out tab: drawer cash and history from the day's stats, the
// transfer form, the over-cash warning, and the online and offline paths.
class TestCashOut : public QObject, TerminalFixture
{
    Q_OBJECT

    std::unique_ptr<CashOutScreenState> openScreen()
    {
        // The state starts loading by itself, so wait until that is over before a test looks at
        // it. A timeout only warns, since QVERIFY returns without a value and cannot be used in a
        // function that returns one.
        auto screen = std::make_unique<CashOutScreenState>();
        if (!QTest::qWaitFor([&] { return !screen->loading(); }, 5000))
            qWarning("stats did not load");
        return screen;
    }

    QList<DatabaseHelper::PendingRow> storedPayments()
    {
        // A second helper on the same data folder reads what was really stored, not what the
        // screen holds in memory. A read that yields no value becomes an empty list.
        DatabaseHelper reader(profile->dataDir());
        const auto rows = reader.getPendingPayments();
        return rows ? *rows : QList<DatabaseHelper::PendingRow>{};
    }

private slots:
    void init()
    {
        setUpTerminal();
        // An answer stays in force for later requests until another one follows it. Tests that
        // need a different first answer must call forget() before they register theirs.
        server->respond("GET", "pos/daily-stats", 200, kStats);
    }

    void cleanup()
    {
        tearDownTerminal();
    }

    void drawerCashAndHistory()
    {
        auto screen = openScreen();
        // The cash comes as the string "500.00" and the UPI figure as the number 120.5, so both
        // forms must be accepted.
        QCOMPARE(screen->cashText(), QString("₹500.00"));
        QCOMPARE(screen->stats().at("upi"), Json(120.5));
        const QVariantList logs = screen->logsForView();
        // Six entries are sent. The 7, the "x" and the null are dropped, which leaves the three
        // objects in their order.
        QCOMPARE(logs.size(), 3);
        const auto row = [&](int i, const char *key) { return logs.at(i).toMap().value(key).toString(); };
        QCOMPARE(row(0, "remarks"), QString("Bank Deposit"));
        QCOMPARE(row(0, "timeText"), QString("09:30 PM")); // no zone: already local
        QCOMPARE(row(0, "amountText"), QString("- ₹200.00"));
        // This entry has no remarks, so the default label appears. Its empty created_at gives an
        // empty time, not an error.
        QCOMPARE(row(1, "remarks"), QString("Cash Out"));
        QCOMPARE(row(1, "timeText"), QString());
        QCOMPARE(row(1, "amountText"), QString("- ₹50.50"));
        QCOMPARE(row(2, "remarks"), QString("Tea and snacks for the whole team this week"));
        QCOMPARE(row(2, "timeText"), QString());
        // The amount "x" cannot be read as a number and counts as zero, but the row itself is
        // kept.
        QCOMPARE(row(2, "amountText"), QString("- ₹0.00"));
    }

    void failedOrPartialAnswers()
    {
        // A failed reload keeps what is shown, with no message.
        server->respond("GET", "pos/daily-stats", 500, "down"); // after the first answer
        auto screen = openScreen();
        QSignalSpy snack(screen.get(), &CashOutScreenState::snackBar);
        screen->fetchStats();
        // Loading is already true when fetchStats() returns, so the wait below cannot pass before
        // the reload has begun.
        QVERIFY(screen->loading());
        QTRY_VERIFY(!screen->loading());
        // One request came from opening the screen and one from the reload. This proves the 500
        // answer was really fetched before the old figures are compared.
        QCOMPARE(server->requestsTo("GET", "pos/daily-stats").size(), 2);
        QCOMPARE(screen->cashText(), QString("₹500.00"));
        QCOMPARE(screen->logsForView().size(), 3);
        QCOMPARE(snack.count(), 0);

        // First load failing: zeros and an empty history.
        server->forget("GET", "pos/daily-stats");
        // The HTTP status is 200 here, so it is the success flag alone that makes this a failed
        // load.
        server->respond("GET", "pos/daily-stats", 200, R"({"success":false,"message":"no"})");
        // This needs a new screen, because the first one still holds figures that a failed load
        // would keep.
        auto failed = openScreen();
        QCOMPARE(failed->cashText(), QString("₹0.00"));
        QVERIFY(failed->logsForView().isEmpty());

        // A successful answer without stats or logs shows the defaults.
        server->forget("GET", "pos/daily-stats");
        server->respond("GET", "pos/daily-stats", 200, R"({"success":true})");
        // The first screen still shows ₹500.00 and three rows, so zeros afterwards prove that a
        // successful answer replaces them.
        screen->fetchStats();
        QTRY_VERIFY(!screen->loading());
        QCOMPARE(screen->cashText(), QString("₹0.00"));
        // Comparing the encoded text also pins the key order and that the defaults are decimals,
        // 0.0 and not 0.
        QCOMPARE(QString::fromUtf8(json::encode(screen->stats())), QString(R"({"cash":0.0,"upi":0.0,"card":0.0})"));
        QVERIFY(screen->logsForView().isEmpty());
    }

    void formatTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("not a date") << "garbage" << "";
        QTest::newRow("date-like but invalid") << "2026-13-45T99:99:00" << "";
        QTest::newRow("morning") << "2026-12-15T09:05:00" << "09:05 AM";
        // Hour 0 shows as 12 AM, and the seconds and milliseconds are cut off, not rounded.
        QTest::newRow("milliseconds") << "2026-12-15T00:07:09.123" << "12:07 AM";
        // The expected text is worked out in the zone of the machine, so the row holds anywhere.
        // At five and a half hours ahead of UTC, 13:45 becomes 07:15 PM.
        const QDateTime utc(QDate(2026, 12, 15), QTime(13, 45), Qt::UTC);
        QTest::newRow("utc to local") << "2026-12-15T13:45:00Z"
                                      << QLocale(QLocale::English).toString(utc.toLocalTime(), "hh:mm AP");
    }

    void formatTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(CashOutScreenState::formatTime(text), shown);
    }

    void invalidAmounts_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::newRow("zero") << "0";
        QTest::newRow("negative") << "-20";
        QTest::newRow("a word") << "ten";
        QTest::newRow("empty") << "";
        QTest::newRow("blank") << "  ";
    }

    void invalidAmounts()
    {
        QFETCH(QString, amount);
        // The amount check must come before the choice between sending and queueing, so both paths
        // have to give the same single message.
        for (const bool online : {true, false}) {
            network->setKinds({online ? "ethernet" : "none"});
            auto screen = openScreen();
            screen->setAmountText(amount);
            screen->setRemarksText("x");
            QSignalSpy snack(screen.get(), &CashOutScreenState::snackBar);
            screen->submitCashOut();
            QCOMPARE(snackTexts(snack), QStringList{"Enter a valid amount!"});
            QCOMPARE(snack.at(0).at(1).toString(), QString("error"));
            QVERIFY(!screen->submitting());
            // The rejected text stays in the field exactly as typed, blanks included.
            QCOMPARE(screen->amountText(), amount);
        }
        // A request sent by mistake would arrive a little later, so give it time before checking
        // that there is none.
        QTest::qWait(50);
        QVERIFY(server->requestsTo("POST", "pos/transfer").isEmpty());
        QVERIFY(storedPayments().isEmpty());
    }

    void transferOverTheCashIsWarnedAndStillSent()
    {
        server->respond("POST", "pos/transfer", 200, R"({"success":true})");
        auto screen = openScreen();
        // 600 against the 500 in the drawer triggers the warning, which does not stop the
        // transfer.
        screen->setAmountText("600");
        screen->setRemarksText("  Bank Deposit ");
        QSignalSpy snack(screen.get(), &CashOutScreenState::snackBar);
        screen->submitCashOut();
        // The flag is set before submitCashOut() returns. The second call below relies on it, and
        // the count of one request proves that call did nothing.
        QVERIFY(screen->submitting());
        screen->submitCashOut(); // ignored while sending
        QTRY_COMPARE(snack.count(), 2);
        QCOMPARE(snackTexts(snack), (QStringList{"Warning: Amount exceeds available cash!", "Cash Out Successful!"}));
        QCOMPARE(snack.at(0).at(1).toString(), QString("error"));
        QCOMPARE(snack.at(1).at(1).toString(), QString("success"));
        const auto sent = server->requestsTo("POST", "pos/transfer");
        QCOMPARE(sent.size(), 1);
        // The blanks around the remarks are trimmed, and the amount goes out as a number, not as
        // the typed text.
        QCOMPARE(sent.at(0).body, QByteArray(R"({"amount":600.0,"source":"cash","remarks":"Bank Deposit"})"));
        QCOMPARE(screen->amountText(), QString());
        QCOMPARE(screen->remarksText(), QString());
        // The stats are reloaded.
        QTRY_COMPARE(server->requestsTo("GET", "pos/daily-stats").size(), 2);
        // Let the reload finish first, so that the next amount is compared with settled figures,
        // again 500.
        QTRY_VERIFY(!screen->loading());

        // Within the drawer's cash: no warning; the exact amount is not "over".
        snack.clear();
        screen->setAmountText("500");
        screen->submitCashOut();
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snackTexts(snack), QStringList{"Cash Out Successful!"});
        // This is the second transfer. Its remarks are empty because the first success cleared the
        // field and only the amount was typed again.
        QCOMPARE(server->requestsTo("POST", "pos/transfer").at(1).body,
                 QByteArray(R"({"amount":500.0,"source":"cash","remarks":""})"));
        QVERIFY(storedPayments().isEmpty());
    }

    void refusalKeepsTheFields()
    {
        server->respond("POST", "pos/transfer", 422, R"({"success":false,"message":"Insufficient cash in drawer"})");
        auto screen = openScreen();
        // 20.5 is below the 500 in the drawer, so no warning comes first and the refusal is the
        // only message.
        screen->setAmountText("20.5");
        screen->setRemarksText("Expenses");
        QSignalSpy snack(screen.get(), &CashOutScreenState::snackBar);
        screen->submitCashOut();
        QTRY_COMPARE(snack.count(), 1);
        QCOMPARE(snackTexts(snack), QStringList{"Failed: Insufficient cash in drawer"});
        QCOMPARE(snack.at(0).at(1).toString(), QString("error"));
        QVERIFY(!screen->submitting());
        QCOMPARE(screen->amountText(), QString("20.5"));
        QCOMPARE(screen->remarksText(), QString("Expenses"));
        // Still the one request from opening the screen: a refused transfer does not reload the
        // stats.
        QCOMPARE(server->requestsTo("GET", "pos/daily-stats").size(), 1);

        server->forget("POST", "pos/transfer");
        // The connection is now cut without an answer. The kept fields let the same transfer be
        // submitted again without typing, and only the start of the message is compared because
        // the rest depends on the network layer.
        server->on("POST", "pos/transfer", ScriptedHttpServer::Answer::drop());
        snack.clear();
        screen->submitCashOut();
        QTRY_COMPARE(snack.count(), 1);
        QVERIFY(snackTexts(snack).at(0).startsWith("Failed: Network error: "));
    }

    void offlineCashOutIsQueuedAndSyncedWithoutItsId()
    {
        // Open the screen while still online, so that the drawer's 500 is known and the warning
        // for 600 can appear offline too.
        auto screen = openScreen();
        network->setKinds({"none"});
        screen->setAmountText("600");
        screen->setRemarksText(" Bank Deposit ");
        QSignalSpy snack(screen.get(), &CashOutScreenState::snackBar);
        screen->submitCashOut();
        QTRY_COMPARE(snack.count(), 2);
        QCOMPARE(snackTexts(snack), (QStringList{"Warning: Amount exceeds available cash!",
                                                 "No Internet! Cash out saved offline and will sync soon."}));
        QCOMPARE(snack.at(1).at(1).toString(), QString("offline"));
        QVERIFY(!screen->submitting());
        QCOMPARE(screen->amountText(), QString());
        QCOMPARE(screen->remarksText(), QString());
        QCOMPARE(screen->cashText(), QString("₹500.00")); // not lowered until synced
        QCOMPARE(server->requestsTo("GET", "pos/daily-stats").size(), 1);
        QVERIFY(server->requestsTo("POST", "pos/transfer").isEmpty());

        const auto rows = storedPayments();
        QCOMPARE(rows.size(), 1);
        // The third group must begin with 4, the UUID version, and the fourth with 8, 9, a or b,
        // the variant.
        static const QRegularExpression uuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
        QVERIFY2(uuid4.match(rows.at(0).offlineId).hasMatch(), qPrintable(rows.at(0).offlineId));
        // The row is compared as text, so the key order counts too. Beyond the online body it
        // holds offline_id and is_cash_out.
        QCOMPARE(rows.at(0).payload, "{\"offline_id\":\"" + rows.at(0).offlineId
                                         + "\",\"amount\":600.0,\"source\":\"cash\",\"remarks\":\"Bank Deposit\",\"is_cash_out\":true}");
        // Destroy the screen before the dashboard exists, so the sync below can only be the
        // dashboard's work.
        screen.reset();

        // The home's sync sends it as a transfer, without the id.
        server->respond("POST", "pos/transfer", 200, R"({"success":true})");
        // The dashboard is created while the network is still "none", and the spy is attached
        // before the switch to "ethernet". In the other order the sync could finish unseen.
        DashboardScreenState dashboard;
        QSignalSpy finished(&dashboard, &DashboardScreenState::syncFinished);
        network->setKinds({"ethernet"});
        QVERIFY(finished.wait(10000));
        const auto sent = server->requestsTo("POST", "pos/transfer");
        QCOMPARE(sent.size(), 1);
        // Both offline_id and is_cash_out are taken out, so the server gets the same body as from
        // an online cash-out.
        QCOMPARE(sent.at(0).body, QByteArray(R"({"amount":600.0,"source":"cash","remarks":"Bank Deposit"})"));
        // The row is removed once the server has accepted it, so a later sync does not send it
        // twice.
        QVERIFY(storedPayments().isEmpty());
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included after
// it.
QTEST_MAIN(TestCashOut)
#include "test_cash_out.moc"
