/*
 * Supplies the default database location and decides whether a server configuration may be used.
 * validateConfig() tests one rule after another and stops at the first that fails, so the caller
 * gets a single message; it relies on parseHost() both to reject unusable host texts and to get
 * the address for the loopback test.
 */
#include "server_config.h"

#include <QDir>
#include <QRegularExpression>
#include <QStandardPaths>

namespace backoffice {

QString defaultDatabasePath()
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(dataHome).filePath(QStringLiteral("kassora-backoffice/backoffice.db"));
}

std::optional<QHostAddress> parseHost(const QString &host)
{
    // QHostAddress parses only literal addresses, so the name is handled first. It always becomes
    // the IPv4 loopback address, never ::1.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (!address.setAddress(host))
        return std::nullopt;
    return address;
}

bool validateConfig(const ServerConfig &config, QString *error)
{
    // Returns false so that each check can report and leave in one statement; a null error just
    // drops the message.
    const auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    const auto address = parseHost(config.host);
    if (!address)
        return fail(QStringLiteral("--host needs an IP address or \"localhost\", not \"%1\"")
                            .arg(config.host));
    // The demo server has well-known passwords; keep it off the network unless asked.
    if (!address->isLoopback() && !config.allowRemote)
        return fail(QStringLiteral("refusing to listen on %1: not a loopback address "
                                   "(pass --allow-remote to do it anyway)")
                            .arg(config.host));
    // The two differ only when exactly one is given; both or neither passes.
    if (config.certificateFile.isEmpty() != config.keyFile.isEmpty())
        return fail(QStringLiteral("--cert and --key go together"));
    if (config.databasePath.isEmpty())
        return fail(QStringLiteral("no database path"));
    if (config.demo && config.demoPassword.isEmpty())
        return fail(QStringLiteral("--demo-password must not be empty"));
    // The star lets an empty passcode through. "12a" fails on the pattern, "12345" on the length.
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    if (config.deletePasscode.size() > kMaxDeletePasscodeLength
        || !digits.match(config.deletePasscode).hasMatch())
        return fail(QStringLiteral("--delete-passcode takes up to %1 digits (the tills accept no "
                                   "more)")
                            .arg(kMaxDeletePasscodeLength));
    if (config.maxBodyBytes <= 0)
        return fail(QStringLiteral("the body limit must be positive"));
    return true;
}

} // namespace backoffice
