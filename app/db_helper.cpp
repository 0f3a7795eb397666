/*
 * Stores unsent records as JSON text in two SQLite tables of the same shape, keyed by offline_id.
 * The public save, read and remove calls pass a table name to a shared helper, which goes through
 * database() first, so the file is opened and its schema brought up to date on first use. Failures
 * come back as false or nullopt with the reason in m_lastError. Saves and removals also switch the
 * connection's flush setting between them, which m_durable remembers.
 */
#include "db_helper.h"

#include "platform/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace {

const QString kFileName = QStringLiteral("pos_offline.db");

} // namespace

// Qt keeps connections in one process-wide registry, so the random suffix stops two helpers, even
// on the same folder, from taking over each other's connection.
DatabaseHelper::DatabaseHelper(QString folder)
    : m_folder(std::move(folder))
    , m_connectionName(QStringLiteral("pos_offline-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
}

// The handle used to close is a temporary that is gone before removeDatabase() runs; Qt warns and
// breaks queries if a handle is still held then. A helper that was never opened has nothing
// registered and skips both steps.
DatabaseHelper::~DatabaseHelper()
{
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString DatabaseHelper::filePath() const
{
    return QDir(m_folder).filePath(kFileName);
}

bool DatabaseHelper::database()
{
    if (m_open)
        return true;
    // A failed attempt leaves m_open false, so the next call tries the whole sequence again.
    m_open = initDatabase();
    return m_open;
}

bool DatabaseHelper::exec(const QString &sql)
{
    // The false argument fetches the connection without letting Qt open it implicitly.
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(sql)) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

bool DatabaseHelper::initDatabase()
{
    if (!QDir().mkpath(m_folder)) {
        m_lastError = QStringLiteral("cannot create ") + m_folder;
        return false;
    }
    // Owner-only, like the preference store: the queue holds sales and customers.
    if (!paths::ensurePrivateFile(filePath(), &m_lastError))
        return false;
    // The connection stays registered after a failed attempt, so a retry reuses it instead of
    // adding the same name twice.
    if (!QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.setDatabaseName(filePath());
    if (!db.open()) {
        m_lastError = db.lastError().text();
        return false;
    }

    // SQLite can open a file without reading it, so this first query is what shows whether the
    // content really is a database.
    QSqlQuery versionQuery(db);
    if (!versionQuery.exec(QStringLiteral("PRAGMA user_version")) || !versionQuery.next()) {
        // Not a database, or unreadable: leave the file exactly as it is.
        m_lastError = versionQuery.lastError().text();
        db.close();
        return false;
    }
    // SQLite reports user_version 0 for a new, empty file, which is why 0 leads to createDb()
    // below.
    const int version = versionQuery.value(0).toInt();
    // Ends the read before the journal mode is changed; an active statement could block the
    // change.
    versionQuery.finish();
    // Write-ahead log: removing a synced row then costs no flush of its own
    // (see setDurable); a failure here leaves the default journal, which is slower, not worse.
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    if (version >= kSchemaVersion)
        return true; // current, or written by a newer version: used as it is

    // Tables and version number are committed together, so an interrupted upgrade keeps its old
    // number and is repeated on the next open. A file at version 1 gains offline_payments and
    // becomes 2; one at 0 gets both tables.
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        db.close();
        return false;
    }
    const bool ok = (version == 0 ? createDb() : upgradeDb(version))
        && exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    if (!ok || !db.commit()) {
        // When ok is false, exec() has already stored the reason; only a failed commit still needs
        // its text fetched.
        if (ok)
            m_lastError = db.lastError().text();
        db.rollback();
        db.close();
        return false;
    }
    return true;
}

bool DatabaseHelper::createDb()
{
    return exec(QStringLiteral("CREATE TABLE offline_sales (offline_id TEXT PRIMARY KEY, payload TEXT)"))
        && exec(QStringLiteral("CREATE TABLE offline_payments (offline_id TEXT PRIMARY KEY, payload TEXT)"));
}

bool DatabaseHelper::upgradeDb(int oldVersion)
{
    if (oldVersion < 2)
        return exec(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS offline_payments (offline_id TEXT PRIMARY KEY, payload TEXT)"));
    return true;
}

// A queued record is on disk before save() returns. A removal is not flushed
// by itself: after a power cut it may come back and be sent again, which the
// server recognises by its offline_id; the next save flushes it with its own.
bool DatabaseHelper::setDurable(bool durable)
{
    if (m_durable == durable)
        return true;
    if (!exec(durable ? QStringLiteral("PRAGMA synchronous=FULL") : QStringLiteral("PRAGMA synchronous=NORMAL")))
        return false;
    m_durable = durable;
    return true;
}

// Refuses to write when full flushing cannot be switched on. SQL cannot bind a table name, so it
// is pasted into the text and must come from a literal in this class; the id and payload are
// bound.
bool DatabaseHelper::save(const char *table, const QString &offlineId, const Json &record)
{
    if (!database() || !setDurable(true))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (offline_id, payload) VALUES (?, ?)")
                      .arg(QLatin1String(table)));
    query.addBindValue(offlineId);
    query.addBindValue(QString::fromUtf8(json::encode(record)));
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

std::optional<QList<DatabaseHelper::PendingRow>> DatabaseHelper::pending(const char *table)
{
    if (!database())
        return std::nullopt;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT offline_id, payload FROM %1").arg(QLatin1String(table)))) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    QList<PendingRow> rows;
    while (query.next())
        rows.append({query.value(0).toString(), query.value(1).toString()});
    // next() returns false both at the end and on an error. Without this check a read that broke
    // off halfway would pass for the complete queue.
    if (query.lastError().isValid()) {
        m_lastError = query.lastError().text();
        return std::nullopt;
    }
    return rows;
}

bool DatabaseHelper::removeRow(const char *table, const QString &offlineId)
{
    if (!database())
        return false;
    // The result is not needed: if the switch fails, the previous setting stays and the row is
    // still deleted.
    setDurable(false);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM %1 WHERE offline_id = ?").arg(QLatin1String(table)));
    query.addBindValue(offlineId);
    if (!query.exec()) {
        m_lastError = query.lastError().text();
        return false;
    }
    return true;
}

bool DatabaseHelper::saveSaleLocally(const QString &offlineId, const Json &sale)
{
    return save("offline_sales", offlineId, sale);
}

bool DatabaseHelper::savePaymentLocally(const QString &offlineId, const Json &payment)
{
    return save("offline_payments", offlineId, payment);
}

std::optional<QList<DatabaseHelper::PendingRow>> DatabaseHelper::getPendingSales()
{
    return pending("offline_sales");
}

std::optional<QList<DatabaseHelper::PendingRow>> DatabaseHelper::getPendingPayments()
{
    return pending("offline_payments");
}

bool DatabaseHelper::removeSyncedSale(const QString &offlineId)
{
    return removeRow("offline_sales", offlineId);
}

bool DatabaseHelper::removeSyncedPayment(const QString &offlineId)
{
    return removeRow("offline_payments", offlineId);
}
