#include "Platform/Linux/LinuxPeerIdentity.h"

#include "RawEndsFixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using Platform::LinuxPeerIdentity;
using TestSupport::waitUntil;

namespace {

// A connected pair made through a listening socket, so that the kernel records who connected.
struct Connected {
    int accepted = -1;
    int connecting = -1;
    explicit Connected(const QString& path)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(path);
        std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        connecting = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::connect(connecting, reinterpret_cast<sockaddr*>(&address), sizeof address);
        accepted = ::accept(listener, nullptr, nullptr);
        ::close(listener);
    }
    ~Connected()
    {
        ::close(accepted);
        ::close(connecting);
    }
};

// A child process that connects to an abstract local address (no file system permission stands in
// its way) as the given user, and stays connected until the parent lets it go.
struct ChildPeer {
    pid_t pid = -1;
    int accepted = -1;
    int release[2] { -1, -1 };

    ChildPeer(uid_t asUser)
    {
        const QByteArray name = "tovren-peer-check/" + QByteArray::number(::getpid()) + '/'
            + QByteArray::number(qulonglong(asUser));
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0
            || ::listen(listener, 1) != 0 || ::pipe2(release, O_CLOEXEC) != 0)
            return;
        pid = ::fork();
        if (pid == 0) {
            // Only async-signal-safe calls from here: the parent has other threads.
            if (::setgid(asUser) != 0 || ::setuid(asUser) != 0)
                ::_exit(2);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
                ::_exit(3);
            ::close(release[1]);
            char byte = 0;
            (void)::read(release[0], &byte, 1);
            ::_exit(0);
        }
        if (pid > 0)
            accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
    }
    ~ChildPeer()
    {
        if (release[1] >= 0)
            ::close(release[1]);
        if (release[0] >= 0)
            ::close(release[0]);
        if (accepted >= 0)
            ::close(accepted);
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
};

} // namespace

TEST(LinuxPeerIdentity, OnlyTheFamilyProgramsBesideThisOneAreTrusted)
{
    TestSupport::TempDir dir;
    Connected pair(dir.file(QStringLiteral("s.sock")));
    ASSERT_GE(pair.accepted, 0);
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString bin = QCoreApplication::applicationDirPath();

    // This test program is none of the family's programs.
    EXPECT_FALSE(LinuxPeerIdentity().identify(pair.accepted).has_value());
    EXPECT_EQ(LinuxPeerIdentity().folder(), QFileInfo(bin).canonicalFilePath());
    // Named as one, in its own folder, it passes; anywhere else it does not.
    const LinuxPeerIdentity asFlow(bin, { { self, QStringLiteral("com.larkwen.quillvox") } });
    EXPECT_EQ(asFlow.identify(pair.accepted), QStringLiteral("com.larkwen.quillvox"));
    EXPECT_EQ(asFlow.identify(pair.connecting), QStringLiteral("com.larkwen.quillvox"));
    EXPECT_FALSE(LinuxPeerIdentity(dir.path(), { { self, QStringLiteral("com.larkwen.quillvox") } })
                     .identify(pair.accepted)
                     .has_value());
    // Not a socket at all.
    EXPECT_FALSE(asFlow.identify(-1).has_value());
    const int notASocket = ::dup(STDIN_FILENO);
    EXPECT_FALSE(asFlow.identify(notASocket).has_value());
    ::close(notASocket);
}

// The same program run by another user is never trusted: the kernel's credentials of the socket
// decide before the executable is even looked at.
TEST(LinuxPeerIdentity, AProgramOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a child can take another user's identity only when the test runs as root";
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const LinuxPeerIdentity asFlow(
        QCoreApplication::applicationDirPath(), { { self, QStringLiteral("com.larkwen.quillvox") } });

    ChildPeer sameUser(::geteuid());
    ASSERT_GE(sameUser.accepted, 0);
    EXPECT_EQ(asFlow.identify(sameUser.accepted), QStringLiteral("com.larkwen.quillvox"));

    ChildPeer nobody(65534);
    ASSERT_GE(nobody.accepted, 0) << "the child could not connect as another user";
    ucred credentials {};
    socklen_t size = sizeof credentials;
    ASSERT_EQ(::getsockopt(nobody.accepted, SOL_SOCKET, SO_PEERCRED, &credentials, &size), 0);
    ASSERT_EQ(credentials.uid, 65534u);
    EXPECT_EQ(asFlow.identify(nobody.accepted), std::nullopt);
}

// Another process connects: its own executable, read from /proc, decides.
TEST(LinuxPeerIdentity, AnotherProcessIsKnownByItsExecutable)
{
    const QString program = TestSupport::siblingProgram(QStringLiteral("family_test_peer"));
    TOVREN_REQUIRE(TestSupport::missingProgram(program));
    TestSupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("family"));
    RawBroker broker(folder);
    ASSERT_TRUE(broker.listening());
    QProcess peer;
    peer.start(program, { QStringLiteral("shot"), folder });
    // A sanitized program starting beside others can take a while; the wait ends when it speaks.
    ASSERT_TRUE(
        waitUntil([&] { return !broker.connections.empty() && !broker.connections[0]->received.empty(); },
            std::chrono::seconds(30)));
    const int fd = broker.connections[0]->socket->descriptor();
    const QString bin = QCoreApplication::applicationDirPath();
    EXPECT_EQ(LinuxPeerIdentity(
                  bin, { { QStringLiteral("family_test_peer"), QStringLiteral("dev.larkwen.snaprill") } })
                  .identify(fd),
        QStringLiteral("dev.larkwen.snaprill"));
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    EXPECT_FALSE(LinuxPeerIdentity(bin, { { self, QStringLiteral("dev.larkwen.snaprill") } })
                     .identify(fd)
                     .has_value());

    // What a program says first: its readiness and the protocols it speaks.
    const auto& ready = broker.connections[0]->received[0];
    EXPECT_EQ(ready.kind, "ready");
    EXPECT_EQ(ready.ready, true);
    EXPECT_EQ(ready.chooserProtocol, 1);
    EXPECT_EQ(ready.reactionsProtocol, 2);
    EXPECT_EQ(ready.reactionsEnabled, false);
    peer.kill();
    peer.waitForFinished(5000);
}
