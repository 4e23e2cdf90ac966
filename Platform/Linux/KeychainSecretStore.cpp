#include "Platform/Linux/KeychainSecretStore.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <qt6keychain/keychain.h>

namespace Platform {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "com.larkwen.tovren.platform.secrets", QtInfoMsg)

// Runs a job to its end (or the time-out) and answers whether it finished.
bool runToEnd(QKeychain::Job& job, std::chrono::milliseconds timeout)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.start();
    if (!finished)
        loop.exec();
    return finished;
}

SecretStore::Outcome outcomeOf(const QKeychain::Job& job, bool finished)
{
    if (!finished) {
        qCWarning(lcSecrets) << "the keyring did not answer in time";
        return SecretStore::Outcome::failed;
    }
    switch (job.error()) {
    case QKeychain::NoError:
        return SecretStore::Outcome::ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Outcome::notFound;
    default:
        // The error text names the backend's trouble, never the secret.
        qCWarning(lcSecrets) << "keyring error" << int(job.error()) << job.errorString();
        return SecretStore::Outcome::failed;
    }
}

} // namespace

KeychainSecretStore::KeychainSecretStore(std::chrono::milliseconds timeout)
    : m_timeout(timeout)
{
}

SecretStore::Read KeychainSecretStore::read(const QString& service, const QString& account)
{
    QKeychain::ReadPasswordJob job(service);
    job.setKey(account);
    const bool finished = runToEnd(job, m_timeout);
    Read result;
    result.outcome = outcomeOf(job, finished);
    if (result.outcome == Outcome::ok)
        result.secret = job.binaryData();
    return result;
}

SecretStore::Outcome KeychainSecretStore::write(
    const QString& service, const QString& account, const QByteArray& secret)
{
    QKeychain::WritePasswordJob job(service);
    job.setKey(account);
    job.setBinaryData(secret);
    const bool finished = runToEnd(job, m_timeout);
    const Outcome outcome = outcomeOf(job, finished);
    return outcome == Outcome::notFound ? Outcome::failed : outcome;
}

SecretStore::Outcome KeychainSecretStore::remove(const QString& service, const QString& account)
{
    QKeychain::DeletePasswordJob job(service);
    job.setKey(account);
    const bool finished = runToEnd(job, m_timeout);
    return outcomeOf(job, finished);
}

} // namespace Platform
