/*
 * Keeps secrets under a key, either through QtKeychain jobs or in a hash in memory. Each keychain
 * call sets up one job, starts it, suspends until its finished signal and then turns the job's
 * error code into a result struct. Reads may be answered earlier by a direct query of the Secret
 * Service, and any miss there falls through to the job. Failures come back as values with an error
 * text.
 */
#include "secret_store.h"

#include "../common/delete_later.h"
#include "secret_service.h"

#include <QCoroSignal>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {

template<typename JobT>
using JobPtr = LaterPtr<JobT>;

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : m_service(std::move(service))
{
}

QCoro::Task<SecretStore::ReadResult> KeychainSecretStore::read(QString key)
{
    // The common case, an unlocked entry, without loading libsecret; the
    // library answers everything else (locked, missing, another backend).
    if (secret_service::keychainUsesSecretService()) {
        std::optional<QString> direct = co_await secret_service::readUnlocked(m_service, key);
        if (direct)
            co_return ReadResult{ReadResult::Found, std::move(*direct), {}};
    }
    JobPtr<QKeychain::ReadPasswordJob> job(new QKeychain::ReadPasswordJob(m_service));
    // The error and the text are read after finished has fired, so the job must not delete itself
    // then; the JobPtr owns it instead.
    job->setAutoDelete(false);
    // With the fallback off, QtKeychain reports an error when no keychain is usable rather than
    // storing the secret in plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);

    ReadResult result;
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = ReadResult::Found;
        result.value = job->textData();
        break;
    case QKeychain::EntryNotFound:
        result.status = ReadResult::NotFound;
        break;
    // A locked or unreachable keychain must not look like a missing entry, so every other error
    // becomes Unavailable and keeps its text.
    default:
        result.status = ReadResult::Unavailable;
        result.error = job->errorString();
        break;
    }
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::write(QString key, QString value)
{
    JobPtr<QKeychain::WritePasswordJob> job(new QKeychain::WritePasswordJob(m_service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    WriteResult result;
    result.ok = job->error() == QKeychain::NoError;
    if (!result.ok)
        result.error = job->errorString();
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> KeychainSecretStore::remove(QString key)
{
    JobPtr<QKeychain::DeletePasswordJob> job(new QKeychain::DeletePasswordJob(m_service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    WriteResult result;
    // A missing entry is already the wanted end state, so it counts as success here, while read
    // reports it as NotFound.
    result.ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (!result.ok)
        result.error = job->errorString();
    co_return result;
}

QCoro::Task<SecretStore::ReadResult> MemorySecretStore::read(QString key)
{
    // The status starts as NotFound, so an unknown key needs no branch of its own.
    ReadResult result;
    if (m_unavailable) {
        result.status = ReadResult::Unavailable;
        result.error = QStringLiteral("no secret service");
    } else if (m_values.contains(key)) {
        result.status = ReadResult::Found;
        result.value = m_values.value(key);
    }
    co_return result;
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::write(QString key, QString value)
{
    if (m_unavailable)
        co_return WriteResult{false, QStringLiteral("no secret service")};
    m_values.insert(key, value);
    co_return WriteResult{true, {}};
}

QCoro::Task<SecretStore::WriteResult> MemorySecretStore::remove(QString key)
{
    if (m_unavailable || m_removalsFail)
        co_return WriteResult{false, QStringLiteral("no secret service")};
    m_values.remove(key);
    co_return WriteResult{true, {}};
}
