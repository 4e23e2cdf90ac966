// Whether the microphone may be used follows the sound server's input devices. Each reading
// runs in a new process: a process keeps the sound server it first talked to.
#include "PrivatePulseFixture.h"

#include <QProcess>

namespace {

class MicrophonePermission : public PrivatePulseFixture {
protected:
    static QString statusFromNewProcess()
    {
        QProcess peer;
        peer.start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")),
            { QStringLiteral("microphone-status") });
        if (!peer.waitForFinished(15000) || peer.exitCode() != 0)
            return QStringLiteral("peer failed: ") + QString::fromUtf8(peer.readAllStandardError());
        return QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
    }
};

} // namespace

TEST_F(MicrophonePermission, NoInputDeviceIsDeniedAndAConnectedMicrophoneIsAuthorized)
{
    // The server starts with one output, whose monitor is an input; take it away so that the
    // server has no device at all, like a machine without a sound card.
    ASSERT_TRUE(pactl({ QStringLiteral("unload-module"), QStringLiteral("module-null-sink") }));
    EXPECT_EQ(statusFromNewProcess(), QStringLiteral("2"));

    // The sound card comes back, and a microphone with it.
    ASSERT_TRUE(pactl({ QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
        QStringLiteral("sink_name=quiet") }));
    ASSERT_TRUE(addMicrophone());
    EXPECT_EQ(statusFromNewProcess(), QStringLiteral("3"));
}
