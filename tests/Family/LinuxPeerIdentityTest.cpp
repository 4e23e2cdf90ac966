#include "Platform/Linux/LinuxPeerIdentity.h"

#include "RawEndsFixture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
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
