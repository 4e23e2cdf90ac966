/*
 * Checks the test for verified silence against real audio files written to a temporary folder.
 * Silence has to be proven: a loud or invalid sample, an empty or unreadable file, or a cancelled
 * check gives false.
 */
#include "Quillvox/Services/Speech/VerifiedSilence.h"

#include "Platform/Linux/SndfileAudioFiles.h"
#include "SpeechFixture.h"
#include "support/TestSupport.h"

#include <cmath>
#include <limits>

namespace {

TEST(VerifiedSilence, onlyAWholeFileOfSilentSamplesIsSilence)
{
    constexpr qint64 frames = 4096 * 3 + 17; // the last read is short
    struct Case {
        const char* name;
        qint64 frames;
        // With two channels, index 9001 is the second channel of frame 4500, and frames * 2 - 1 is
        // the very last sample of the file.
        std::optional<std::pair<qint64, float>> sample; // interleaved index and value
        bool silent;
    };
    // The limit of 1e-7 is inclusive and applies to the magnitude. NaN needs its own case because
    // it compares false with any limit.
    const Case cases[] {
        { "all zero", frames, std::nullopt, true },
        { "exactly 1e-7", frames, std::pair { qint64(9001), 1e-7f }, true },
        { "minus 1e-7", frames, std::pair { qint64(5), -1e-7f }, true },
        { "2e-7 in the second channel, last block", frames, std::pair { frames * 2 - 1, 2e-7f }, false },
        { "a NaN", frames, std::pair { qint64(4096 * 2 + 3), std::numeric_limits<float>::quiet_NaN() },
            false },
        { "an infinity", frames, std::pair { qint64(0), std::numeric_limits<float>::infinity() }, false },
        { "no frames", 0, std::nullopt, false },
    };
    Platform::SndfileAudioFiles files;
    TestSupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(static_cast<std::size_t>(c.frames * 2), 0.0f);
        if (c.sample)
            samples[static_cast<std::size_t>(c.sample->first)] = c.sample->second;
        const QString path = dir.file(QString::fromLatin1(c.name) + QStringLiteral(".caf"));
        ASSERT_TRUE(SpeechFixture::writeAudio(files, path, samples, 48000, 2));
        EXPECT_EQ(VerifiedSilence::containsOnlySilence(files, path), c.silent);
    }
}

TEST(VerifiedSilence, unreadableOrCancelledIsNotSilence)
{
    Platform::SndfileAudioFiles files;
    TestSupport::TempDir dir;
    EXPECT_FALSE(VerifiedSilence::containsOnlySilence(files, dir.file(QStringLiteral("absent.caf"))));

    const QString garbage = dir.file(QStringLiteral("garbage.caf"));
    QFile f(garbage);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Zero bytes without a valid header are not audio, however silent they look.
    f.write(QByteArray(5000, '\0'));
    f.close();
    EXPECT_FALSE(VerifiedSilence::containsOnlySilence(files, garbage));

    const QString silence = dir.file(QStringLiteral("silence.caf"));
    ASSERT_TRUE(SpeechFixture::writeAudio(files, silence, std::vector<float>(48000, 0.0f), 48000));
    Platform::CancellationToken cancel;
    // Cancelled before the check starts, so even a silent file is not confirmed.
    cancel.cancel();
    EXPECT_FALSE(VerifiedSilence::containsOnlySilence(files, silence, cancel));
    // The same file without the token passes, so the cancellation alone caused the result above.
    EXPECT_TRUE(VerifiedSilence::containsOnlySilence(files, silence));
}

} // namespace
