#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>

namespace backoffice {

// The demo users' password when --demo-password is not given. Only ever used
// to seed the demo database; nothing compares a login against this value.
inline constexpr char kDefaultDemoPassword[] = "demo1234";

// The passcode that guards deleting a restaurant sale when
// --delete-passcode is not given. The tills accept up to 4 digits; an empty
// passcode means deleting needs none.
inline constexpr char kDefaultDeletePasscode[] = "1234";
inline constexpr qsizetype kMaxDeletePasscodeLength = 4;

struct ServerConfig {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0; // 0 picks a free port
    QString databasePath;
    bool demo = false;
    QString demoPassword = QString::fromLatin1(kDefaultDemoPassword);
    QString certificateFile;
    QString keyFile;
    // Never logged, never stored in the database.
    QString deletePasscode = QString::fromLatin1(kDefaultDeletePasscode);
    bool faultInjection = false;
    bool allowRemote = false;
    // Largest request body a handler ever sees; anything bigger gets 413.
    qint64 maxBodyBytes = 1024 * 1024;
};

QString defaultDatabasePath();

// "localhost" and literal addresses; anything else is not resolved (no DNS).
std::optional<QHostAddress> parseHost(const QString &host);

// Checks what can be checked without touching the disk or the network.
bool validateConfig(const ServerConfig &config, QString *error);

} // namespace backoffice
