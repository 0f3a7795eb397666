/*
 * Drives the terminal's real screens against a back office server created inside the test process,
 * so that login, logout, printing and error texts are checked from end to end. initTestCase starts
 * one server on a database in a temporary directory and publishes its address; the tests share
 * that server, while each builds its own UiTerminal. signIn fills in the login form, and its
 * callers then wait for the screen that should follow. statusWithToken goes round the UI and asks
 * the server directly whether it still accepts a token.
 */
#include "backoffice_server.h"
#include "platform/print_service.h"
#include "res_user/res_pos_screen.h"
#include "ui_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

// The real sign-in flow against the reference back office and its demo users.
class TestUiBackoffice : public QObject
{
    Q_OBJECT
    QTemporaryDir serverDir;
    // Declared after serverDir, so it is destroyed first and the database directory outlives the
    // server that uses it.
    std::unique_ptr<backoffice::BackofficeServer> server;

    // Status of a request the way another terminal would send it with this token.
    int statusWithToken(const QString &token)
    {
        QNetworkAccessManager manager;
        // resolved() replaces whatever follows the last slash of the base path, so the API path is
        // kept whole only if apiUrl() ends in a slash.
        QNetworkRequest request(server->apiUrl().resolved(QUrl("pos/data")));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // Declared after the manager on purpose: the manager is the reply's parent, and destroying
        // it first would delete the reply a second time through this pointer.
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
            return -1;
        // A reply that finished without any HTTP status, such as a refused connection, gives 0
        // here; -1 is kept for the timeout.
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // Submits the form and returns without waiting for the outcome. A failed QVERIFY leaves only
    // this helper, not the test, so callers must check for the next screen themselves.
    void signIn(UiTerminal &terminal, const QString &email)
    {
        QVERIFY(terminal.waitFor("loginScreen", 5000));
        terminal.type("emailField", email);
        terminal.type("passwordField", "demo1234");
        terminal.click("signInButton");
    }

private slots:
    void initTestCase()
    {
        backoffice::ServerConfig config;
        config.databasePath = serverDir.filePath("backoffice.db");
        config.demo = true;
        server = std::make_unique<backoffice::BackofficeServer>(config);
        QString error;
        // A failure in initTestCase makes Qt Test skip all the test functions, so none of them
        // runs without a server.
        QVERIFY2(server->start(&error), qPrintable(error));
        TestProfile::setBaseUrl(server->apiUrl().toString());
    }

    void cleanupTestCase() { server.reset(); }

    void retailUserLandsOnPosThenSignsOut()
    {
        UiTerminal terminal;
        terminal.start();
        signIn(terminal, "cashier@kassora.demo");
        QVERIFY(terminal.waitFor("dashboardScreen"));
        QVERIFY(terminal.item("posTab"));

        // This copy outlives the logout, which removes the stored one. Asking with the same token
        // before and after (200, then 401) shows that the logout made the difference and not a
        // malformed token.
        const QString token = terminal.prefs()->getString("auth_token").value_or("");
        QVERIFY(!token.isEmpty());
        QVERIFY(!terminal.profile.allFileBytes().contains(token.toUtf8()));
        // The fallback of -1 keeps a missing setting apart from a stored 0.
        QCOMPARE(terminal.prefs()->getInt("restaurant_mode").value_or(-1), 0);
        QCOMPARE(statusWithToken(token), 200); // the token opens the catalogue

        terminal.click("posDrawerButton");
        QVERIFY(terminal.waitFor("logoutEntry"));
        QTRY_COMPARE(terminal.text("drawerUserName"), QString("Aarav Sharma"));
        terminal.click("logoutEntry");
        QVERIFY(terminal.waitFor("loginScreen"));
        QVERIFY(!terminal.prefs()->containsKey("auth_token"));
        QVERIFY(!terminal.prefs()->containsKey("user_name"));
        QVERIFY(terminal.secrets->values().isEmpty());
        QCOMPARE(statusWithToken(token), 401); // revoked on the server too
    }

    void restaurantUserLandsOnTables()
    {
        UiTerminal terminal;
        terminal.start();
        signIn(terminal, "restaurant@kassora.demo");
        QVERIFY(terminal.waitFor("resDashboardScreen"));
        QVERIFY(terminal.item("tablesTab"));
        QCOMPARE(terminal.text("appBarTitle"), QString("TABLE MANAGEMENT"));
    }

    // The restaurant additions with the real screens and the reference back
    // office: an order taken from an empty table on the board, a kitchen
    // printer kept as an image printer (on the terminal only), the day's
    // summary printed from what Sales History loaded.
    void restaurantAdditions()
    {
        keepLiveCartsOnLoopback();
        UiTerminal terminal;
        auto printing = std::make_unique<FakePrintService>();
        // Ownership moves to terminal.services below, so this plain pointer is kept to read the
        // recorded jobs later. It is valid only as long as the service object lives there.
        FakePrintService *printer = printing.get();
        printer->pick = {PrinterPick::Picked, {"Counter", "Counter printer"}, {}};
        terminal.services.setPrintService(std::move(printing));
        terminal.start();
        signIn(terminal, "restaurant@kassora.demo");
        QVERIFY(terminal.waitFor("table_T2"));
        // The table must be at rest before the click, or the press could land where it no longer
        // is.
        QVERIFY(terminal.standsStill("table_T2"));
        terminal.click("table_T2");
        QVERIFY(terminal.waitFor("takeOrder"));
        QTest::qWait(300);
        terminal.click("takeOrder");
        QVERIFY(terminal.waitFor("dish_Paneer Tikka"));
        auto *pos = terminal.view->rootObject()->findChild<ResPosScreenState *>("resPosState");
        QVERIFY(pos);
        QTRY_VERIFY(!pos->loading());
        QCOMPARE(pos->activeSlot(), QString("T2"));

        terminal.click("printerButton");
        QVERIFY(terminal.waitFor("addPrinterButton"));
        QTest::qWait(300);
        terminal.click("addPrinterButton");
        QVERIFY(terminal.waitFor("printerName"));
        QTest::qWait(300);
        terminal.type("printerName", "Tandoor");
        terminal.type("printerIp", "127.0.0.1");
        terminal.click("printAsImage");
        QVERIFY(terminal.waitFor("paper58"));
        terminal.click("paper58");
        terminal.click("addPrinterSave");
        // Saving finishes some time after the click, so the stored text is polled. Once it
        // contains the new name the value is known to exist, and the next line can dereference it
        // without a fallback.
        QTRY_VERIFY(terminal.prefs()->getString("printers_list").value_or("").contains("Tandoor"));
        const QJsonArray printers = QJsonDocument::fromJson(terminal.prefs()->getString("printers_list")->toUtf8()).array();
        // The default printer as it was; the new one with the two extra members.
        QCOMPARE(printers.size(), 2);
        // QJsonObject returns its keys sorted, so the order here is alphabetical whatever was
        // written. Comparing the whole list also proves that the image settings were not added to
        // the default printer.
        QCOMPARE(printers.first().toObject().keys(), QStringList({"ip", "name", "port"}));
        QCOMPARE(printers.last()["name"].toString(), QString("Tandoor"));
        // Comparing with QJsonValue(true) demands a JSON boolean; a stored 1 or "true", or a
        // missing member, would fail.
        QCOMPARE(printers.last()["print_as_image"], QJsonValue(true));
        QCOMPARE(printers.last()["paper_width_mm"].toInt(), 58);
        QTRY_VERIFY(terminal.popupGone("addPrinterPopup"));
        QVERIFY(terminal.waitFor("printerSettingsClose"));
        QTest::qWait(300);
        terminal.click("printerSettingsClose");
        QTRY_VERIFY(terminal.popupGone("printerSettingsPopup"));

        terminal.click("bottomTab2");
        QVERIFY(terminal.waitFor("printDaySummary"));
        // The button can be present before it is enabled, and a click on a disabled button would
        // print nothing.
        QTRY_VERIFY(terminal.item("printDaySummary")->isEnabled());
        terminal.click("printDaySummary");
        QTRY_COMPARE(printer->directJobs.size(), qsizetype(1));
        QVERIFY(printer->directJobs.at(0).jobName.startsWith("Day_Summary_"));
        // PDF data begins with this marker, so the job must carry a document and not merely a
        // name.
        QVERIFY(printer->directJobs.at(0).pdf.startsWith("%PDF"));
        // The sync options are static, set on the class and not on one terminal, so they are reset
        // before the next test builds its own.
        ResPosScreenState::setSyncOptions({});
    }

    void wrongPasswordShowsTheServersMessage()
    {
        UiTerminal terminal;
        terminal.start();
        QVERIFY(terminal.waitFor("loginScreen", 5000));
        terminal.type("emailField", "cashier@kassora.demo");
        // The email is the one that signs in successfully in the first test, which leaves the
        // password as the only reason for the refusal.
        terminal.type("passwordField", "nope");
        terminal.click("signInButton");
        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Invalid email or password"));
    }
};

// Supplies main(). The .moc include that follows is needed because the Q_OBJECT class is defined
// in a .cpp file.
QTEST_MAIN(TestUiBackoffice)
#include "test_ui_backoffice.moc"
