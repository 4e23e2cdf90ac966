#pragma once

#include "Platform/SecretStore.h"

#include <QMap>
#include <QPair>

namespace Platform {

// Secrets in memory. A test can make the store fail (as a locked or absent keyring does).
class FakeSecretStore final : public SecretStore {
public:
    Read read(const QString& service, const QString& account) override;
    Outcome write(const QString& service, const QString& account, const QByteArray& secret) override;
    Outcome remove(const QString& service, const QString& account) override;

    QMap<QPair<QString, QString>, QByteArray> secrets;
    bool failing = false;
    int readCount = 0;
};

} // namespace Platform
