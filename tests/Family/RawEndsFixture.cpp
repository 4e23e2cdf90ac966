/*
 * Gives tests hand-driven ends of a family connection over Unix stream sockets, as a listening
 * broker or as a connecting peer. Both routes pass their descriptor to RawConnection::adopt, which
 * collects incoming messages in a growing list and notes a close. Nothing is answered
 * automatically, so a test must send each reply itself and keep the event loop running for accepts
 * to happen.
 */
#include "RawEndsFixture.h"

#include "Platform/Fake/FakePeerIdentity.h"

#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

sockaddr_un addressOf(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/v1.sock"));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // At most one byte less than sun_path is copied, so the zeroed last byte still ends the
    // string.
    std::memcpy(
        address.sun_path, path.constData(), std::min(size_t(path.size()), sizeof address.sun_path - 1));
    return address;
}

} // namespace

std::vector<Family::FamilyMessage> RawConnection::ofKind(const char* kind) const
{
    std::vector<Family::FamilyMessage> out;
    for (const auto& m : received) {
        if (m.kind == QLatin1String(kind))
            out.push_back(m);
    }
    return out;
}

std::unique_ptr<RawConnection> RawConnection::adopt(int fd)
{
    auto connection = std::make_unique<RawConnection>();
    connection->socket = Family::FamilySocket::create(fd);
    auto* raw = connection.get();
    // The callbacks keep the plain address, which stays the same when the unique_ptr moves. They
    // are set before start() so that the first message finds them.
    connection->socket->onMessage = [raw](const Family::FamilyMessage& m) { raw->received.push_back(m); };
    connection->socket->onClose = [raw] { raw->closed = true; };
    connection->socket->start();
    return connection;
}

RawBroker::RawBroker(const QString& folder)
{
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    m_lockFd = ::open(QFile::encodeName(folder + QStringLiteral("/broker.lock")).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0)
        return;
    // The old socket file goes only once the lock is held, since bind fails on an existing path.
    const sockaddr_un address = addressOf(folder);
    ::unlink(address.sun_path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || ::listen(fd, 4) != 0) {
        ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        // One activation may stand for several waiting peers; the non-blocking listener ends the
        // loop once none is left.
        for (int peer; (peer = ::accept(m_listenFd, nullptr, nullptr)) >= 0;)
            connections.push_back(RawConnection::adopt(peer));
    });
}

RawBroker::~RawBroker()
{
    for (auto& c : connections) {
        if (!c->closed)
            c->socket->close();
    }
    // The notifier goes before the descriptor it watches is closed.
    m_notifier.reset();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

std::unique_ptr<RawConnection> connectRawPeer(const QString& folder, const QString& identifier)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    Platform::FakePeerIdentity(identifier).prepareConnection(fd);
    const sockaddr_un address = addressOf(folder);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return nullptr;
    }
    return RawConnection::adopt(fd);
}
