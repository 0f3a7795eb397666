#pragma once

#include <QByteArray>
#include <QString>

namespace backoffice {

// PBKDF2-SHA256 with a random salt per password.
struct PasswordHash {
    QByteArray salt;
    int iterations = 0;
    QByteArray hash;
};

inline constexpr int kPasswordIterations = 120'000;

PasswordHash hashPassword(const QString &password, int iterations = kPasswordIterations);

// False as well when the stored record is unusable (empty salt, absurd
// iteration count, wrong hash length).
bool verifyPassword(const QString &password, const PasswordHash &stored);

// Runs one derivation for nothing, so an unknown e-mail costs as much time
// as a wrong password.
void spendPasswordCheckTime();

// A fresh API token: 32 random bytes as 64 lowercase hex digits.
QString newApiToken();

// What the database keeps instead of the token: SHA-256, hex.
QByteArray apiTokenHash(QStringView token);

// 64 lowercase hex digits; anything else is not worth a lookup.
bool looksLikeApiToken(QStringView token);

} // namespace backoffice
