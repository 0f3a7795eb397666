/*
 * Keeps a hash of preferences in memory in front of a SQLite file, with the sign-in token held
 * apart in the OS secret store. open() comes first: it loads the small values, notes which keys
 * have large texts, merges an old JSON file and then fetches the token. Getters answer from the
 * hash and query the file only for large texts. Setters change the hash first and then write
 * through one transaction helper, so a failed write still leaves the new value readable for this
 * run. Three flags steer the writes: one refuses them all, one delays creating the file until the
 * first of them, and one keeps the token out of the secret store.
 */
#include "preferences.h"

#include "preferences_import.h"

#include "platform/paths.h"
#include "platform/secret_store.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

#include <functional>

namespace {

const QString kFileName = QStringLiteral("preferences.db");
// Written by earlier versions; taken in once, then kept aside.
const QString kOldFileName = QStringLiteral("preferences.json");
// Names the secret-store entry of the current sign-in; internal, never read by screens.
constexpr auto kSecretSlot = "kassora_secret_slot";

// Keys that match go to m_token and the secret store instead of m_values and the tables.
bool isTokenKey(const QString &key)
{
    return key == QLatin1String(prefkeys::authToken);
}

// Local time to the second, without colons, which Windows file names cannot hold.
QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

// Runs `statements` on `query` as one write transaction. On a failure it is
// rolled back on a query of its own, so `query` keeps the error.
bool inTransaction(QSqlQuery &query, const QString &connection, const std::function<bool()> &statements)
{
    // IMMEDIATE takes the write lock at the start, so waiting for another process happens here and
    // not halfway through the statements. COMMIT runs only if `statements` returned true.
    if (query.exec(QStringLiteral("BEGIN IMMEDIATE")) && statements() && query.exec(QStringLiteral("COMMIT")))
        return true;
    // When BEGIN itself failed there is nothing to roll back and this statement fails too; its
    // result is ignored on purpose, as the caller needs the first error.
    QSqlQuery(QSqlDatabase::database(connection, false)).exec(QStringLiteral("ROLLBACK"));
    return false;
}

} // namespace

// Touches no file; that waits for open(). Qt's connection registry is shared by the whole process,
// so the random name keeps two stores from taking over each other's connection.
Preferences::Preferences(QString folder, std::shared_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_connectionName(QStringLiteral("preferences-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_secrets(std::move(secrets))
{
}

Preferences::~Preferences()
{
    // The connection is registered only once openDatabase() has run. removeDatabase() wants no
    // QSqlDatabase copy alive, so the one used for close() is a temporary that ends with its
    // statement.
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString Preferences::filePath() const
{
    return filePathIn(m_folder);
}

QString Preferences::filePathIn(const QString &folder)
{
    return folder + QLatin1Char('/') + kFileName;
}

// Folder /home/a/shop with slot s1 gives "auth_token:/home/a/shop:s1". The slot must be in
// m_values when this is called: setString() adds it first, and forgetSecret() drops it only
// afterwards.
QString Preferences::secretKey() const
{
    // One entry per profile folder and sign-in, so terminals with separate
    // profiles on one machine keep separate sessions.
    const auto slot = m_values.constFind(QLatin1String(kSecretSlot));
    const QString slotName = slot != m_values.cend() && slot->kind == Value::Text ? QString::fromUtf8(slot->text)
                                                                                   : QString();
    return QStringLiteral("auth_token:") + QDir(m_folder).absolutePath() + QLatin1Char(':') + slotName;
}

// Warns the first time only. Nothing sets the flag back, so from here on setString() holds the
// token in memory and leaves the secret store alone.
void Preferences::useProcessOnlyToken(const QString &why)
{
    if (!m_tokenProcessOnly)
        qWarning().noquote() << "Kassora: no secret store available (" + why
                                    + "); the sign-in is kept for this run only.";
    m_tokenProcessOnly = true;
}

// Returns whether the file was moved. openDatabase() gives up when it was not, since a new store
// cannot be made under a name still in use.
bool Preferences::keepAside(const QString &path, const QString &why)
{
    const QString aside = path + QStringLiteral(".unreadable-") + timeStamp();
    const bool moved = QFile::rename(path, aside);
    qWarning().noquote() << "Kassora: preferences file is not readable" << (why.isEmpty() ? QString() : "(" + why + ")")
                         << "-" << (moved ? "kept as " + aside : QStringLiteral("left as it is")) << "and starting empty.";
    return moved;
}

// Stores from before the large-value table hold large texts among the
// others; moved once (user_version 1 marks it done).
bool Preferences::moveLargeTexts(QSqlQuery &query)
{
    // A newly created file has user_version 0, so it also passes through the move below, which
    // finds no rows and just sets the mark.
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return false;
    if (query.value(0).toInt() >= 1)
        return true;
    query.finish();
    // The mark is part of the transaction: if the move is cut short, the version stays 0 and the
    // next start does it again. The cast to BLOB makes length() count bytes, as writeValue() does:
    // 40,000 two-byte characters are 80,000 bytes and move, although length() of the text would
    // say 40,000.
    return inTransaction(query, m_connectionName, [&] {
        return query.exec(QStringLiteral("INSERT OR REPLACE INTO large_values (key, value) SELECT key, value FROM preferences "
                                         "WHERE typeof(value) = 'text' AND length(CAST(value AS BLOB)) > %1")
                              .arg(kLargeValue))
            && query.exec(QStringLiteral("DELETE FROM preferences WHERE key IN (SELECT key FROM large_values)"))
            && query.exec(QStringLiteral("PRAGMA user_version = 1"));
    });
}

// Opens (or creates, owner-only) the table and reads every row. A file that
// is not a database is moved aside, never overwritten.
bool Preferences::openDatabase(bool readValues)
{
    if (!QDir().mkpath(m_folder)) {
        m_lastError = QStringLiteral("cannot create ") + m_folder;
        return false;
    }
    // The second round is for a damaged file that was just moved aside: it creates an empty store
    // under the same name. Other failures return from within the first round.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // The file has to exist before SQLite opens it, because SQLite would create it with the
        // default permissions of the process.
        if (!paths::ensurePrivateFile(filePath(), &m_lastError))
            return false;
        // On the second round the name is already registered; adding it again would make Qt
        // replace the connection.
        if (!QSqlDatabase::contains(m_connectionName))
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.setDatabaseName(filePath());
        // Another process on the same profile may be writing its own key.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            m_lastError = db.lastError().text();
            return false;
        }
        // SQLite opens lazily, so a damaged file shows up in these statements and not in
        // db.open(). In WAL mode, synchronous=FULL is what syncs the log at each commit; a lower
        // setting could lose the last writes on a power cut.
        QSqlQuery query(db);
        // Large texts (the cached catalogue) live in a table of their own, so
        // reading the store at start-up does not read them: SQLite cannot
        // tell a text's size without reading it.
        const bool ready = query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
            && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
            && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS preferences (key TEXT PRIMARY KEY NOT NULL, value)"))
            && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS large_values (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)"))
            && moveLargeTexts(query)
            && (!readValues
                || query.exec(QStringLiteral("SELECT key, typeof(value), "
                                         "CASE WHEN typeof(value) = 'integer' THEN value ELSE CAST(value AS BLOB) END "
                                         "FROM preferences")));
        if (ready && !readValues)
            return true;
        if (ready) {
            m_values.clear();
            while (query.next()) {
                Value value;
                const QString type = query.value(1).toString();
                // A value of kind Other is bound as bytes when written, so its type comes back as
                // blob and it lands in Other again. Reals and nulls end up there too.
                value.kind = type == QLatin1String("integer") ? Value::Integer
                    : type == QLatin1String("text")           ? Value::Text
                                                              : Value::Other;
                if (value.kind == Value::Integer)
                    value.integer = query.value(2).toLongLong();
                else
                    value.text = query.value(2).toByteArray();
                m_values.insert(query.value(0).toString(), std::move(value));
            }
            // Only the keys are fetched; getUtf8() reads a text when it is asked for. If this
            // fails, the small values already loaded stay readable while open() makes the store
            // read-only.
            if (!query.exec(QStringLiteral("SELECT key FROM large_values"))) {
                m_lastError = query.lastError().text();
                return false;
            }
            while (query.next()) {
                Value value;
                value.onDisk = true;
                // Writes keep a key in one table; should both hold it, the small one counts.
                const QString key = query.value(0).toString();
                if (!m_values.contains(key))
                    m_values.insert(key, value);
            }
            return true;
        }
        // Copied before the query is reset, because the error code decides below whether the file
        // may be moved.
        const QSqlError error = query.lastError();
        m_lastError = error.text();
        // The query goes first, then the connection and its handle: Windows does not rename a file
        // that is still open.
        query.finish();
        query = QSqlQuery();
        db.close();
        db = QSqlDatabase();
        // Only a damaged file is moved aside; a busy or read-only one is left alone.
        if (error.nativeErrorCode() != QLatin1String("26") && error.nativeErrorCode() != QLatin1String("11"))
            return false;
        // Without the move, the next round would only meet the same damaged file.
        if (!keepAside(filePath(), m_lastError))
            return false;
        // The log belongs to the file just moved; left in place, SQLite could take it for the new
        // store's own. Either file may be absent, so the results are not checked.
        for (const char *suffix : {"-wal", "-shm"})
            QFile::rename(filePath() + QLatin1String(suffix),
                          filePath() + QStringLiteral(".unreadable-") + timeStamp() + QLatin1String(suffix));
    }
    return false;
}

// Takes in the keys of a preferences.json left by an earlier version; a key
// already stored keeps its stored value. The file is then kept aside.
bool Preferences::importOldFile()
{
    // False makes open() turn the store read-only. No old file, or one that does not parse, counts
    // as success, and the store goes on with what the database holds.
    const QString oldPath = m_folder + QLatin1Char('/') + kOldFileName;
    QFile file(oldPath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        m_lastError = file.errorString();
        qWarning().noquote() << "Kassora: cannot read" << oldPath << ":" << m_lastError
                             << "- it is left as it is and nothing will be saved this run.";
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QString error;
    const std::optional<preferences_import::Contents> contents = preferences_import::read(bytes, &error);
    if (!contents) {
        keepAside(oldPath, error);
        return true;
    }

    // One transaction covers the whole file. The JSON file is moved only after the commit, so a
    // failed import is tried again at the next start, and a repeat after a completed commit skips
    // the keys already there.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.transaction()) {
        m_lastError = db.lastError().text();
        return false;
    }
    QSqlQuery insert(db);
    for (const preferences_import::Entry &entry : contents->entries) {
        // m_values lists the keys of both tables, whereas INSERT OR IGNORE below notices a
        // duplicate only in the table it writes to.
        if (m_values.contains(entry.key))
            continue;
        Value value;
        // The limit itself still counts as small: 65,536 bytes go to preferences, 65,537 to
        // large_values.
        const bool large = entry.kind == preferences_import::Entry::Text && entry.text.size() > kLargeValue;
        insert.prepare(large ? QStringLiteral("INSERT OR IGNORE INTO large_values (key, value) VALUES (?, ?)")
                             : QStringLiteral("INSERT OR IGNORE INTO preferences (key, value) VALUES (?, ?)"));
        switch (entry.kind) {
        case preferences_import::Entry::Text:
            value.text = entry.text;
            // Bound as a QString so that SQLite stores it as text; a QByteArray would become a
            // blob and read back as Other.
            insert.bindValue(1, QString::fromUtf8(value.text));
            break;
        case preferences_import::Entry::Integer:
            value.kind = Value::Integer;
            value.integer = entry.integer;
            insert.bindValue(1, value.integer);
            break;
        case preferences_import::Entry::Other:
            value.kind = Value::Other;
            value.text = entry.text;
            insert.bindValue(1, value.text);
            break;
        }
        insert.bindValue(0, entry.key);
        if (!insert.exec()) {
            m_lastError = insert.lastError().text();
            db.rollback();
            return false;
        }
        // No row affected means the key is already in the table, for instance written by another
        // process since the read; the value from the old file is then not put in memory either.
        if (insert.numRowsAffected() > 0) {
            if (large) {
                value.text = QByteArray();
                value.onDisk = true;
            }
            m_values.insert(entry.key, std::move(value));
        }
    }
    if (!db.commit()) {
        m_lastError = db.lastError().text();
        db.rollback();
        return false;
    }

    const QString imported = oldPath + QStringLiteral(".imported");
    // QFile::rename() does not replace an existing file, so a copy from an earlier import has to
    // go first.
    QFile::remove(imported);
    if (contents->hadToken) {
        // A file that held a token is written anew from the object without it, and the original is
        // deleted instead of renamed. The replace handler substitutes invalid UTF-8, where dump()
        // would otherwise throw.
        QFile aside(imported);
        if (aside.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            aside.write(QByteArray::fromStdString(contents->rest.dump(2, ' ', false, Json::error_handler_t::replace)));
        QFile::remove(oldPath);
    } else {
        QFile::rename(oldPath, imported);
    }
    return true;
}

// A failing store is not reported to the caller: each path ends with m_open set, and a store that
// could not be used is marked read-only with the reason in m_lastError.
QCoro::Task<void> Preferences::open()
{
    if (m_open)
        co_return;

    // An old file that exists but cannot be read is not lost to a new store.
    const QString oldPath = m_folder + QLatin1Char('/') + kOldFileName;
    if (QFileInfo::exists(oldPath) && !QFileInfo(oldPath).isReadable()) {
        // The database is not opened in this case, so m_values starts empty, and both writeValue()
        // and deleteRows() refuse.
        m_readOnly = true;
        m_lastError = QStringLiteral("cannot read ") + oldPath;
        qWarning().noquote() << "Kassora: cannot read" << oldPath
                             << "- it is left as it is and nothing will be saved this run.";
    } else if (!QFileInfo::exists(filePath()) && !QFileInfo::exists(oldPath)) {
        // A new profile: the file is made by the first write, so a start
        // that only shows the sign-in does not load SQLite.
        m_databasePending = true;
    } else if (!openDatabase(true)) {
        m_readOnly = true;
        qWarning().noquote() << "Kassora: cannot open" << filePath() << ":" << m_lastError
                             << "- nothing will be saved this run.";
    } else if (!importOldFile()) {
        m_readOnly = true;
    } else if (m_values.contains(QLatin1String(prefkeys::authToken))) {
        // Nor a token planted in the store by hand.
        deleteRows(QLatin1String(prefkeys::authToken));
        // Dropped from memory even if the delete failed; otherwise keys() could list the token's
        // name twice, once from here and once for m_token.
        m_values.remove(QLatin1String(prefkeys::authToken));
    }

    // No slot means no sign-in was stored, so the secret store is not asked at all.
    if (!m_values.contains(QLatin1String(kSecretSlot))) {
        m_open = true;
        co_return;
    }
    // While this waits, m_open is still false and mayHoldToken() goes by the slot alone.
    const SecretStore::ReadResult token = co_await m_secrets->read(secretKey());
    switch (token.status) {
    case SecretStore::ReadResult::Found:
        m_token = token.value;
        break;
    // The slot stays, and the next setString() of a token writes under the same name.
    case SecretStore::ReadResult::NotFound:
        break;
    case SecretStore::ReadResult::Unavailable:
        useProcessOnlyToken(token.error);
        break;
    }
    m_open = true;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    if (isTokenKey(key))
        return m_token;
    if (const std::optional<QByteArray> text = getUtf8(key))
        return QString::fromUtf8(*text);
    return std::nullopt;
}

std::optional<QByteArray> Preferences::getUtf8(const QString &key) const
{
    // The token is available as a string only, through getString(); the slot name is hidden from
    // both text getters.
    if (isTokenKey(key) || key == QLatin1String(kSecretSlot))
        return std::nullopt;
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->kind != Value::Text)
        return std::nullopt;
    if (!it->onDisk)
        return it->text;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("SELECT CAST(value AS BLOB) FROM large_values WHERE key = ?"));
    query.addBindValue(key);
    // A row that has gone, for instance because another process removed the key, ends in the
    // warning below and reads as absent.
    if (query.exec() && query.next())
        return query.value(0).toByteArray();
    qWarning().noquote() << "Kassora: cannot read" << key << "from" << filePath() << ":" << query.lastError().text();
    return std::nullopt;
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend() || it->kind != Value::Integer)
        return std::nullopt;
    return it->integer;
}

bool Preferences::mayHoldToken() const
{
    // After open() an empty token counts as none here, although containsKey() still reports it as
    // present.
    if (m_open)
        return m_token.has_value() && !m_token->isEmpty();
    return m_values.contains(QLatin1String(kSecretSlot));
}

// True says only that the key is held: a value of kind Other is counted, yet all the getters
// return nullopt for it.
bool Preferences::containsKey(const QString &key) const
{
    if (isTokenKey(key))
        return m_token.has_value();
    return m_values.contains(key);
}

QStringList Preferences::keys() const
{
    QStringList keys;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (it.key() != QLatin1String(kSecretSlot))
            keys.append(it.key());
    if (m_token)
        keys.append(QLatin1String(prefkeys::authToken));
    return keys;
}

bool Preferences::makePendingDatabase()
{
    if (!m_databasePending)
        return true;
    // Cleared before the attempt, so creation is tried once; after a failure the read-only flag
    // turns away later writes.
    m_databasePending = false;
    // The file was not there at open(): nothing to read back, and the values
    // held in memory stay as they are.
    if (openDatabase(false))
        return true;
    m_readOnly = true;
    qWarning().noquote() << "Kassora: cannot create" << filePath() << ":" << m_lastError
                         << "- nothing will be saved this run.";
    return false;
}

bool Preferences::writeValue(const QString &key, const Value &value)
{
    // The order matters: a read-only store must not create a file, and a pending one has no
    // connection until it has been created. The last check refuses a write made before open().
    if (m_readOnly || !makePendingDatabase() || !QSqlDatabase::contains(m_connectionName))
        return false;
    const bool large = value.kind == Value::Text && value.text.size() > kLargeValue;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // The key leaves the other table in the same transaction.
    const bool written = inTransaction(query, m_connectionName, [&] {
        // If a value of 300 bytes grows to 70,000, it is inserted in large_values and its row in
        // preferences is deleted; shrinking goes the other way. A row left behind in preferences
        // would win over the new text at the next start.
        query.prepare(large ? QStringLiteral("INSERT INTO large_values (key, value) VALUES (?, ?) "
                                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value")
                            : QStringLiteral("INSERT INTO preferences (key, value) VALUES (?, ?) "
                                             "ON CONFLICT (key) DO UPDATE SET value = excluded.value"));
        query.addBindValue(key);
        switch (value.kind) {
        case Value::Text:
            query.addBindValue(QString::fromUtf8(value.text));
            break;
        case Value::Integer:
            query.addBindValue(value.integer);
            break;
        case Value::Other:
            query.addBindValue(value.text);
            break;
        }
        if (!query.exec())
            return false;
        query.prepare(large ? QStringLiteral("DELETE FROM preferences WHERE key = ?")
                            : QStringLiteral("DELETE FROM large_values WHERE key = ?"));
        query.addBindValue(key);
        return query.exec();
    });
    if (!written)
        m_lastError = query.lastError().text();
    return written;
}

// A null key means every row of both tables; an empty but non-null key matches only a row with
// that name. Deleting a key that is not stored succeeds.
bool Preferences::deleteRows(const QString &key)
{
    if (m_databasePending && !m_readOnly)
        return true; // nothing stored yet
    if (m_readOnly || !QSqlDatabase::contains(m_connectionName))
        return false;
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    const bool deleted = inTransaction(query, m_connectionName, [&] {
        for (const char *table : {"preferences", "large_values"}) {
            if (key.isNull()) {
                query.prepare(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            } else {
                // A table name cannot be a bound parameter, so it is put into the text from the
                // fixed list above; the key is bound.
                query.prepare(QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(QLatin1String(table)));
                query.addBindValue(key);
            }
            if (!query.exec())
                return false;
        }
        return true;
    });
    if (!deleted)
        m_lastError = query.lastError().text();
    return deleted;
}

QCoro::Task<bool> Preferences::setString(QString key, QString value)
{
    if (isTokenKey(key)) {
        // Set before anything waits, so getString() returns the new token at once. This branch
        // returns true whatever the stores say, as the token is usable for this run in any case.
        m_token = value;
        if (m_tokenProcessOnly)
            co_return true;
        if (!m_values.contains(QLatin1String(kSecretSlot))) {
            Value slot;
            // A new random name for each slot: an old entry that the secret store failed to delete
            // has a different name and is not looked up again.
            slot.text = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
            m_values.insert(QLatin1String(kSecretSlot), slot);
            // The slot is stored before the secret. The other way round, a failure here would
            // leave a secret under a name that the next start does not know.
            if (!writeValue(QLatin1String(kSecretSlot), slot)) {
                useProcessOnlyToken(QStringLiteral("the preference store cannot be written"));
                co_return true;
            }
        }
        const SecretStore::WriteResult result = co_await m_secrets->write(secretKey(), value);
        if (!result.ok)
            useProcessOnlyToken(result.error);
        co_return true;
    }
    co_return co_await setUtf8(std::move(key), value.toUtf8());
}

QCoro::Task<bool> Preferences::setUtf8(QString key, QByteArray value)
{
    if (isTokenKey(key))
        co_return co_await setString(std::move(key), QString::fromUtf8(value));
    Value stored;
    stored.text = std::move(value);
    // Replaces the whole entry, so onDisk is false again and a failed write is served from memory.
    // The iterator is used after writeValue(), which therefore must not change m_values; creating
    // a pending file respects this, as openDatabase(false) leaves the hash alone.
    auto it = m_values.insert(key, std::move(stored));
    const bool written = writeValue(key, *it);
    // Once on disk, a large text is read from there; one that could not be
    // written stays in memory for this run.
    if (written && it->text.size() > kLargeValue) {
        it->text = QByteArray();
        it->onDisk = true;
    }
    co_return written;
}

QCoro::Task<bool> Preferences::setInt(QString key, qint64 value)
{
    Value stored;
    stored.kind = Value::Integer;
    stored.integer = value;
    // If the key held a large text, the entry in memory is replaced here and writeValue() deletes
    // its row in large_values.
    m_values.insert(key, stored);
    co_return writeValue(key, stored);
}

QCoro::Task<bool> Preferences::remove(QString key)
{
    if (isTokenKey(key)) {
        m_token.reset();
        co_await forgetSecret();
        co_return true;
    }
    // The key is gone for this run even when the store is read-only and the result is false.
    m_values.remove(key);
    co_return deleteRows(key);
}

QCoro::Task<void> Preferences::forgetSecret()
{
    // Dropping the slot from the store is what makes the token unreachable;
    // deleting the secret itself is tidiness.
    if (m_values.contains(QLatin1String(kSecretSlot)) && !m_tokenProcessOnly) {
        // Needs the slot for its name, so it comes before the slot is dropped. A failure only
        // causes a warning.
        const SecretStore::WriteResult result = co_await m_secrets->remove(secretKey());
        if (!result.ok)
            qWarning().noquote() << "Kassora: the secret store kept an old sign-in entry:" << result.error;
    }
    m_values.remove(QLatin1String(kSecretSlot));
    deleteRows(QLatin1String(kSecretSlot));
}

QCoro::Task<bool> Preferences::clear()
{
    m_token.reset();
    // Comes before m_values is emptied, because the slot that names the secret is kept there.
    co_await forgetSecret();
    m_values.clear();
    // The null key selects all rows; for a new profile with no file yet this succeeds without
    // creating one.
    co_return deleteRows(QString());
}
