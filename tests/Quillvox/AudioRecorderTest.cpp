/*
 * Drives AudioRecorder through starting, capturing, stopping and cancelling, first over a fake
 * microphone with real audio files on disk, then over a Qt input fed by a sound server. Samples
 * are delivered on the capture queue, and the recorder answers through callbacks that the tests
 * collect into counters and lists. Because those answers can arrive later than the call that
 * caused them, the tests wait for a callback before they assert on what it recorded. The saved
 * files are opened again, so that the duration the recorder reports is checked against the frames
 * really stored.
 */
#include "Quillvox/Services/Recording/AudioRecorder.h"

#include "Platform/Fake/FakeAudioInput.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QSemaphore>
#include <atomic>
#include <cmath>

namespace {

class AudioRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The levels and failures go into plain members that the test reads while it waits, so
        // these two callbacks have to arrive on the test's own thread. The frame count is atomic
        // because buffers come from the capture queue.
        recorder.onLevel = [this](double level) { levels.append(level); };
        recorder.onFailure = [this] { ++failures; };
        recorder.onAudioBuffer = [this](const float*, qint64 frames, int, double) { forwarded += frames; };
    }

    QString folder() const { return dir.file(QStringLiteral("Audio")); }

    // Turns the asynchronous start into a blocking call: the completion fills a local and the wait
    // lasts until it has. If no answer comes, the expectation fails and a default outcome is
    // returned, so the caller still has something to check.
    AudioRecorder::StartOutcome start(AudioRecorder::BeforeStart before = {})
    {
        std::optional<AudioRecorder::StartOutcome> outcome;
        recorder.start(folder(), std::move(before), [&](AudioRecorder::StartOutcome o) { outcome = o; });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(AudioRecorder::StartOutcome {});
    }

    // Runs on the capture queue, where the microphone delivers.
    void onCapture(const std::function<void()>& job) { recorder.hardware().queue().runAndWait(job); }
    // Blocks until the capture queue has run the job, which is why the samples can be captured by
    // reference. Level callbacks may still be on their way when this returns.
    void deliver(const std::vector<float>& samples)
    {
        onCapture([&] { input.deliver(samples); });
    }

    TestSupport::TempDir dir;
    // The input and the files are declared before the recorder built from them, so they are
    // constructed first and destroyed after it.
    Platform::FakeAudioInput input;
    Platform::SndfileAudioFiles files;
    AudioRecorder recorder { input, files };
    QList<double> levels;
    int failures = 0;
    std::atomic<qint64> forwarded { 0 };
};

TEST_F(AudioRecorderTest, recordsBuffersIntoANewCafFile)
{
    const auto outcome = start();
    ASSERT_TRUE(outcome.url.has_value()) << outcome.error.toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F-]{36}\\.caf$"))
                    .match(QFileInfo(*outcome.url).fileName())
                    .hasMatch());
    EXPECT_EQ(QFileInfo(*outcome.url).absolutePath(), QDir(folder()).absolutePath());
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(recorder.currentCaptureURL(), outcome.url);

    deliver(std::vector<float>(4800, 0.0f));
    deliver(std::vector<float>(4800, 0.5f));
    // Delivery has finished by now, but the levels may not have arrived, one for each buffer.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return levels.size() == 2; }));
    EXPECT_EQ(forwarded, 9600);

    QString error;
    const auto result = recorder.stop(&error);
    ASSERT_TRUE(result.has_value()) << error.toStdString();
    EXPECT_EQ(result->url, *outcome.url);
    // 9600 frames in 0.2 s: the fake input runs at 48000 frames a second.
    EXPECT_DOUBLE_EQ(result->duration, 0.2);
    EXPECT_FALSE(result->errorMessage.has_value());
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.currentCaptureURL().has_value());
    // The last buffer was loud, so this zero comes from the stop, which lets a level meter fall
    // back to rest.
    EXPECT_EQ(levels.last(), 0.0);

    auto reader = files.openForReading(result->url);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->format().frames, 9600);
    // Masking leaves the read bits of the group and of others. Both have to be clear, since a
    // recording is private to its owner.
    EXPECT_EQ(
        QFileInfo(result->url).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST(AudioRecorderLevel, decibelScale)
{
    // The scale is linear in decibels over a 60 dB range. Full scale is 0 dB and gives 1; an
    // amplitude of 0.1 is -20 dB and gives 1 - 20/60 = 2/3. Silence would be minus infinity and is
    // held at 0.
    const std::vector<float> silence(1024, 0.0f);
    std::vector<float> square(1024);
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = i % 2 ? 1.0f : -1.0f;
    const std::vector<float> tenth(1024, 0.1f);
    EXPECT_EQ(CaptureHardware::level(silence.data(), 1024, 1), 0.0);
    EXPECT_EQ(CaptureHardware::level(square.data(), 1024, 1), 1.0);
    EXPECT_NEAR(CaptureHardware::level(tenth.data(), 1024, 1), 2.0 / 3.0, 1e-6);
    // Only the first channel counts.
    std::vector<float> stereo(2048, 0.0f);
    // Samples are interleaved, so the odd indices are the second channel: full scale there,
    // silence in the first.
    for (std::size_t i = 1; i < stereo.size(); i += 2)
        stereo[i] = 1.0f;
    EXPECT_EQ(CaptureHardware::level(stereo.data(), 1024, 2), 0.0);
}

TEST_F(AudioRecorderTest, aLostMicrophoneKeepsTheAudioAndReportsOnce)
{
    ASSERT_TRUE(start().url.has_value());
    deliver(std::vector<float>(4800, 0.2f));
    onCapture([&] { input.lose(); });
    // A second loss in the same capture must not produce a second report.
    onCapture([&] { input.lose(); });
    deliver(std::vector<float>(4800, 0.2f)); // the microphone is gone: nothing arrives
    ASSERT_TRUE(TestSupport::waitUntil([&] { return failures == 1; }));
    // Gives a queued second report the chance to arrive; without this the count below could be
    // checked too early.
    TestSupport::drainEvents();
    EXPECT_EQ(failures, 1);
    const auto result = recorder.stop();
    ASSERT_TRUE(result.has_value());
    // 4800 frames at 48000 a second. Had the buffer sent after the loss been stored, this would be
    // 0.2.
    EXPECT_DOUBLE_EQ(result->duration, 0.1);
    // A lost microphone is not a failed stop: the result is still there, and the reason travels
    // inside it.
    EXPECT_EQ(result->errorMessage,
        QStringLiteral("Audio could not be saved: Microphone changed or disconnected. "
                       "Recorded audio was kept. [Quillvox.AudioInput:1]"));
    EXPECT_TRUE(QFileInfo::exists(result->url));
}

TEST_F(AudioRecorderTest, refusalsAndEmptyCaptures)
{
    QString error;
    EXPECT_FALSE(recorder.stop(&error).has_value());
    EXPECT_EQ(error, QStringLiteral("There is no active recording."));

    // The journal callback refuses: nothing is created.
    const auto refused
        = start([](const QString&) { return std::optional<QString>(QStringLiteral("journal full")); });
    // A string returned by the callback refuses the start and becomes its error; returning
    // nullopt, as below, lets the start go on.
    EXPECT_EQ(refused.error, QStringLiteral("journal full"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());

    QString journaled;
    ASSERT_TRUE(start([&](const QString& url) {
        journaled = url;
        return std::optional<QString>();
    }).url.has_value());
    // The callback was given the same path that is now being recorded, so a journal entry written
    // there names the right file.
    EXPECT_EQ(recorder.currentCaptureURL(), journaled);
    std::optional<AudioRecorder::StartOutcome> second;
    recorder.start(folder(), {}, [&](AudioRecorder::StartOutcome o) { second = o; });
    // No waiting here: a start during a recording is refused before the call returns, and the
    // running capture is left alone.
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(second->error, QStringLiteral("Quillvox is already recording."));
    EXPECT_TRUE(recorder.isRecording());
    const auto empty = recorder.stop();
    // Stopping without a single buffer still gives a result, with zero duration and a message in
    // place of sound.
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->duration, 0.0);
    EXPECT_EQ(empty->errorMessage, QStringLiteral("No microphone audio was captured."));

    input.format.reset();
    const auto noInput = start();
    EXPECT_EQ(noInput.error, QStringLiteral("No input device."));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_FALSE(recorder.currentCaptureURL().has_value());
}

TEST_F(AudioRecorderTest, cancelDeletesTheFileAlsoWhileStarting)
{
    const auto outcome = start();
    ASSERT_TRUE(outcome.url.has_value());
    deliver(std::vector<float>(480, 0.1f));
    recorder.cancel();
    EXPECT_FALSE(QFileInfo::exists(*outcome.url));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(levels.last(), 0.0);

    // The capture queue is busy while the cancel comes.
    QSemaphore hold;
    // Blocks the capture queue, so the work that start posts there cannot run until the semaphore
    // is released. The cancel therefore lands while the start is still pending; releasing first
    // would let the start win the race.
    recorder.hardware().queue().post([&] { hold.acquire(); });
    std::optional<AudioRecorder::StartOutcome> pending;
    recorder.start(folder(), {}, [&](AudioRecorder::StartOutcome o) { pending = o; });
    recorder.cancel();
    hold.release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pending.has_value(); }));
    // A cancelled start still calls its completion, so a caller waiting for the outcome is not
    // left hanging.
    EXPECT_TRUE(pending->cancelled);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(start().url.has_value()); // and the recorder can start again
}

} // namespace

#include "Platform/Linux/QtAudioInput.h"
#include "Platform/PrivatePulseFixture.h"

#include <QProcess>

namespace {

// The recorder over the real microphone path, through Qt's sound library on the server kept for
// the process.
class AudioRecorderPulseTest : public PrivatePulseFixture {
protected:
    AudioRecorderPulseTest()
        : PrivatePulseFixture(true)
    {
    }
};

TEST_F(AudioRecorderPulseTest, aMicrophoneRemovedMidRecordingKeepsTheFile)
{
    // The module id is kept because unloading that module is how the microphone is removed later.
    const auto module = addMicrophone();
    ASSERT_TRUE(module.has_value());
    TestSupport::TempDir dir;
    const QString tone = dir.file(QStringLiteral("tone.wav"));
    Platform::SndfileAudioFiles files;
    {
        // The writer lives in its own block so that the file is closed before the player opens it.
        // It holds one second of a 440 Hz tone at half amplitude.
        auto writer = files.createForWriting(tone, 48000, 1);
        ASSERT_TRUE(writer);
        std::vector<float> samples(48000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(0.5 * std::sin(2 * 3.14159265358979 * 440 * double(i) / 48000));
        ASSERT_TRUE(writer->write(samples.data(), 48000));
    }

    Platform::QtAudioInput input;
    AudioRecorder recorder(input, files);
    std::atomic<qint64> forwarded { 0 };
    std::atomic<double> rate { 0 };
    int failures = 0;
    QList<double> levels;
    recorder.onAudioBuffer = [&](const float*, qint64 frames, int, double sampleRate) {
        forwarded += frames;
        rate = sampleRate;
    };
    recorder.onFailure = [&] { ++failures; };
    recorder.onLevel = [&](double level) { levels.append(level); };
    std::optional<AudioRecorder::StartOutcome> started;
    recorder.start(
        dir.file(QStringLiteral("Audio")), {}, [&](AudioRecorder::StartOutcome o) { started = o; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return started.has_value(); }, std::chrono::seconds(20)));
    ASSERT_TRUE(started->url.has_value()) << started->error.toStdString();

    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("--device=micfeed"), tone });
    ASSERT_TRUE(player.waitForStarted(5000));
    // The rate is zero until the first buffer arrives, and 0 >= 0 would end the wait at once,
    // hence the first condition. The rest asks for 0.8 s of sound at whatever rate the device
    // delivers.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return rate > 0 && forwarded >= qint64(rate * 0.8); }, std::chrono::seconds(20)));
    player.waitForFinished(10000);
    // On the 60 dB scale 0.5 means -30 dB. The tone lies far above that, at about -9 dB RMS, while
    // silence stays below.
    EXPECT_TRUE(std::any_of(levels.begin(), levels.end(), [](double l) { return l > 0.5; }));

    ASSERT_TRUE(pactl({ QStringLiteral("unload-module"), *module }).has_value());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return failures > 0; }, std::chrono::seconds(20)));
    const auto result = recorder.stop();
    ASSERT_TRUE(result.has_value());
    // The wait ended at the first report; checking again after the stop shows that no other
    // followed.
    EXPECT_EQ(failures, 1);
    EXPECT_EQ(result->errorMessage,
        QStringLiteral("Audio could not be saved: Microphone changed or disconnected. "
                       "Recorded audio was kept. [Quillvox.AudioInput:1]"));
    EXPECT_GE(result->duration, 0.8);
    auto reader = files.openForReading(result->url);
    ASSERT_TRUE(reader);
    // The rate belongs to the device, so it is read from the file, not assumed to be 48000.
    EXPECT_NEAR(double(reader->format().frames) / reader->format().sampleRate, result->duration, 1e-6);
}

} // namespace
