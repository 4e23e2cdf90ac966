/*
 * Wraps reads, writes and removals in closures that answer() either posts to the event loop or
 * keeps in m_held until release(). Both failing and secrets are consulted when a closure runs, so
 * a change made after the call still affects its outcome.
 */
#include "Platform/Fake/FakeSecretStore.h"

#include "Platform/MainThread.h"

namespace Platform {

void FakeSecretStore::answer(std::function<void()> request)
{
    if (holding)
        m_held.push_back(std::move(request));
    else
        postTo(&m_context, std::move(request));
}

void FakeSecretStore::release()
{
    std::vector<std::function<void()>> held;
    // Empties m_held before posting. The holding flag is left alone, so while it stays true later
    // requests are held again.
    held.swap(m_held);
    for (auto& request : held)
        postTo(&m_context, std::move(request));
}

void FakeSecretStore::read(const QString& service, const QString& account, ReadCallback done)
{
    ++readCount;
    answer([this, service, account, done = std::move(done)] {
        if (failing)
            return done({ Outcome::failed, {} });
        const auto found = secrets.constFind({ service, account });
        if (found == secrets.cend())
            return done({ Outcome::notFound, {} });
        done({ Outcome::ok, *found });
    });
}

void FakeSecretStore::write(
    const QString& service, const QString& account, const QByteArray& secret, Callback done)
{
    answer([this, service, account, secret, done = std::move(done)] {
        if (failing)
            return done(Outcome::failed);
        secrets.insert({ service, account }, secret);
        done(Outcome::ok);
    });
}

void FakeSecretStore::remove(const QString& service, const QString& account, Callback done)
{
    answer([this, service, account, done = std::move(done)] {
        if (failing)
            return done(Outcome::failed);
        // The count removed decides the outcome: removing the same key twice answers ok, then
        // notFound.
        done(secrets.remove({ service, account }) > 0 ? Outcome::ok : Outcome::notFound);
    });
}

} // namespace Platform
