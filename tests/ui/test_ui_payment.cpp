/*
 * Runs the payment and cash-out tabs against a scripted HTTP server with fixed answers for three
 * routes. A message handler installed for the whole run gathers QML warnings in a shared list and
 * passes each message on to the handler it replaced. The one test stores a token, fills in the
 * form, checks the request that went out and then reads the figures on the other tab. The list is
 * checked last, so warnings from both tabs count.
 */
#include "scripted_http_server.h"
#include "ui_helpers.h"

namespace {

// Warnings from the views, so a binding error fails the test.
QStringList qmlWarnings;
// Keeps the handler that was active before initTestCase, so messages still reach it and
// cleanupTestCase can put it back.
QtMessageHandler previousHandler = nullptr;

void collectQmlWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A warning counts when its text names a .qml file; other warnings are passed on without
    // failing the test.
    if (type == QtWarningMsg && message.contains(QLatin1String(".qml")))
        qmlWarnings << message;
    previousHandler(type, context, message);
}

} // namespace

// The Direct-Pay and Cash Out tabs on the real QML.
class TestUiPayment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(collectQmlWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }

    void recordsOnePaymentThenShowsTheDrawer()
    {
        ScriptedHttpServer server;
        TestProfile::setBaseUrl(server.baseUrl());
        server.respond("GET", "pos/data", 200,
                       R"({"success":true,"products":[],"customers":[{"id":11,"name":"Ramesh Kumar","ledger_balance":"500"}]})");
        server.respond("POST", "pos/direct-payment", 200, R"({"success":true})");
        server.respond("GET", "pos/daily-stats", 200,
                       R"({"success":true,"stats":{"cash":"1250.5","upi":0,"card":0},)"
                       R"("logs":[{"remarks":"Bank Deposit","created_at":"2026-12-15T16:20:00","amount":300}]})");
        UiTerminal terminal;
        QCoro::waitFor(terminal.prefs()->open());
        // The token has to be stored before start(), so that the terminal opens on the dashboard.
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
        terminal.start();
        QVERIFY(terminal.waitFor("dashboardScreen"));

        terminal.click("bottomTab2");
        QVERIFY(terminal.waitFor("paymentCustomerCombo"));
        QCOMPARE(terminal.item("confirmPaymentButton")->property("enabled").toBool(), true);
        terminal.click("paymentCustomerCombo");
        QVERIFY(terminal.waitFor("paymentCustomer0"));
        terminal.click("paymentCustomer0");
        QTRY_COMPARE(terminal.item("paymentCustomerCombo")->property("displayText").toString(),
                     QString("Ramesh Kumar (Bal: ₹500)"));
        terminal.type("paymentAmountField", "12.50");
        terminal.click("method_upi");
        terminal.type("paymentRemarksField", "counter");
        terminal.click("confirmPaymentButton");

        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Transaction Recorded Successfully!"));
        const auto sent = server.requestsTo("POST", "pos/direct-payment");
        QCOMPARE(sent.size(), 1);
        const QByteArray body = sent.at(0).body;
        // Compares just the end of the body, so fields ahead of customer_id are left open. The
        // typed "12.50" must leave as the number 12.5, while the numeric id 11 leaves as the
        // string "11".
        QVERIFY2(body.endsWith(R"(,"customer_id":"11","type":"payment","amount":12.5,"remarks":"counter","payment_method":"upi"})"),
                 body.constData());
        // The form is empty again.
        QTRY_COMPARE(terminal.text("paymentAmountField"), QString());
        QCOMPARE(terminal.text("paymentRemarksField"), QString());
        QCOMPARE(terminal.item("paymentCustomerCombo")->property("displayText").toString(), QString("Choose a Customer..."));

        // The Cash Out tab shows the drawer and today's transfers.
        terminal.click("bottomTab3");
        QVERIFY(terminal.waitFor("transferRow0"));
        QCOMPARE(terminal.text("drawerCash"), QString("₹1250.50"));
        QVERIFY(terminal.item("paymentAmountField") == nullptr); // the left tab is gone

        QVERIFY2(qmlWarnings.isEmpty(), qPrintable(qmlWarnings.join('\n')));
    }
};

QTEST_MAIN(TestUiPayment)
#include "test_ui_payment.moc"
