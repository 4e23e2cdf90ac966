/*
 * Checks that muting other programs' playback is always undone, using real pacat processes on a
 * private sound server. Each test starts players, waits until pactl lists their streams, mutes
 * through the classes under test and reads the result back through pactl, independently of them. A
 * record file ties the runs together: it names what a run has muted, so that a later start or a
 * guard can restore exactly that. Some tests kill a helper process at a chosen step to leave such
 * a record behind.
 */
#include "Platform/Linux/SelectiveAudioMute.h"

#include "Platform/Linux/MuteRecord.h"
#include "Platform/Linux/PulseOutputMute.h"
#include "PrivatePulseFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <memory>

namespace {

// A program of its own playing silence into the sound server, as another application would.
class Player {
public:
    // The constructor waits for the process only. Its stream reaches the server later, so call
    // playing() before relying on it.
    explicit Player(const QString& name)
    {
        // An endless run of zero bytes is silence that never finishes, so the stream lasts until
        // the process is killed.
        m_process.setStandardInputFile(QStringLiteral("/dev/zero"));
        m_process.start(QStringLiteral("pacat"),
            { QStringLiteral("--playback"), QStringLiteral("--client-name=") + name,
                QStringLiteral("--latency-msec=200") });
        m_process.waitForStarted(5000);
    }
    // Waiting after the kill keeps QProcess from being destroyed while its process still runs.
    ~Player()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // This number is the key into streamsByProcess().
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// The defaults matter: looking up a process without a stream gives index 0 and not muted.
struct StreamState {
    quint32 index = 0;
    bool muted = false;
};

// The sound server's playback streams by process, as pactl reports them.
QHash<qint64, StreamState> streamsByProcess()
{
    // Each call asks the server afresh. If pactl fails or prints no valid JSON the result is
    // empty, which the polling callers treat as "not yet".
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"),
        { QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"),
            QStringLiteral("sink-inputs") });
    pactl.waitForFinished(5000);
    QHash<qint64, StreamState> streams;
    for (const QJsonValue& v : QJsonDocument::fromJson(pactl.readAllStandardOutput()).array()) {
        const QJsonObject stream = v.toObject();
        // The process id is a text property, so it is read as a string first. A stream without it
        // ends up under 0.
        const qint64 pid = stream.value(QStringLiteral("properties"))
                               .toObject()
                               .value(QStringLiteral("application.process.id"))
                               .toString()
                               .toLongLong();
        // A second stream of the same process would replace the first; each Player is expected to
        // have one.
        streams.insert(pid,
            { static_cast<quint32>(stream.value(QStringLiteral("index")).toInt()),
                stream.value(QStringLiteral("mute")).toBool() });
    }
    return streams;
}

// Mutes from outside the classes under test, as a user would in a mixer. The index is that of a
// playback stream, not of an output, and the call returns once pactl has ended.
void setMuted(quint32 index, bool muted)
{
    QProcess::execute(QStringLiteral("pactl"),
        { QStringLiteral("set-sink-input-mute"), QString::number(index),
            muted ? QStringLiteral("1") : QStringLiteral("0") });
}

// Waits up to 15 seconds for the player's stream to be listed, and gives false if it never is.
bool playing(const Player& player)
{
    return TestSupport::waitUntil(
        [&] { return streamsByProcess().contains(player.pid()); }, std::chrono::seconds(15));
}

// A missing stream counts as unmuted, so waiting for false proves something only after playing()
// has succeeded.
bool mutedState(const Player& player, bool muted)
{
    return TestSupport::waitUntil(
        [&] { return streamsByProcess().value(player.pid()).muted == muted; }, std::chrono::seconds(15));
}

// Muting touches every stream of a sound server, so these tests run their own server: the test
// programs that play into the shared one keep their sound.
class SelectiveAudioMuteTest : public PrivatePulseFixture {
protected:
    // Objects built on this path share one record, which is how a restarted program finds what the
    // last one muted.
    QString record() const { return dir.file(QStringLiteral("quiet-media.json")); }
    TestSupport::TempDir dir;
};

// Covers a whole run: our own stream is spared, a stream muted beforehand stays muted, and a
// latecomer is muted and released with the rest.
TEST_F(SelectiveAudioMuteTest, mutesOthersAndGivesBackExactlyWhatItTook)
{
    Player ours(QStringLiteral("tovren-ours"));
    Player other(QStringLiteral("tovren-other"));
    Player alreadyMuted(QStringLiteral("tovren-muted-by-user"));
    // All three streams must exist before muting starts, or a late one would test the wrong path.
    ASSERT_TRUE(playing(ours) && playing(other) && playing(alreadyMuted));
    // Muted before start(), so this stream is not one that the run took and stop() must leave it
    // alone.
    setMuted(streamsByProcess().value(alreadyMuted.pid()).index, true);
    ASSERT_TRUE(mutedState(alreadyMuted, true));

    Platform::SelectiveAudioMute mute(record());
    // The process id names the one program whose sound is kept.
    const auto failure = mute.start(ours.pid());
    ASSERT_FALSE(failure.has_value()) << failure->description().toStdString();
    EXPECT_TRUE(mute.isActive());
    EXPECT_TRUE(mutedState(other, true));
    EXPECT_FALSE(streamsByProcess().value(ours.pid()).muted);
    EXPECT_TRUE(QFile::exists(record()));

    // A program that starts playing while muting runs is muted too.
    Player late(QStringLiteral("tovren-late"));
    ASSERT_TRUE(playing(late));
    EXPECT_TRUE(mutedState(late, true));
    EXPECT_FALSE(mute.start(ours.pid()).has_value()); // already running: nothing more

    mute.stop();
    EXPECT_FALSE(mute.isActive());
    // One reading without a wait: stop() must have given the streams back by the time it returns.
    const auto after = streamsByProcess();
    EXPECT_FALSE(after.value(other.pid()).muted);
    EXPECT_FALSE(after.value(late.pid()).muted);
    EXPECT_FALSE(after.value(ours.pid()).muted);
    EXPECT_TRUE(after.value(alreadyMuted.pid()).muted); // the user's own mute stays
    EXPECT_FALSE(QFile::exists(record()));
    mute.stop(); // nothing running: harmless
}

// Builds by hand the state after a crash, two muted streams and a record that names one of them,
// and checks that only the recorded one is released.
TEST_F(SelectiveAudioMuteTest, theNextStartUndoesWhatACrashedRunLeftMuted)
{
    Player victim(QStringLiteral("tovren-victim"));
    Player mutedByUser(QStringLiteral("tovren-user-muted"));
    ASSERT_TRUE(playing(victim) && playing(mutedByUser));
    // Read once while both streams play; the indexes go into the mute calls and into the record
    // below.
    const auto streams = streamsByProcess();
    setMuted(streams.value(victim.pid()).index, true);
    setMuted(streams.value(mutedByUser.pid()).index, true);
    ASSERT_TRUE(mutedState(victim, true) && mutedState(mutedByUser, true));

    // What a run that died while muting leaves behind: the record names the victim only, and a
    // stale entry whose stream is gone.
    QJsonArray entries { QJsonObject { { QStringLiteral("index"), double(streams.value(victim.pid()).index) },
                             { QStringLiteral("pid"), double(victim.pid()) } },
        QJsonObject { { QStringLiteral("index"), 999999.0 }, { QStringLiteral("pid"), 1.0 } } };
    QFile file(record());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject { { QStringLiteral("streams"), entries } }).toJson());
    file.close();

    Platform::SelectiveAudioMute mute(record());
    // The count covers streams really given back: the record has two entries, but the stale one
    // matches no stream, so the result is 1.
    EXPECT_EQ(mute.restoreAfterCrash(), 1);
    EXPECT_TRUE(mutedState(victim, false));
    EXPECT_TRUE(streamsByProcess().value(mutedByUser.pid()).muted);
    EXPECT_FALSE(QFile::exists(record()));
    // The first call removed the record, so a second one finds nothing to do.
    EXPECT_EQ(mute.restoreAfterCrash(), 0);
}

TEST_F(SelectiveAudioMuteTest, aServerThatCannotBeReachedFailsCleanly)
{
    qputenv("PULSE_SERVER", "unix:/nonexistent/tovren-no-server");
    Platform::SelectiveAudioMute mute(record());
    // The process id does not matter here, because connecting fails before any stream is looked
    // at.
    const auto failure = mute.start(1);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->operation, QStringLiteral("connect to sound server"));
    EXPECT_FALSE(mute.isActive());
    // A failed start leaves no record, so the next start has nothing to undo.
    EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(SelectiveAudioMuteTest, aKillBetweenRecordingAndMutingNeverLeavesSoundMuted)
{
    // The program is killed at each step of each way it mutes; the next start must give every
    // sound back: the streams there when muting began, one that appeared while muting ran, and
    // the whole output muted by the fallback.
    struct Case {
        // The way of muting: "first" for streams already playing, "late" for one that appears
        // afterwards, "output" for the whole sink.
        QString which;
        // Where the helper stops: "recorded" is after the record is written but before the mute,
        // "muted" is after both.
        QString step;
    };
    const QList<Case> cases { { QStringLiteral("first"), QStringLiteral("recorded") },
        { QStringLiteral("first"), QStringLiteral("muted") },
        { QStringLiteral("late"), QStringLiteral("recorded") },
        { QStringLiteral("late"), QStringLiteral("muted") },
        { QStringLiteral("output"), QStringLiteral("recorded") },
        { QStringLiteral("output"), QStringLiteral("muted") } };
    // Asks the server about the fixture's sink by name. A failed pactl call gives no value, which
    // compares unequal and so reads as not muted.
    const auto outputMuted = [] {
        return pactl({ QStringLiteral("get-sink-mute"), QStringLiteral("quiet") })
            == QStringLiteral("Mute: yes");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.which + QLatin1Char(' ') + c.step).toStdString());
        Player victim(QStringLiteral("tovren-victim"));
        ASSERT_TRUE(playing(victim));
        QProcess program;
        // The helper gets the same record path as this test, so the record it leaves is the one
        // restored below.
        program.start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")),
            { QStringLiteral("mute"), record(), c.which, c.step });
        ASSERT_TRUE(program.waitForStarted(5000));
        // Waits for the helper's next line and compares it. The wait also ends when the helper
        // exits, so an early failure shows at once and not after 15 seconds.
        const auto waitFor = [&](const QByteArray& line) {
            return TestSupport::waitUntil(
                       [&] { return program.canReadLine() || program.state() == QProcess::NotRunning; },
                       std::chrono::seconds(15))
                && program.readLine().trimmed() == line;
        };
        std::unique_ptr<Player> late;
        // The late player may start only after the helper reports "muting"; started earlier, it
        // would count among the first streams.
        if (c.which == QLatin1String("late")) {
            ASSERT_TRUE(waitFor("muting")) << program.readAllStandardError().toStdString();
            late = std::make_unique<Player>(QStringLiteral("tovren-late"));
            ASSERT_TRUE(playing(*late));
        }
        // The helper reports "paused" when it has reached the chosen step, so the kill lands there
        // and not at a random moment.
        ASSERT_TRUE(waitFor("paused")) << program.readAllStandardError().toStdString();
        // SIGKILL cannot be caught, so the helper gets no chance to unmute or to delete its
        // record.
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGKILL), 0);
        ASSERT_TRUE(program.waitForFinished(5000));

        // The stream the case is about: the late one if there is one, otherwise the victim.
        const Player& subject = late ? *late : victim;
        // This shows that there is something to restore. At the "recorded" step nothing has been
        // muted yet, so there is nothing to check.
        if (c.step == QLatin1String("muted")) {
            // The kill came with the sound taken.
            if (c.which == QLatin1String("output"))
                ASSERT_TRUE(outputMuted());
            else
                ASSERT_TRUE(mutedState(subject, true));
        }

        // A new object on the same path stands for the program's next start.
        Platform::SelectiveAudioMute restarted(record());
        restarted.restoreAfterCrash();
        EXPECT_TRUE(mutedState(subject, false));
        EXPECT_TRUE(mutedState(victim, false));
        EXPECT_FALSE(outputMuted());
        // The record must be gone, also because the next case uses the same path.
        EXPECT_FALSE(QFile::exists(record()));
    }
}

TEST_F(SelectiveAudioMuteTest, aKilledProgramsGuardGivesEverySoundBackWithoutARestart)
{
    // Killed at each step of each way it mutes, and not started again: its guard gives back
    // the streams there when muting began, one that appeared meanwhile and the whole output.
    const QList<std::pair<QString, QString>> cases { { QStringLiteral("first"), QStringLiteral("muted") },
        { QStringLiteral("late"), QStringLiteral("muted") },
        { QStringLiteral("output"), QStringLiteral("muted") },
        { QStringLiteral("first"), QStringLiteral("recorded") } };
    const auto outputMuted = [] {
        return pactl({ QStringLiteral("get-sink-mute"), QStringLiteral("quiet") })
            == QStringLiteral("Mute: yes");
    };
    for (const auto& [which, step] : cases) {
        SCOPED_TRACE((which + QLatin1Char(' ') + step).toStdString());
        Player victim(QStringLiteral("tovren-victim"));
        ASSERT_TRUE(playing(victim));
        QProcess program;
        // The extra "guarded" argument has the helper run with a guard, which must outlive the
        // kill.
        program.start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")),
            { QStringLiteral("mute"), record(), which, step, QStringLiteral("guarded") });
        ASSERT_TRUE(program.waitForStarted(5000));
        const auto waitFor = [&](const QByteArray& line) {
            return TestSupport::waitUntil(
                       [&] { return program.canReadLine() || program.state() == QProcess::NotRunning; },
                       std::chrono::seconds(15))
                && program.readLine().trimmed() == line;
        };
        std::unique_ptr<Player> late;
        if (which == QLatin1String("late")) {
            ASSERT_TRUE(waitFor("muting")) << program.readAllStandardError().toStdString();
            late = std::make_unique<Player>(QStringLiteral("tovren-late"));
            ASSERT_TRUE(playing(*late));
        }
        ASSERT_TRUE(waitFor("paused")) << program.readAllStandardError().toStdString();
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGKILL), 0);
        ASSERT_TRUE(program.waitForFinished(5000));

        const Player& subject = late ? *late : victim;
        // Nothing in this test restores the sound, so each check polls until the guard has done
        // it. In the "recorded" case the stream was never muted, and only the record's removal
        // shows the guard at work.
        EXPECT_TRUE(mutedState(subject, false));
        EXPECT_TRUE(mutedState(victim, false));
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !outputMuted(); }, std::chrono::seconds(15)));
        EXPECT_TRUE(
            TestSupport::waitUntil([&] { return !QFile::exists(record()); }, std::chrono::seconds(15)));
    }
}

// Two runs share one record file. Restoring for the killed run must release its stream alone and
// keep the newer run's entry.
TEST_F(SelectiveAudioMuteTest, aKilledRunsGuardGivesBackOnlyWhatThatRunMuted)
{
    // The program was killed and started again at once: the new run has muted a stream of its
    // own before the killed run's guard comes to give the sound back.
    Player killedRuns(QStringLiteral("tovren-killed-runs"));
    Player newRuns(QStringLiteral("tovren-new-runs"));
    ASSERT_TRUE(playing(killedRuns) && playing(newRuns));
    // Keeps the order of a real run: the stream is recorded first and muted second, so a muted
    // stream is always on record. The lambda returns nothing because ASSERT macros need a void
    // function.
    const auto muteFor = [](Platform::MuteRecord& run, const Player& player) {
        const quint32 index = streamsByProcess().value(player.pid()).index;
        ASSERT_EQ(run.addStreams({ { index, player.pid() } }), std::nullopt);
        setMuted(index, true);
        ASSERT_TRUE(mutedState(player, true));
    };
    // The run's identifier outlives its object, since the guard needs it to pick out that run's
    // entries.
    QString killedRun;
    {
        // Destroying this object does not clear its entries; the stream is still on record when
        // the guard reads the file.
        Platform::MuteRecord killed(record());
        killedRun = killed.run();
        muteFor(killed, killedRuns);
    }
    // Opened on the same file, yet it gets an identifier of its own, which keeps the two runs'
    // streams apart.
    Platform::MuteRecord restarted(record());
    EXPECT_NE(restarted.run(), killedRun);
    muteFor(restarted, newRuns);

    // Passing the killed run's identifier limits the restore to that run.
    Platform::SelectiveAudioMute guard(std::make_shared<Platform::MuteRecord>(record(), killedRun));
    EXPECT_EQ(guard.restoreAfterCrash(), 1);
    EXPECT_TRUE(mutedState(killedRuns, false));
    EXPECT_TRUE(streamsByProcess().value(newRuns.pid()).muted) << "the new run's mute is its own";
    const qint64 newPid = newRuns.pid();
    // A third object reads the file afresh. Only the new run's stream is left, with its index and
    // process id unchanged.
    EXPECT_EQ(Platform::MuteRecord(record()).earlierRun().streams,
        (QList<Platform::MuteRecord::Stream> { { streamsByProcess().value(newPid).index, newPid } }));

    // The new run gives its sound back: nothing of either run is left to give back.
    restarted.removeStreams();
    EXPECT_FALSE(QFile::exists(record()));
}

TEST_F(SelectiveAudioMuteTest, whatCannotBeRecordedIsNotMuted)
{
    Player other(QStringLiteral("tovren-other"));
    ASSERT_TRUE(playing(other));
    // The record's folder is a file: no record can be written, as on a full or read-only disk.
    QFile blocker(dir.file(QStringLiteral("blocked")));
    // Opening creates the file. A path below a plain file can never be opened, whatever rights the
    // test runs with.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto record
        = std::make_shared<Platform::MuteRecord>(dir.file(QStringLiteral("blocked/record.json")));

    // Both ways of muting get the same record, so one blocked path tests them both.
    Platform::SelectiveAudioMute selective(record);
    // This process plays nothing, so the other player's stream would be muted if recording worked.
    const auto failure = selective.start(QCoreApplication::applicationPid());
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->operation, QStringLiteral("record muted streams"));
    EXPECT_FALSE(selective.isActive());

    Platform::PulseOutputMute output(record);
    // The whole output follows the same rule: without a record the switch stays as it was.
    EXPECT_FALSE(output.setMuted(QStringLiteral("quiet"), true));
    EXPECT_EQ(output.isMuted(QStringLiteral("quiet")), false);
    EXPECT_FALSE(streamsByProcess().value(other.pid()).muted);
}

} // namespace
