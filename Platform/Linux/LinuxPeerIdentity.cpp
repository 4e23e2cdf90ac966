/*
 * Decides which family program is at the other end of a local socket. identify() takes the peer's
 * process and user from the kernel, follows the process to its executable, and accepts it only if
 * both folder and file name match. Every failed step gives no identity, so doubt counts as a
 * stranger.
 */
#include "Platform/Linux/LinuxPeerIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <climits>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace Platform {

namespace {

// The path of a process's executable as the kernel knows it, symbolic links resolved.
QString executableOf(const QByteArray& procLink)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(procLink.constData(), buffer, sizeof buffer);
    // readlink() adds no terminating zero and cuts long paths silently. A completely filled buffer
    // may hold a cut path, so it is refused.
    if (n <= 0 || n >= ssize_t(sizeof buffer))
        return {};
    return QString::fromLocal8Bit(buffer, n);
}

} // namespace

QHash<QString, QString> LinuxPeerIdentity::familyPrograms()
{
    return {
        { QStringLiteral("quillvox"), QStringLiteral("com.larkwen.quillvox") },
        { QStringLiteral("snaprill"), QStringLiteral("dev.larkwen.snaprill") },
        { QStringLiteral("stashwell"), QStringLiteral("dev.larkwen.stashwell") },
    };
}

LinuxPeerIdentity::LinuxPeerIdentity()
    : LinuxPeerIdentity(QFileInfo(executableOf("/proc/self/exe")).absolutePath(), familyPrograms())
{
    // With its own path unknown, the folder worked out above means nothing. Emptying it makes
    // identify() refuse every peer.
    if (executableOf("/proc/self/exe").isEmpty())
        m_folder.clear();
}

LinuxPeerIdentity::LinuxPeerIdentity(QString folder, QHash<QString, QString> identifierByProgram)
    : m_folder(QDir::cleanPath(folder))
    , m_identifierByProgram(std::move(identifierByProgram))
{
}

std::optional<QString> LinuxPeerIdentity::identify(int socket) const
{
    if (m_folder.isEmpty())
        return std::nullopt;
    ucred credentials {};
    socklen_t length = sizeof credentials;
    // The kernel gives pid 0 for a peer outside this process's pid namespace, and such a peer has
    // no /proc entry to look up here.
    if (::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
        || length != sizeof credentials || credentials.pid <= 0)
        return std::nullopt;
    if (credentials.uid != ::geteuid())
        return std::nullopt;
    // An executable replaced on disk reads "... (deleted)" and so matches no program here.
    const QString executable = executableOf("/proc/" + QByteArray::number(credentials.pid) + "/exe");
    if (executable.isEmpty())
        return std::nullopt;
    const QFileInfo info(executable);
    // The folder must be the same one, not a parent: with "/opt/family", a program in
    // "/opt/family/bin" is refused.
    if (QDir::cleanPath(info.absolutePath()) != m_folder)
        return std::nullopt;
    // The lookup is exact and case-sensitive, so "Quillvox" does not match "quillvox".
    const auto found = m_identifierByProgram.constFind(info.fileName());
    if (found == m_identifierByProgram.cend())
        return std::nullopt;
    return *found;
}

} // namespace Platform
