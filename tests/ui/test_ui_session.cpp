/*
 * Runs the sign-in, drawer, sign-out, layout, text-scale and theme cases against the real QML
 * window, with a scripted HTTP server in place of the back end. A case builds its own UiTerminal,
 * scripts the answers or stores preferences it needs, and then calls start(), because start-up
 * already reads them. After that it acts through mouse and keyboard and checks what is visible,
 * what the server recorded and what the preferences hold. Items are found by objectName and only
 * while visible, so a null item() means hidden as well as absent.
 */
#include "scripted_http_server.h"
#include "ui_helpers.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

// Later checks depend on these values: the token must turn up in the preferences, the name in the
// drawer, and restaurant_mode 0 leads to dashboardScreen rather than resDashboardScreen.
const QByteArray kRetailLogin = R"({"status":true,"message":"Login successful","data":{"token":"tok-retail","user":{"name":"Asha Verma","role":"salesman","restaurant_mode":0}}})";

} // namespace

class TestUiSession : public QObject
{
    Q_OBJECT
    std::unique_ptr<ScriptedHttpServer> server;

private slots:
    void init()
    {
        // Qt Test calls init() before each test function and each data row, so scripted answers
        // and recorded requests do not carry over. The base URL has to be set again for the new
        // server before a terminal starts.
        server = std::make_unique<ScriptedHttpServer>();
        TestProfile::setBaseUrl(server->baseUrl());
    }
    // The terminal is a local of the test function, so its window and services are gone before the
    // server goes away here.
    void cleanup() { server.reset(); }

    void splashThenSignInThenRetailHome()
    {
        UiTerminal terminal;
        server->respond("POST", "login", 200, kRetailLogin);
        terminal.start();

        QVERIFY(terminal.waitFor("splashScreen"));
        // Samples about 2 seconds into the splash, well short of the 3-second minimum. The next
        // wait then allows up to 3 seconds more for the sign-in to arrive.
        QTest::qWait(2000);
        QVERIFY2(!terminal.item("loginScreen"), "sign-in shown before 3 seconds");
        QVERIFY(terminal.waitFor("loginScreen", 3000));
        QTRY_VERIFY(!terminal.item("splashScreen"));

        // Outer spaces are typed on purpose around both values, and one inside the password. The
        // request further down shows the outer ones trimmed and the inner one kept: " pass word "
        // is sent as pass+word.
        terminal.type("emailField", "  asha@shop.in ");
        terminal.type("passwordField", " pass word ");
        terminal.click("signInButton");

        QVERIFY(terminal.waitFor("dashboardScreen"));
        QVERIFY(terminal.waitFor("posTab"));
        QVERIFY(!terminal.item("appBar")); // the POS tab has no bar of the frame's own
        const auto logins = server->requestsTo("POST", "login");
        QCOMPARE(logins.size(), 1);
        QCOMPARE(logins.first().body, QByteArray("email=asha%40shop.in&password=pass+word&device_name=Salesman_Device"));
        QCOMPARE(terminal.prefs()->getString("auth_token").value_or(""), QString("tok-retail"));
        // The token can be read back through the preferences, yet it must not appear in plain text
        // in the profile's files.
        QVERIFY(!terminal.profile.allFileBytes().contains("tok-retail"));

        // The drawer names the user; another tab replaces the POS screen.
        terminal.click("posDrawerButton");
        QVERIFY(terminal.waitFor("drawerUserName"));
        QTRY_COMPARE(terminal.text("drawerUserName"), QString("Asha Verma"));
        QCOMPARE(terminal.text("drawerSubtitle"), QString("Sales Department"));
        terminal.click("drawerEntry3");
        QVERIFY(terminal.waitFor("cashOutTab"));
        QTRY_VERIFY(!terminal.item("posTab"));
        QCOMPARE(terminal.text("appBarTitle"), QString("CASH OUT"));
        // text() gives an empty string while the title is missing, so polling also covers the
        // moment in which the tabs are swapped.
        terminal.click("bottomTab0");
        QTRY_COMPARE(terminal.text("appBarTitle"), QString("DASHBOARD"));
    }

    void failedSignInShowsTheMessageAndKeepsTheFields()
    {
        UiTerminal terminal;
        // The two answers are used in order: the first press gets the 401, the second the 200. A
        // refusal with a message shows that message, while status false without one falls back to
        // "Login Failed".
        server->respond("POST", "login", 401, R"({"status":false,"message":"Invalid email or password"})");
        server->respond("POST", "login", 200, R"({"status":false})");
        terminal.start();
        QVERIFY(terminal.waitFor("loginScreen", 5000));

        terminal.type("emailField", "asha@shop.in");
        terminal.click("signInButton");
        QVERIFY(terminal.waitFor("snackBarText"));
        QCOMPARE(terminal.text("snackBarText"), QString("Invalid email or password"));
        QVERIFY(terminal.item("signInButton"));
        QCOMPARE(terminal.text("emailField"), QString("asha@shop.in"));

        terminal.click("signInButton"); // empty password is sent as it is
        QTRY_COMPARE(terminal.text("snackBarText"), QString("Login Failed"));
        // The changed snack bar text shows that the second answer has come back, so the last
        // request is the one with the empty password.
        QCOMPARE(server->requests().last().body,
                 QByteArray("email=asha%40shop.in&password=&device_name=Salesman_Device"));
        QVERIFY(terminal.item("loginScreen"));
    }

    // The sign-in fields draw their text at 85 % through a scale: clicks, drags, Tab and
    // Enter still land on the characters where they are drawn.
    void signInFieldsAreScaledAndStillTakeMouseAndKeys()
    {
        UiTerminal terminal;
        server->respond("POST", "login", 200, kRetailLogin);
        terminal.start();
        QVERIFY(terminal.waitFor("loginScreen", 5000));
        for (const QString name : {"emailField", "passwordField"}) {
            QQuickItem *field = terminal.item(name);
            QVERIFY(field);
            QCOMPARE(field->height(), 52.0);
            // 16 × 0.85 = 13.6, whereas a nominal 14 would give 11.9. The 52 above is the field's
            // layout height, which the text scale must not shrink.
            QVERIFY2(qAbs(UiTerminal::drawnTextSize(field) - 13.6) < 0.001, qPrintable(name)); // 16, not 14
        }

        terminal.type("emailField", "asha@shop.in");
        // Cursor and selection properties belong to the inner editor, not to the named field
        // around it.
        QQuickItem *input = UiTerminal::textItem(terminal.item("emailField"));
        QVERIFY(input);
        // Where a character boundary is drawn on screen, a little inside the next character.
        const auto rectangleAt = [&](int position) {
            QRectF r;
            QMetaObject::invokeMethod(input, "positionToRectangle", Q_RETURN_ARG(QRectF, r), Q_ARG(int, position));
            return r;
        };
        // positionToRectangle() leaves out the padding here; the cursor rectangle has it.
        const qreal padding = input->property("cursorRectangle").toRectF().x()
                            - rectangleAt(input->property("cursorPosition").toInt()).x();
        const auto at = [&](int position) {
            const QRectF r = rectangleAt(position);
            // mapToScene() goes through the 85 % scale, so the point is where the character is
            // really drawn. One unit to the right keeps the click in the near half of the
            // character, which puts the cursor before it.
            return input->mapToScene(QPointF(padding + r.x() + 1, r.center().y())).toPoint();
        };
        for (const int position : {0, 2, 8, 12}) {
            QTest::mouseClick(terminal.view.get(), Qt::LeftButton, Qt::NoModifier, at(position));
            QTRY_COMPARE(input->property("cursorPosition").toInt(), position);
        }
        // Positions 5 to 9 enclose "shop": the "@" is character 4 and the dot character 9.
        QTest::mousePress(terminal.view.get(), Qt::LeftButton, Qt::NoModifier, at(5));
        QTest::mouseMove(terminal.view.get(), at(9));
        QTest::mouseRelease(terminal.view.get(), Qt::LeftButton, Qt::NoModifier, at(9));
        QCOMPARE(input->property("selectedText").toString(), QString("shop"));
        QTest::keyClick(terminal.view.get(), 'x'); // replaces the selection
        QCOMPARE(terminal.text("emailField"), QString("asha@x.in"));

        // Tab and Enter move on to the password; Enter there signs in.
        QTest::keyClick(terminal.view.get(), Qt::Key_Tab);
        QTRY_VERIFY(terminal.item("passwordField")->hasActiveFocus());
        terminal.click("emailField");
        QTRY_VERIFY(terminal.item("emailField")->hasActiveFocus());
        // Return in the email field only moves the focus; the same key in the password field
        // submits.
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        QTRY_VERIFY(terminal.item("passwordField")->hasActiveFocus());
        QTest::keyClick(terminal.view.get(), 'p');
        QTest::keyClick(terminal.view.get(), 'w');
        QCOMPARE(terminal.text("passwordField"), QString("pw"));
        QTest::keyClick(terminal.view.get(), Qt::Key_Return);
        QVERIFY(terminal.waitFor("dashboardScreen"));
        QCOMPARE(server->requestsTo("POST", "login").first().body,
                 QByteArray("email=asha%40x.in&password=pw&device_name=Salesman_Device"));
    }

    void buttonGivesWayToProgressWhileSigningIn()
    {
        UiTerminal terminal;
        ScriptedHttpServer::Answer slow;
        slow.body = kRetailLogin;
        // The delay holds the request open long enough to see the progress item in place of the
        // button.
        slow.delayMs = 800;
        server->on("POST", "login", slow);
        terminal.start();
        QVERIFY(terminal.waitFor("loginScreen", 5000));

        terminal.click("signInButton");
        QTRY_VERIFY(terminal.item("loginProgress"));
        QVERIFY(!terminal.item("signInButton"));
        QVERIFY(terminal.waitFor("dashboardScreen"));
        QCOMPARE(server->requestsTo("POST", "login").size(), 1);
    }

    void storedRestaurantSessionOpensTablesThenSignsOut()
    {
        UiTerminal terminal;
        // The session is written before start(), so start-up finds it and skips the sign-in.
        // Preferences must be open before they are set.
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "tok-res"));
        QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
        QCoro::waitFor(terminal.prefs()->setString("pos_master_carts", R"({"T1":[]})"));
        server->respond("POST", "logout", 200, R"({"status":true})");
        terminal.start();

        QVERIFY(terminal.waitFor("resDashboardScreen"));
        QVERIFY(terminal.item("tablesTab"));
        QCOMPARE(terminal.text("appBarTitle"), QString("TABLE MANAGEMENT"));

        terminal.click("drawerButton");
        QVERIFY(terminal.waitFor("logoutEntry"));
        // No user name was stored, so the drawer shows its restaurant fallback.
        QTRY_COMPARE(terminal.text("drawerUserName"), QString("Restaurant Staff"));
        QCOMPARE(terminal.text("drawerSubtitle"), QString("Restaurant Operations"));
        terminal.click("logoutEntry");

        QVERIFY(terminal.waitFor("loginScreen"));
        QCOMPARE(server->requestsTo("POST", "logout").size(), 1);
        QCOMPARE(server->requestsTo("POST", "logout").first().header("authorization"), QByteArray("Bearer tok-res"));
        QVERIFY(!terminal.prefs()->containsKey("auth_token"));
        // Signing out also drops the stored carts, so the next user does not inherit them.
        QVERIFY(!terminal.prefs()->containsKey("pos_master_carts"));
    }

    void signOutThatCannotReachTheServerStaysSignedIn()
    {
        UiTerminal terminal;
        QCoro::waitFor(terminal.prefs()->open());
        QCoro::waitFor(terminal.prefs()->setString("auth_token", "tok-retail"));
        server->on("POST", "logout", ScriptedHttpServer::Answer::drop());
        terminal.start();
        QVERIFY(terminal.waitFor("dashboardScreen"));

        terminal.click("posDrawerButton");
        QVERIFY(terminal.waitFor("logoutEntry"));
        // This is also a check: Qt Test fails the case if the announced warning does not come.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("sign-out failed"));
        terminal.click("logoutEntry");
        QTRY_VERIFY(!server->requestsTo("POST", "logout").isEmpty());
        // Something that must not happen cannot be polled for, so a resend or a change of screen
        // gets 300 ms to show itself.
        QTest::qWait(300);
        QCOMPARE(server->requestsTo("POST", "logout").size(), 1); // a dropped request is never sent again
        QVERIFY(terminal.item("dashboardScreen"));
        QVERIFY(!terminal.item("loginScreen"));
        QCOMPARE(terminal.prefs()->getString("auth_token").value_or(""), QString("tok-retail"));
    }

    void signInCardFollowsTheWindowWidth_data()
    {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<qreal>("cardWidth");
        // The values need the decimal point: the column is qreal, and Qt Test rejects a cell of
        // another type. At 601 the card still has its full 500; at 480 it is 48 narrower than the
        // window.
        QTest::newRow("wide") << 1280 << 500.0;
        QTest::newRow("just over 600") << 601 << 500.0;
        QTest::newRow("compact") << 480 << 432.0;
    }

    void signInCardFollowsTheWindowWidth()
    {
        QFETCH(int, windowWidth);
        QFETCH(qreal, cardWidth);
        UiTerminal terminal;
        terminal.start(QSize(windowWidth, 800));
        // The card appears only after the splash, so the timeout has to be longer than its 3
        // seconds.
        QVERIFY(terminal.waitFor("loginCard", 5000));
        QCOMPARE(terminal.item("loginCard")->width(), cardWidth);
    }

    void textIsDrawnAtEightyFivePercent()
    {
        UiTerminal terminal;
        terminal.start();
        QVERIFY(terminal.waitFor("splashBrand"));
        // The splash brand is nominally 44: drawn at 37.4, not rounded to whole pixels.
        const qreal drawn = UiTerminal::drawnTextSize(terminal.item("splashBrand"));
        // Rounding to 37 would miss by 0.4, far outside the tolerance.
        QVERIFY2(qAbs(drawn - 44 * 0.85) < 0.001, qPrintable(QString::number(drawn)));
    }

    void themeFollowsTheSystemPalette()
    {
        UiTerminal terminal;
        terminal.start();
        QVERIFY(terminal.waitFor("splashScreen"));
        // The palette belongs to the whole application, so it is kept to be put back. Restoring it
        // also tests the way from dark to light, on the same live item.
        const QPalette original = QGuiApplication::palette();
        QPalette dark = original;
        dark.setColor(QPalette::Window, QColor("#202020"));
        QGuiApplication::setPalette(dark);
        QQuickItem *brand = terminal.item("splashBrand");
        QTRY_COMPARE(brand->property("color").value<QColor>(), QColor("#F1F5F9"));
        QGuiApplication::setPalette(original);
        QTRY_COMPARE(brand->property("color").value<QColor>(), QColor("#0F172A"));
    }
};

// The .moc include below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUiSession)
#include "test_ui_session.moc"
