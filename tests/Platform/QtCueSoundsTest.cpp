/*
 * Writes a short WAV file and checks that loading it gives a cue of the right length, while an
 * absent file and one that holds plain text give no cue.
 */
#include "Platform/Linux/QtCueSounds.h"

#include "Platform/Linux/SndfileAudioFiles.h"
#include "support/TestSupport.h"

#include <QFile>
#include <vector>

TEST(QtCueSounds, loadsWavFilesWithTheirLength)
{
    TestSupport::TempDir dir;
    Platform::SndfileAudioFiles files;
    const QString path = dir.file(QStringLiteral("cue.wav"));
    {
        // The writer goes out of scope before the file is loaded.
        auto writer = files.createForWriting(path, 22050, 1);
        ASSERT_TRUE(writer);
        // 11025 frames at 22050 per second last 0.5 seconds.
        std::vector<float> samples(11025, 0.1f);
        ASSERT_TRUE(writer->write(samples.data(), static_cast<qint64>(samples.size())));
    }
    Platform::QtCueSounds sounds;
    auto cue = sounds.load(path);
    ASSERT_TRUE(cue);
    EXPECT_DOUBLE_EQ(cue->duration(), 0.5);

    EXPECT_FALSE(sounds.load(dir.file(QStringLiteral("absent.wav"))));
    QFile garbage(dir.file(QStringLiteral("garbage.wav")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("not a sound at all");
    garbage.close();
    EXPECT_FALSE(sounds.load(garbage.fileName()));
}
