/*
 * Turns passwords into salted hash records and checks them again, and creates, hashes and
 * recognises API tokens. Salts and tokens both come from the system random generator through
 * randomBytes. Hashing, checking and the dummy run share one derive step, so all three produce
 * hashes of kHashBytes. A record carries its own iteration count, so it stays verifiable after the
 * default changes.
 */
#include "credentials.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QList>
#include <QRandomGenerator>

namespace backoffice {

namespace {

constexpr qsizetype kSaltBytes = 16;
constexpr qsizetype kHashBytes = 32;
constexpr qsizetype kTokenBytes = 32;
// Stored iteration counts beyond this are treated as damage, not honoured.
constexpr int kMaxIterations = 10'000'000;

QByteArray randomBytes(qsizetype count)
{
    // Rounds up to whole 32-bit words, so 16 bytes take 4 words and 17 would take 5; the copy
    // below keeps only the first count bytes.
    QList<quint32> words((count + 3) / 4);
    QRandomGenerator::system()->generate(words.begin(), words.end());
    return QByteArray(reinterpret_cast<const char *>(words.constData()), count);
}

QByteArray derive(const QString &password, const QByteArray &salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(),
                                              salt, iterations, kHashBytes);
}

bool constantTimeEqual(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    // Collects differences without leaving the loop early, so the time taken does not show where
    // the first mismatch is.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

PasswordHash hashPassword(const QString &password, int iterations)
{
    PasswordHash result;
    result.salt = randomBytes(kSaltBytes);
    result.iterations = iterations;
    result.hash = derive(password, result.salt, iterations);
    return result;
}

bool verifyPassword(const QString &password, const PasswordHash &stored)
{
    // Tested before deriving, because the stored count sets how long the derivation runs.
    if (stored.salt.isEmpty() || stored.iterations < 1 || stored.iterations > kMaxIterations
        || stored.hash.size() != kHashBytes)
        return false;
    return constantTimeEqual(derive(password, stored.salt, stored.iterations), stored.hash);
}

void spendPasswordCheckTime()
{
    static const QByteArray salt(kSaltBytes, '\0');
    (void)derive(QString(), salt, kPasswordIterations);
}

QString newApiToken()
{
    return QString::fromLatin1(randomBytes(kTokenBytes).toHex());
}

QByteArray apiTokenHash(QStringView token)
{
    return QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex();
}

bool looksLikeApiToken(QStringView token)
{
    if (token.size() != kTokenBytes * 2)
        return false;
    for (const QChar c : token) {
        const char16_t u = c.unicode();
        if (!((u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f')))
            return false;
    }
    return true;
}

} // namespace backoffice
