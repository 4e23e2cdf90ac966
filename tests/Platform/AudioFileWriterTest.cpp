#include "Platform/Linux/SndfileAudioFiles.h"
#include "support/TestSupport.h"

#include <vector>

// What a killed recorder leaves is the file as it stands between two writes: it must read
// back with every frame written so far.
TEST(AudioFileWriter, AFileCutOffBetweenWritesReadsWhatWasWritten)
{
    TestSupport::TempDir dir;
    Platform::SndfileAudioFiles files;
    for (const QString& name : { QStringLiteral("cut.caf"), QStringLiteral("cut.wav") }) {
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.file(name);
        auto writer = files.createForWriting(path, 48000, 2);
        ASSERT_TRUE(writer);
        std::vector<float> block(2 * 1024);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = float(i % 200) / 400.0f;
        for (int piece = 0; piece < 3; ++piece)
            ASSERT_TRUE(writer->write(block.data(), 1024));

        const QString snapshot = dir.file(QStringLiteral("snapshot-") + name);
        ASSERT_TRUE(TestSupport::writeFileBytes(snapshot, TestSupport::fileBytes(path)));
        writer->close();

        auto reader = files.openForReading(snapshot);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->format().frames, 3 * 1024);
        std::vector<float> read(block.size());
        reader->seek(2048);
        ASSERT_EQ(reader->read(read.data(), 1024), 1024);
        EXPECT_EQ(read, block);
    }
}
