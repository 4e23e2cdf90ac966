#pragma once

#include "Platform/SecretStore.h"

#include <QMap>
#include <QObject>
#include <QPair>
#include <functional>
#include <vector>

namespace Platform {

// Secrets in memory. Answers come through the event loop, as the keyring's do; a test can make
// the store fail (as a locked or absent keyring does), or hold every answer back until it
// releases them, as a keyring does while its unlock prompt waits for the user.
class FakeSecretStore final : public SecretStore {
public:
    void read(const QString& service, const QString& account, ReadCallback done) override;
    void write(
        const QString& service, const QString& account, const QByteArray& secret, Callback done) override;
    void remove(const QString& service, const QString& account, Callback done) override;

    // Sends the answers held back so far, in the order they were asked.
    void release();
    int heldCount() const { return int(m_held.size()); }

    QMap<QPair<QString, QString>, QByteArray> secrets;
    bool failing = false;
    bool holding = false;
    int readCount = 0;

private:
    // Each request takes effect when it is answered, so held writes land in order.
    void answer(std::function<void()> request);

    std::vector<std::function<void()>> m_held;
    // Answers still on their way when the store goes are dropped with it.
    QObject m_context;
};

} // namespace Platform
