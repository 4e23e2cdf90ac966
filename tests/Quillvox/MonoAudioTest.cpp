#include "Quillvox/Services/Recording/MonoAudio.h"

#include "Platform/Linux/SndfileAudioFiles.h"
#include "SpeechFixture.h"
#include "support/TestSupport.h"

// A recording reaches the recogniser a block at a time, mixed down as it is read: however much
// is asked for, a read never holds more than one block of the file.
TEST(MonoAudioSource, readsARecordingInBlocksMixedDownToOneChannel)
{
    TestSupport::TempDir dir;
    Platform::SndfileAudioFiles files;
    const qint64 frames = 100000;
    std::vector<float> stereo(static_cast<std::size_t>(frames * 2));
    for (qint64 f = 0; f < frames; ++f) {
        stereo[static_cast<std::size_t>(2 * f)] = 0.5f;
        stereo[static_cast<std::size_t>(2 * f + 1)] = f % 2 ? 0.25f : -0.25f;
    }
    const QString path = dir.file(QStringLiteral("stereo.caf"));
    ASSERT_TRUE(SpeechFixture::writeAudio(files, path, stereo, 44100, 2));

    QString error;
    auto source = MonoAudioSource::open(files, path, &error);
    ASSERT_TRUE(source) << error.toStdString();
    EXPECT_EQ(source->sampleRate(), 44100);
    EXPECT_EQ(source->frames(), frames);
    std::vector<float> samples(static_cast<std::size_t>(frames));
    qint64 total = 0;
    qint64 largest = 0;
    for (qint64 got; (got = source->read(samples.data() + total, frames - total, &error)) > 0;) {
        largest = std::max(largest, got);
        total += got;
    }
    EXPECT_EQ(total, frames);
    EXPECT_LE(largest, 8192);
    EXPECT_FLOAT_EQ(samples[0], 0.125f);
    EXPECT_FLOAT_EQ(samples[1], 0.375f);
    EXPECT_FLOAT_EQ(samples[static_cast<std::size_t>(frames - 1)], 0.375f);

    EXPECT_FALSE(MonoAudioSource::open(files, dir.file(QStringLiteral("absent.caf")), &error));
    EXPECT_FALSE(error.isEmpty());
}
