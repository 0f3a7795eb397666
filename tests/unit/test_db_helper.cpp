/*
 * Runs DatabaseHelper against real SQLite files: saving, replacing and removing queued sales and
 * payments, moving a version 1 file to version 2, file permissions and unreadable content. Every
 * test builds its helper on the data directory of the current TestProfile. Tests that need an
 * existing file write it before the first helper call, and a separate connection reads back the
 * schema version.
 */
#include "db_helper.h"
#include "test_env.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

namespace {

// A failed read (nullopt) and an empty queue both come out as an empty set, so a test that must
// tell them apart checks the optional first.
QSet<QString> ids(const std::optional<QList<DatabaseHelper::PendingRow>> &rows)
{
    QSet<QString> out;
    for (const auto &row : rows.value_or(QList<DatabaseHelper::PendingRow>{}))
        out.insert(row.offlineId);
    return out;
}

// Runs SQL on a file outside the helper, as an older or newer build would have left it.
void prepareFile(const QString &path, const QStringList &statements)
{
    {
        // The inner scope destroys the database handle and the query before removeDatabase runs;
        // Qt warns that the connection is still in use if either is alive at that point.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        for (const QString &sql : statements)
            QVERIFY2(query.exec(sql), qPrintable(sql));
        db.close();
    }
    QSqlDatabase::removeDatabase("fixture");
}

int userVersion(const QString &path)
{
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "probe");
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query("PRAGMA user_version", db);
            if (query.next())
                version = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase("probe");
    return version;
}

} // namespace

class TestDbHelper : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestProfile> profile;

private slots:
    void init() { profile = std::make_unique<TestProfile>(); }
    void cleanup() { profile.reset(); }

    void freshFileGetsBothTablesOnAnyFirstCall()
    {
        DatabaseHelper db(profile->dataDir());
        QCOMPARE(db.getPendingPayments()->size(), 0); // a read first
        QCOMPARE(db.getPendingSales()->size(), 0);
        QCOMPARE(userVersion(db.filePath()), 2);
        QCOMPARE(db.filePath(), profile->dataDir() + "/pos_offline.db");
    }

    void savesReplacesAndRemoves()
    {
        DatabaseHelper db(profile->dataDir());
        Json first = {{"offline_id", "a"}, {"total_amount", 240.0}};
        Json second = {{"offline_id", "a"}, {"total_amount", 500.0}, {"qty", 3}};
        QVERIFY(db.saveSaleLocally("a", first));
        // Same id as the line above: the row is replaced, not added or merged, so only 500.0 with
        // qty 3 is left under "a".
        QVERIFY(db.saveSaleLocally("a", second));
        QVERIFY(db.saveSaleLocally("b", first));
        QVERIFY(db.savePaymentLocally("p", Json{{"is_cash_out", true}, {"amount", 1500.0}}));

        auto sales = db.getPendingSales();
        QVERIFY(sales);
        QCOMPARE(ids(sales), (QSet<QString>{"a", "b"}));
        // The payload is compared as text: keys keep the order they were given in, and 500.0 keeps
        // its ".0".
        for (const auto &row : *sales)
            if (row.offlineId == "a")
                QCOMPARE(row.payload, QString(R"({"offline_id":"a","total_amount":500.0,"qty":3})"));
        QCOMPARE(db.getPendingPayments()->first().payload, QString(R"({"is_cash_out":true,"amount":1500.0})"));

        QVERIFY(db.removeSyncedSale("missing")); // not an error
        QVERIFY(db.removeSyncedSale("a"));
        QVERIFY(db.removeSyncedPayment("p"));
        QCOMPARE(ids(db.getPendingSales()), QSet<QString>{"b"});
        QVERIFY(db.getPendingPayments()->isEmpty());
    }

    // Pasted into a DELETE, this id would read offline_id = 'x' OR '1'='1' and match every row; as
    // a bound value it matches one, and "keep" survives.
    void idsAreBoundNotSpliced()
    {
        DatabaseHelper db(profile->dataDir());
        const QString hostile = "x' OR '1'='1";
        QVERIFY(db.saveSaleLocally("keep", Json::object()));
        QVERIFY(db.saveSaleLocally(hostile, Json::object()));
        QVERIFY(db.removeSyncedSale(hostile));
        QCOMPARE(ids(db.getPendingSales()), QSet<QString>{"keep"});
    }

    // The file lacks offline_payments. Using it must add that table and raise the version from 1
    // to 2 while the old row's payload stays the same.
    void versionOneFileKeepsItsQueuedSales()
    {
        // SQLite creates a missing file but not missing directories, so the path must exist before
        // the fixture is written.
        QDir().mkpath(profile->dataDir());
        const QString path = profile->dataDir() + "/pos_offline.db";
        prepareFile(path, {"CREATE TABLE offline_sales (offline_id TEXT PRIMARY KEY, payload TEXT)",
                           "INSERT INTO offline_sales VALUES ('old-1', '{\"total_amount\":99.5}')",
                           "PRAGMA user_version = 1"});
        DatabaseHelper db(profile->dataDir());
        const auto sales = db.getPendingSales();
        QVERIFY(sales);
        QCOMPARE(sales->size(), 1);
        QCOMPARE(sales->first().payload, QString(R"({"total_amount":99.5})"));
        QVERIFY(db.getPendingPayments()->isEmpty());
        QCOMPARE(userVersion(path), 2);
    }

    // Version 5 is above the 2 the helper writes, so it must neither lower the number nor fail on
    // the extra column.
    void newerFileIsUsedAsItIs()
    {
        QDir().mkpath(profile->dataDir());
        const QString path = profile->dataDir() + "/pos_offline.db";
        prepareFile(path, {"CREATE TABLE offline_sales (offline_id TEXT PRIMARY KEY, payload TEXT, extra TEXT)",
                           "CREATE TABLE offline_payments (offline_id TEXT PRIMARY KEY, payload TEXT)",
                           "INSERT INTO offline_sales VALUES ('n', '{}', 'x')", "PRAGMA user_version = 5"});
        DatabaseHelper db(profile->dataDir());
        QCOMPARE(ids(db.getPendingSales()), QSet<QString>{"n"});
        QCOMPARE(userVersion(path), 5);
    }

    void newFileIsOwnerOnly()
    {
        DatabaseHelper db(profile->dataDir());
        QVERIFY(db.saveSaleLocally("a", Json::object()));
        const QFileDevice::Permissions permissions = QFile::permissions(db.filePath());
        QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(permissions & others, QFileDevice::Permissions());
    }

    void corruptFileFailsCleanlyAndStaysUntouched()
    {
        QDir().mkpath(profile->dataDir());
        const QString path = profile->dataDir() + "/pos_offline.db";
        const QByteArray garbage = QByteArray("this is not a database, but it may be someone's data ").repeated(200);
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(garbage);
        }
        DatabaseHelper db(profile->dataDir());
        // This has to be nullopt and not an empty list, which would look as if nothing were
        // queued.
        QVERIFY(!db.getPendingSales());
        QVERIFY(!db.saveSaleLocally("a", Json::object()));
        QVERIFY(!db.lastError().isEmpty());

        // Byte equality shows that neither the failed read nor the failed save rewrote or
        // recreated the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), garbage);
    }
};

QTEST_GUILESS_MAIN(TestDbHelper)
#include "test_db_helper.moc"
