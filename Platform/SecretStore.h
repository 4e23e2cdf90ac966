#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// The desktop's secret storage (a login keyring): one secret per service and account. Calls are
// synchronous and made on the main thread; each answers whether it worked, or that there is no
// such secret, which is no failure.
class SecretStore {
public:
    enum class Outcome { ok, notFound, failed };
    struct Read {
        Outcome outcome = Outcome::failed;
        QByteArray secret;
    };

    virtual ~SecretStore() = default;
    virtual Read read(const QString& service, const QString& account) = 0;
    // Replaces the secret, or creates it.
    virtual Outcome write(const QString& service, const QString& account, const QByteArray& secret) = 0;
    virtual Outcome remove(const QString& service, const QString& account) = 0;
};

} // namespace Platform
