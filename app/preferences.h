#pragma once

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include "common/json.h"

#include <memory>
#include <optional>

class SecretStore;

// Preference key names, exactly as stored.
namespace prefkeys {
inline constexpr auto authToken = "auth_token";
inline constexpr auto authTokenFallback = "authToken"; // read only
inline constexpr auto tokenFallback = "token";         // read only
inline constexpr auto userName = "user_name";
inline constexpr auto userRole = "user_role";
inline constexpr auto restaurantMode = "restaurant_mode";
inline constexpr auto offlinePosData = "offline_pos_data";
// Names the binary copy of the catalogue that matches offline_pos_data.
inline constexpr auto offlinePosSnapshot = "offline_pos_data_snapshot";
inline constexpr auto offlineSales = "offline_sales";
inline constexpr auto posMasterCarts = "pos_master_carts";
inline constexpr auto posTablesCache = "pos_tables_cache";
// This terminal's id in the stamps of shared carts and its offline sale ids.
inline constexpr auto terminalId = "terminal_id";
inline constexpr auto printersList = "printers_list";
inline constexpr auto printerIp = "printer_ip";
inline constexpr auto printerPort = "printer_port";
inline constexpr auto usbPrinterUrl = "usb_printer_url";
inline constexpr auto usbPrinterName = "usb_printer_name";
} // namespace prefkeys

// The per-user key-value store: texts and integers, structured values as
// JSON text. Kept in a SQLite table in the terminal's config folder, one row
// per key with its type (an integer stays an integer), so a write costs what
// its own key costs and two processes on one profile never drop each other's
// keys. Every write reaches the disk before it returns. A preferences.json
// from earlier versions is taken in once and kept aside. The bearer token
// alone goes to the OS secret store, under a slot named in the store:
// clearing the store makes the token unreachable even when the secret store
// cannot delete it. Where there is no secret store, the token is kept for the
// running process only.
class QSqlQuery;

class Preferences : public QObject
{
    Q_OBJECT
public:
    Preferences(QString folder, std::shared_ptr<SecretStore> secrets, QObject *parent = nullptr);
    ~Preferences() override;

    // Reads the file and the secret store. Safe to call again; later calls
    // return at once.
    QCoro::Task<void> open();
    bool isOpen() const { return m_open; }
    // A token is kept, or is being read from the secret store (open() still
    // waiting for it); false once the secret store has said there is none.
    bool mayHoldToken() const;

    // Absent, or stored with the other type → nullopt.
    std::optional<QString> getString(const QString &key) const;
    // A text value as UTF-8, without a UTF-16 copy: for large values
    // (the cached catalogue) that are parsed, not shown.
    std::optional<QByteArray> getUtf8(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    bool containsKey(const QString &key) const;
    // Every stored key but the internal ones, in no particular order.
    QStringList keys() const;

    // Each returns once the value is stored. False when it could not be
    // written (the value is still held for this process).
    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setUtf8(QString key, QByteArray value);
    QCoro::Task<bool> setInt(QString key, qint64 value);
    QCoro::Task<bool> remove(QString key);
    QCoro::Task<bool> clear();

    QString filePath() const;
    // The store's file in a profile folder (whether or not it exists).
    static QString filePathIn(const QString &folder);
    bool tokenIsProcessOnly() const { return m_tokenProcessOnly; }
    QString lastError() const { return m_lastError; }

private:
    // Text is kept as UTF-8; a value that is neither text nor integer (only
    // from an old file) keeps its JSON text and reads as absent for both.
    // A large text (the cached catalogue) stays on disk and is read when
    // asked for, so it does not sit in memory twice.
    static constexpr qsizetype kLargeValue = 64 * 1024;
    struct Value {
        enum Kind { Text, Integer, Other } kind = Text;
        QByteArray text;
        qint64 integer = 0;
        bool onDisk = false; // a large text, not held in `text`
    };

    // Opens (creating if need be) the file; with `readValues`, m_values is
    // replaced by what it holds.
    bool openDatabase(bool readValues);
    // Creates the file of a new profile on its first write.
    bool makePendingDatabase();
    bool moveLargeTexts(QSqlQuery &query);
    bool importOldFile();
    bool keepAside(const QString &path, const QString &why);
    bool writeValue(const QString &key, const Value &value);
    bool deleteRows(const QString &key);
    QString secretKey() const;
    QCoro::Task<void> forgetSecret();
    void useProcessOnlyToken(const QString &why);

    QString m_folder;
    QString m_connectionName;
    std::shared_ptr<SecretStore> m_secrets;
    QHash<QString, Value> m_values;
    std::optional<QString> m_token;
    bool m_open = false;
    bool m_readOnly = false; // nothing can be stored this run (the values are still held)
    bool m_databasePending = false; // a new profile's file, not made until written to
    bool m_tokenProcessOnly = false;
    QString m_lastError;
};
