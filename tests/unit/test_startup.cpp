/*
 * Checks what happens between program start and the first usable screen: which home is chosen,
 * which services are registered, which icon font file and libraries are used, how the heap reserve
 * behaves and when the splash gives way to sign-in. The home tests seed a profile through one
 * Preferences object and then open a second one on the same directory and secret store, as a
 * restart would. The held secret store lets a test look at the state between the start of an open
 * and its end. The remaining tests measure the running process itself: its font list, loaded
 * libraries, resident memory and timers.
 */
#include "generated_plugin_registrant.h"
#include "main.h"
#include "platform/font_config.h"
#include "platform/library_preload.h"
#include "platform/memory.h"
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

#include <dlfcn.h>
#include <unistd.h>
#include <fontconfig/fontconfig.h>

// A secret store whose reads wait until released, as one over D-Bus answers later.
class SlowSecretStore : public MemorySecretStore
{
public:
    QCoro::Task<ReadResult> read(QString key) override
    {
        // Polls every 5 ms instead of blocking, so the caller gets its unfinished task back at
        // once. The read moves on only while an event loop runs and after release() has cleared
        // the flag.
        while (m_held)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return co_await MemorySecretStore::read(std::move(key));
    }
    void hold() { m_held = true; }
    void release() { m_held = false; }
    void forgetAll()
    {
        // keys() returns a list of its own, so the removals in the loop cannot disturb what is
        // being iterated.
        const QStringList keys = values().keys();
        for (const QString &key : keys)
            QCoro::waitFor(remove(key));
    }

private:
    bool m_held = false;
};

// QtTest finds the private slots by name: a slot ending in _data fills the table for the test
// without that suffix, which then runs once per row. QFETCH needs the same column name and type
// that addColumn declared.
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
        // A token that is present but empty counts as signed out, even with restaurant mode set.
        QTest::newRow("empty token") << "" << QByteArray(R"({"restaurant_mode":1})") << "splash";
        QTest::newRow("fallback keys do not sign in") << "<none>" << QByteArray(R"({"authToken":"x","token":"y"})") << "splash";
        QTest::newRow("retail, mode absent") << "t" << QByteArray("{}") << "dashboard";
        QTest::newRow("retail, mode 0") << "t" << QByteArray(R"({"restaurant_mode":0})") << "dashboard";
        QTest::newRow("retail, mode 2") << "t" << QByteArray(R"({"restaurant_mode":2})") << "dashboard";
        QTest::newRow("restaurant, mode 1") << "t" << QByteArray(R"({"restaurant_mode":1})") << "resDashboard";
        // Only the number 1 selects the restaurant screen; the text "1" falls back to the retail
        // one.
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
        // Closing flushes QFile's buffer, so the content is on disk before a Preferences object
        // opens the directory.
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
        // Once the preferences are open, the guess has to agree with the real choice.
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

    // Seeds a restaurant session, then reopens it with the secret store held. In the second row
    // the token is gone by then, so the guess is still resDashboard while the final choice is
    // splash: a guess may be wrong and must be checked again after opening.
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
        // Removed directly from the store, after the writer is gone, so the profile directory gets
        // no notice of it.
        if (!secretKept)
            secrets->forgetAll();
        secrets->hold();
        Preferences prefs(profile.configDir(), secrets);
        // A QCoro task starts running when called and returns at its first suspension, here the
        // held read. It is kept so that it can be awaited below.
        QCoro::Task<void> opening = prefs.open();
        QVERIFY(!prefs.isOpen());
        QCOMPARE(kassora::homeScreenName(kassora::likelyHome(&prefs)), guess);
        // Must come before the wait, which would otherwise never end because the read loops while
        // held.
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
        // Comparing lists checks the order as well as the names.
        QCOMPARE(registry.registeredPlugins(),
                 (QStringList{"ConnectivityMonitor", "PrintService", "PreferenceStore", "SqliteDatabase"}));
        QVERIFY(registry.connectivity());
        QVERIFY(registry.printService());
        QVERIFY(registry.preferences());
        QVERIFY(registry.database());
        QCOMPARE(registry.database()->filePath(), profile.dataDir() + "/pos_offline.db");
        QCOMPARE(registry.preferences()->filePath(), profile.configDir() + "/preferences.db");
    }

    // The icon font comes from its TrueType file: the compressed web copies
    // beside it would be inflated on every start.
    void iconFontIsTheTrueTypeFile()
    {
        platform::loadFontConfig();
        FcPattern *pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, "Material Icons", nullptr);
        FcObjectSet *objects = FcObjectSetBuild(FC_FILE, nullptr);
        FcFontSet *fonts = FcFontList(nullptr, pattern, objects);
        QStringList files;
        for (int i = 0; fonts && i < fonts->nfont; ++i) {
            FcChar8 *file = nullptr;
            // The string belongs to the pattern, so it is copied into a QString before the font
            // set is destroyed.
            if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                files << QString::fromUtf8(reinterpret_cast<const char *>(file));
        }
        if (fonts)
            FcFontSetDestroy(fonts);
        FcObjectSetDestroy(objects);
        FcPatternDestroy(pattern);
        // The whole list is compared, so a second file for the family fails just as a missing one
        // does.
        QCOMPARE(files, QStringList{"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"});
    }

    // A stale list (a plug-in renamed by a Qt update) would only lose the
    // head start; this says so.
    void startLibrariesExistAndAreLoaded_data()
    {
        QTest::addColumn<bool>("withStore");
        QTest::newRow("new profile") << false;
        QTest::newRow("stored session") << true;
    }
    void startLibrariesExistAndAreLoaded()
    {
        QFETCH(bool, withStore);
        const std::vector<std::string> paths = platform::startLibraries(withStore);
        // The SQLite driver is expected exactly once with a stored session and not at all for a
        // new profile.
        QCOMPARE(std::count_if(paths.begin(), paths.end(),
                               [](const std::string &path) { return path.ends_with("/libqsqlite.so"); }),
                 withStore ? 1 : 0);
        platform::preloadStartLibraries(withStore);
        for (const std::string &path : paths) {
            QVERIFY2(QFile::exists(QString::fromStdString(path)), path.c_str());
            // RTLD_NOLOAD yields a handle only if the library is already in the process, so this
            // proves the preload worked instead of loading it here. The handle adds a reference,
            // hence the dlclose.
            void *loaded = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
            QVERIFY2(loaded, path.c_str());
            ::dlclose(loaded);
        }
    }

    // The reserve's pages are mapped before the burst, the burst's small
    // allocations are carved out of them, nothing trims them while it is held,
    // and its release hands back what the burst left.
    void heapReserveServesTheBurstAndIsHandedBack()
    {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        QSKIP("glibc's own allocator places the reserve");
#else
        const auto residentMiB = [] {
            QFile statm(QStringLiteral("/proc/self/statm"));
            if (!statm.open(QIODevice::ReadOnly))
                return -1.0;
            const QList<QByteArray> fields = statm.readAll().split(' ');
            // The second field counts resident pages: 25600 pages of 4096 bytes give 100 MiB.
            return fields.size() > 1 ? fields[1].toDouble() * ::sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0) : -1.0;
        };
        std::vector<void *> burst;
        // Reserved up front so push_back never reallocates during the measurement.
        burst.reserve(25000);
        const double before = residentMiB();
        QVERIFY(before > 0);
        auto reserve = std::make_unique<platform::HeapReserve>(8 * 1024 * 1024);
        while (reserve->step()) {
        }
        const double reserved = residentMiB();
        QVERIFY2(reserved - before > 6, qPrintable(QString::number(reserved - before)));

        // Sizes cycle through 64, 96, 128, 160 and 192 bytes, 128 on average. Placed outside the
        // reserve, they would raise resident memory by some 3 MiB and break the 1 MiB limit below.
        for (int i = 0; i < 25000; ++i) // about 3.5 MiB in the sizes of QML objects
            burst.push_back(std::malloc(64 + (i % 5) * 32));
        // Writing makes the pages resident; 64 bytes is the smallest block, so no write overruns.
        for (void *block : burst)
            std::memset(block, 1, 64);
        const double afterBurst = residentMiB();
        QVERIFY2(afterBurst - reserved < 1, qPrintable(QString::number(afterBurst - reserved)));

        for (void *block : burst)
            std::free(block);
        platform::releaseFreedMemory(); // waits for the reserve
        QVERIFY2(reserved - residentMiB() < 1, qPrintable(QString::number(reserved - residentMiB())));
        reserve->release();
        QVERIFY2(residentMiB() - before < 1.5, qPrintable(QString::number(residentMiB() - before)));
#endif
    }

    void splashLeadsToSignInAfterThreeSeconds()
    {
        SplashScreenState splash;
        QSignalSpy spy(&splash, &SplashScreenState::showLogin);
        // Together the two waits accept a signal between about 2.5 and 4 seconds.
        QTest::qWait(2500);
        QCOMPARE(spy.count(), 0);
        QVERIFY(spy.wait(1500));
        QCOMPARE(spy.count(), 1);
    }
};

// Supplies a core application without a GUI, whose event loop drives the timers and coroutines.
// The moc include is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
