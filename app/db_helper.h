#pragma once

#include <QList>
#include <QString>

#include "common/json.h"

#include <optional>

// The retail offline queue: sales, payments and cash-outs that could not
// reach the server, kept in pos_offline.db until the sync sends them.
class DatabaseHelper
{
public:
    static constexpr int kSchemaVersion = 2;

    struct PendingRow {
        QString offlineId;
        QString payload; // JSON text of the record as it will be sent
    };

    explicit DatabaseHelper(QString folder);
    ~DatabaseHelper();
    DatabaseHelper(const DatabaseHelper &) = delete;
    DatabaseHelper &operator=(const DatabaseHelper &) = delete;

    QString filePath() const;

    // Opens the file on first use and brings its schema to version 2.
    // False when the file cannot be used; the reason is in lastError().
    bool database();

    // A row with the same id is replaced.
    bool saveSaleLocally(const QString &offlineId, const Json &sale);
    bool savePaymentLocally(const QString &offlineId, const Json &payment);
    // Rows in the database's natural order; nullopt when the file cannot be read.
    std::optional<QList<PendingRow>> getPendingSales();
    std::optional<QList<PendingRow>> getPendingPayments();
    // Removing an id that is not queued is not an error.
    bool removeSyncedSale(const QString &offlineId);
    bool removeSyncedPayment(const QString &offlineId);

    QString lastError() const { return m_lastError; }

private:
    bool initDatabase();
    bool createDb();
    bool upgradeDb(int oldVersion);
    bool save(const char *table, const QString &offlineId, const Json &record);
    std::optional<QList<PendingRow>> pending(const char *table);
    bool removeRow(const char *table, const QString &offlineId);
    bool exec(const QString &sql);
    bool setDurable(bool durable);

    QString m_folder;
    QString m_connectionName;
    bool m_open = false;
    std::optional<bool> m_durable; // unknown until first set
    QString m_lastError;
};
