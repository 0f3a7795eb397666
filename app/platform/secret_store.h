#pragma once

#include <QCoroTask>
#include <QHash>
#include <QString>

// Secrets (the bearer token) never go to a plain file; they live in the OS
// secret store.
class SecretStore
{
public:
    struct ReadResult {
        enum Status { Found, NotFound, Unavailable };
        Status status = NotFound;
        QString value;
        QString error; // why the store could not be used
    };
    struct WriteResult {
        bool ok = false;
        QString error;
    };

    virtual ~SecretStore() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<WriteResult> write(QString key, QString value) = 0;
    // Removing a secret that is not there succeeds.
    virtual QCoro::Task<WriteResult> remove(QString key) = 0;
};

// The desktop's secret service (libsecret / gnome-keyring / KWallet) through QtKeychain.
class KeychainSecretStore : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Kassora"));
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<WriteResult> write(QString key, QString value) override;
    QCoro::Task<WriteResult> remove(QString key) override;

private:
    QString m_service;
};

// For tests, and a stand-in that forgets everything when the process ends.
class MemorySecretStore : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString key) override;
    QCoro::Task<WriteResult> write(QString key, QString value) override;
    QCoro::Task<WriteResult> remove(QString key) override;

    void setUnavailable(bool unavailable) { m_unavailable = unavailable; }
    void setRemovalsFail(bool fail) { m_removalsFail = fail; }
    const QHash<QString, QString> &values() const { return m_values; }

private:
    QHash<QString, QString> m_values;
    bool m_unavailable = false;
    bool m_removalsFail = false;
};
