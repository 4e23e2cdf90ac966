#pragma once

#include "Platform/PeerIdentity.h"

#include <QHash>
#include <QString>

namespace Platform {

// The peer check on Linux: the kernel's credentials of the socket (SO_PEERCRED) must name this
// user, and the peer process's executable (/proc/PID/exe) must be one of the family's programs
// installed in the same folder as this program's own executable. The executable's file name
// fixes the identity.
class LinuxPeerIdentity final : public PeerIdentity {
public:
    // The three family programs beside this program's own executable.
    LinuxPeerIdentity();
    // Other program names in another folder, for testing the check itself.
    LinuxPeerIdentity(QString folder, QHash<QString, QString> identifierByProgram);

    std::optional<QString> identify(int socket) const override;

    // The folder whose programs are trusted; empty when this program's own path is unknown,
    // in which case nothing is trusted.
    const QString& folder() const { return m_folder; }
    static QHash<QString, QString> familyPrograms();

private:
    QString m_folder;
    QHash<QString, QString> m_identifierByProgram;
};

} // namespace Platform
