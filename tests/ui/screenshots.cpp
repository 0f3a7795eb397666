#include "scripted_http_server.h"
#include "ui_helpers.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>

// Pictures of the main screens, light and dark, wide and compact, for a
// person to look at. Runs on a real X server (Xvfb), where the Material
// effects are drawn.
class Screenshots : public QObject
{
    Q_OBJECT
    QString outDir;

    void shoot(UiTerminal &terminal, const QString &name)
    {
        QTest::qWait(400); // let animations reach a steady frame
        const QImage image = terminal.view->grabWindow();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), terminal.view->size() * terminal.view->devicePixelRatio());
        // A blank frame would mean nothing was drawn.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 7)
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(name + " looks blank"));
        QVERIFY(image.save(outDir + "/" + name + ".png"));
    }

private slots:
    void initTestCase()
    {
        outDir = qEnvironmentVariable("KASSORA_TEST_OUTPUT", QDir::currentPath() + "/test-output") + "/screenshots";
        QVERIFY(QDir().mkpath(outDir));
    }

    void mainScreens_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light-wide") << false << QSize(1280, 800);
        QTest::newRow("light-compact") << false << QSize(480, 800);
        QTest::newRow("dark-wide") << true << QSize(1280, 800);
        QTest::newRow("dark-compact") << true << QSize(480, 800);
    }

    void mainScreens()
    {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString suffix = QString("-%1-%2").arg(dark ? "dark" : "light", size.width() > 600 ? "wide" : "compact");

        QPalette palette = QGuiApplication::palette();
        palette.setColor(QPalette::Window, dark ? QColor("#202020") : QColor("#f0f0f0"));
        QGuiApplication::setPalette(palette);

        ScriptedHttpServer server;
        TestProfile::setBaseUrl(server.baseUrl());
        server.respond("POST", "login", 200, R"({"status":false,"message":"Invalid email or password"})");
        server.respond("POST", "logout", 200, "{}");

        {
            UiTerminal terminal;
            terminal.start(size);
            QVERIFY(terminal.waitFor("splashScreen"));
            shoot(terminal, "splash" + suffix);
            QVERIFY(terminal.waitFor("loginScreen", 4000));
            terminal.type("emailField", "cashier@kassora.demo");
            shoot(terminal, "login" + suffix);
            terminal.click("signInButton");
            QVERIFY(terminal.waitFor("snackBarText"));
            shoot(terminal, "login-failed" + suffix);
        }
        {
            UiTerminal terminal;
            QCoro::waitFor(terminal.prefs()->open());
            QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
            QCoro::waitFor(terminal.prefs()->setString("user_name", "Asha Verma"));
            terminal.start(size);
            QVERIFY(terminal.waitFor("posTab"));
            shoot(terminal, "dashboard-pos" + suffix);
            terminal.click("bottomTab0");
            QVERIFY(terminal.waitFor("homeTab"));
            shoot(terminal, "dashboard-home" + suffix);
            terminal.click("drawerButton");
            QVERIFY(terminal.waitFor("logoutEntry"));
            QTest::qWait(400);
            shoot(terminal, "dashboard-drawer" + suffix);
        }
        {
            UiTerminal terminal;
            QCoro::waitFor(terminal.prefs()->open());
            QCoro::waitFor(terminal.prefs()->setString("auth_token", "t"));
            QCoro::waitFor(terminal.prefs()->setInt("restaurant_mode", 1));
            terminal.start(size);
            QVERIFY(terminal.waitFor("tablesTab"));
            shoot(terminal, "res-dashboard" + suffix);
            terminal.click("drawerButton");
            QVERIFY(terminal.waitFor("logoutEntry"));
            QTest::qWait(400);
            shoot(terminal, "res-dashboard-drawer" + suffix);
        }
    }
};

QTEST_MAIN(Screenshots)
#include "screenshots.moc"
