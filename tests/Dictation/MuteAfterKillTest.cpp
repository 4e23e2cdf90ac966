// Other programs' sound, muted while the user dictates, comes back when the dictation program
// is killed mid-recording, without the program being started again: on the test desktop's own
// sound server, with the real program.
#include "Platform/TypedSettings.h"
#include "QuillvoxProcessFixture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <csignal>

using namespace std::chrono_literals;

namespace {

// Whether the playback stream of process `pid` is muted; nothing while it is not there.
std::optional<bool> streamMuted(qint64 pid)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"),
            QStringLiteral("sink-inputs") });
    pactl.waitForFinished(5000);
    for (const QJsonValue& value : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array()) {
        const QJsonObject stream = value.toObject();
        const QString owner = stream.value(QStringLiteral("properties"))
                                  .toObject()
                                  .value(QStringLiteral("application.process.id"))
                                  .toString();
        if (owner.toLongLong() == pid)
            return stream.value(QStringLiteral("mute")).toBool();
    }
    return std::nullopt;
}

TEST(MuteAfterKill, SoundMutedWhileRecordingComesBackWhenTheProgramIsKilled)
{
    TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("pacat")));
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("pactl")));

    TestSupport::TempDir dir;
    QuillvoxUnderTest quillvox(dir.file(QStringLiteral("user")));
    const auto installed = quillvox.installSpeechModel();
    ASSERT_FALSE(installed) << installed->toStdString();
    quillvox.writeSettings(/*pasteOnStop=*/false, /*copyOnStop=*/false);
    {
        // As the user has it: other programs go quiet while they dictate.
        Platform::TypedSettings settings(
            QStringLiteral("com.larkwen.quillvox"), quillvox.configHome() + QStringLiteral("/larkwen"));
        settings.setValue(QStringLiteral("muteWhileRecording"), true);
        ASSERT_TRUE(settings.sync());
    }

    // Another program playing on the desktop's sound server.
    QProcess player;
    player.setStandardInputFile(QStringLiteral("/dev/zero"));
    player.start(QStringLiteral("pacat"),
        { QStringLiteral("--playback"), QStringLiteral("--client-name=tovren-music"),
            QStringLiteral("--latency-msec=200") });
    ASSERT_TRUE(player.waitForStarted(5000));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return streamMuted(player.processId()) == false; }, 15s));

    const auto started = quillvox.start();
    ASSERT_FALSE(started) << started->toStdString();
    ASSERT_TRUE(quillvox.holdShortcut(30000)) << quillvox.log().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return streamMuted(player.processId()) == true; }, 15s))
        << "the music was never muted\n"
        << quillvox.log().toStdString();

    ASSERT_EQ(::kill(static_cast<pid_t>(quillvox.pid()), SIGKILL), 0);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !quillvox.isRunning(); }, 10s));
    quillvox.releaseShortcut();

    // Not started again: the music plays on all the same.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return streamMuted(player.processId()) == false; }, 15s))
        << "the music stayed muted after the kill";
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return !QFile::exists(quillvox.dataFolder() + QStringLiteral("/muted-streams.json")); }, 15s));
    player.kill();
    player.waitForFinished(5000);
}

} // namespace
