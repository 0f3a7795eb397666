#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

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
inline constexpr auto offlineSales = "offline_sales";
inline constexpr auto posMasterCarts = "pos_master_carts";
inline constexpr auto posTablesCache = "pos_tables_cache";
inline constexpr auto printersList = "printers_list";
inline constexpr auto printerIp = "printer_ip";
inline constexpr auto printerPort = "printer_port";
inline constexpr auto usbPrinterUrl = "usb_printer_url";
inline constexpr auto usbPrinterName = "usb_printer_name";
} // namespace prefkeys

// The per-user key-value store: texts and integers, structured values as
// JSON text. Kept as a JSON file (types survive a round trip, unlike INI) in
// the terminal's config folder; every write reaches the disk before it
// returns. The bearer token alone goes to the OS secret store, under a slot
// named in the file: clearing the file makes the token unreachable even when
// the secret store cannot delete it. Where there is no secret store, the
// token is kept for the running process only.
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

    // Absent, or stored with the other type → nullopt.
    std::optional<QString> getString(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    bool containsKey(const QString &key) const;

    // Each returns once the value is stored. False when it could not be
    // written (the value is still held for this process).
    QCoro::Task<bool> setString(QString key, QString value);
    QCoro::Task<bool> setInt(QString key, qint64 value);
    QCoro::Task<bool> remove(QString key);
    QCoro::Task<bool> clear();

    QString filePath() const;
    bool tokenIsProcessOnly() const { return m_tokenProcessOnly; }
    QString lastError() const { return m_lastError; }

private:
    bool writeFile();
    QString secretKey() const;
    QCoro::Task<void> forgetSecret();
    void useProcessOnlyToken(const QString &why);

    QString m_folder;
    std::shared_ptr<SecretStore> m_secrets;
    Json m_values = Json::object();
    std::optional<QString> m_token;
    bool m_open = false;
    bool m_readOnly = false; // the file exists but could not be read: never overwrite it
    bool m_tokenProcessOnly = false;
    QString m_lastError;
};
