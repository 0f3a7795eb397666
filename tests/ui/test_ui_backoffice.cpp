/*
 * Runs the terminal UI against a real back office server on a temporary database, so sign-in,
 * sign-out and a refused password travel over HTTP. The server is started once before the tests
 * and shared by them, while each test builds its own UiTerminal, which gets the address through
 * TestProfile. The stored token is also tried in a separate request outside the UI, to see what
 * the server itself thinks of it.
 */
#include "backoffice_server.h"
#include "ui_helpers.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

// The real sign-in flow against the reference back office and its demo users.
class TestUiBackoffice : public QObject
{
    Q_OBJECT
    QTemporaryDir serverDir;
    // Declared after serverDir, so even without cleanupTestCase it is destroyed before the
    // directory that holds its database.
    std::unique_ptr<backoffice::BackofficeServer> server;

    // Status of a request the way another terminal would send it with this token.
    int statusWithToken(const QString &token)
    {
        QNetworkAccessManager manager;
        // A relative URL replaces whatever follows the last slash, so the path of apiUrl() is kept
        // whole only if it ends in a slash.
        QNetworkRequest request(server->apiUrl().resolved(QUrl("pos/data")));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        // The manager is the reply's parent. Declared later, the reply is deleted first and is not
        // deleted twice.
        std::unique_ptr<QNetworkReply> reply(manager.get(request));
        // The wait keeps the event loop running, without which the reply would not finish. On a
        // timeout -1 matches no HTTP status, and a reply without a status gives 0, so the caller's
        // comparison fails either way.
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 5000))
            return -1;
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    void signIn(UiTerminal &terminal, const QString &email)
    {
        // A failed check here leaves only this helper; the calling test goes on and stops at its
        // own next check.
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
        QVERIFY2(server->start(&error), qPrintable(error));
        // Set once the server is up and before a test builds its terminal.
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

        const QString token = terminal.prefs()->getString("auth_token").value_or("");
        QVERIFY(!token.isEmpty());
        // The token can be read back through prefs, yet its plain bytes must not appear in the
        // profile's files.
        QVERIFY(!terminal.profile.allFileBytes().contains(token.toUtf8()));
        // The -1 tells a missing key from a stored 0, which marks a retail user.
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
        // Uses the copy taken before signing out, since prefs no longer holds the token.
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

    void wrongPasswordShowsTheServersMessage()
    {
        UiTerminal terminal;
        terminal.start();
        QVERIFY(terminal.waitFor("loginScreen", 5000));
        terminal.type("emailField", "cashier@kassora.demo");
        terminal.type("passwordField", "nope");
        terminal.click("signInButton");
        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Invalid email or password"));
    }
};

QTEST_MAIN(TestUiBackoffice)
#include "test_ui_backoffice.moc"
