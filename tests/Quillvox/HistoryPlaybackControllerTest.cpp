/*
 * Checks playback of recordings at two levels: the stream that turns a file into 16-bit samples,
 * and the controller that plays, pauses and unloads one recording at a time. The playable inputs
 * are tones that writeTone puts into a temporary directory. The controller tests call toggle with
 * an id and a path, then read back the id and the playing state. A std::nullopt from toggle means
 * success, and an empty id means nothing is loaded.
 */
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"

#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/Linux/SystemClock.h"
#include "Quillvox/Services/Recording/RecordingAudioStream.h"
#include "StoreFixture.h"

#include <cmath>
#include <numbers>

using namespace Quillvox;
using namespace QuillvoxTesting;

namespace {

// A recording as the recorder writes it (through the same writer): a half-scale tone.
QString writeTone(Platform::AudioFiles& files, const QString& path, double seconds, int channels = 1)
{
    // Half a second gives 24000 frames; zero seconds gives none, for a recording without audio.
    const int frames = static_cast<int>(seconds * 48000);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    for (int f = 0; f < frames; ++f) {
        // Samples are interleaved: in stereo, frame 3 of channel 1 lands at index 7. The channels
        // carry the same tone, so the expected peak doesn't depend on their number.
        for (int c = 0; c < channels; ++c)
            samples[static_cast<std::size_t>(f * channels + c)]
                = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * f / 48000.0));
    }
    auto writer = files.createForWriting(path, 48000, channels);
    // EXPECT rather than ASSERT, as a fatal assertion returns void and can't be used in a function
    // that returns a QString; hence the separate check of the writer.
    EXPECT_TRUE(writer);
    if (writer) {
        EXPECT_TRUE(writer->write(samples.data(), frames));
    }
    return path;
}

TEST(RecordingAudioStream, carriesTheRecordedSamplesAtFullScale)
{
    TestSupport::TempDir dir;
    Platform::SndfileAudioFiles files;
    for (const int channels : { 1, 2 }) {
        SCOPED_TRACE(channels);
        auto stream
            = RecordingAudioStream::open(files, writeTone(files, dir.file(QStringLiteral("tone.caf")), 0.5, channels));
        ASSERT_TRUE(stream);
        EXPECT_EQ(stream->format().channelCount(), channels);
        EXPECT_EQ(stream->format().sampleRate(), 48000);
        const QByteArray bytes = stream->readAll();
        // 0.5 s at 48000 Hz is 24000 frames of two bytes per channel: 48000 bytes in mono, 96000
        // in stereo.
        ASSERT_EQ(bytes.size(), 24000 * channels * 2);
        const auto* samples = reinterpret_cast<const qint16*>(bytes.constData());
        int peak = 0;
        for (qsizetype i = 0; i < bytes.size() / 2; ++i)
            peak = std::max(peak, std::abs(int(samples[i])));
        EXPECT_NEAR(peak, 16384, 40); // half of the 16-bit range, as the tone is half of full scale
        EXPECT_TRUE(stream->atEnd());
    }
}

// Plays real recordings into the test desktop's PulseAudio null sink; the end of a recording is
// real time, so the watch runs on the system clock.
class HistoryPlaybackControllerTest : public ::testing::Test {
protected:
    void SetUp() override { TOVREN_REQUIRE(QuillvoxTesting::missingPlayback()); }

    QString recording(const QString& name, double seconds) { return writeTone(files, dir.file(name), seconds); }

    TestSupport::TempDir dir;
    Platform::SystemClock clock;
    Platform::SndfileAudioFiles files;
    // Declared after the clock and files it is built from: members are destroyed in reverse order,
    // so the player goes before them and before the temporary directory.
    HistoryPlaybackController player { clock, files };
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
    // The 600 ms wait outlasts the 0.4 s recording, so an end watch that kept running through the
    // pause would have cleared the id by now.
    EXPECT_EQ(player.thoughtID(), a);

    // Resuming needs no path either, as the recording is still loaded.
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
    // Three seconds keep either recording from reaching its end, which would clear the id, while
    // the test toggles between them.
    const QString first = recording(QStringLiteral("a.caf"), 3);
    const QString second = recording(QStringLiteral("b.caf"), 3);
    ASSERT_EQ(player.toggle(a, first), std::nullopt);
    ASSERT_EQ(player.toggle(a, first), std::nullopt); // paused
    ASSERT_EQ(player.toggle(b, second), std::nullopt);
    EXPECT_EQ(player.thoughtID(), b);
    EXPECT_TRUE(player.isPlaying());
    // The first replacement met a paused recording; this one meets a playing one, and must start
    // the other rather than pause.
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
    // Written by the normal writer but with zero frames, so it fails for having nothing to play,
    // not for its format.
    const QString silent = recording(QStringLiteral("silent.caf"), 0);

    for (const QString& path : { dir.file(QStringLiteral("missing.caf")), garbage, silent }) {
        // Each round starts with a good recording playing, so the checks below show that a failed
        // toggle unloads that one too.
        ASSERT_EQ(player.toggle(a, good), std::nullopt);
        const auto error = player.toggle(b, path);
        ASSERT_TRUE(error) << path.toStdString();
        EXPECT_EQ(error->description, QStringLiteral("The recording could not be played."));
        EXPECT_EQ(error->domain, QStringLiteral("Quillvox.Playback"));
        EXPECT_FALSE(player.thoughtID());
        EXPECT_FALSE(player.isPlaying());
    }
}
