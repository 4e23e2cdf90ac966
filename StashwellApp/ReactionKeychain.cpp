/*
 * Turns the answers of the secret store into loading, saving and removing one text key. A stored
 * secret passes through keyOf, which checks the bytes before the caller sees them; a missing one
 * is an empty success, not an error. Callbacks are moved into the lambdas handed to the store, so
 * they live as long as the store keeps those.
 */
#include "StashwellApp/ReactionKeychain.h"

#include <QStringDecoder>

namespace ReactionKeychain {

namespace {

ReactionResult<std::optional<QString>> keyOf(const Platform::SecretStore::Read& read)
{
    switch (read.outcome) {
    case Platform::SecretStore::Outcome::notFound:
        return std::optional<QString>();
    case Platform::SecretStore::Outcome::failed:
        return ReactionError::missingAPIKey();
    case Platform::SecretStore::Outcome::ok:
        break;
    }
    // The decoder reports bytes that are not valid UTF-8 through hasError; QString::fromUtf8 would
    // replace them silently and give a wrong key.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = decoder.decode(read.secret);
    if (decoder.hasError())
        return ReactionError::missingAPIKey();
    return std::optional<QString>(key);
}

} // namespace

void load(Platform::SecretStore& secrets, LoadCallback done)
{
    secrets.read(service, account,
        [done = std::move(done)](const Platform::SecretStore::Read& read) { done(keyOf(read)); });
}

void save(Platform::SecretStore& secrets, const QString& key, DoneCallback done)
{
    secrets.write(
        service, account, key.toUtf8(), [done = std::move(done)](Platform::SecretStore::Outcome outcome) {
            done(outcome == Platform::SecretStore::Outcome::ok
                    ? std::nullopt
                    : std::optional(ReactionError::missingAPIKey()));
        });
}

void remove(Platform::SecretStore& secrets, DoneCallback done)
{
    secrets.remove(service, account, [done = std::move(done)](Platform::SecretStore::Outcome outcome) {
        // Tests for `failed` and not for `ok`, so `notFound` counts as success here, while in save
        // it is an error.
        done(outcome == Platform::SecretStore::Outcome::failed ? std::optional(ReactionError::missingAPIKey())
                                                               : std::nullopt);
    });
}

} // namespace ReactionKeychain
