/*
 * Owns one named SQLite connection and offers the queries for users and API tokens on top of it.
 * open() must succeed first: it creates the folder, sets up the connection and runs the
 * outstanding schema steps. Statements go through exec(), which turns SQL failures into
 * StoreError, and transaction() groups them so that an exception undoes the work. Numbers read
 * back pass through storedInt() or storedReal(), so a damaged column throws instead of being read
 * as zero.
 */
#include "store.h"

#include "schema.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <climits>
#include <cmath>

namespace backoffice {

namespace {

QString nextConnectionName()
{
    // Qt keeps connections in a process-wide registry by name, and adding a name again replaces
    // the earlier connection. The counter gives each Store its own name, and being atomic it also
    // does so when stores are built on different threads.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("kassora-backoffice-%1").arg(++counter);
}

qint64 toInt64(const QVariant &value, const char *what)
{
    return storedInt(value, what);
}

// Expects id, name, email, role and restaurant_mode in five consecutive columns starting at first.
// findUserByEmail() passes 0; findSession() passes 1 because the token id comes before them.
AuthUser readUser(const QSqlQuery &query, int first)
{
    AuthUser user;
    user.id = toInt64(query.value(first), "users.id");
    user.name = query.value(first + 1).toString();
    user.email = query.value(first + 2).toString();
    user.role = query.value(first + 3).toString();
    const qint64 mode = toInt64(query.value(first + 4), "users.restaurant_mode");
    if (mode != 0 && mode != 1)
        throw StoreError("damaged value in users.restaurant_mode");
    user.restaurantMode = int(mode);
    return user;
}

} // namespace

qint64 storedInt(const QVariant &value, const char *what)
{
    bool ok = false;
    const qint64 result = value.toLongLong(&ok);
    if (!ok)
        throw StoreError(std::string("damaged value in ") + what);
    return result;
}

double storedReal(const QVariant &value, const char *what)
{
    bool ok = false;
    const double result = value.toDouble(&ok);
    if (!ok || !std::isfinite(result))
        throw StoreError(std::string("damaged value in ") + what);
    return result;
}

Store::Store(QString path)
    : m_path(std::move(path))
    , m_connectionName(nextConnectionName())
{
}

Store::~Store()
{
    {
        // The inner block ends the life of this handle before removeDatabase() runs; Qt warns and
        // leaves queries unusable if a connection is removed while a handle to it still exists.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Store::database() const
{
    // The false keeps Qt from opening the connection as a side effect. Before open() has
    // registered the name this yields an invalid handle, which isOpen() reports as closed.
    return QSqlDatabase::database(m_connectionName, false);
}

bool Store::isOpen() const
{
    return database().isOpen();
}

bool Store::open(QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(m_path), message);
        database().close();
        return false;
    };

    // SQLite creates a missing database file but not the folders above it. mkpath() also succeeds
    // when the folder is already there.
    const QFileInfo file(m_path);
    if (!QDir().mkpath(file.absolutePath()))
        return fail(QStringLiteral("cannot create the folder"));

    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_path);
    if (!db.open())
        return fail(db.lastError().text());

    try {
        // Reading the header first: a file that is not a database fails here,
        // before anything is written to it.
        exec(QStringLiteral("PRAGMA schema_version"));
        // SQLite keeps this setting per connection, not in the file, so it is set on each open;
        // the ON DELETE clauses of the schema depend on it. It has no effect inside a transaction,
        // so it has to come before migrate() starts one.
        exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        // In milliseconds: a statement that meets another connection's lock waits up to five
        // seconds before it fails.
        exec(QStringLiteral("PRAGMA busy_timeout = 5000"));
    } catch (const StoreError &e) {
        return fail(QString::fromUtf8(e.what()));
    }
    QString migrateError;
    if (!migrate(&migrateError))
        return fail(migrateError);
    return true;
}

bool Store::migrate(QString *error)
{
    const auto &steps = schemaSteps();
    try {
        QSqlQuery version = exec(QStringLiteral("PRAGMA user_version"));
        // A new database file reports 0 and so gets every step.
        const qint64 current = version.next() ? toInt64(version.value(0), "user_version") : 0;
        if (current > qint64(steps.size())) {
            *error = QStringLiteral("written by a newer back office (layout %1, this one knows %2)")
                             .arg(current)
                             .arg(steps.size());
            return false;
        }
        // The version doubles as the index of the next step, because steps count from 1 and the
        // vector from 0. With five steps and a database at version 3, indexes 3 and 4 run and the
        // version ends at 5.
        for (size_t step = size_t(current); step < steps.size(); ++step) {
            // The statements and the new version number commit together. If one fails, its whole
            // step is rolled back while earlier steps stay, and the next open() resumes at the
            // step that failed.
            transaction([&] {
                for (const QString &statement : steps[step])
                    exec(statement);
                // PRAGMA takes no bound values; the number is ours.
                exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
            });
        }
    } catch (const StoreError &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

QSqlQuery Store::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(database());
    if (!query.prepare(sql))
        throw StoreError(("cannot prepare a statement: " + query.lastError().text()).toStdString());
    // Values bind by position, so their order must follow the question marks in the SQL.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw StoreError(("a statement failed: " + query.lastError().text()).toStdString());
    return query;
}

// Runs work so that it takes effect as a whole or not at all, and passes its exception on after
// undoing it. Calls may nest: the outermost opens a real transaction, while inner ones use
// savepoints named after the depth, nested_1 within the first and nested_2 within that. An inner
// failure that the caller catches undoes only the inner work; nothing is permanent until the
// outermost commit.
void Store::transaction(const std::function<void()> &work)
{
    QSqlDatabase db = database();
    if (m_transactionDepth > 0) {
        const QString savepoint = QStringLiteral("nested_%1").arg(m_transactionDepth);
        exec(QStringLiteral("SAVEPOINT ") + savepoint);
        ++m_transactionDepth;
        try {
            work();
        } catch (...) {
            --m_transactionDepth;
            // ROLLBACK TO undoes the changes but leaves the savepoint on the stack, so RELEASE
            // must follow. Both bypass exec(), since a StoreError thrown here would replace the
            // exception being passed on.
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO ") + savepoint);
            QSqlQuery(db).exec(QStringLiteral("RELEASE ") + savepoint);
            throw;
        }
        --m_transactionDepth;
        exec(QStringLiteral("RELEASE ") + savepoint);
        return;
    }
    if (!db.transaction())
        throw StoreError(("cannot begin a transaction: " + db.lastError().text()).toStdString());
    ++m_transactionDepth;
    try {
        work();
    } catch (...) {
        --m_transactionDepth;
        db.rollback();
        throw;
    }
    --m_transactionDepth;
    if (!db.commit()) {
        // The text is copied before the rollback, which may overwrite lastError(). The rollback is
        // needed because a failed commit can leave the transaction open, and the next one could
        // then not begin.
        const QString message = db.lastError().text();
        db.rollback();
        throw StoreError(("cannot commit: " + message).toStdString());
    }
}

qint64 Store::userCount()
{
    QSqlQuery query = exec(QStringLiteral("SELECT COUNT(*) FROM users"));
    return query.next() ? toInt64(query.value(0), "users count") : 0;
}

qint64 Store::addUser(const NewUser &user)
{
    // An email that is already present, compared without regard to ASCII case, breaks the UNIQUE
    // constraint and surfaces as StoreError.
    QSqlQuery query = exec(
            QStringLiteral("INSERT INTO users (name, email, role, restaurant_mode, password_salt, "
                           "password_iterations, password_hash) VALUES (?, ?, ?, ?, ?, ?, ?)"),
            {user.name, user.email, user.role, user.restaurantMode, user.password.salt,
             user.password.iterations, user.password.hash});
    return toInt64(query.lastInsertId(), "users.id");
}

std::optional<UserRecord> Store::findUserByEmail(const QString &email)
{
    // The column's NOCASE collation applies to this comparison too, so the case typed at login
    // does not matter.
    QSqlQuery query = exec(QStringLiteral("SELECT id, name, email, role, restaurant_mode, "
                                          "password_salt, password_iterations, password_hash "
                                          "FROM users WHERE email = ?"),
                           {email});
    if (!query.next())
        return std::nullopt;
    UserRecord record;
    record.user = readUser(query, 0);
    record.password.salt = query.value(5).toByteArray();
    const qint64 iterations = toInt64(query.value(6), "users.password_iterations");
    // Out of range counts as unusable; verifyPassword() then refuses it.
    record.password.iterations = iterations > 0 && iterations <= INT_MAX ? int(iterations) : 0;
    record.password.hash = query.value(7).toByteArray();
    return record;
}

qint64 Store::addToken(qint64 userId, const QByteArray &tokenHash, const QString &deviceName)
{
    // A null QString is bound as SQL NULL, and the column default applies only when a column is
    // left out. COALESCE therefore supplies the empty string that NOT NULL requires.
    QSqlQuery query = exec(QStringLiteral("INSERT INTO api_tokens (user_id, token_hash, device_name) "
                                          "VALUES (?, ?, COALESCE(?, ''))"),
                           {userId, QString::fromLatin1(tokenHash), deviceName});
    return toInt64(query.lastInsertId(), "api_tokens.id");
}

std::optional<Session> Store::findSession(const QByteArray &tokenHash)
{
    // Token and owner come from one query, so an unknown hash simply gives no row.
    QSqlQuery query = exec(QStringLiteral("SELECT t.id, u.id, u.name, u.email, u.role, "
                                          "u.restaurant_mode FROM api_tokens t "
                                          "JOIN users u ON u.id = t.user_id WHERE t.token_hash = ?"),
                           {QString::fromLatin1(tokenHash)});
    if (!query.next())
        return std::nullopt;
    Session session;
    session.tokenId = toInt64(query.value(0), "api_tokens.id");
    session.user = readUser(query, 1);
    return session;
}

void Store::removeToken(qint64 tokenId)
{
    // An id that no longer exists deletes no rows and is not an error, so removing a token twice
    // is harmless.
    exec(QStringLiteral("DELETE FROM api_tokens WHERE id = ?"), {tokenId});
}

} // namespace backoffice
