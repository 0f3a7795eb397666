#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

// The desktop's Secret Service read directly over the session bus the
// process already has, for the one read every start makes: it spares
// loading libsecret, GIO and their threads. The secret crosses the bus
// encrypted, as libsecret sends it (a Diffie-Hellman session, AES-128).
namespace secret_service {

// True where the keychain library keeps its entries in the Secret Service
// (not on KDE, where it uses KWallet).
bool keychainUsesSecretService();

// The secret the keychain library stored for `service`/`key` as text, when
// the service holds exactly one unlocked entry for it. nullopt for anything
// else (no service, a locked or missing entry, an error, no answer within
// the time limit): the keychain library then answers as it always has.
QCoro::Task<std::optional<QString>> readUnlocked(QString service, QString key);

} // namespace secret_service
