// The transport: folder, election, listener, connections, peer check and teardown.
#include "Family/TovrenFamilyRuntime.h"

#include "Platform/MainThread.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcFamilyTransport, "com.larkwen.tovren.family.transport", QtInfoMsg)

namespace Family {

namespace {

constexpr auto kRetryInterval = std::chrono::seconds(1);
constexpr int kListenBacklog = 4;

// The family's programs in the order the peer check tries them.
struct Identity {
    TovrenFamilyPolicy::Role role;
    const char* identifier;
};
constexpr Identity kIdentities[] = {
    { TovrenFamilyPolicy::Role::flow, "com.larkwen.quillvox" },
    { TovrenFamilyPolicy::Role::shot, "dev.larkwen.snaprill" },
    { TovrenFamilyPolicy::Role::clip, "dev.larkwen.stashwell" },
};

// A local socket address for `path`, or nothing when the path does not fit with its zero.
std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (size_t(bytes.size()) + 1 > sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return address;
}

} // namespace

TovrenFamilyRuntime::TovrenFamilyRuntime(Role role, std::optional<QString> testDirectory,
    Platform::Clock& clock, const Platform::PeerIdentity& identity, QObject* parent)
    : QObject(parent)
    , m_role(role)
    , m_folder(testDirectory.value_or(defaultFolder()))
    , m_clock(clock)
    , m_identity(identity)
    , m_queue(std::make_unique<Platform::SerialQueue>(QString::fromLatin1(kQueueLabel)))
{
}

TovrenFamilyRuntime::~TovrenFamilyRuntime()
{
    stop();
    m_queue.reset();
}

QString TovrenFamilyRuntime::defaultFolder()
{
    const QString runtimeDirectory = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtimeDirectory.startsWith(QLatin1Char('/')))
        return runtimeDirectory + QLatin1Char('/') + QLatin1String(kFolderName);
    // No per-user runtime folder: the user's own cache folder. Not /tmp, where another user can
    // make the name first and so keep the family apart.
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    if (!cache.startsWith(QLatin1Char('/')))
        cache = QDir::homePath() + QStringLiteral("/.cache");
    // A new user's cache folder may not be there yet; it is theirs, made as usual.
    QDir().mkpath(cache);
    return QDir::cleanPath(cache) + QLatin1Char('/') + QLatin1String(kFolderName);
}

void TovrenFamilyRuntime::start()
{
    m_queue->post([this] {
        if (m_running || !prepareDirectory())
            return;
        m_running = true;
        connectOrElect();
        // The retry timer lives on the transport queue beside what it drives: election,
        // reconnection and the chooser limit go on however busy the main thread is. (A test's
        // manual clock fires it on the test's thread; the tick then hops to the queue.)
        m_retry = m_clock.repeating(kRetryInterval, [this] {
            if (m_queue->isCurrentThread())
                connectOrElect();
            else
                m_queue->post([this] { connectOrElect(); });
        });
    });
}

void TovrenFamilyRuntime::stop()
{
    releaseInputLock();
    m_queue->runAndWait([this] { teardown(); });
}

void TovrenFamilyRuntime::waitForTransport()
{
    m_queue->drain();
}

bool TovrenFamilyRuntime::isBroker()
{
    bool broker = false;
    m_queue->runAndWait([&] { broker = m_brokerLock >= 0 && m_listener; });
    return broker;
}

bool TovrenFamilyRuntime::prepareDirectory()
{
    const QByteArray path = QFile::encodeName(m_folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcFamilyTransport, "Family folder %s cannot be created (%s); the family link stays off",
            path.constData(), std::strerror(errno));
        return false;
    }
    struct stat info { };
    if (::lstat(path.constData(), &info) != 0) {
        qCWarning(lcFamilyTransport, "Family folder %s cannot be examined (%s); the family link stays off",
            path.constData(), std::strerror(errno));
        return false;
    }
    // An existing folder that fails is refused, never repaired: someone else may have made it.
    if (!S_ISDIR(info.st_mode)) {
        qCWarning(lcFamilyTransport,
            "Family folder %s is not a folder (a link or a file); refused, the family link stays off",
            path.constData());
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        qCWarning(lcFamilyTransport,
            "Family folder %s belongs to another user (uid %u); refused, the family link stays off",
            path.constData(), unsigned(info.st_uid));
        return false;
    }
    if ((info.st_mode & 0077) != 0) {
        qCWarning(lcFamilyTransport,
            "Family folder %s is open to other users (mode %o); refused, the family link stays off",
            path.constData(), unsigned(info.st_mode & 07777));
        return false;
    }
    return true;
}

int TovrenFamilyRuntime::openLock(const QString& name) const
{
    const QByteArray path = QFile::encodeName(m_folder + QLatin1Char('/') + name);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat info { };
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)
        || (info.st_mode & 0077) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<TovrenFamilyPolicy::Role> TovrenFamilyRuntime::authenticatedRole(int fd) const
{
    const auto identifier = m_identity.identify(fd);
    if (!identifier)
        return std::nullopt;
    for (const auto& identity : kIdentities) {
        if (*identifier == QLatin1String(identity.identifier))
            return identity.role;
    }
    return std::nullopt;
}

void TovrenFamilyRuntime::connectOrElect()
{
    // A tick already posted when the runtime stopped finds nothing to do.
    if (!m_running)
        return;
    const auto now = m_clock.monotonicNow();
    if (m_chooser && !m_chooser->prepared && now - m_chooser->started > std::chrono::seconds(10))
        cancelChooser();
    if (!m_reconnectAllowed || m_client)
        return;

    if (!m_listener) {
        const int fd = openLock(QStringLiteral("broker.lock"));
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                m_brokerLock = fd;
                startListener();
            } else {
                ::close(fd);
            }
        }
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (::fcntl(fd, F_SETFL, O_NONBLOCK) != 0) {
        ::close(fd);
        return;
    }
    m_identity.prepareConnection(fd);
    const auto address = socketAddress(m_folder + QStringLiteral("/v1.sock"));
    if (!address || ::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
        ::close(fd);
        return;
    }
    // Any family program may be the broker; only that it is one matters.
    if (!authenticatedRole(fd)) {
        ::close(fd);
        return;
    }
    auto link = FamilySocket::create(fd);
    m_client = link;
    link->onMessage = [this](const Message& message) { receive(message); };
    link->onClose = [this, raw = link.get()] { linkClosed(raw); };
    link->start();
    link->send(readyMessage());
}

void TovrenFamilyRuntime::startListener()
{
    const QString path = m_folder + QStringLiteral("/v1.sock");
    const QByteArray encoded = QFile::encodeName(path);
    // A dead broker's socket file stays behind; the new broker replaces it.
    ::unlink(encoded.constData());
    const auto address = socketAddress(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool listening = fd >= 0 && address
        && ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0
        && ::chmod(encoded.constData(), 0600) == 0 && ::listen(fd, kListenBacklog) == 0;
    if (!listening) {
        if (fd >= 0)
            ::close(fd);
        ::close(m_brokerLock);
        m_brokerLock = -1;
        return;
    }
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    m_listenFd = fd;
    m_listener = new QSocketNotifier(fd, QSocketNotifier::Read);
    connect(m_listener, &QSocketNotifier::activated, m_listener, [this] { acceptPending(); });
    qCDebug(lcFamilyTransport) << "Became the family's broker";
}

void TovrenFamilyRuntime::acceptPending()
{
    for (;;) {
        // Close-on-exec from the first moment: a program we start must never inherit a peer,
        // not even one still being checked.
        const int peer = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        const auto role = authenticatedRole(peer);
        bool taken = false;
        for (const auto& existing : std::as_const(m_peerRoles))
            taken = taken || (role && existing == *role);
        // One connection per role: a second instance of a program waits until the first goes.
        if (!role || taken) {
            ::close(peer);
            continue;
        }
        const QUuid id = QUuid::createUuid();
        auto socket = FamilySocket::create(peer);
        m_peers.insert(id, socket);
        m_peerRoles.insert(id, *role);
        socket->onMessage = [this, id, role = *role](const Message& message) { handle(message, id, role); };
        socket->onClose = [this, id] { peerClosed(id); };
        socket->start();
    }
}

void TovrenFamilyRuntime::linkClosed(const FamilySocket* socket)
{
    if (m_client.get() != socket)
        return;
    m_client.reset();
    // No new link until the program has let go of the input.
    m_reconnectAllowed = false;
    Platform::postTo(this, [this] { linkLossProcedure(); });
}

void TovrenFamilyRuntime::closeLink()
{
    if (auto link = m_client)
        link->close();
}

TovrenFamilyRuntime::Message TovrenFamilyRuntime::readyMessage() const
{
    Message message(QStringLiteral("ready"));
    message.ready = m_ready;
    message.chooserProtocol = Message::kChooserProtocol;
    message.reactionsProtocol = Message::kReactionsProtocol;
    message.reactionsEnabled = m_reactionsEnabled;
    return message;
}

void TovrenFamilyRuntime::teardown()
{
    m_running = false;
    m_retry.reset();
    if (auto link = m_client) {
        link->close();
        m_client.reset();
    }
    const auto peers = m_peers.values();
    for (const auto& peer : peers) {
        if (!peer->isClosed())
            peer->close();
    }
    m_peers.clear();
    if (m_listener) {
        delete m_listener;
        m_listener = nullptr;
    }
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
    }
    if (m_brokerLock >= 0) {
        ::close(m_brokerLock);
        m_brokerLock = -1;
    }
}

} // namespace Family
