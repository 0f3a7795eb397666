#pragma once

#include "api.h"
#include "credentials.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>

#include <functional>
#include <optional>
#include <stdexcept>

namespace backoffice {

// A failed statement or a damaged row. The text names the statement's
// purpose and SQLite's complaint, never the bound values.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Readers for columns of later tables: a value that is not a number (a
// damaged row) throws StoreError naming the column.
qint64 storedInt(const QVariant &value, const char *what);
double storedReal(const QVariant &value, const char *what);

struct UserRecord {
    AuthUser user;
    PasswordHash password;
};

struct NewUser {
    QString name;
    QString email;
    QString role;
    int restaurantMode = 0;
    PasswordHash password;
};

// The back office's SQLite database: one connection, used from the thread
// that opened it. Everything below open() throws StoreError on failure.
class Store
{
public:
    explicit Store(QString path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Opens or creates the file and brings its layout up to date. Refuses a
    // file that is not a database or was written by a newer back office,
    // without changing it.
    bool open(QString *error);
    bool isOpen() const;
    QString path() const { return m_path; }

    // Runs work in one transaction: all of it is kept, or none. Called
    // inside another transaction, the work gets a savepoint of its own, so
    // a refusal inside it undoes just that work.
    void transaction(const std::function<void()> &work);

    qint64 userCount();
    qint64 addUser(const NewUser &user);
    std::optional<UserRecord> findUserByEmail(const QString &email);

    qint64 addToken(qint64 userId, const QByteArray &tokenHash, const QString &deviceName);
    std::optional<Session> findSession(const QByteArray &tokenHash);
    void removeToken(qint64 tokenId);

    // For statements of later tables: a prepared, executed query.
    QSqlQuery exec(const QString &sql, const QVariantList &values = {});

private:
    QSqlDatabase database() const;
    bool migrate(QString *error);

    QString m_path;
    QString m_connectionName;
    int m_transactionDepth = 0;
};

} // namespace backoffice
