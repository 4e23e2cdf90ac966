#pragma once

#include "Platform/SecretStore.h"

namespace Platform {

// Secrets in the desktop's Secret Service (gnome-keyring, KWallet) through QtKeychain. Never
// falls back to a plain file. The jobs run in the event loop and answer when the keyring does:
// nothing here waits, and nothing gives up on a keyring that is showing its unlock prompt.
class KeychainSecretStore final : public SecretStore {
public:
    void read(const QString& service, const QString& account, ReadCallback done) override;
    void write(
        const QString& service, const QString& account, const QByteArray& secret, Callback done) override;
    void remove(const QString& service, const QString& account, Callback done) override;
};

} // namespace Platform
