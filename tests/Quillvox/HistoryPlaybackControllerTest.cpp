#include "Quillvox/Services/HistoryPlaybackController.h"

#include "Platform/Linux/SystemClock.h"
#include "StoreFixture.h"

using namespace Quillvox;
using namespace QuillvoxTesting;

namespace {

// Plays real recordings into the test desktop's PulseAudio null sink; the end of a recording is
// real time, so the watch runs on the system clock.
class HistoryPlaybackControllerTest : public ::testing::Test {
protected:
    void SetUp() override { TOVREN_REQUIRE(TestSupport::missingPulseAudio()); }

    QString recording(const QString& name, double seconds)
    {
        const QString path = dir.file(name);
        writeRecording(path, static_cast<int>(seconds * 48000));
        return path;
    }

    TestSupport::TempDir dir;
    Platform::SystemClock clock;
    HistoryPlaybackController player { clock };
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
};

} // namespace

TEST_F(HistoryPlaybackControllerTest, PlaysPausesResumesAndUnloadsAtTheEnd)
{
    const QString path = recording(QStringLiteral("a.caf"), 0.4);
    QSignalSpy ids(&player, &HistoryPlaybackController::thoughtIDChanged);
    ASSERT_EQ(player.toggle(a, path), std::nullopt);
    EXPECT_EQ(player.thoughtID(), a);
    EXPECT_TRUE(player.isPlaying());
    EXPECT_EQ(ids.count(), 1);

    ASSERT_EQ(player.toggle(a, QString()), std::nullopt); // the path is not needed to pause
    EXPECT_EQ(player.thoughtID(), a);
    EXPECT_FALSE(player.isPlaying());
    // Paused: stays loaded however long it waits.
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(600));
    EXPECT_EQ(player.thoughtID(), a);

    ASSERT_EQ(player.toggle(a, QString()), std::nullopt);
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !player.thoughtID(); }, std::chrono::seconds(5)));
    EXPECT_FALSE(player.isPlaying());

    // Played again from the start.
    ASSERT_EQ(player.toggle(a, path), std::nullopt);
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_FALSE(player.thoughtID());
    EXPECT_FALSE(player.isPlaying());
}

TEST_F(HistoryPlaybackControllerTest, AnotherThoughtReplacesTheLoadedOne)
{
    const QString first = recording(QStringLiteral("a.caf"), 3);
    const QString second = recording(QStringLiteral("b.caf"), 3);
    ASSERT_EQ(player.toggle(a, first), std::nullopt);
    ASSERT_EQ(player.toggle(a, first), std::nullopt); // paused
    ASSERT_EQ(player.toggle(b, second), std::nullopt);
    EXPECT_EQ(player.thoughtID(), b);
    EXPECT_TRUE(player.isPlaying());
    ASSERT_EQ(player.toggle(a, first), std::nullopt);
    EXPECT_EQ(player.thoughtID(), a);
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    player.stop(); // idle: harmless
    EXPECT_FALSE(player.thoughtID());
}

TEST_F(HistoryPlaybackControllerTest, AFileThatCannotBePlayedLeavesThePlayerIdle)
{
    const QString good = recording(QStringLiteral("a.caf"), 3);
    const QString garbage = dir.file(QStringLiteral("garbage.caf"));
    writeFile(garbage, QByteArray(4096, 'x'));
    const QString silent = recording(QStringLiteral("silent.caf"), 0);

    for (const QString& path : { dir.file(QStringLiteral("missing.caf")), garbage, silent }) {
        ASSERT_EQ(player.toggle(a, good), std::nullopt);
        const auto error = player.toggle(b, path);
        ASSERT_TRUE(error) << path.toStdString();
        EXPECT_EQ(error->description, QStringLiteral("The recording could not be played."));
        EXPECT_EQ(error->domain, QStringLiteral("Quillvox.Playback"));
        EXPECT_FALSE(player.thoughtID());
        EXPECT_FALSE(player.isPlaying());
    }
}
