#include "Platform/Fake/FakeSecretStore.h"

namespace Platform {

SecretStore::Read FakeSecretStore::read(const QString& service, const QString& account)
{
    ++readCount;
    if (failing)
        return { Outcome::failed, {} };
    const auto found = secrets.constFind({ service, account });
    if (found == secrets.cend())
        return { Outcome::notFound, {} };
    return { Outcome::ok, *found };
}

SecretStore::Outcome FakeSecretStore::write(
    const QString& service, const QString& account, const QByteArray& secret)
{
    if (failing)
        return Outcome::failed;
    secrets.insert({ service, account }, secret);
    return Outcome::ok;
}

SecretStore::Outcome FakeSecretStore::remove(const QString& service, const QString& account)
{
    if (failing)
        return Outcome::failed;
    return secrets.remove({ service, account }) > 0 ? Outcome::ok : Outcome::notFound;
}

} // namespace Platform
