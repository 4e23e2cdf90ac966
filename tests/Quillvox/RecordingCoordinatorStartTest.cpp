// How a recording starts or does not: refused starts, withdrawals during the preparation and the
// microphone's start, and starts that fail.
#include "RecordingCoordinatorFixture.h"

using namespace Quillvox;
using namespace QuillvoxTesting;

TEST_F(RecordingCoordinatorTest, StartIsRefusedWhileRecordingArmingOrSaving)
{
    // The preparation's answer is held back in heldPreparation, so the first start stays
    // unfinished until the test calls it.
    holdPreparation = true;
    start();
    TestSupport::drainEvents();
    start();
    TestSupport::drainEvents();
    // The second start came while the first was still preparing, so a count of one shows that it
    // did not begin another preparation.
    EXPECT_EQ(preparations, 1);
    // An answer of nullopt means no error, and the capture goes ahead.
    heldPreparation(std::nullopt);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::recording); }));

    // The state is copied first because a refused start has to leave it equal, not merely still
    // recording. This refusal is silent, unlike the one during saving below.
    const CaptureState recording = model->captureState();
    start();
    TestSupport::drainEvents();
    EXPECT_EQ(model->captureState(), recording);
    EXPECT_FALSE(model->transientMessage());
    EXPECT_EQ(preparations, 1);

    coordinator->discardActiveRecording();
    // Saving is set by hand once no recording is left, so the refusal below can rest on nothing
    // but the model's capture state.
    model->setCaptureState(CaptureState::saving());
    start();
    EXPECT_EQ(model->transientMessage(), RecordingCoordinator::kFinishingMessage);
    EXPECT_TRUE(is(CaptureState::Case::saving));
    EXPECT_FALSE(coordinator->isPreparing());
}

TEST_F(RecordingCoordinatorTest, WithdrawingDuringThePreparationLeavesNothing)
{
    using Withdraw = std::function<void(RecordingCoordinator&)>;
    // Three ways out with one outcome. The quit asks to hear of a kept thought, but cancel() has
    // none to name before a recording exists.
    const std::pair<const char*, Withdraw> cases[] = {
        { "stop", [](RecordingCoordinator& c) { c.stop(); } },
        { "discard", [](RecordingCoordinator& c) { c.discardActiveRecording(); } },
        { "quit", [](RecordingCoordinator& c) { EXPECT_FALSE(c.cancel(true)); } },
    };
    holdPreparation = true;
    for (const auto& [name, withdraw] : cases) {
        SCOPED_TRACE(name);
        // The cases share one coordinator and one event list; without this the second round would
        // count two cancellations.
        events.clear();
        start();
        TestSupport::drainEvents();
        // The late answer below empties heldPreparation, so in later rounds this passes only if a
        // new preparation has begun.
        ASSERT_TRUE(heldPreparation);
        withdraw(*coordinator);
        EXPECT_TRUE(is(CaptureState::Case::idle));
        EXPECT_EQ(events, QStringList { "preparationCancelled" });
        // The withdrawn preparation answers late: nothing happens.
        std::exchange(heldPreparation, nullptr)(std::nullopt);
        TestSupport::drainEvents();
        EXPECT_TRUE(is(CaptureState::Case::idle));
        EXPECT_EQ(input.starts, 0);
    }
    EXPECT_TRUE(store->thoughts().isEmpty());
    EXPECT_TRUE(audioFilesOnDisk().isEmpty());
}

TEST_F(RecordingCoordinatorTest, AWithdrawalWhileTheMicrophoneStartsCancelsTheCaptureWhenItArrives)
{
    // With the capture queue blocked, the hardware start stays pending for as long as the test
    // needs.
    holdCaptureQueue();
    start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return coordinator->isHardwareStarting(); }));
    // The handler for live text is handed out before the microphone runs, so it outlives the
    // withdrawal and can be called late.
    ASSERT_EQ(liveUpdates.size(), 1);
    coordinator->stop();
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_EQ(events, QStringList { "preparationCancelled" });
    // The journal entry is written before the microphone starts, so the withdrawal has to take it
    // back, and does so without waiting for the blocked queue.
    EXPECT_TRUE(journalEntries().isEmpty());

    // A new attempt must wait for the old start to come back.
    start();
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_FALSE(coordinator->isPreparing());

    releaseCaptureQueue();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !coordinator->isHardwareStarting(); }));
    EXPECT_TRUE(is(CaptureState::Case::idle));
    // The late arrival adds no second cancellation and no captureStarted.
    EXPECT_EQ(events, QStringList { "preparationCancelled" });
    // Work left on the capture queue has to finish, and its events be delivered, before the input
    // and the recorder are looked at.
    recorder->hardware().queue().drain();
    TestSupport::drainEvents();
    EXPECT_FALSE(input.isRunning());
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_TRUE(audioFilesOnDisk().isEmpty());
    // Live text of the withdrawn capture is never shown.
    liveUpdates[0](QStringLiteral("ghost"));
    TestSupport::drainEvents();
    EXPECT_TRUE(model->liveTranscript().isEmpty());

    record();
    EXPECT_EQ(events.last(), QStringLiteral("captureStarted"));
}

TEST_F(RecordingCoordinatorTest, FailedStartsEndInFailedWithoutJournalOrAudio)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Empty where the wording is not checked; the message must still not be empty.
        QString reason;
        // The entry written before a microphone that then fails stays until the next start's
        // recovery, which drops entries without audio.
        bool journalWritten = false;
    };
    const Case cases[] = {
        { "preparation", [&] { preparationError = QStringLiteral("Download the speech model first."); },
            QStringLiteral("Download the speech model first.") },
        { "journal refused", [&] { flaky->refuseWrites = true; }, QString() },
        { "no microphone", [&] { input.format.reset(); }, QString(), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        c.arrange();
        start();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::failed); }));
        if (!c.reason.isEmpty()) {
            EXPECT_EQ(model->captureState().message, c.reason);
        }
        EXPECT_FALSE(model->captureState().message.isEmpty());
        EXPECT_EQ(model->transientMessage(), model->captureState().message);
        EXPECT_EQ(events, QStringList { "preparationCancelled" });
        EXPECT_FALSE(coordinator->isPreparing());
        if (!c.journalWritten) {
            EXPECT_TRUE(journalEntries().isEmpty());
        }
        EXPECT_TRUE(audioFilesOnDisk().isEmpty());
        // All three arrangements are undone whichever case ran, or the next case would fail for
        // the previous one's reason.
        preparationError.reset();
        input.format = Platform::AudioInputFormat { 48000, 1 };
        flaky->refuseWrites = false;
    }
    // A failed attempt does not stand in the way of the next.
    record();
}

TEST_F(RecordingCoordinatorTest, AStoreThatDidNotLoadRefusesToRecord)
{
    coordinator.reset();
    // The coordinator is gone before the file is replaced, and open() then makes the store read
    // text it cannot decode.
    QuillvoxTesting::writeFile(database(), "not a list");
    open();
    ASSERT_TRUE(store->loadError());
    start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::failed); }));
    EXPECT_EQ(model->captureState().message, store->loadError()->description);
    // The refusal comes before the microphone and the journal are touched, and its message is the
    // store's own load error.
    EXPECT_EQ(input.starts, 0);
    EXPECT_TRUE(journalEntries().isEmpty());
}
