// Recordings that end in failure: a lost microphone, a full queue, words that cannot be kept and
// failures that cannot be written at once.
#include "RecordingCoordinatorFixture.h"

using namespace Quillvox;
using namespace QuillvoxTesting;

// A recording cut short still gives a thought with its audio and the words heard so far, but a
// failed one, so it is not sent for transcription.
TEST_F(RecordingCoordinatorTest, ALostMicrophoneSavesAFailedThoughtThatIsNotQueued)
{
    record();
    deliver(0.2f);
    // Speaks through the callback kept when the live session was made. The words reach the model
    // later and must be there before the loss, or the thought would have none to keep.
    liveUpdates.last()(QStringLiteral("half a sentence"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model->liveTranscript().isEmpty(); }));
    // The loss is raised on the capture queue, like the delivery of samples. The coordinator
    // reacts to it later, hence the wait that follows.
    recorder->hardware().queue().runAndWait([&] { input.lose(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return events.contains(QStringLiteral("captureStopped")); }));
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "ready", "captureStopped" }));
    const Thought& thought = readyThoughts.last();
    EXPECT_EQ(thought.state, ThoughtState::failed);
    EXPECT_TRUE(thought.errorMessage->startsWith(QStringLiteral("Audio could not be saved: ")));
    EXPECT_EQ(thought.transcript, QStringLiteral("half a sentence"));
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_EQ(model->transientMessage(), thought.errorMessage);
    // Lets queued work run first; otherwise an empty call list could just mean that transcription
    // had not begun yet.
    TestSupport::drainEvents();
    EXPECT_TRUE(transcriber.calls.isEmpty());
    EXPECT_TRUE(QFile::exists(*store->audioPath(thought)));
}

TEST_F(RecordingCoordinatorTest, TheSeventeenthThoughtIsFailedAndReportedAtOnce)
{
    // Takes all 16 places without recording, so the thought recorded next is the seventeenth.
    for (int i = 0; i < ThoughtFinalizationQueue::kCapacity; ++i) {
        const Thought t = savedThought();
        ASSERT_TRUE(coordinator->finalization().enqueue(t, *store->audioPath(t)).value());
    }
    record();
    deliver(0.2f);
    coordinator->stop();
    // No wait is needed, because the refusal and the callbacks happen within stop().
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "ready", "captureStopped" }));
    EXPECT_EQ(readyThoughts.last().state, ThoughtState::failed);
    EXPECT_EQ(readyThoughts.last().errorMessage, ThoughtFinalizationQueue::kQueueFullMessage);
    EXPECT_TRUE(is(CaptureState::Case::idle));
    // The refused thought is not counted as pending.
    EXPECT_EQ(model->pendingTranscriptionIDs().size(), 16);
}

TEST_F(RecordingCoordinatorTest, AThoughtWhoseWordsCannotBeKeptEndsFailedWithItsAudio)
{
    record();
    deliver(0.2f);
    liveUpdates.last()(QStringLiteral("spoken words"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model->liveTranscript().isEmpty(); }));
    // The thought is written; keeping its live words is refused.
    flaky->refuseListWrites(1, 1);
    // The new thought's write passes, the write of its words is refused, and marking it failed
    // passes again.
    coordinator->stop();
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "ready", "captureStopped" }));
    const Thought thought = readyThoughts.last();
    EXPECT_EQ(thought.state, ThoughtState::failed);
    // The thought's message adds advice and an error code, while the capture state below carries
    // the bare text.
    EXPECT_EQ(thought.errorMessage,
        QStringLiteral("Audio kept; retry from History. No space left on device [Quillvox.FileError:1]"));
    EXPECT_EQ(thought.transcript, QStringLiteral("spoken words"));
    EXPECT_EQ(model->captureState(), CaptureState::failed(QStringLiteral("No space left on device")));
    EXPECT_EQ(model->transientMessage(), QStringLiteral("No space left on device"));
    EXPECT_TRUE(QFile::exists(*store->audioPath(thought)));
    TestSupport::drainEvents();
    EXPECT_TRUE(transcriber.calls.isEmpty());

    // Its audio waits for a retry.
    coordinator->retry(*stored(thought.id));
    TestSupport::drainEvents();
    ASSERT_EQ(transcriber.calls.size(), 1);
    transcriber.answer(QStringLiteral("spoken words at last"));
    EXPECT_EQ(stored(thought.id)->state, ThoughtState::ready);
}

TEST_F(RecordingCoordinatorTest, AFailureThatCannotBeWrittenAtOnceIsWrittenAtTheNextChance)
{
    record();
    deliver(0.2f);
    liveUpdates.last()(QStringLiteral("spoken words"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model->liveTranscript().isEmpty(); }));
    // Keeping the words and marking the thought failed are both refused.
    flaky->refuseListWrites(1, 2);
    // The thought itself is written, but neither its words nor its failure are, so the store goes
    // on showing it as transcribing.
    coordinator->stop();
    EXPECT_TRUE(model->captureState().is(CaptureState::Case::failed));
    const QUuid first = savedThoughts.last().id;
    EXPECT_EQ(stored(first)->state, ThoughtState::transcribing);

    // The disk has room again: the next dictation's save settles the first thought.
    record();
    deliver(0.2f);
    coordinator->stop();
    EXPECT_EQ(stored(first)->state, ThoughtState::failed);
    // Nobody delivers these words again, so they must have been remembered since the first
    // attempt.
    EXPECT_EQ(stored(first)->transcript, QStringLiteral("spoken words"));
    EXPECT_TRUE(stored(first)->errorMessage->startsWith(QStringLiteral("Audio kept; retry from History. ")));
    // The settled thought has left the pending list and only the second one waits.
    EXPECT_EQ(model->pendingTranscriptionIDs(), QList<QUuid> { savedThoughts.last().id });
}

TEST_F(RecordingCoordinatorTest, ARecorderFailureThatCannotBeWrittenAtOnceIsWrittenAgain)
{
    record();
    deliver(0.2f);
    // The write that saves the thought passes, and the next one, which marks it failed, is refused
    // once.
    flaky->refuseListWrites(1, 1);
    recorder->hardware().queue().runAndWait([&] { input.lose(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return events.contains(QStringLiteral("captureStopped")); }));
    const Thought thought = readyThoughts.last();
    EXPECT_EQ(thought.state, ThoughtState::failed);
    EXPECT_TRUE(thought.errorMessage->startsWith(QStringLiteral("Audio could not be saved: ")));
    // A lost microphone alone ends in idle. The refused write makes the capture state failed, with
    // the write's error, while the thought keeps the recorder's error.
    EXPECT_EQ(model->captureState(), CaptureState::failed(QStringLiteral("No space left on device")));
}
