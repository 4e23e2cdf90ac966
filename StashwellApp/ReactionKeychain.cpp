#include "StashwellApp/ReactionKeychain.h"

#include <QStringDecoder>

namespace ReactionKeychain {

ReactionResult<std::optional<QString>> load(Platform::SecretStore& secrets)
{
    const Platform::SecretStore::Read read = secrets.read(service, account);
    switch (read.outcome) {
    case Platform::SecretStore::Outcome::notFound:
        return std::optional<QString>();
    case Platform::SecretStore::Outcome::failed:
        return ReactionError::missingAPIKey();
    case Platform::SecretStore::Outcome::ok:
        break;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString key = decoder.decode(read.secret);
    if (decoder.hasError())
        return ReactionError::missingAPIKey();
    return std::optional<QString>(key);
}

std::optional<ReactionError> save(Platform::SecretStore& secrets, const QString& key)
{
    if (secrets.write(service, account, key.toUtf8()) != Platform::SecretStore::Outcome::ok)
        return ReactionError::missingAPIKey();
    return std::nullopt;
}

std::optional<ReactionError> remove(Platform::SecretStore& secrets)
{
    if (secrets.remove(service, account) == Platform::SecretStore::Outcome::failed)
        return ReactionError::missingAPIKey();
    return std::nullopt;
}

} // namespace ReactionKeychain
