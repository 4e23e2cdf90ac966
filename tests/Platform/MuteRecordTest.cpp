#include "Platform/Linux/MuteRecord.h"

#include "support/TestSupport.h"

#include <QFile>
#include <thread>

using Platform::MuteRecord;

// The sound server's thread adds streams that appear while the mute worker adds the others and
// the main thread records the output: whatever the interleaving, the file ends up naming all.
TEST(MuteRecord, WritersOnSeveralThreadsNeverDropAnEntry)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("muted-streams.json"));
    {
        MuteRecord record(path);
        auto add = [&](quint32 first) {
            for (quint32 index = first; index < first + 40; ++index)
                ASSERT_EQ(record.addStreams({ { index, qint64(index) + 1000 } }), std::nullopt);
        };
        std::thread worker(add, 0);
        std::thread server(add, 1000);
        for (int i = 0; i < 10; ++i)
            ASSERT_EQ(record.addOutput(QStringLiteral("sink-%1").arg(i)), std::nullopt);
        worker.join();
        server.join();
    }
    const MuteRecord::Entries written = MuteRecord(path).earlierRun();
    EXPECT_EQ(written.streams.size(), 80);
    EXPECT_EQ(written.outputs.size(), 10);
    EXPECT_TRUE(written.streams.contains(MuteRecord::Stream { 1039, 2039 }));
}

TEST(MuteRecord, AnEarlierRunsEntriesStayUntilTheyAreGivenBack)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("muted-streams.json"));
    {
        MuteRecord killed(path);
        ASSERT_EQ(killed.addStreams({ { 7, 70 } }), std::nullopt);
        ASSERT_EQ(killed.addOutput(QStringLiteral("speakers")), std::nullopt);
    }
    MuteRecord next(path);
    EXPECT_EQ(next.earlierRun().streams, (QList<MuteRecord::Stream> { { 7, 70 } }));
    EXPECT_EQ(next.earlierRun().outputs, QStringList { QStringLiteral("speakers") });

    // This run's own mutes do not push out what is still to be given back.
    ASSERT_EQ(next.addStreams({ { 8, 80 } }), std::nullopt);
    EXPECT_EQ(MuteRecord(path).earlierRun().streams.size(), 2);
    next.forgetEarlierRun();
    EXPECT_EQ(MuteRecord(path).earlierRun().streams, (QList<MuteRecord::Stream> { { 8, 80 } }));
    EXPECT_TRUE(MuteRecord(path).earlierRun().outputs.isEmpty());
    next.removeStreams();
    EXPECT_FALSE(QFile::exists(path));
}
