/*
 * Checks how other audio is silenced around a recording. A preparation tries the selective mute on
 * a worker and answers later through a callback; if that mute is not in force, starting the
 * recording mutes the whole output instead, once the start cue has had time to play. Stopping or
 * restoring undoes whichever was done. The fakes log what is asked of them and the clock moves by
 * hand, so the tests compare whole logs at exact times.
 */
#include "Quillvox/Services/Sound/RecordingAudioFeedback.h"

#include "Platform/Fake/FakeAudioOutputMute.h"
#include "Platform/Fake/FakeCueSounds.h"
#include "Platform/Fake/FakeSelectiveAudioMuting.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/Services/Sound/SelectiveAudioMuteWorker.h"
#include "support/TestSupport.h"

namespace {

// The order of the fields matters: feedback refers to those above it, so it is built last and
// destroyed first.
class RecordingAudioFeedbackTest : public ::testing::Test {
protected:
    // Prepares and waits for the answer; answers whether the preparation was cancelled.
    bool prepare(bool mute)
    {
        // Empty until the callback has run, which tells a missing answer from an answer of false.
        // If the wait runs out the helper returns true, so callers expecting false fail as well.
        std::optional<bool> cancelled;
        feedback.prepare(mute, [&](bool c) { cancelled = c; });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return cancelled.has_value(); }));
        return cancelled.value_or(true);
    }

    TestSupport::TempDir dir;
    Platform::FakeSelectiveAudioMuting backend;
    SelectiveAudioMuteWorker worker { backend };
    Platform::FakeAudioOutputMute output;
    Platform::FakeCueSounds sounds;
    Platform::ManualClock clock;
    Platform::TypedSettings family { QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path() };
    RecordingAudioFeedback feedback { worker, output, sounds, clock, family };
};

TEST_F(RecordingAudioFeedbackTest, selectiveMuteLeavesTheOutputAlone)
{
    // Stored before the cues play, so the log shows 0.4 and not the 0.65 used when nothing is set.
    family.setValue(QStringLiteral("family.soundVolume"), 0.4);
    family.sync();
    EXPECT_FALSE(prepare(true));
    EXPECT_TRUE(feedback.isSelectivelyMuted());
    feedback.started(true, true);
    clock.advanceSeconds(5);
    feedback.stopped(true);
    // The restore is done on the worker, so its stop is sure to be in the backend's log only after
    // this.
    worker.drain();
    EXPECT_TRUE(output.writes.isEmpty());
    EXPECT_EQ(sounds.events(),
        (QStringList { QStringLiteral("play record-start 0.4"), QStringLiteral("stop record-start"),
            QStringLiteral("play record-stop 0.4") }));
    EXPECT_EQ(backend.calls().size(), 3); // the crash check, start, then the stop of the restore
    EXPECT_FALSE(feedback.isSelectivelyMuted());
}

TEST_F(RecordingAudioFeedbackTest, withoutSelectiveMuteTheOutputIsMutedAfterTheStartCue)
{
    // A failed set-up does not cancel the preparation. It only leaves the selective mute off,
    // which brings in the output mute.
    backend.setFailure(Platform::SelectiveAudioMuteFailure { QStringLiteral("connect to sound server"), 1 });
    EXPECT_FALSE(prepare(true));
    EXPECT_FALSE(feedback.isSelectivelyMuted());
    feedback.started(true, true);
    EXPECT_EQ(sounds.events(), QStringList { QStringLiteral("play record-start 0.65") }); // no volume set
    // Muting too early would cut off the cue: nothing has happened at 0.39 seconds, and the mute
    // is there by 0.41.
    clock.advanceSeconds(0.39);
    EXPECT_TRUE(output.writes.isEmpty());
    clock.advanceSeconds(0.02);
    EXPECT_EQ(output.writes, QStringList { QStringLiteral("mute speakers") });
    feedback.stopped(false);
    EXPECT_EQ(
        output.writes, (QStringList { QStringLiteral("mute speakers"), QStringLiteral("unmute speakers") }));
    EXPECT_FALSE(output.muted.value(QStringLiteral("speakers")));

    // A restore before the cue has played cancels the pending mute.
    output.writes.clear();
    EXPECT_FALSE(prepare(true));
    feedback.started(true, true);
    EXPECT_TRUE(feedback.isMutePending());
    feedback.restore();
    // Well past the moment at which the pending mute would have run.
    clock.advanceSeconds(1);
    EXPECT_TRUE(output.writes.isEmpty());
}

TEST_F(RecordingAudioFeedbackTest, outputMuteRules)
{
    backend.setFailure(Platform::SelectiveAudioMuteFailure { QStringLiteral("list streams"), 1 });
    const QString speakers = QStringLiteral("speakers");
    struct Case {
        const char* name;
        std::function<void()> before; // before the capture runs
        std::function<void()> during; // while it runs
        QStringList writes;
        bool mutedAfter;
    };
    const QList<Case> cases {
        { "sound off: muted at once and unmuted after", [] {}, [] {},
            { QStringLiteral("mute speakers"), QStringLiteral("unmute speakers") }, false },
        { "muted by the user before: untouched", [&] { output.muted[speakers] = true; }, [] {}, {}, true },
        { "unmuted by the user during: left alone, its record dropped", [] {},
            [&] { output.muted[speakers] = false; },
            { QStringLiteral("mute speakers"), QStringLiteral("forget speakers") }, false },
        { "no default output", [&] { output.defaultName.reset(); }, [] {}, {}, false },
        { "refused write: nothing remembered", [&] { output.writable = false; }, [] {},
            { QStringLiteral("mute speakers") }, false },
    };
    // The cases share one fixture, so the fake output is reset each time. The case's own change
    // must come after the reset, or it would be overwritten.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        output.defaultName = speakers;
        output.muted = { { speakers, false } };
        output.writable = true;
        output.writes.clear();
        c.before();
        EXPECT_FALSE(prepare(true));
        // Without a start cue there is nothing to wait for, so the mute is expected without moving
        // the clock.
        feedback.started(true, false);
        c.during();
        feedback.stopped(false);
        EXPECT_EQ(output.writes, c.writes);
        EXPECT_EQ(output.muted.value(speakers), c.mutedAfter);
    }
    EXPECT_TRUE(sounds.events().isEmpty());
}

TEST_F(RecordingAudioFeedbackTest, aCueThatCannotPlayMeansMutingAtOnce)
{
    sounds.shared->playFails = true;
    EXPECT_FALSE(prepare(false));
    feedback.started(true, true);
    EXPECT_EQ(output.writes, QStringList { QStringLiteral("mute speakers") });
    feedback.restore();
    feedback.restore(); // harmless, and asks the worker to stop each time
    worker.drain();
    // No start is logged, because prepare(false) asks for no selective mute.
    EXPECT_EQ(backend.calls(),
        (QStringList { QStringLiteral("restore"), QStringLiteral("stop"), QStringLiteral("stop") }));
}

TEST_F(RecordingAudioFeedbackTest, aPreparationOvertakenByARestoreIsCancelled)
{
    // Holds the set-up midway, so the restore is sure to arrive while it runs. The prepare()
    // helper cannot be used here: it would wait for an answer that comes only after the gate
    // opens.
    backend.setStartGate(true);
    std::optional<bool> cancelled;
    feedback.prepare(true, [&](bool c) { cancelled = c; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return backend.isStarting(); }));
    feedback.restore();
    backend.setStartGate(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cancelled.has_value(); }));
    EXPECT_TRUE(*cancelled);
    EXPECT_FALSE(feedback.isSelectivelyMuted());
    worker.drain();
    // The stop asked for by the restore runs right after the set-up it overtook.
    EXPECT_EQ(backend.calls().last(), QStringLiteral("stop"));
}

TEST_F(RecordingAudioFeedbackTest, missingCuesAreSilent)
{
    Platform::FakeCueSounds none;
    // With no cue available the start has nothing to play, so the output is muted at once.
    none.available.clear();
    RecordingAudioFeedback quiet(worker, output, none, clock, family);
    quiet.started(true, true);
    EXPECT_EQ(output.writes, QStringList { QStringLiteral("mute speakers") });
    quiet.stopped(true);
    EXPECT_TRUE(none.events().isEmpty());
}

} // namespace

#include "Platform/Linux/QtCueSounds.h"

TEST(RecordingCues, theProgramCarriesBothCues)
{
    Platform::QtCueSounds sounds;
    for (const char* name : { RecordingAudioFeedback::kStartCue, RecordingAudioFeedback::kStopCue }) {
        SCOPED_TRACE(name);
        // The path is built from the class's own constants, so a cue file renamed without its
        // constant fails here.
        auto cue = sounds.load(QStringLiteral(":/Sounds/") + QLatin1String(name) + QStringLiteral(".wav"));
        ASSERT_TRUE(cue);
        EXPECT_GT(cue->duration(), 0.1);
        EXPECT_LT(cue->duration(), 1.0);
    }
}
