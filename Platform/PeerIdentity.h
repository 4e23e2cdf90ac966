#pragma once

#include <QString>
#include <optional>

namespace Platform {

// Who is at the other end of a connected local socket of the family. The family trusts only its
// own three programs, run by the same user; the program found also fixes the peer's role.
class PeerIdentity {
public:
    virtual ~PeerIdentity() = default;

    // The program identifier ("com.larkwen.quillvox", "dev.larkwen.stashwell",
    // "dev.larkwen.snaprill") of the peer of a connected socket, or nothing when the peer runs
    // as another user or is not one of the family's programs.
    virtual std::optional<QString> identify(int socket) const = 0;

    // Called on a new socket before it connects to the broker. The real check needs nothing
    // here; a stand-in for tests labels the socket with the identity it plays.
    virtual void prepareConnection(int socket) const { (void)socket; }
};

} // namespace Platform
