/*
 * Captures from a virtual microphone through Qt while paplay feeds it a generated tone, then
 * unloads the microphone in mid-capture. The sample and loss callbacks only update local counters,
 * which the test polls with a time limit.
 */
#include "Platform/Linux/QtAudioInput.h"

#include "Platform/Linux/SndfileAudioFiles.h"
#include "PrivatePulseFixture.h"

#include <cmath>
#include <numbers>

// Through Qt's sound library, on the server kept for the process.
class QtAudioInputTest : public PrivatePulseFixture {
protected:
    // The flag asks the fixture for the server that outlives a single test.
    QtAudioInputTest()
        : PrivatePulseFixture(true)
    {
    }
};

TEST_F(QtAudioInputTest, capturesTheMicrophoneAndNoticesWhenItGoes)
{
    if (::testing::Test::IsSkipped())
        return;
    const auto module = addMicrophone();
    ASSERT_TRUE(module.has_value());

    // A second of tone played into the microphone's feed.
    TestSupport::TempDir dir;
    const QString tone = dir.file(QStringLiteral("tone.wav"));
    {
        // This scope destroys the writer before paplay opens the file.
        Platform::SndfileAudioFiles files;
        auto writer = files.createForWriting(tone, 48000, 1);
        ASSERT_TRUE(writer);
        std::vector<float> samples(48000);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 440 * double(i) / 48000));
        ASSERT_TRUE(writer->write(samples.data(), 48000));
    }

    Platform::QtAudioInput input;
    qint64 frames = 0;
    float loudest = 0;
    int lost = 0;
    QString error;
    const auto format = input.start(
        [&](const float* samples, qint64 count) {
            frames += count;
            for (qint64 i = 0; i < count * 1; ++i)
                loudest = std::max(loudest, std::abs(samples[i]));
        },
        [&] { ++lost; }, &error);
    ASSERT_TRUE(format.has_value()) << error.toStdString();
    EXPECT_GT(format->sampleRate, 0);
    EXPECT_GE(format->channels, 1);
    EXPECT_TRUE(input.isRunning());

    QProcess player;
    player.start(QStringLiteral("paplay"), { QStringLiteral("--device=micfeed"), tone });
    ASSERT_TRUE(player.waitForStarted(5000));
    // At 48000 Hz the wait ends after 38400 frames, so the second of tone need not arrive
    // complete.
    const double second = format->sampleRate;
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return frames >= qint64(second * 0.8); }, std::chrono::seconds(20)));
    // The tone peaks at 0.5, so 0.1 tells it from silence and still allows for some loss of level.
    EXPECT_GT(loudest, 0.1f);
    player.waitForFinished(10000);

    // The microphone goes away while capturing.
    ASSERT_TRUE(pactl({ QStringLiteral("unload-module"), *module }).has_value());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lost > 0; }, std::chrono::seconds(20)));
    // The loss is reported once, and capture has ended by itself before stop() is called.
    EXPECT_EQ(lost, 1);
    EXPECT_FALSE(input.isRunning());
    input.stop();
}
