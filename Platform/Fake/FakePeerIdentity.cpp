/*
 * Lets a test process claim an identity through its socket address. The connecting side calls
 * prepareConnection() before it connects, which binds the socket to an abstract name holding the
 * prefix, its identifier and a random part. The accepting side calls identify(), which reads the
 * peer's address and takes the identifier back out, unless the test has refused it.
 */
#include "Platform/Fake/FakePeerIdentity.h"

#include <QUuid>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace Platform {

namespace {

const QByteArray kPrefix = QByteArrayLiteral("tovren-fake-peer/");

} // namespace

FakePeerIdentity::FakePeerIdentity(QString identifier)
    : m_identifier(std::move(identifier))
{
}

void FakePeerIdentity::refuse(const QString& identifier)
{
    std::lock_guard lock(m_mutex);
    m_refused.insert(identifier);
}

void FakePeerIdentity::prepareConnection(int socket) const
{
    // Abstract addresses start with a zero byte and leave nothing in the file system.
    const QByteArray name
        = kPrefix + m_identifier.toUtf8() + '/' + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // One byte is kept for the leading zero. A name that is too long loses its end first, which is
    // the random part.
    const size_t length = std::min(size_t(name.size()), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name.constData(), length);
    ::bind(socket, reinterpret_cast<sockaddr*>(&address),
        socklen_t(offsetof(sockaddr_un, sun_path) + 1 + length));
}

std::optional<QString> FakePeerIdentity::identify(int socket) const
{
    ++m_checks;
    const int descriptorFlags = ::fcntl(socket, F_GETFD);
    // Counts sockets that a child process would inherit across exec; a failed fcntl gives -1 and
    // is not counted.
    if (descriptorFlags >= 0 && !(descriptorFlags & FD_CLOEXEC))
        ++m_inheritable;
    if (m_refuseAll)
        return std::nullopt;
    sockaddr_un address {};
    socklen_t length = sizeof address;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    // The kernel's length covers the family field too, so that is subtracted; abstract names are
    // measured by length, not by a terminator.
    const qsizetype pathLength = qsizetype(length) - qsizetype(offsetof(sockaddr_un, sun_path));
    if (pathLength <= 1 || address.sun_path[0] != '\0') {
        // A listening socket in the file system: the broker, whichever program it is.
        if (m_refuseBroker)
            return std::nullopt;
        return QStringLiteral("com.larkwen.quillvox");
    }
    const QByteArray name(address.sun_path + 1, pathLength - 1);
    if (!name.startsWith(kPrefix))
        return std::nullopt;
    const QByteArray rest = name.mid(kPrefix.size());
    // The name ends at the first slash, so "app.one/1234" gives "app.one", and an identifier must
    // not contain a slash itself.
    const QString identity = QString::fromUtf8(rest.left(rest.indexOf('/')));
    std::lock_guard lock(m_mutex);
    if (m_refused.contains(identity))
        return std::nullopt;
    return identity;
}

} // namespace Platform
