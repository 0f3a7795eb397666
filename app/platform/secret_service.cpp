/*
 * Reads one secret from the desktop's Secret Service over the session bus, encrypted on its way
 * with a key agreed for that read. readUnlocked() drives the steps in a fixed order: load
 * libcrypto, make a key pair, open a session, derive the session key, search for the item, fetch
 * its secret and decrypt it. The three awaited calls share one deadline. Every failure ends in
 * nullopt, and destructors wipe the key buffers and close the session on each way out.
 */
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

#include <dlfcn.h>
#include <string.h>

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

// libcrypto is loaded by the first read, not linked: binding its 4,000
// symbols at every start would slow the starts that read no secret.
#define KASSORA_CRYPTO_CALLS(X)                                                                                      \
    X(BN_new) X(BN_clear_free) X(BN_CTX_new) X(BN_CTX_free) X(BN_get_rfc2409_prime_1024) X(BN_set_word) X(BN_bin2bn) \
        X(BN_mod_exp) X(BN_num_bits) X(BN_bn2bin) X(BN_bn2binpad) X(BN_dup) X(BN_sub_word) X(BN_cmp) X(BN_value_one) \
            X(AES_set_decrypt_key) X(AES_cbc_encrypt)

// The call list expands to one pointer per function, typed from the OpenSSL headers, so a new call
// needs only its name in the list. numBytes() rounds up: 1024 bits are 128 bytes, 9 bits are 2.
struct Crypto {
#define KASSORA_CRYPTO_MEMBER(name) decltype(&::name) name = nullptr;
    KASSORA_CRYPTO_CALLS(KASSORA_CRYPTO_MEMBER)
#undef KASSORA_CRYPTO_MEMBER
    int numBytes(const BIGNUM *n) const { return (BN_num_bits(n) + 7) / 8; }
};

// Its own symbols found in itself first, not after every library already
// loaded: a third of the time to load it. Sanitizers refuse that flag.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOwnSymbolsFirst = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr int kOwnSymbolsFirst = 0;
#else
constexpr int kOwnSymbolsFirst = RTLD_DEEPBIND;
#endif
#else
constexpr int kOwnSymbolsFirst = RTLD_DEEPBIND;
#endif

// nullptr when the library or one of its calls is missing; kept loaded once loaded.
const Crypto *crypto()
{
    // Runs once per process, and its result is kept either way: a library that failed to load is
    // not tried again.
    static const Crypto *const loaded = []() -> const Crypto * {
        void *library = ::dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL | kOwnSymbolsFirst);
        if (!library)
            return nullptr;
        // Static because the returned pointer is used long after this function ends.
        static Crypto calls;
        bool found = true;
#define KASSORA_CRYPTO_LOAD(name)                                                                \
    calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(library, #name)); \
    found = found && calls.name;
        KASSORA_CRYPTO_CALLS(KASSORA_CRYPTO_LOAD)
#undef KASSORA_CRYPTO_LOAD
        return found ? &calls : nullptr;
    }();
    return loaded;
}

// unique_ptr skips the deleter for null, and a number exists only after crypto() gave its calls,
// so the pointer is valid here. BN_clear_free also wipes the number.
struct BnFree {
    void operator()(BIGNUM *n) const { crypto()->BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct CtxFree {
    void operator()(BN_CTX *c) const { crypto()->BN_CTX_free(c); }
};

// Key material is wiped when it goes.
struct Wiped {
    QByteArray bytes;
    // data() detaches a shared array, and then only the fresh copy is wiped. Bytes held here
    // should therefore be moved in, not shared.
    ~Wiped()
    {
        if (!bytes.isEmpty())
            explicit_bzero(bytes.data(), size_t(bytes.size()));
    }
};

// Without a size the result has no leading zero bytes. With one, the number is padded on the left
// to exactly that length.
QByteArray toBytes(const Crypto &c, const BIGNUM *n, int size = 0)
{
    QByteArray out(size > 0 ? size : c.numBytes(n), Qt::Uninitialized);
    if (size > 0)
        c.BN_bn2binpad(n, reinterpret_cast<unsigned char *>(out.data()), size);
    else
        c.BN_bn2bin(n, reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

// One side of the session's key agreement: the second Oakley group
// (RFC 2409), generator 2, then HKDF-SHA256 without salt or info (RFC 5869).
class KeyAgreement
{
public:
    explicit KeyAgreement(const Crypto &crypto) : m_c(crypto) {}
    // Must succeed before publicKey() or sessionKey() is used. It draws the private exponent x and
    // computes 2^x modulo the prime; the chain stops at the first call that fails.
    bool start()
    {
        // The members are allocated by their initialisers, which cannot report a failure, so it is
        // caught here.
        if (!m_ctx || !m_prime || !m_private || !m_public)
            return false;
        // A private exponent below the prime: one bit fewer, from the system's generator.
        Wiped random{QByteArray(m_c.numBytes(m_prime.get()), Qt::Uninitialized)};
        QRandomGenerator::system()->generate(random.bytes.begin(), random.bytes.end());
        random.bytes[0] = char(random.bytes[0] & 0x7f);
        Bn two(m_c.BN_new());
        return two && m_c.BN_set_word(two.get(), 2)
            && m_c.BN_bin2bn(reinterpret_cast<const unsigned char *>(random.bytes.constData()), int(random.bytes.size()),
                         m_private.get())
            && m_c.BN_mod_exp(m_public.get(), two.get(), m_private.get(), m_prime.get(), m_ctx.get());
    }
    QByteArray publicKey() const { return toBytes(m_c, m_public.get()); }

    // The AES key from the service's public key; empty when that key is unusable.
    QByteArray sessionKey(const QByteArray &peer)
    {
        Bn theirs(m_c.BN_bin2bn(reinterpret_cast<const unsigned char *>(peer.constData()), int(peer.size()), nullptr));
        Bn limit(m_c.BN_dup(m_prime.get()));
        Bn shared(m_c.BN_new());
        // Accepts only 1 < peer < p-1. The values 0, 1 and p-1 yield nothing but 0, 1 or p-1,
        // whatever the private exponent is.
        if (!theirs || !limit || !shared || !m_c.BN_sub_word(limit.get(), 1) || m_c.BN_cmp(theirs.get(), m_c.BN_value_one()) <= 0
            || m_c.BN_cmp(theirs.get(), limit.get()) >= 0
            || !m_c.BN_mod_exp(shared.get(), theirs.get(), m_private.get(), m_prime.get(), m_ctx.get()))
            return {};
        // Padded to the prime's 128 bytes because the hash covers leading zeros: about one shared
        // value in 256 starts with a zero byte, and dropping it would give another key than the
        // service's.
        const Wiped secret{toBytes(m_c, shared.get(), m_c.numBytes(m_prime.get()))};
        // The extract step of HKDF. Qt takes the message first and the key second, so the shared
        // value is the message and the salt is the key.
        const Wiped prk{QMessageAuthenticationCode::hash(secret.bytes, QByteArray(32, '\0'), QCryptographicHash::Sha256)};
        // The expand step: with no info, its first block hashes just the counter byte 1. SHA-256
        // gives 32 bytes and the key needs 16, so one block is enough.
        QByteArray okm = QMessageAuthenticationCode::hash(QByteArray(1, '\x01'), prk.bytes, QCryptographicHash::Sha256);
        okm.truncate(kKeySize);
        return okm;
    }

private:
    // Declared first because the initialisers below call through it, and members are initialised
    // in order of declaration.
    const Crypto &m_c;
    std::unique_ptr<BN_CTX, CtxFree> m_ctx{m_c.BN_CTX_new()};
    // Given null, the call allocates a new number, which this object then owns.
    Bn m_prime{m_c.BN_get_rfc2409_prime_1024(nullptr)};
    Bn m_private{m_c.BN_new()};
    Bn m_public{m_c.BN_new()};
};

// The iv is taken by value because AES_cbc_encrypt writes the running vector back into it.
std::optional<QByteArray> decrypt(const Crypto &c, const QByteArray &key, QByteArray iv, const QByteArray &data)
{
    constexpr qsizetype kBlock = 16;
    // Padding always adds at least one byte, so even an empty secret arrives as a full block, and
    // empty data is an error.
    if (key.size() != kKeySize || iv.size() != kBlock || data.isEmpty() || data.size() % kBlock != 0)
        return std::nullopt;
    AES_KEY schedule;
    // The length is in bits, 16 * 8 = 128, and zero means success.
    if (c.AES_set_decrypt_key(reinterpret_cast<const unsigned char *>(key.constData()), kKeySize * 8, &schedule) != 0)
        return std::nullopt;
    QByteArray plain(data.size(), Qt::Uninitialized);
    c.AES_cbc_encrypt(reinterpret_cast<const unsigned char *>(data.constData()), reinterpret_cast<unsigned char *>(plain.data()),
                    size_t(data.size()), &schedule, reinterpret_cast<unsigned char *>(iv.data()), AES_DECRYPT);
    // The expanded schedule gives the key away as much as the key itself does.
    explicit_bzero(&schedule, sizeof schedule);
    // PKCS#7: n bytes of value n, 1 to 16.
    const int pad = static_cast<unsigned char>(plain.back());
    // A block of "secret" and ten bytes of value 10 gives pad = 10 and leaves 6 bytes. The data is
    // at least 16 bytes long and pad at most 16, so the loop stays inside it.
    bool padded = pad >= 1 && pad <= kBlock;
    for (int i = 1; padded && i <= pad; ++i)
        padded = static_cast<unsigned char>(plain[plain.size() - i]) == pad;
    if (!padded) {
        explicit_bzero(plain.data(), size_t(plain.size()));
        return std::nullopt;
    }
    plain.truncate(plain.size() - pad);
    return plain;
}

// One call within what is left of the time limit; nullopt on an error or no answer.
QCoro::Task<std::optional<QDBusMessage>> call(QDBusConnection bus, QDBusMessage message, QDeadlineTimer deadline)
{
    const qint64 left = deadline.remainingTime();
    // A spent limit sends nothing. A deadline set to never expire reports -1 and is refused as
    // well.
    if (left <= 0)
        co_return std::nullopt;
    auto watcher = std::make_unique<QDBusPendingCallWatcher>(bus.asyncCall(message, int(left)));
    if (!watcher->isFinished())
        co_await qCoro(watcher.get(), &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher->reply();
    // An error reply and a timeout both come back as an error message, so one test covers them.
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
    // The second argument has the D-Bus type variant. Without the QDBusVariant wrapper the key
    // would go out as a plain byte array, and the signature would not match.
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
    // The map can be sent only once its type is registered with Qt D-Bus, which readUnlocked()
    // does first.
    return method(kServicePath, kServiceInterface, QStringLiteral("SearchItems"), {QVariant::fromValue(attributes)});
}

QDBusMessage getSecret(const QDBusObjectPath &item, const QDBusObjectPath &session)
{
    return method(item.path(), kItemInterface, QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
}

struct CloseSession {
    QDBusConnection bus;
    QString path;
    // NoBlock sends the message without waiting for an answer, so leaving the coroutine is not
    // held up.
    ~CloseSession() { bus.call(method(path, kSessionInterface, QStringLiteral("Close"), {}), QDBus::NoBlock); }
};

} // namespace

bool keychainUsesSecretService()
{
    // The variable may list several names, such as "ubuntu:GNOME", so it is searched, not
    // compared. Upper case lets "kde" match too.
    const QByteArray desktop = qgetenv("XDG_CURRENT_DESKTOP").toUpper();
    return !desktop.contains("KDE") && qEnvironmentVariableIsEmpty("KDE_SESSION_VERSION")
        && qEnvironmentVariableIsEmpty("KDE_FULL_SESSION");
}

// The strings are taken by value because a coroutine outlives the caller's temporaries once it
// suspends.
QCoro::Task<std::optional<QString>> readUnlocked(QString service, QString key)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        co_return std::nullopt;
    qDBusRegisterMetaType<Attributes>();

    const Crypto *calls = crypto();
    if (!calls)
        co_return std::nullopt;
    // One limit for the three calls together: if opening the session takes 1000 ms, 2000 are left
    // for the search and the fetch. Loading the library comes before it and does not count.
    const QDeadlineTimer deadline(kTimeoutMs);
    KeyAgreement agreement(*calls);
    if (!agreement.start())
        co_return std::nullopt;
    const std::optional<QDBusMessage> opened = co_await call(bus, openSession(agreement.publicKey()), deadline);
    // The reply holds the service's public key in a variant, then the path of the new session.
    if (!opened || opened->arguments().size() != 2)
        co_return std::nullopt;
    const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(opened->arguments().at(1));
    if (session.path().isEmpty())
        co_return std::nullopt;
    // Created as soon as the path is known, so each return below closes the session.
    const CloseSession closeSession{bus, session.path()};
    // A variant that holds no bytes gives an empty array, which sessionKey() reads as the number 0
    // and refuses.
    const QByteArray peer = qvariant_cast<QDBusVariant>(opened->arguments().at(0)).variant().toByteArray();
    const Wiped sessionKey{agreement.sessionKey(peer)};
    if (sessionKey.bytes.isEmpty())
        co_return std::nullopt;

    const std::optional<QDBusMessage> found = co_await call(bus, searchItems(service, key), deadline);
    if (!found || found->arguments().size() != 2)
        co_return std::nullopt;
    const auto unlocked = qdbus_cast<QList<QDBusObjectPath>>(found->arguments().at(0));
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(found->arguments().at(1));
    // Exactly one match is accepted: two would leave the choice open, and a locked one could not
    // be read without unlocking it.
    if (unlocked.size() != 1 || !locked.isEmpty())
        co_return std::nullopt;

    const std::optional<QDBusMessage> secret = co_await call(bus, getSecret(unlocked.front(), session), deadline);
    // The signature is checked before the structure is taken apart, since the reads below rely on
    // that shape: an object path, two byte arrays and a string.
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
    // A secret encrypted for another session would not fit this key.
    if (ofSession != session)
        co_return std::nullopt;
    std::optional<QByteArray> plain = decrypt(*calls, sessionKey.bytes, iv, encrypted.bytes);
    if (!plain)
        co_return std::nullopt;
    // Moved, not copied, so the one buffer with the plain text is wiped once the string has been
    // made from it.
    const Wiped text{std::move(*plain)};
    co_return QString::fromUtf8(text.bytes);
}

} // namespace secret_service
