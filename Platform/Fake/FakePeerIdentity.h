#pragma once

#include "Platform/PeerIdentity.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <mutex>

namespace Platform {

// A stand-in for the peer check, for several runtimes in one process (they share one
// executable, so the real check cannot tell them apart) and for test programs. Each runtime gets
// its own fake playing one identity: its outgoing sockets are bound, before they connect, to an
// abstract local address that carries that identity, and identify() reads the identity back
// from the peer's address. A peer without such an address (the broker's listening socket) passes
// as a family program unless told otherwise.
class FakePeerIdentity final : public PeerIdentity {
public:
    explicit FakePeerIdentity(QString identifier);

    std::optional<QString> identify(int socket) const override;
    void prepareConnection(int socket) const override;

    const QString& identifier() const { return m_identifier; }
    // Every check answers nothing, as for programs that are not the family's.
    void setRefuseAll(bool refuse) { m_refuseAll = refuse; }
    // The broker's listening socket fails the check.
    void setRefuseBroker(bool refuse) { m_refuseBroker = refuse; }
    // Peers carrying this identity are refused, as for a program run by another user.
    void refuse(const QString& identifier);
    int checkCount() const { return m_checks; }
    // Checks of a socket that a program started meanwhile would have inherited (not close-on-exec).
    int inheritableChecks() const { return m_inheritable; }

private:
    QString m_identifier;
    std::atomic<bool> m_refuseAll { false };
    std::atomic<bool> m_refuseBroker { false };
    mutable std::atomic<int> m_checks { 0 };
    mutable std::atomic<int> m_inheritable { 0 };
    mutable std::mutex m_mutex;
    QSet<QString> m_refused;
};

} // namespace Platform
