#include "secret_service.h"

#include <QCoroSignal>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QMessageAuthenticationCode>

#include <QRandomGenerator>

// The low-level calls, not EVP: EVP and OpenSSL's random generator load its
// providers, several megabytes resident, for one key agreement and one block cipher.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/aes.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>

namespace secret_service {

namespace {

const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
// The start waits on this read (all its calls together); past it the keychain library takes over.
constexpr int kTimeoutMs = 3000;
constexpr int kKeySize = 16; // AES-128

using Attributes = QMap<QString, QString>;

struct BnFree {
    void operator()(BIGNUM *n) const { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX *c) const { BN_CTX_free(c); }
};

// Key material is wiped when it goes.
struct Wiped {
    QByteArray bytes;
    ~Wiped()
    {
        if (!bytes.isEmpty())
            OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
    }
};

QByteArray toBytes(const BIGNUM *n, int size = 0)
{
    QByteArray out(size > 0 ? size : BN_num_bytes(n), Qt::Uninitialized);
    if (size > 0)
        BN_bn2binpad(n, reinterpret_cast<unsigned char *>(out.data()), size);
    else
        BN_bn2bin(n, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// One side of the session's key agreement: the second Oakley group
// (RFC 2409), generator 2, then HKDF-SHA256 without salt or info (RFC 5869).
class KeyAgreement
{
public:
    bool start()
    {
        if (!m_ctx || !m_prime || !m_private || !m_public)
            return false;
        // A private exponent below the prime: one bit fewer, from the system's generator.
        Wiped random{QByteArray(BN_num_bytes(m_prime.get()), Qt::Uninitialized)};
        QRandomGenerator::system()->generate(random.bytes.begin(), random.bytes.end());
        random.bytes[0] = char(random.bytes[0] & 0x7f);
        Bn two(BN_new());
        return two && BN_set_word(two.get(), 2)
            && BN_bin2bn(reinterpret_cast<const unsigned char *>(random.bytes.constData()), int(random.bytes.size()),
                         m_private.get())
            && BN_mod_exp(m_public.get(), two.get(), m_private.get(), m_prime.get(), m_ctx.get());
    }
    QByteArray publicKey() const { return toBytes(m_public.get()); }

    // The AES key from the service's public key; empty when that key is unusable.
    QByteArray sessionKey(const QByteArray &peer)
    {
        Bn theirs(BN_bin2bn(reinterpret_cast<const unsigned char *>(peer.constData()), int(peer.size()), nullptr));
        Bn limit(BN_dup(m_prime.get()));
        Bn shared(BN_new());
        if (!theirs || !limit || !shared || !BN_sub_word(limit.get(), 1) || BN_cmp(theirs.get(), BN_value_one()) <= 0
            || BN_cmp(theirs.get(), limit.get()) >= 0
            || !BN_mod_exp(shared.get(), theirs.get(), m_private.get(), m_prime.get(), m_ctx.get()))
            return {};
        const Wiped secret{toBytes(shared.get(), BN_num_bytes(m_prime.get()))};
        const Wiped prk{QMessageAuthenticationCode::hash(secret.bytes, QByteArray(32, '\0'), QCryptographicHash::Sha256)};
        QByteArray okm = QMessageAuthenticationCode::hash(QByteArray(1, '\x01'), prk.bytes, QCryptographicHash::Sha256);
        okm.truncate(kKeySize);
        return okm;
    }

private:
    std::unique_ptr<BN_CTX, CtxFree> m_ctx{BN_CTX_new()};
    Bn m_prime{BN_get_rfc2409_prime_1024(nullptr)};
    Bn m_private{BN_new()};
    Bn m_public{BN_new()};
};

std::optional<QByteArray> decrypt(const QByteArray &key, QByteArray iv, const QByteArray &data)
{
    constexpr qsizetype kBlock = 16;
    if (key.size() != kKeySize || iv.size() != kBlock || data.isEmpty() || data.size() % kBlock != 0)
        return std::nullopt;
    AES_KEY schedule;
    if (AES_set_decrypt_key(reinterpret_cast<const unsigned char *>(key.constData()), kKeySize * 8, &schedule) != 0)
        return std::nullopt;
    QByteArray plain(data.size(), Qt::Uninitialized);
    AES_cbc_encrypt(reinterpret_cast<const unsigned char *>(data.constData()), reinterpret_cast<unsigned char *>(plain.data()),
                    size_t(data.size()), &schedule, reinterpret_cast<unsigned char *>(iv.data()), AES_DECRYPT);
    OPENSSL_cleanse(&schedule, sizeof schedule);
    // PKCS#7: n bytes of value n, 1 to 16.
    const int pad = static_cast<unsigned char>(plain.back());
    bool padded = pad >= 1 && pad <= kBlock;
    for (int i = 1; padded && i <= pad; ++i)
        padded = static_cast<unsigned char>(plain[plain.size() - i]) == pad;
    if (!padded) {
        OPENSSL_cleanse(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    plain.truncate(plain.size() - pad);
    return plain;
}

// One call within what is left of the time limit; nullopt on an error or no answer.
QCoro::Task<std::optional<QDBusMessage>> call(QDBusConnection bus, QDBusMessage message, QDeadlineTimer deadline)
{
    const qint64 left = deadline.remainingTime();
    if (left <= 0)
        co_return std::nullopt;
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, int(left)));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return reply;
}

QDBusMessage method(const QString &path, const QString &interface, const QString &name, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kName, path, interface, name);
    message.setArguments(arguments);
    return message;
}

// Built outside the coroutine: g++ 12 cannot keep initializer lists in a coroutine's frame.
QDBusMessage openSession(const QByteArray &publicKey)
{
    return method(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                  {QStringLiteral("dh-ietf1024-sha256-aes128-cbc-pkcs7"), QVariant::fromValue(QDBusVariant(publicKey))});
}

// The attributes the keychain library gives a text entry.
QDBusMessage searchItems(const QString &service, const QString &key)
{
    const Attributes attributes{{QStringLiteral("server"), service},
                                {QStringLiteral("user"), key},
                                {QStringLiteral("type"), QStringLiteral("plaintext")},
                                {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
    return method(kServicePath, kServiceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
}

QDBusMessage getSecret(const QDBusObjectPath &item, const QDBusObjectPath &session)
{
    return method(item.path(), kItemInterface, QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
}

struct CloseSession {
    QDBusConnection bus;
    QString path;
    ~CloseSession() { bus.call(method(path, kSessionInterface, QStringLiteral("Close"), {}), QDBus::NoBlock); }
};

} // namespace

bool keychainUsesSecretService()
{
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    return !desktop.contains("KDE") && qEnvironmentVariableIsEmpty("KDE_SESSION_VERSION")
        && qEnvironmentVariableIsEmpty("KDE_FULL_SESSION");
}

QCoro::Task<std::optional<QString>> readUnlocked(QString service, QString key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    qDBusRegisterMetaType<Attributes>();

    const QDeadlineTimer deadline(kTimeoutMs);
    KeyAgreement agreement;
    if (!agreement.start())
        co_return std::nullopt;
    const std::optional<QDBusMessage> opened = co_await call(bus, openSession(agreement.publicKey()), deadline);
    if (!opened || opened->arguments().size() != 2)
        co_return std::nullopt;
    const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(opened->arguments().at(1));
    if (session.path().isEmpty())
        co_return std::nullopt;
    const CloseSession closeSession{bus, session.path()};
    const QByteArray peer = qvariant_cast<QDBusVariant>(opened->arguments().at(0)).variant().toByteArray();
    const Wiped sessionKey{agreement.sessionKey(peer)};
    if (sessionKey.bytes.isEmpty())
        co_return std::nullopt;

    const std::optional<QDBusMessage> found = co_await call(bus, searchItems(service, key), deadline);
    if (!found || found->arguments().size() != 2)
        co_return std::nullopt;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found->arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found->arguments().at(1));
    if (unlocked.size() != 1 || !locked.isEmpty())
        co_return std::nullopt;

    const std::optional<QDBusMessage> secret = co_await call(bus, getSecret(unlocked.front(), session), deadline);
    if (!secret || secret->arguments().size() != 1 || secret->signature() != QLatin1String("(oayays)"))
        co_return std::nullopt;
    const QDBusArgument value = secret->arguments().at(0).value<QDBusArgument>();
    QDBusObjectPath ofSession;
    QByteArray iv;
    Wiped encrypted;
    QString contentType;
    value.beginStructure();
    value >> ofSession >> iv >> encrypted.bytes >> contentType;
    value.endStructure();
    if (ofSession != session)
        co_return std::nullopt;
    std::optional<QByteArray> plain = decrypt(sessionKey.bytes, iv, encrypted.bytes);
    if (!plain)
        co_return std::nullopt;
    const Wiped text{std::move(*plain)};
    co_return QString::fromUtf8(text.bytes);
}

} // namespace secret_service
