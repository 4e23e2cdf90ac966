#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/PrivatePulseFixture.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <cmath>
#include <csignal>
#include <vector>

namespace {

// The dictation program killed (SIGKILL) while it records, again and again at random moments,
// each time started afresh over the same data folder. Every recording that has audio on disk
// must come back at the next start as a thought with all of that audio. The number of kills is
// 24, or TOVREN_RECORDING_KILLS for a longer run.
class RecordingKillTest : public PrivatePulseFixture { };

// The size of what the recorder's writer puts before the audio, measured on an empty file of
// the same kind.
qint64 headerBytes(Platform::AudioFiles& files, const QString& folder, double rate, int channels)
{
    const QString path = folder + QStringLiteral("/empty.caf");
    files.createForWriting(path, rate, channels)->close();
    const qint64 size = QFileInfo(path).size();
    QFile::remove(path);
    return size;
}

TEST_F(RecordingKillTest, everyRecordingWithAudioOnDiskComesBackAsAThought)
{
    ASSERT_TRUE(addMicrophone().has_value());
    TestSupport::TempDir dir;
    const QString root = dir.file(QStringLiteral("Quillvox"));
    Platform::SndfileAudioFiles files;

    // Something to hear for the whole test: noise played into the microphone.
    QProcess player;
    player.setStandardInputFile(QStringLiteral("/dev/urandom"));
    player.start(QStringLiteral("pacat"),
        { QStringLiteral("--playback"), QStringLiteral("--device=micfeed"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=48000"), QStringLiteral("--channels=1"), QStringLiteral("--volume=16384"),
            QStringLiteral("--latency-msec=50") });
    ASSERT_TRUE(player.waitForStarted(5000));

    const int kills = qEnvironmentVariableIsSet("TOVREN_RECORDING_KILLS")
        ? qEnvironmentVariableIntValue("TOVREN_RECORDING_KILLS")
        : 24;
    int recovered = 0;
    for (int kill = 0; kill < kills; ++kill) {
        QProcess program;
        program.start(TestSupport::siblingProgram(QStringLiteral("quillvox_test_peer")),
            { QStringLiteral("record"), root });
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return program.canReadLine() || program.state() == QProcess::NotRunning; },
            std::chrono::seconds(20)));
        const QString line = QString::fromUtf8(program.readLine()).trimmed();
        ASSERT_TRUE(line.startsWith(QStringLiteral("recording ")))
            << program.readAllStandardError().toStdString();
        const QString file = line.mid(10);

        // Any moment of the recording, its first instants included.
        const int delay = QRandomGenerator::global()->bounded(0, 1500);
        QTest::qWait(delay);
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGKILL), 0);
        ASSERT_TRUE(program.waitForFinished(5000));
        SCOPED_TRACE(QStringLiteral("kill %1, %2 ms into %3").arg(kill).arg(delay).arg(file).toStdString());

        // What the dead program left on disk, by the file's size alone.
        qint64 frames = 0;
        double rate = 0;
        if (auto reader = files.openForReading(file)) {
            rate = reader->format().sampleRate;
            const int channels = reader->format().channels;
            const qint64 audioBytes = QFileInfo(file).size() - headerBytes(files, dir.path(), rate, channels);
            frames = std::max<qint64>(0, audioBytes / (qint64(sizeof(float)) * channels));
        }

        Quillvox::ThoughtStore store({}, root, 300.0);
        ASSERT_FALSE(store.loadError()) << store.loadError()->description.toStdString();
        const auto thoughts = store.thoughts();
        const auto thought = std::find_if(thoughts.cbegin(), thoughts.cend(),
            [&](const Quillvox::Thought& t) { return t.audioRelativePath == QFileInfo(file).fileName(); });
        if (frames == 0) {
            EXPECT_EQ(thought, thoughts.cend()) << "a recording without audio waits in the journal";
            continue;
        }
        ASSERT_NE(thought, thoughts.cend()) << frames << " frames on disk were not recovered";
        ++recovered;
        EXPECT_EQ(thought->state, Quillvox::ThoughtState::failed);
        EXPECT_NEAR(thought->duration, double(frames) / rate, 1e-6);
        auto reader = files.openForReading(*store.audioPath(*thought));
        ASSERT_TRUE(reader);
        ASSERT_EQ(reader->format().frames, frames) << "the whole audio reads back";
        std::vector<float> samples(static_cast<std::size_t>(frames * reader->format().channels));
        ASSERT_EQ(reader->read(samples.data(), frames), frames);
        EXPECT_TRUE(std::any_of(samples.cbegin(), samples.cend(), [](float s) {
            return std::fabs(s) > 0.01f;
        })) << "what the microphone heard";
    }
    player.kill();
    player.waitForFinished(5000);
    // Most kills land while audio is being written; those are the point.
    EXPECT_GE(recovered, kills * 3 / 4);
}

} // namespace
