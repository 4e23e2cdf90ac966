#pragma once

#include "Platform/SecretStore.h"

#include <chrono>

namespace Platform {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain. Never
// falls back to a plain file. Each call waits for its answer in a local event loop, at most
// `timeout`, so a keyring that does not answer becomes a failure rather than a hang.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    Read read(const QString& service, const QString& account) override;
    Outcome write(const QString& service, const QString& account, const QByteArray& secret) override;
    Outcome remove(const QString& service, const QString& account) override;

private:
    std::chrono::milliseconds m_timeout;
};

} // namespace Platform
