// The road of one dictation through the recording coordinator: recorded, saved, transcribed,
// discarded, quit and retried.
#include "RecordingCoordinatorFixture.h"

using namespace Quillvox;
using namespace QuillvoxTesting;

TEST_F(RecordingCoordinatorTest, ADictationIsRecordedSavedQueuedAndTranscribed)
{
    start();
    // Arming is set inside start() itself; recording follows only once the event loop runs.
    EXPECT_TRUE(is(CaptureState::Case::arming));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::recording); }));
    EXPECT_FALSE(coordinator->isPreparing());
    EXPECT_EQ(events, QStringList { "captureStarted" });
    EXPECT_EQ(model->captureState().startDate, clock.wallNow());
    EXPECT_EQ(journalEntries().size(), 1);

    deliver(0.3f);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->audioLevel() > 0; }));
    clock.advanceSeconds(0.35);
    // Elapsed time moves in ticks and does not follow the clock exactly: after 0.35 s it still
    // reads 0.3.
    EXPECT_DOUBLE_EQ(model->elapsed(), 0.3);
    liveUpdates.last()(QStringLiteral("hello wor"));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return model->liveTranscript() == QStringLiteral("hello wor"); }));

    coordinator->stop();
    EXPECT_TRUE(is(CaptureState::Case::idle));
    // stop() does all of this before it returns, with no event loop in between, and the thought is
    // reported saved before the capture is reported stopped.
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "captureStopped" }));
    ASSERT_EQ(savedThoughts.size(), 1);
    const QUuid id = savedThoughts[0].id;
    EXPECT_EQ(model->pendingTranscriptionIDs(), QList<QUuid> { id });
    // The entry is no longer needed once the store holds the thought.
    EXPECT_TRUE(journalEntries().isEmpty());
    // The live words are kept until the final text replaces them.
    EXPECT_EQ(stored(id)->transcript, QStringLiteral("hello wor"));
    EXPECT_EQ(stored(id)->localeIdentifier, QStringLiteral("en_US"));

    // The thought is already listed as pending, but the transcriber is asked later, from the event
    // loop.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return transcriber.waiting() == 1; }));
    transcriber.answer(QStringLiteral("hello world"));
    EXPECT_EQ(events.last(), QStringLiteral("ready"));
    EXPECT_EQ(readyThoughts.last().state, ThoughtState::ready);
    EXPECT_EQ(readyThoughts.last().transcript, QStringLiteral("hello world"));
    EXPECT_TRUE(model->pendingTranscriptionIDs().isEmpty());
}

TEST_F(RecordingCoordinatorTest, ADictationEndedWhileTheThoughtsAreReadIsKeptBesideThem)
{
    // Thoughts of earlier runs, written by the store itself.
    constexpr int kEarlier = 100;
    // Each earlier thought is given its final text, so none of them is left waiting for a
    // transcription when the store is opened again.
    for (int i = 0; i < kEarlier; ++i) {
        auto begun = store->beginThought(
            audioFile(QStringLiteral("earlier-%1.caf").arg(i)), 1.0, QLocale(QStringLiteral("en_US")));
        ASSERT_TRUE(begun.ok());
        ASSERT_EQ(store->finishTranscription(begun.value().id, QStringLiteral("earlier words %1").arg(i)),
            std::nullopt);
    }
    // Kept byte for byte, to show later that nothing was written while the store was still
    // loading.
    const QByteArray written = QuillvoxTesting::readFile(database());
    // With the old store gone, the thoughts can come only from the file when open() builds
    // everything again.
    coordinator.reset();
    recorder.reset();
    store.reset();

    // The next start reads them on a reader held at a gate.
    Platform::SerialQueue reader(QStringLiteral("test.thoughts"));
    // Declared after the reader, so an assertion that ends the test early destroys the gate first.
    // A promise that dies unanswered makes its future ready, which lets the blocked job end.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    // The queue runs one job at a time, so the store's read, posted later, waits behind this one
    // until the gate opens. The future is shared because the job needs its own copy, and a plain
    // future cannot be copied.
    reader.post([opened] { opened.wait(); });
    // Must be set before open(), which makes the store read on this queue.
    storeReader = &reader;
    open();
    EXPECT_TRUE(store->isLoading());
    EXPECT_TRUE(store->thoughts().isEmpty());

    // The main loop answers meanwhile, and a whole dictation is made; it waits for the thoughts
    // and nothing is written over their file.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    // Ten ticks of the timer can arrive only if the event loop keeps turning while the read is
    // blocked.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ticks >= 10; }));
    record();
    deliver(0.3f);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->audioLevel() > 0; }));
    clock.advanceSeconds(0.35);
    coordinator->stop();
    // The stopped dictation is held back: nobody is told that it was saved until the store can
    // take it.
    EXPECT_TRUE(savedThoughts.isEmpty());
    EXPECT_TRUE(store->isLoading());
    EXPECT_EQ(QuillvoxTesting::readFile(database()), written);

    gate.set_value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->isLoading() && !savedThoughts.isEmpty(); }));
    // One more turn of the event loop, so that a second save of the same dictation would show in
    // the count below.
    TestSupport::drainEvents();
    ASSERT_EQ(savedThoughts.size(), 1);
    EXPECT_TRUE(is(CaptureState::Case::idle));
    const QUuid id = savedThoughts[0].id;
    EXPECT_EQ(store->thoughts().size(), kEarlier + 1);
    EXPECT_TRUE(stored(id));
    // On disk the same: the earlier thoughts and the new one; its journal entry is done.
    const auto onDisk = Thought::decodeList(QuillvoxTesting::readFile(database()));
    // The file is decoded on its own here, since the store's list in memory would not prove that
    // the thoughts were written: 100 earlier ones and the new one make 101.
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->size(), kEarlier + 1);
    EXPECT_TRUE(std::any_of(onDisk->cbegin(), onDisk->cend(), [&](const Thought& t) { return t.id == id; }));
    EXPECT_TRUE(journalEntries().isEmpty());
}

TEST_F(RecordingCoordinatorTest, ALanguageWithoutLiveWordsRecordsAnyway)
{
    liveWordsAvailable = false;
    record();
    deliver(0.2f);
    coordinator->stop();
    // The missing live words change nothing in the order of events; only the live transcript stays
    // empty.
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "captureStopped" }));
    EXPECT_TRUE(model->liveTranscript().isEmpty());
}

TEST_F(RecordingCoordinatorTest, LateLiveTextIsDropped)
{
    record();
    // A copy of the first capture's handler, called again below after that capture is over.
    auto first = liveUpdates.last();
    first(QStringLiteral("early"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->liveTranscript() == QStringLiteral("early"); }));
    coordinator->stop();
    first(QStringLiteral("after the stop"));
    TestSupport::drainEvents();
    // Stopping leaves the last live text in place; the next recording is what clears it.
    EXPECT_EQ(model->liveTranscript(), QStringLiteral("early"));

    record();
    EXPECT_TRUE(model->liveTranscript().isEmpty());
    // Another recording is running by now, so it is not enough to drop text while idle: the text
    // has to be matched to the capture it came from.
    first(QStringLiteral("from the last capture"));
    TestSupport::drainEvents();
    EXPECT_TRUE(model->liveTranscript().isEmpty());
    // The current handler still gets through, so the empty transcript above was not simply live
    // text failing to arrive.
    liveUpdates.last()(QStringLiteral("current"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->liveTranscript() == QStringLiteral("current"); }));
}

TEST_F(RecordingCoordinatorTest, ASilentRecordingIsDiscarded)
{
    // Replaces the fixture's handler and marks the saved thought as being placed, so that the
    // discard has a mark to remove.
    coordinator->onThoughtSaved = [this](const Thought& t) {
        model->setAutoPlacingThoughtIDs({ t.id });
        savedThoughts.append(t);
    };
    record();
    deliver(0.0f);
    coordinator->stop();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return transcriber.waiting() == 1; }));
    // A transcript of nothing but a space counts as no words. The thought is then removed together
    // with its audio file.
    transcriber.answer(QStringLiteral(" "));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !discardedIDs.isEmpty(); }));
    EXPECT_EQ(discardedIDs, QList<QUuid> { savedThoughts[0].id });
    EXPECT_TRUE(model->autoPlacingThoughtIDs().isEmpty());
    EXPECT_TRUE(store->thoughts().isEmpty());
    EXPECT_TRUE(audioFilesOnDisk().isEmpty());
}

TEST_F(RecordingCoordinatorTest, DiscardingARecordingLeavesNoTrace)
{
    record();
    deliver(0.4f);
    liveUpdates.last()(QStringLiteral("words"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model->liveTranscript().isEmpty(); }));
    clock.advanceSeconds(1);
    // The receipt and the notice are put up first, so that the checks for their absence below have
    // something to prove.
    model->showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
    model->setTransientMessage(QStringLiteral("notice"));
    coordinator->discardActiveRecording();
    EXPECT_TRUE(is(CaptureState::Case::idle));
    // No saved event: the capture stops without a thought ever reaching the store.
    EXPECT_EQ(events, (QStringList { "captureStarted", "captureStopped" }));
    EXPECT_FALSE(model->receipt());
    EXPECT_FALSE(model->transientMessage());
    EXPECT_FALSE(model->feedbackSymbol());
    EXPECT_EQ(model->audioLevel(), 0);
    EXPECT_EQ(model->elapsed(), 0);
    EXPECT_TRUE(model->liveTranscript().isEmpty());
    EXPECT_TRUE(store->thoughts().isEmpty());
    EXPECT_TRUE(journalEntries().isEmpty());
    EXPECT_TRUE(audioFilesOnDisk().isEmpty());
    // The timer stopped with the recording.
    clock.advanceSeconds(1);
    EXPECT_EQ(model->elapsed(), 0);
}

TEST_F(RecordingCoordinatorTest, QuittingWhileRecordingKeepsAFailedThoughtForRetry)
{
    // Both values keep the audio as an archived, failed thought. The argument decides only whether
    // cancel() returns that thought's id.
    for (bool discard : { false, true }) {
        SCOPED_TRACE(discard);
        events.clear();
        record();
        deliver(0.2f);
        const auto id = coordinator->cancel(discard);
        EXPECT_TRUE(is(CaptureState::Case::idle));
        EXPECT_EQ(events, (QStringList { "captureStarted", "captureStopped" }));
        // In the second round the store holds two thoughts, and the id comparison below succeeds
        // only if the newest comes first.
        const Thought thought = store->thoughts().first();
        EXPECT_EQ(thought.state, ThoughtState::failed);
        EXPECT_EQ(thought.errorMessage, RecordingCoordinator::kQuitMessage);
        EXPECT_TRUE(thought.archived());
        EXPECT_TRUE(QFile::exists(*store->audioPath(thought)));
        EXPECT_EQ(id.has_value(), discard);
        if (id) {
            EXPECT_EQ(*id, thought.id);
        }
    }
    TestSupport::drainEvents();
    // After a quit nothing is queued for transcription, even once the event loop has run; the
    // thought waits for a retry.
    EXPECT_TRUE(transcriber.calls.isEmpty());
    EXPECT_TRUE(journalEntries().isEmpty());
}

TEST_F(RecordingCoordinatorTest, RetryQueuesSavedAudioOnce)
{
    const Thought failed = savedThought();
    // The store returns an error or nothing, so false here means that the thought was marked.
    ASSERT_FALSE(store->markFailed(failed.id, QStringLiteral("earlier failure")));
    coordinator->retry(*stored(failed.id));
    coordinator->retry(*stored(failed.id)); // already queued: nothing more
    EXPECT_EQ(model->pendingTranscriptionIDs(), QList<QUuid> { failed.id });
    TestSupport::drainEvents();
    // Two retries make one request, because the second finds the id already pending.
    ASSERT_EQ(transcriber.calls.size(), 1);
    transcriber.answer(QStringLiteral("second try"));
    EXPECT_EQ(stored(failed.id)->state, ThoughtState::ready);
    EXPECT_EQ(readyThoughts.last().id, failed.id);

    const Thought gone = savedThought();
    QFile::remove(*store->audioPath(gone));
    // The missing file is noticed inside retry(), which marks the thought failed at once and asks
    // the transcriber nothing, so the count of calls stays at one.
    coordinator->retry(gone);
    EXPECT_EQ(stored(gone.id)->state, ThoughtState::failed);
    EXPECT_EQ(stored(gone.id)->errorMessage, RecordingCoordinator::kAudioGoneMessage);
    TestSupport::drainEvents();
    EXPECT_EQ(transcriber.calls.size(), 1);
}
