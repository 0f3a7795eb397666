/*
 * Exercises the preference store through its public calls and then checks the disk behind it, with
 * a fresh profile for each test. A restart is played by destroying one Preferences and opening
 * another on the same folder. Handing over the same MemorySecretStore stands for a keychain that
 * outlives the process, and handing over a new one shows what the files alone hold. The files are
 * examined independently of the store, by a second SQLite connection, by QFile or by searching the
 * profile's bytes. The last two tests talk to a real secret service and skip when there is no
 * D-Bus session.
 */
#include "platform/secret_service.h"
#include "platform/secret_store.h"
#include "preferences.h"
#include "test_env.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include <limits>

// Qt Test runs the private slots in the order they are declared, with init before and cleanup
// after each one and each data row. The helpers stand above that section so they are not taken for
// tests.
class TestPreferences : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestProfile> profile;

    // Blocks until the asynchronous open has finished, so the caller gets a store that is ready to
    // read. An empty folder means the profile's own; another folder plays a second profile. The
    // secrets are shared, so a test can keep them, change how they behave and pass them to a later
    // open.
    std::unique_ptr<Preferences> open(std::shared_ptr<SecretStore> secrets, const QString &folder = {})
    {
        auto prefs = std::make_unique<Preferences>(folder.isEmpty() ? profile->configDir() : folder, secrets);
        QCoro::waitFor(prefs->open());
        return prefs;
    }

    // Must run before open, because the old JSON file is taken in while a store opens. Any earlier
    // file is replaced, and the bytes are flushed when the QFile goes out of scope at the end. The
    // QVERIFY here leaves only this helper on failure; the calling test goes on.
    void writeFile(const QByteArray &bytes)
    {
        QDir().mkpath(profile->configDir());
        QFile file(profile->configDir() + "/preferences.json");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Which tables of the store file hold the key, read with a connection of its own.
    QStringList tablesHolding(const QString &key)
    {
        QStringList tables;
        {
            // The database handle and the query live in this inner block so that both are gone
            // before removeDatabase, which otherwise warns that the connection is still in use.
            // The connection has a name of its own, so it does not replace the default one.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "inspect");
            db.setDatabaseName(profile->configDir() + "/preferences.db");
            // A failed open or query adds nothing to the list. The result follows the order of the
            // table names here, so a key held in both places would give two entries.
            if (db.open()) {
                for (const QString table : {"preferences", "large_values"}) {
                    QSqlQuery query(db);
                    // A table name cannot be a bound parameter, so it is joined into the text from
                    // the fixed list above; the key is bound.
                    query.prepare("SELECT 1 FROM " + table + " WHERE key = ?");
                    query.addBindValue(key);
                    if (query.exec() && query.next())
                        tables << table;
                }
            }
        }
        QSqlDatabase::removeDatabase("inspect");
        return tables;
    }

private slots:
    // A new profile for each test keeps files from leaking between tests. Stores are locals of the
    // tests, so they are already closed when cleanup drops the profile.
    void init() { profile = std::make_unique<TestProfile>(); }
    void cleanup() { profile.reset(); }

    void valuesKeepTheirTypeAcrossRestarts()
    {
        // One copy is 15 UTF-16 units but 27 bytes in UTF-8, so the text is 300,000 units or
        // 540,000 bytes. A mix-up of the two lengths would cut it short and fail the comparisons
        // below.
        const QString large = QString("{\"T1\":\"नमस्ते\"}").repeated(20000);
        auto secrets = std::make_shared<MemorySecretStore>();
        {
            auto prefs = open(secrets);
            QVERIFY(QCoro::waitFor(prefs->setString("user_name", "Asha Verma")));
            QVERIFY(QCoro::waitFor(prefs->setInt("restaurant_mode", 1)));
            // Digits stored as text must stay text. The later remove of this key is checked after
            // the restart, where it must not come back from disk.
            QVERIFY(QCoro::waitFor(prefs->setString("printer_port", "9100")));
            QVERIFY(QCoro::waitFor(prefs->setString("offline_pos_data", R"({"products":null,"customers":[]})")));
            QVERIFY(QCoro::waitFor(prefs->remove("printer_port")));
            // A large text is read back from disk, in this run and the next.
            QVERIFY(QCoro::waitFor(prefs->setString("pos_master_carts", large)));
            QCOMPARE(prefs->getString("pos_master_carts").value_or(""), large);
        }
        // The first store ended with the block above, so what this one returns was saved on disk.
        // The fallbacks differ from the expected values, so a missing key cannot pass for a match.
        auto prefs = open(secrets);
        QCOMPARE(prefs->getString("user_name").value_or(""), QString("Asha Verma"));
        QCOMPARE(prefs->getInt("restaurant_mode").value_or(-1), 1);
        QCOMPARE(prefs->getString("offline_pos_data").value_or(""), QString(R"({"products":null,"customers":[]})"));
        QVERIFY(!prefs->containsKey("printer_port"));
        QCOMPARE(prefs->getString("pos_master_carts").value_or(""), large);
        QCOMPARE(prefs->getUtf8("pos_master_carts").value_or(""), large.toUtf8());
        // A value read as the other type counts as absent.
        QVERIFY(!prefs->getString("restaurant_mode"));
        QVERIFY(!prefs->getInt("user_name"));
    }

    // Large texts are kept apart so opening the store does not read them; a
    // key moves between the two as its value grows or shrinks, and a store
    // from before the split has its large texts moved once.
    void largeTextsAreKeptApart()
    {
        // 102,400 characters, which the checks below expect in large_values, while a short text
        // such as a name belongs in preferences.
        const QString large = QString("x").repeated(100 * 1024);
        QDir().mkpath(profile->configDir());
        {
            // Builds a store by hand with the earlier layout, a single table. The value column has
            // no declared type, so SQLite keeps each value as it was bound. As in tablesHolding,
            // the block ends the handle and the query before removeDatabase.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
            db.setDatabaseName(profile->configDir() + "/preferences.db");
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE preferences (key TEXT PRIMARY KEY NOT NULL, value)"));
            query.prepare("INSERT INTO preferences (key, value) VALUES (?, ?), (?, ?)");
            // Placeholders are filled from left to right, so the order must stay key, value, key,
            // value.
            for (const QVariant &bound : {QVariant("offline_pos_data"), QVariant(large), QVariant("user_name"), QVariant("Asha")})
                query.addBindValue(bound);
            QVERIFY(query.exec());
        }
        QSqlDatabase::removeDatabase("old");

        auto secrets = std::make_shared<MemorySecretStore>();
        {
            auto prefs = open(secrets);
            QCOMPARE(prefs->getString("offline_pos_data").value_or(""), large);
            QCOMPARE(prefs->getString("user_name").value_or(""), QString("Asha"));
            // The store is still open while the second connection looks, so the move must already
            // be committed to be seen here.
            QCOMPARE(tablesHolding("offline_pos_data"), QStringList{"large_values"});
            QCOMPARE(tablesHolding("user_name"), QStringList{"preferences"});

            QVERIFY(QCoro::waitFor(prefs->setString("offline_pos_data", "{}")));
            // Comparing with a list of exactly one name also proves the old row was deleted: a
            // copy left in large_values would add a second entry, and a stale value could then
            // come back at the next start.
            QCOMPARE(tablesHolding("offline_pos_data"), QStringList{"preferences"});
            QVERIFY(QCoro::waitFor(prefs->setString("user_name", large)));
            QCOMPARE(tablesHolding("user_name"), QStringList{"large_values"});
            // Removal has to reach the large table as well, so this key is written large and then
            // removed.
            QVERIFY(QCoro::waitFor(prefs->setString("pos_master_carts", large)));
            QVERIFY(QCoro::waitFor(prefs->remove("pos_master_carts")));
            QCOMPARE(tablesHolding("pos_master_carts"), QStringList());
        }
        auto prefs = open(secrets);
        QCOMPARE(prefs->getString("offline_pos_data").value_or(""), QString("{}"));
        QCOMPARE(prefs->getString("user_name").value_or(""), large);
        QVERIFY(!prefs->containsKey("pos_master_carts"));

        // From an old preferences.json too.
        QVERIFY(QCoro::waitFor(prefs->clear()));
        // The store was cleared first because a stored value wins over one in the old file:
        // user_name would otherwise still be the large text rather than Ravi. Closing it here
        // makes the next open a new start that finds the JSON file.
        prefs.reset();
        writeFile("{\"pos_master_carts\":\"" + large.toUtf8() + "\",\"user_name\":\"Ravi\"}");
        prefs = open(secrets);
        QCOMPARE(prefs->getString("pos_master_carts").value_or(""), large);
        QCOMPARE(tablesHolding("pos_master_carts"), QStringList{"large_values"});
        QCOMPARE(prefs->getString("user_name").value_or(""), QString("Ravi"));
    }

    // An earlier version's preferences.json is taken in once, with its types;
    // the file is kept aside and a value stored since wins over it.
    void oldFileIsImportedOnceAndKeptAside()
    {
        // The two long numbers sit at the edges of qint64. The value of big is 2^64 - 1, beyond
        // the maximum of 2^63 - 1, while low is -2^63, exactly the minimum, and must survive
        // unchanged.
        writeFile(R"({"user_name":"Asha","restaurant_mode":1,"printer_port":"9100","flag":true,"authToken":"x",)"
                  R"("big":18446744073709551615,"low":-9223372036854775808})");
        {
            auto prefs = open(std::make_shared<MemorySecretStore>());
            QCOMPARE(prefs->getString("user_name").value_or(""), QString("Asha"));
            QCOMPARE(prefs->getInt("restaurant_mode").value_or(-1), 1);
            QCOMPARE(prefs->getInt("low").value_or(0), std::numeric_limits<qint64>::min());
            // Past the integer range: kept, but never read back as some other number.
            QVERIFY(prefs->containsKey("big"));
            QVERIFY(!prefs->getInt("big") && !prefs->getString("big"));
            QCOMPARE(prefs->getString("printer_port").value_or(""), QString("9100"));
            // A boolean is neither text nor integer, so the key is present although both getters
            // come back empty. Code that needs to know whether a key exists must ask containsKey.
            QVERIFY(prefs->containsKey("flag"));
            QVERIFY(!prefs->getString("flag") && !prefs->getInt("flag"));
            // Written after the import, so that the second import below has a newer value to
            // respect.
            QVERIFY(QCoro::waitFor(prefs->setString("user_name", "Ravi")));
        }
        // The file is renamed once taken in, so the next start finds nothing to import under the
        // old name.
        QVERIFY(!QFile::exists(profile->configDir() + "/preferences.json"));
        QVERIFY(QFile::exists(profile->configDir() + "/preferences.json.imported"));

        // The same old file again: what is stored stays, a key only it has is added.
        writeFile(R"({"user_name":"Asha","printer_ip":"10.0.0.9"})");
        auto prefs = open(std::make_shared<MemorySecretStore>());
        // The file says Asha and the store says Ravi, so the import must fill gaps only. The
        // integer checked below comes from the first file and shows that a second import does not
        // replace the whole store.
        QCOMPARE(prefs->getString("user_name").value_or(""), QString("Ravi"));
        QCOMPARE(prefs->getString("printer_ip").value_or(""), QString("10.0.0.9"));
        QCOMPARE(prefs->getInt("restaurant_mode").value_or(-1), 1);
    }

    // Two terminals on one profile each write their own keys; neither loses the other's.
    void twoStoresOnOneProfileKeepEachOthersKeys()
    {
        // Both stores are open at once and their writes alternate, so neither has seen at its
        // opening what the other writes later.
        auto secrets = std::make_shared<MemorySecretStore>();
        auto first = open(secrets);
        auto second = open(secrets);
        QVERIFY(QCoro::waitFor(first->setString("pos_master_carts", "{}")));
        QVERIFY(QCoro::waitFor(second->setString("printer_ip", "127.0.0.1")));
        // By now the second store has added printer_ip, which the first never loaded. A store that
        // saved its whole in-memory set on each write would erase that key here; writing just the
        // changed key leaves it alone.
        QVERIFY(QCoro::waitFor(first->setInt("restaurant_mode", 1)));
        QVERIFY(QCoro::waitFor(second->remove("usb_printer_name")));
        // Both are closed first, so the reopened store shows what reached the disk rather than
        // what either held in memory.
        first.reset();
        second.reset();
        auto reopened = open(secrets);
        QCOMPARE(reopened->getString("pos_master_carts").value_or(""), QString("{}"));
        QCOMPARE(reopened->getString("printer_ip").value_or(""), QString("127.0.0.1"));
        QCOMPARE(reopened->getInt("restaurant_mode").value_or(-1), 1);
    }

    // A new profile gets its file with its first write, not when opened: a
    // start that only shows the sign-in does not load SQLite.
    void newProfileGetsItsFileWithTheFirstWrite()
    {
        const QString file = profile->configDir() + "/preferences.db";
        auto secrets = std::make_shared<MemorySecretStore>();
        {
            auto prefs = open(secrets);
            QVERIFY(!QFile::exists(file));
            // Removing from or clearing a profile without a file succeeds, since there is nothing
            // to delete, and must not create the file as a side effect.
            QVERIFY(QCoro::waitFor(prefs->remove("printer_ip")));
            QVERIFY(QCoro::waitFor(prefs->clear()));
            QVERIFY(!QFile::exists(file));
            QVERIFY(QCoro::waitFor(prefs->setInt("restaurant_mode", 1)));
            QVERIFY(QFile::exists(file));
            // The token follows the write that created the file, so both kinds of value are tried
            // on a store whose database came into being during the run.
            QVERIFY(QCoro::waitFor(prefs->setString("auth_token", "tok")));
            QVERIFY(QCoro::waitFor(prefs->setString("user_name", "Asha")));
            QCOMPARE(prefs->getInt("restaurant_mode").value_or(-1), 1);
            QCOMPARE(prefs->getString("auth_token").value_or(""), QString("tok"));
        }
        auto prefs = open(secrets);
        QCOMPARE(prefs->getInt("restaurant_mode").value_or(-1), 1);
        QCOMPARE(prefs->getString("user_name").value_or(""), QString("Asha"));
        QCOMPARE(prefs->getString("auth_token").value_or(""), QString("tok"));
    }

    // Where the file cannot be made, the first write says so and the value is
    // held for the run.
    void newProfileThatCannotBeWrittenHoldsValuesForTheRun()
    {
        QDir().mkpath(profile->configDir());
        QFile blocker(profile->configDir() + "/not-a-folder");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // The folder lies beneath a regular file, so creating it fails whatever rights the user
        // running the test has. A read-only folder would not stop an administrator.
        auto prefs = open(std::make_shared<MemorySecretStore>(), blocker.fileName() + "/Kassora");
        // ignoreMessage also fails the test if the warning never comes, so it has to be set before
        // the call that prints it. Set after open, it also pins the warning to the first write.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot create .*nothing will be saved this run"));
        QVERIFY(!QCoro::waitFor(prefs->setString("user_name", "Ravi")));
        QCOMPARE(prefs->getString("user_name").value_or(""), QString("Ravi"));
        // A later write fails in the same way and its value is held too. Callers can therefore go
        // on reading after a false result, but must not take the value as saved.
        QVERIFY(!QCoro::waitFor(prefs->setInt("restaurant_mode", 1)));
        QCOMPARE(prefs->getInt("restaurant_mode").value_or(-1), 1);
    }

    // A store file that is not a database is moved aside, never overwritten.
    void damagedStoreIsKeptAside()
    {
        QDir().mkpath(profile->configDir());
        // 6,000 bytes that do not begin with the SQLite header, so the file opens but cannot be
        // read as a database.
        const QByteArray junk = QByteArray("not a database ").repeated(400);
        {
            QFile file(profile->configDir() + "/preferences.db");
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(junk);
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("preferences file is not readable"));
        auto prefs = open(std::make_shared<MemorySecretStore>());
        QVERIFY(QCoro::waitFor(prefs->setString("user_name", "Ravi")));
        // The suffix after "unreadable-" is not fixed, hence the pattern. Exactly one match is
        // expected, and its content must equal the junk byte for byte.
        const QStringList aside = QDir(profile->configDir()).entryList({"preferences.db.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(profile->configDir() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
        // The write after the damage went into a new database, so a further start reads it
        // normally.
        QCOMPARE(open(std::make_shared<MemorySecretStore>())->getString("user_name").value_or(""), QString("Ravi"));
    }

    // Both rows name user_name before the trouble starts, so a reader that salvaged the beginning
    // would be caught. The nested row closes its 50,000 brackets properly, which makes it
    // well-formed JSON: depth is the sole ground for refusing it.
    void unreadableFileIsKeptAsideNotLost_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("truncated") << QByteArray("{\"user_name\": \"Asha\", trunc");
        // Would overflow the stack when copied: refused, so the program starts.
        QTest::newRow("nested 50,000 deep")
            << QByteArray("{\"user_name\": \"Asha\", \"x\": ") + QByteArray(50000, '[') + QByteArray(50000, ']') + "}";
    }

    void unreadableFileIsKeptAsideNotLost()
    {
        QFETCH(QByteArray, content);
        writeFile(content);
        auto prefs = open(std::make_shared<MemorySecretStore>());
        // Nothing is taken from a refused file, not even the part that could be read. The store
        // still opens and accepts writes.
        QVERIFY(!prefs->containsKey("user_name"));
        QVERIFY(QCoro::waitFor(prefs->setString("user_name", "Ravi")));

        const QStringList aside = QDir(profile->configDir()).entryList({"preferences.json.unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(profile->configDir() + "/" + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        // The next start must not pick up the file that was set aside, or the name could turn back
        // into Asha.
        QCOMPARE(open(std::make_shared<MemorySecretStore>())->getString("user_name").value_or(""), QString("Ravi"));
    }

    // The token travels through the same setString and getString as other keys but is kept in the
    // secret store. Searching the profile's bytes for the literal token shows that no copy of it
    // was written there.
    void tokenNeverReachesThePlainFile()
    {
        auto secrets = std::make_shared<MemorySecretStore>();
        auto prefs = open(secrets);
        QVERIFY(QCoro::waitFor(prefs->setString("auth_token", "SECRET-TOKEN-123")));
        QVERIFY(QCoro::waitFor(prefs->setString("user_name", "Asha")));
        QCOMPARE(prefs->getString("auth_token").value_or(""), QString("SECRET-TOKEN-123"));
        QVERIFY(!profile->allFileBytes().contains("SECRET-TOKEN-123"));
        // Opened with the same secrets, the token is found again, so keeping it out of the files
        // does not mean losing it at a restart.
        QCOMPARE(open(secrets)->getString("auth_token").value_or(""), QString("SECRET-TOKEN-123"));

        // A token planted in the file by hand is neither trusted nor left there.
        writeFile(R"({"auth_token":"PLANTED","user_name":"Asha"})");
        // The new secret store is empty, so a token showing up here could only have come from the
        // file.
        auto planted = open(std::make_shared<MemorySecretStore>());
        QVERIFY(!planted->containsKey("auth_token"));
        QCOMPARE(planted->getString("user_name").value_or(""), QString("Asha"));
        // An imported file is kept aside rather than deleted, so the token must be missing from
        // that copy too.
        QVERIFY(!profile->allFileBytes().contains("PLANTED"));
    }

    void withoutSecretStoreTheTokenLastsOneRun()
    {
        auto secrets = std::make_shared<MemorySecretStore>();
        // Set before open, so the store meets an unreachable secret store from its start.
        secrets->setUnavailable(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no secret store available"));
        auto prefs = open(secrets);
        QCoro::waitFor(prefs->setString("auth_token", "RUN-ONLY-TOKEN"));
        QVERIFY(prefs->tokenIsProcessOnly());
        QCOMPARE(prefs->getString("auth_token").value_or(""), QString("RUN-ONLY-TOKEN"));
        QVERIFY(!profile->allFileBytes().contains("RUN-ONLY-TOKEN"));
        // The second store shares the secrets but not the memory of the first, so the token is
        // gone for it. This is the price of not falling back to the plain file.
        QVERIFY(!open(secrets)->containsKey("auth_token"));
    }

    // Signing out goes through clear. The old file supplies an older spelling of the token key and
    // two ordinary keys, so both imported and newly written values have to go.
    void clearRemovesEveryKeyAndTheToken()
    {
        writeFile(R"({"authToken":"old","pos_master_carts":"{}","usb_printer_name":"Epson"})");
        auto secrets = std::make_shared<MemorySecretStore>();
        auto prefs = open(secrets);
        QCoro::waitFor(prefs->setString("auth_token", "t"));
        QVERIFY(QCoro::waitFor(prefs->clear()));
        for (const char *key : {"auth_token", "authToken", "pos_master_carts", "usb_printer_name"})
            QVERIFY2(!prefs->containsKey(key), key);
        // The entry itself must be deleted from the secret store, not merely forgotten by this
        // object.
        QVERIFY(secrets->values().isEmpty());
        QVERIFY(!open(secrets)->containsKey("pos_master_carts"));
    }

    void signOutForgetsTheTokenEvenWhenTheSecretStoreCannotDelete()
    {
        auto secrets = std::make_shared<MemorySecretStore>();
        auto prefs = open(secrets);
        QCoro::waitFor(prefs->setString("auth_token", "STUCK-TOKEN"));
        // Switched on after the token was written, so there is an entry that can no longer be
        // deleted. It stays on for the rest of the test, including the new sign-in.
        secrets->setRemovalsFail(true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("kept an old sign-in entry"));
        // Clearing still reports success although the entry stays behind, with a warning. What
        // counts is that the profile no longer leads to it, which the reopened store below
        // confirms with the same secrets.
        QVERIFY(QCoro::waitFor(prefs->clear()));
        QVERIFY(!prefs->containsKey("auth_token"));
        QVERIFY(!open(secrets)->containsKey("auth_token")); // next launch: signed out

        // A new sign-in gets a fresh entry, not the stale one.
        auto next = open(secrets);
        QCoro::waitFor(next->setString("auth_token", "NEW-TOKEN"));
        QCOMPARE(open(secrets)->getString("auth_token").value_or(""), QString("NEW-TOKEN"));
    }

    // Against the desktop's real secret service (the test command runs a
    // throwaway keyring in a private D-Bus session).
    void keychainKeepsOneTokenPerProfile()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no D-Bus session: run through the test command, which starts a throwaway keyring");
        // A service name for tests keeps these entries apart from those stored under other names.
        auto keychain = std::make_shared<KeychainSecretStore>(QStringLiteral("Kassora-test"));
        // Same keychain and service but another folder, so the entry has to depend on the profile
        // and not on the service alone.
        const QString otherProfile = profile->root() + "/other/Kassora";
        {
            auto prefs = open(keychain);
            QVERIFY(!prefs->tokenIsProcessOnly());
            QCoro::waitFor(prefs->setString("auth_token", "KEYRING-TOKEN"));
            // A refused token would be held for this run and still read back from this object, so
            // this is checked before the restart to give a clear reason for a failure.
            QVERIFY2(!prefs->tokenIsProcessOnly(), "the keyring refused the token");
        }
        QCOMPARE(open(keychain)->getString("auth_token").value_or(""), QString("KEYRING-TOKEN"));
        QVERIFY(!open(keychain, otherProfile)->containsKey("auth_token"));
        QVERIFY(!profile->allFileBytes().contains("KEYRING-TOKEN"));

        // Removes the entry from the real keyring and checks that clear reaches it. The temporary
        // store lives until the whole expression ends, so it outlasts the wait.
        QVERIFY(QCoro::waitFor(open(keychain)->clear()));
        QVERIFY(!open(keychain)->containsKey("auth_token"));
    }

    // The start reads its entry straight from the Secret Service (an
    // encrypted session); it must read back what the keychain library
    // wrote, and leave everything it cannot be sure of to the library.
    void secretServiceReadsWhatTheKeychainWrote()
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no D-Bus session: run through the test command, which starts a throwaway keyring");
        // Without this the direct read and the library might be looking at different stores, and
        // the comparisons below would mean nothing.
        QVERIFY(secret_service::keychainUsesSecretService());
        KeychainSecretStore keychain(QStringLiteral("Kassora-test"));
        // Long enough for several cipher blocks, and not only ASCII.
        const QString token = QStringLiteral("tøken-✓-") + QString(40, QLatin1Char('x')) + QStringLiteral("-end");
        // The cipher pads to 16-byte blocks. The first text is 55 bytes in UTF-8 and gets 9 bytes
        // of padding to reach 64; the second is exactly 16 bytes and gets a full extra block, 32
        // in all. Padding handled wrongly would show in one or the other.
        for (const QString &value : {token, QStringLiteral("0123456789abcdef")}) { // a whole block of padding too
            // Both rounds use the same key, so the second also checks that a rewritten entry gives
            // the new value and not the earlier one.
            QVERIFY(QCoro::waitFor(keychain.write("direct", value)).ok);
            QCOMPARE(QCoro::waitFor(secret_service::readUnlocked("Kassora-test", "direct")), std::optional<QString>(value));
            const SecretStore::ReadResult read = QCoro::waitFor(keychain.read("direct"));
            QCOMPARE(read.status, SecretStore::ReadResult::Found);
            QCOMPARE(read.value, value);
        }
        // Another service's or another key's entry is not this one.
        QCOMPARE(QCoro::waitFor(secret_service::readUnlocked("Kassora-other", "direct")), std::nullopt);
        // This key begins with the stored key's name, so a match by prefix would be caught.
        QCOMPARE(QCoro::waitFor(secret_service::readUnlocked("Kassora-test", "direct2")), std::nullopt);

        QVERIFY(QCoro::waitFor(keychain.remove("direct")).ok);
        QCOMPARE(QCoro::waitFor(secret_service::readUnlocked("Kassora-test", "direct")), std::nullopt);
        // The library gives a definite NotFound, whereas the direct read has just an empty result,
        // which leaves the decision to the library.
        QCOMPARE(QCoro::waitFor(keychain.read("direct")).status, SecretStore::ReadResult::NotFound);
    }
};

// Runs with a QCoreApplication, so no display is needed, while waitFor still has an event loop.
// The moc file is included because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestPreferences)
#include "test_preferences.moc"
