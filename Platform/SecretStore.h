#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace Platform {

// The desktop's secret storage (a login keyring): one secret per service and account. Each call
// returns at once and answers exactly once, later, on the main thread, never inside the call:
// whether it worked, or that there is no such secret, which is no failure. There is no time
// limit of our own, as a locked keyring may be waiting for the user to answer its unlock prompt.
class SecretStore {
public:
    enum class Outcome { ok, notFound, failed };
    struct Read {
        Outcome outcome = Outcome::failed;
        QByteArray secret;
    };
    using ReadCallback = std::function<void(const Read&)>;
    using Callback = std::function<void(Outcome)>;

    virtual ~SecretStore() = default;
    virtual void read(const QString& service, const QString& account, ReadCallback done) = 0;
    // Replaces the secret, or creates it.
    virtual void write(
        const QString& service, const QString& account, const QByteArray& secret, Callback done)
        = 0;
    virtual void remove(const QString& service, const QString& account, Callback done) = 0;
};

} // namespace Platform
