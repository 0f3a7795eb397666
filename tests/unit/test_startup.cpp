#include "generated_plugin_registrant.h"
#include "main.h"
#include "platform/service_registry.h"
#include "platform/secret_store.h"
#include "db_helper.h"
#include "preferences.h"
#include "splash_screen.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QCoroTimer>
#include <QtTest>

// A secret store whose reads wait until released, as one over D-Bus answers later.
class SlowSecretStore : public MemorySecretStore
{
public:
    QCoro::Task<ReadResult> read(QString key) override
    {
        while (m_held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await MemorySecretStore::read(std::move(key));
    }
    void hold() { m_held = true; }
    void release() { m_held = false; }
    void forgetAll()
    {
        const QStringList keys = values().keys();
        for (const QString &key : keys)
            QCoro::waitFor(remove(key));
    }

private:
    bool m_held = false;
};

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void firstScreen_data()
    {
        QTest::addColumn<QString>("token"); // "<none>" = absent
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("home");
        QTest::newRow("no token") << "<none>" << QByteArray("{}") << "splash";
        QTest::newRow("empty token") << "" << QByteArray(R"({"restaurant_mode":1})") << "splash";
        QTest::newRow("fallback keys do not sign in") << "<none>" << QByteArray(R"({"authToken":"x","token":"y"})") << "splash";
        QTest::newRow("retail, mode absent") << "t" << QByteArray("{}") << "dashboard";
        QTest::newRow("retail, mode 0") << "t" << QByteArray(R"({"restaurant_mode":0})") << "dashboard";
        QTest::newRow("retail, mode 2") << "t" << QByteArray(R"({"restaurant_mode":2})") << "dashboard";
        QTest::newRow("restaurant, mode 1") << "t" << QByteArray(R"({"restaurant_mode":1})") << "resDashboard";
        QTest::newRow("mode stored as text") << "t" << QByteArray(R"({"restaurant_mode":"1"})") << "dashboard";
    }

    void firstScreen()
    {
        QFETCH(QString, token);
        QFETCH(QByteArray, file);
        QFETCH(QString, home);
        TestProfile profile;
        QDir().mkpath(profile.configDir());
        QFile out(profile.configDir() + "/preferences.json");
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();

        auto secrets = std::make_shared<MemorySecretStore>();
        if (token != "<none>") {
            Preferences writer(profile.configDir(), secrets);
            QCoro::waitFor(writer.open());
            QCoro::waitFor(writer.setString("auth_token", token));
        }
        Preferences prefs(profile.configDir(), secrets);
        QCoro::waitFor(prefs.open());
        QCOMPARE(kassora::homeScreenName(kassora::chooseHome(&prefs)), home);
        QCOMPARE(kassora::homeScreenName(kassora::likelyHome(&prefs)), home);
    }

    // The home guessed while the secret store has not answered yet (the
    // start compiles that screen meanwhile), and the choice once it has.
    void likelyHomeWhileTheSecretStoreAnswers_data()
    {
        QTest::addColumn<bool>("secretKept");
        QTest::addColumn<QString>("guess");
        QTest::addColumn<QString>("home");
        QTest::newRow("token in the secret store") << true << "resDashboard" << "resDashboard";
        QTest::newRow("secret store emptied meanwhile") << false << "resDashboard" << "splash";
    }

    void likelyHomeWhileTheSecretStoreAnswers()
    {
        QFETCH(bool, secretKept);
        QFETCH(QString, guess);
        QFETCH(QString, home);
        TestProfile profile;
        auto secrets = std::make_shared<SlowSecretStore>();
        {
            Preferences writer(profile.configDir(), secrets);
            secrets->release();
            QCoro::waitFor(writer.open());
            QCoro::waitFor(writer.setInt("restaurant_mode", 1));
            QCoro::waitFor(writer.setString("auth_token", "t"));
        }
        if (!secretKept)
            secrets->forgetAll();
        secrets->hold();
        Preferences prefs(profile.configDir(), secrets);
        QCoro::Task<void> opening = prefs.open();
        QVERIFY(!prefs.isOpen());
        QCOMPARE(kassora::homeScreenName(kassora::likelyHome(&prefs)), guess);
        secrets->release();
        QCoro::waitFor(std::move(opening));
        QVERIFY(prefs.isOpen());
        QCOMPARE(kassora::homeScreenName(kassora::chooseHome(&prefs)), home);
        QCOMPARE(kassora::homeScreenName(kassora::likelyHome(&prefs)), home);
    }

    void hostRegistersTheFourServicesInOrder()
    {
        TestProfile profile;
        ServiceRegistry registry;
        RegisterGeneratedPlugins(&registry);
        QCOMPARE(registry.registeredPlugins(),
                 (QStringList{"ConnectivityMonitor", "PrintService", "PreferenceStore", "SqliteDatabase"}));
        QVERIFY(registry.connectivity());
        QVERIFY(registry.printService());
        QVERIFY(registry.preferences());
        QVERIFY(registry.database());
        QCOMPARE(registry.database()->filePath(), profile.dataDir() + "/pos_offline.db");
        QCOMPARE(registry.preferences()->filePath(), profile.configDir() + "/preferences.db");
    }

    void splashLeadsToSignInAfterThreeSeconds()
    {
        SplashScreenState splash;
        QSignalSpy spy(&splash, &SplashScreenState::showLogin);
        QTest::qWait(2500);
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(1500));
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
