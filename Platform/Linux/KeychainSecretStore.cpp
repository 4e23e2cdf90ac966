/*
 * Reads, writes and removes secrets through QtKeychain jobs. Each operation sets up a job and
 * hands it to start() with a function that turns the finished job into a closure holding copies of
 * the result. That closure is posted to the main thread, so the caller's callback runs after the
 * operation has returned and does not touch the job.
 */
#include "Platform/Linux/KeychainSecretStore.h"

#include "Platform/MainThread.h"

#include <QLoggingCategory>
#include <qt6keychain/keychain.h>

namespace Platform {

namespace {

Q_LOGGING_CATEGORY(lcSecrets, "com.larkwen.tovren.platform.secrets")

SecretStore::Outcome outcomeOf(const QKeychain::Job& job)
{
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

// Starts a job that deletes itself once finished; `finished` reads its outcome then, and the
// caller hears it through the event loop, as a backend that fails at once answers inside start().
void start(QKeychain::Job* job, std::function<std::function<void()>(const QKeychain::Job&)> finished)
{
    // The job may be gone by the time the posted closure runs, so whatever the caller needs is
    // copied out in the finished handler.
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Connected before the job starts, or an immediate failure would go unheard.
    QObject::connect(job, &QKeychain::Job::finished, job,
        [finished = std::move(finished)](QKeychain::Job* done) { postToMain(finished(*done)); });
    job->start();
}

} // namespace

void KeychainSecretStore::read(const QString& service, const QString& account, ReadCallback done)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setKey(account);
    start(job, [done = std::move(done)](const QKeychain::Job& finished) {
        Read result;
        result.outcome = outcomeOf(finished);
        // On any other outcome the secret stays empty, so callers must look at the outcome to tell
        // a missing entry from an empty secret.
        if (result.outcome == Outcome::ok)
            result.secret = static_cast<const QKeychain::ReadPasswordJob&>(finished).binaryData();
        return [done, result] { done(result); };
    });
}

void KeychainSecretStore::write(
    const QString& service, const QString& account, const QByteArray& secret, Callback done)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    job->setKey(account);
    job->setBinaryData(secret);
    start(job, [done = std::move(done)](const QKeychain::Job& finished) {
        const Outcome outcome = outcomeOf(finished);
        // "Not found" is no meaningful result of storing something, so the caller hears a plain
        // failure.
        return [done, outcome] { done(outcome == Outcome::notFound ? Outcome::failed : outcome); };
    });
}

void KeychainSecretStore::remove(const QString& service, const QString& account, Callback done)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setKey(account);
    start(job, [done = std::move(done)](const QKeychain::Job& finished) {
        const Outcome outcome = outcomeOf(finished);
        // Removing a missing entry is reported as notFound, and the caller decides whether that
        // matters.
        return [done, outcome] { done(outcome); };
    });
}

} // namespace Platform
