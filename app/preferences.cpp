#include "preferences.h"

#include "platform/secret_store.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QUuid>

namespace {

const QString kFileName = QStringLiteral("preferences.json");
// Names the secret-store entry of the current sign-in; internal, never read by screens.
constexpr auto kSecretSlot = "kassora_secret_slot";

bool isTokenKey(const QString &key)
{
    return key == QLatin1String(prefkeys::authToken);
}

} // namespace

Preferences::Preferences(QString folder, std::shared_ptr<SecretStore> secrets, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_secrets(std::move(secrets))
{
}

Preferences::~Preferences() = default;

QString Preferences::filePath() const
{
    return m_folder + QLatin1Char('/') + kFileName;
}

QString Preferences::secretKey() const
{
    // One entry per profile folder and sign-in, so terminals with separate
    // profiles on one machine keep separate sessions.
    const auto slot = m_values.find(kSecretSlot);
    const QString slotName = slot != m_values.end() && slot->is_string()
        ? json::toQString(slot->get_ref<const std::string &>())
        : QString();
    return QStringLiteral("auth_token:") + QDir(m_folder).absolutePath() + QLatin1Char(':') + slotName;
}

void Preferences::useProcessOnlyToken(const QString &why)
{
    if (!m_tokenProcessOnly)
        qWarning().noquote() << "Kassora: no secret store available (" + why
                                    + "); the sign-in is kept for this run only.";
    m_tokenProcessOnly = true;
}

QCoro::Task<void> Preferences::open()
{
    if (m_open)
        co_return;

    QFile file(filePath());
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            m_lastError = file.errorString();
            m_readOnly = true;
            qWarning().noquote() << "Kassora: cannot read" << filePath() << ":" << m_lastError
                                 << "- it is left as it is and nothing will be saved this run.";
        } else {
            const QByteArray bytes = file.readAll();
            file.close();
            QString error;
            auto parsed = json::parse(bytes, &error);
            if (parsed && parsed->is_object()) {
                m_values = std::move(*parsed);
                // A token in a plain file is neither trusted nor left there.
                if (m_values.erase(prefkeys::authToken) > 0)
                    writeFile();
            } else {
                // Keep the unreadable file beside the new one rather than lose it.
                const QString aside = filePath() + QStringLiteral(".unreadable-")
                    + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
                QFile::copy(filePath(), aside);
                qWarning().noquote() << "Kassora: preferences file is not readable"
                                     << (error.isEmpty() ? QString() : "(" + error + ")")
                                     << "- kept as" << aside << "and starting empty.";
            }
        }
    }

    if (!m_values.contains(kSecretSlot)) {
        m_open = true;
        co_return;
    }
    const SecretStore::ReadResult token = co_await m_secrets->read(secretKey());
    switch (token.status) {
    case SecretStore::ReadResult::Found:
        m_token = token.value;
        break;
    case SecretStore::ReadResult::NotFound:
        break;
    case SecretStore::ReadResult::Unavailable:
        useProcessOnlyToken(token.error);
        break;
    }
    m_open = true;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    if (isTokenKey(key))
        return m_token;
    if (key == QLatin1String(kSecretSlot))
        return std::nullopt;
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end() || !it->is_string())
        return std::nullopt;
    return json::toQString(it->get_ref<const std::string &>());
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    const auto it = m_values.find(key.toStdString());
    if (it == m_values.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

bool Preferences::containsKey(const QString &key) const
{
    if (isTokenKey(key))
        return m_token.has_value();
    return m_values.contains(key.toStdString());
}

bool Preferences::writeFile()
{
    if (m_readOnly)
        return false;
    if (!QDir().mkpath(m_folder)) {
        m_lastError = QStringLiteral("cannot create ") + m_folder;
        return false;
    }
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly)) {
        m_lastError = file.errorString();
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = QByteArray::fromStdString(m_values.dump(2, ' ', false, Json::error_handler_t::replace));
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        m_lastError = file.errorString();
        return false;
    }
    return true;
}

QCoro::Task<bool> Preferences::setString(QString key, QString value)
{
    if (isTokenKey(key)) {
        m_token = value;
        if (m_tokenProcessOnly)
            co_return true;
        if (!m_values.contains(kSecretSlot)) {
            m_values[kSecretSlot] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
            if (!writeFile()) {
                useProcessOnlyToken(QStringLiteral("the preferences file cannot be written"));
                co_return true;
            }
        }
        const SecretStore::WriteResult result = co_await m_secrets->write(secretKey(), value);
        if (!result.ok)
            useProcessOnlyToken(result.error);
        co_return true;
    }
    m_values[key.toStdString()] = value.toStdString();
    co_return writeFile();
}

QCoro::Task<bool> Preferences::setInt(QString key, qint64 value)
{
    m_values[key.toStdString()] = value;
    co_return writeFile();
}

QCoro::Task<bool> Preferences::remove(QString key)
{
    if (isTokenKey(key)) {
        m_token.reset();
        co_await forgetSecret();
        co_return writeFile();
    }
    m_values.erase(key.toStdString());
    co_return writeFile();
}

QCoro::Task<void> Preferences::forgetSecret()
{
    // Dropping the slot from the file is what makes the token unreachable;
    // deleting the secret itself is tidiness.
    if (m_values.contains(kSecretSlot) && !m_tokenProcessOnly) {
        const SecretStore::WriteResult result = co_await m_secrets->remove(secretKey());
        if (!result.ok)
            qWarning().noquote() << "Kassora: the secret store kept an old sign-in entry:" << result.error;
    }
    m_values.erase(kSecretSlot);
}

QCoro::Task<bool> Preferences::clear()
{
    m_token.reset();
    co_await forgetSecret();
    m_values = Json::object();
    co_return writeFile();
}
