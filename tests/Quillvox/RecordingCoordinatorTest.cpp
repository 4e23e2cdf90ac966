#include "Quillvox/Services/Recording/RecordingCoordinator.h"

#include "FakeTranscriber.h"
#include "Platform/Fake/FakeAudioInput.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Speech/LocalSpeechEngine.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <future>

using namespace Quillvox;
using QuillvoxTesting::FakeTranscriber;

namespace {

// Lets a number of writes of "thoughts.json" pass and then refuses a number of them, as a disk
// that fills up for a moment would.
class FlakyFileManager : public QuillvoxTesting::RefusingFileManager {
public:
    void refuseListWrites(int passing, int refused)
    {
        m_passing = passing;
        m_refused = refused;
    }
    std::optional<StoreError> writeAtomically(const QString& path, const QByteArray& data) override
    {
        if (m_refused > 0 && path.endsWith(QLatin1String("/thoughts.json"))) {
            if (m_passing > 0) {
                --m_passing;
            } else {
                --m_refused;
                return StoreError::file(QStringLiteral("No space left on device"));
            }
        }
        return RefusingFileManager::writeAtomically(path, data);
    }

private:
    int m_passing = 0;
    int m_refused = 0;
};

class RecordingCoordinatorTest : public QuillvoxTesting::StoreFixture {
protected:
    void SetUp() override
    {
        files = flaky;
        open();
    }

    void open()
    {
        store = storeReader ? std::make_unique<ThoughtStore>(
                    files, root(), 300, [this] { return clock.wallNow(); }, [this] { return uptime(); },
                    nullptr, storeReader)
                            : openStore();
        model = std::make_unique<AppModel>(clock);
        recorder = std::make_unique<AudioRecorder>(input, audioFiles);
        RecordingCoordinator::Services services { clock, audioFiles,
            [this](const QLocale& locale, LiveSpeechSession::Update update,
                LiveSpeechSession::Warning warning) -> SpeechResult<std::shared_ptr<LiveSpeechSession>> {
                if (!liveWordsAvailable)
                    return SpeechFailure::of(TranscriptionError::unavailable);
                liveUpdates.append(update);
                return LiveSpeechSession::create(
                    speechWorker, QStringLiteral("/models/en"), locale, update, warning);
            },
            nullptr, nullptr };
        coordinator
            = std::make_unique<RecordingCoordinator>(*model, *store, *recorder, transcriber, services);
        coordinator->prepareCapture = [this](std::function<void(std::optional<QString>)> done) {
            ++preparations;
            if (holdPreparation)
                heldPreparation = std::move(done);
            else
                done(preparationError);
        };
        coordinator->onPreparationCancelled = [this] { events << QStringLiteral("preparationCancelled"); };
        coordinator->onCaptureStarted = [this] { events << QStringLiteral("captureStarted"); };
        coordinator->onCaptureStopped = [this] { events << QStringLiteral("captureStopped"); };
        coordinator->onThoughtSaved = [this](const Thought& t) {
            events << QStringLiteral("saved");
            savedThoughts.append(t);
        };
        coordinator->onThoughtReady = [this](const Thought& t) {
            events << QStringLiteral("ready");
            readyThoughts.append(t);
        };
        coordinator->onThoughtDiscarded = [this](const QUuid& id) {
            events << QStringLiteral("discarded");
            discardedIDs.append(id);
        };
    }

    void TearDown() override
    {
        if (heldCapture)
            heldCapture->set_value();
        coordinator.reset();
        recorder.reset();
    }

    void start() { coordinator->start(QLocale(QStringLiteral("en_US"))); }
    bool is(CaptureState::Case c) const { return model->captureState().is(c); }
    void record()
    {
        start();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::recording); }));
    }
    void deliver(float value, int frames = 4800)
    {
        const std::vector<float> samples(static_cast<size_t>(frames), value);
        recorder->hardware().queue().runAndWait([&] { input.deliver(samples); });
    }
    // Keeps the capture queue busy, so that a recorder start stays in flight until released.
    void holdCaptureQueue()
    {
        heldCapture.emplace();
        auto released = heldCapture->get_future().share();
        recorder->hardware().queue().post([released] { released.wait(); });
    }
    void releaseCaptureQueue()
    {
        heldCapture->set_value();
        heldCapture.reset();
    }
    std::optional<Thought> stored(const QUuid& id) const
    {
        for (const Thought& t : store->thoughts()) {
            if (t.id == id)
                return t;
        }
        return std::nullopt;
    }
    QStringList audioFilesOnDisk() const
    {
        return QDir(root() + QStringLiteral("/Audio")).entryList(QDir::Files);
    }
    QStringList journalEntries() const { return QDir(journalFolder()).entryList(QDir::Files); }
    // A saved recording's thought that never went through a recorder.
    Thought savedThought()
    {
        const QString path = audioFile(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".caf");
        QuillvoxTesting::writeRecording(path, 4800);
        return store->beginThought(path, 0.1, QLocale(QStringLiteral("en_US"))).value();
    }

    // Where the next open() reads the thoughts; none reads them at once.
    Platform::SerialQueue* storeReader = nullptr;
    std::shared_ptr<FlakyFileManager> flaky = std::make_shared<FlakyFileManager>();
    Platform::FakeAudioInput input;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    LocalSpeechEngine speechWorker { engine, audioFiles };
    FakeTranscriber transcriber;
    std::unique_ptr<ThoughtStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<RecordingCoordinator> coordinator;

    bool liveWordsAvailable = true;
    QList<LiveSpeechSession::Update> liveUpdates;
    bool holdPreparation = false;
    std::optional<QString> preparationError;
    std::function<void(std::optional<QString>)> heldPreparation;
    int preparations = 0;
    std::optional<std::promise<void>> heldCapture;

    QStringList events;
    QList<Thought> savedThoughts;
    QList<Thought> readyThoughts;
    QList<QUuid> discardedIDs;
};

} // namespace

TEST_F(RecordingCoordinatorTest, ADictationIsRecordedSavedQueuedAndTranscribed)
{
    start();
    EXPECT_TRUE(is(CaptureState::Case::arming));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::recording); }));
    EXPECT_FALSE(coordinator->isPreparing());
    EXPECT_EQ(events, QStringList { "captureStarted" });
    EXPECT_EQ(model->captureState().startDate, clock.wallNow());
    EXPECT_EQ(journalEntries().size(), 1);

    deliver(0.3f);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->audioLevel() > 0; }));
    clock.advanceSeconds(0.35);
    EXPECT_DOUBLE_EQ(model->elapsed(), 0.3);
    liveUpdates.last()(QStringLiteral("hello wor"));
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return model->liveTranscript() == QStringLiteral("hello wor"); }));

    coordinator->stop();
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "captureStopped" }));
    ASSERT_EQ(savedThoughts.size(), 1);
    const QUuid id = savedThoughts[0].id;
    EXPECT_EQ(model->pendingTranscriptionIDs(), QList<QUuid> { id });
    EXPECT_TRUE(journalEntries().isEmpty());
    // The live words are kept until the final text replaces them.
    EXPECT_EQ(stored(id)->transcript, QStringLiteral("hello wor"));
    EXPECT_EQ(stored(id)->localeIdentifier, QStringLiteral("en_US"));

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
    for (int i = 0; i < kEarlier; ++i) {
        auto begun = store->beginThought(
            audioFile(QStringLiteral("earlier-%1.caf").arg(i)), 1.0, QLocale(QStringLiteral("en_US")));
        ASSERT_TRUE(begun.ok());
        ASSERT_EQ(store->finishTranscription(begun.value().id, QStringLiteral("earlier words %1").arg(i)),
            std::nullopt);
    }
    const QByteArray written = QuillvoxTesting::readFile(database());
    coordinator.reset();
    recorder.reset();
    store.reset();

    // The next start reads them on a reader held at a gate.
    Platform::SerialQueue reader(QStringLiteral("test.thoughts"));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    reader.post([opened] { opened.wait(); });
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
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ticks >= 10; }));
    record();
    deliver(0.3f);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->audioLevel() > 0; }));
    clock.advanceSeconds(0.35);
    coordinator->stop();
    EXPECT_TRUE(savedThoughts.isEmpty());
    EXPECT_TRUE(store->isLoading());
    EXPECT_EQ(QuillvoxTesting::readFile(database()), written);

    gate.set_value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->isLoading() && !savedThoughts.isEmpty(); }));
    TestSupport::drainEvents();
    ASSERT_EQ(savedThoughts.size(), 1);
    EXPECT_TRUE(is(CaptureState::Case::idle));
    const QUuid id = savedThoughts[0].id;
    EXPECT_EQ(store->thoughts().size(), kEarlier + 1);
    EXPECT_TRUE(stored(id));
    // On disk the same: the earlier thoughts and the new one; its journal entry is done.
    const auto onDisk = Thought::decodeList(QuillvoxTesting::readFile(database()));
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->size(), kEarlier + 1);
    EXPECT_TRUE(std::any_of(onDisk->cbegin(), onDisk->cend(), [&](const Thought& t) { return t.id == id; }));
    EXPECT_TRUE(journalEntries().isEmpty());
}

TEST_F(RecordingCoordinatorTest, StartIsRefusedWhileRecordingArmingOrSaving)
{
    holdPreparation = true;
    start();
    TestSupport::drainEvents();
    start();
    TestSupport::drainEvents();
    EXPECT_EQ(preparations, 1);
    heldPreparation(std::nullopt);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::recording); }));

    const CaptureState recording = model->captureState();
    start();
    TestSupport::drainEvents();
    EXPECT_EQ(model->captureState(), recording);
    EXPECT_FALSE(model->transientMessage());
    EXPECT_EQ(preparations, 1);

    coordinator->discardActiveRecording();
    model->setCaptureState(CaptureState::saving());
    start();
    EXPECT_EQ(model->transientMessage(), RecordingCoordinator::kFinishingMessage);
    EXPECT_TRUE(is(CaptureState::Case::saving));
    EXPECT_FALSE(coordinator->isPreparing());
}

TEST_F(RecordingCoordinatorTest, WithdrawingDuringThePreparationLeavesNothing)
{
    using Withdraw = std::function<void(RecordingCoordinator&)>;
    const std::pair<const char*, Withdraw> cases[] = {
        { "stop", [](RecordingCoordinator& c) { c.stop(); } },
        { "discard", [](RecordingCoordinator& c) { c.discardActiveRecording(); } },
        { "quit", [](RecordingCoordinator& c) { EXPECT_FALSE(c.cancel(true)); } },
    };
    holdPreparation = true;
    for (const auto& [name, withdraw] : cases) {
        SCOPED_TRACE(name);
        events.clear();
        start();
        TestSupport::drainEvents();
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
    holdCaptureQueue();
    start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return coordinator->isHardwareStarting(); }));
    ASSERT_EQ(liveUpdates.size(), 1);
    coordinator->stop();
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_EQ(events, QStringList { "preparationCancelled" });
    EXPECT_TRUE(journalEntries().isEmpty());

    // A new attempt must wait for the old start to come back.
    start();
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_FALSE(coordinator->isPreparing());

    releaseCaptureQueue();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !coordinator->isHardwareStarting(); }));
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_EQ(events, QStringList { "preparationCancelled" });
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
    QuillvoxTesting::writeFile(database(), "not a list");
    open();
    ASSERT_TRUE(store->loadError());
    start();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::failed); }));
    EXPECT_EQ(model->captureState().message, store->loadError()->description);
    EXPECT_EQ(input.starts, 0);
    EXPECT_TRUE(journalEntries().isEmpty());
}

TEST_F(RecordingCoordinatorTest, ALanguageWithoutLiveWordsRecordsAnyway)
{
    liveWordsAvailable = false;
    record();
    deliver(0.2f);
    coordinator->stop();
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "captureStopped" }));
    EXPECT_TRUE(model->liveTranscript().isEmpty());
}

TEST_F(RecordingCoordinatorTest, LateLiveTextIsDropped)
{
    record();
    auto first = liveUpdates.last();
    first(QStringLiteral("early"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->liveTranscript() == QStringLiteral("early"); }));
    coordinator->stop();
    first(QStringLiteral("after the stop"));
    TestSupport::drainEvents();
    EXPECT_EQ(model->liveTranscript(), QStringLiteral("early"));

    record();
    EXPECT_TRUE(model->liveTranscript().isEmpty());
    first(QStringLiteral("from the last capture"));
    TestSupport::drainEvents();
    EXPECT_TRUE(model->liveTranscript().isEmpty());
    liveUpdates.last()(QStringLiteral("current"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model->liveTranscript() == QStringLiteral("current"); }));
}

TEST_F(RecordingCoordinatorTest, ALostMicrophoneSavesAFailedThoughtThatIsNotQueued)
{
    record();
    deliver(0.2f);
    liveUpdates.last()(QStringLiteral("half a sentence"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model->liveTranscript().isEmpty(); }));
    recorder->hardware().queue().runAndWait([&] { input.lose(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return events.contains(QStringLiteral("captureStopped")); }));
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "ready", "captureStopped" }));
    const Thought& thought = readyThoughts.last();
    EXPECT_EQ(thought.state, ThoughtState::failed);
    EXPECT_TRUE(thought.errorMessage->startsWith(QStringLiteral("Audio could not be saved: ")));
    EXPECT_EQ(thought.transcript, QStringLiteral("half a sentence"));
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_EQ(model->transientMessage(), thought.errorMessage);
    TestSupport::drainEvents();
    EXPECT_TRUE(transcriber.calls.isEmpty());
    EXPECT_TRUE(QFile::exists(*store->audioPath(thought)));
}

TEST_F(RecordingCoordinatorTest, TheSeventeenthThoughtIsFailedAndReportedAtOnce)
{
    for (int i = 0; i < ThoughtFinalizationQueue::kCapacity; ++i) {
        const Thought t = savedThought();
        ASSERT_TRUE(coordinator->finalization().enqueue(t, *store->audioPath(t)).value());
    }
    record();
    deliver(0.2f);
    coordinator->stop();
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "ready", "captureStopped" }));
    EXPECT_EQ(readyThoughts.last().state, ThoughtState::failed);
    EXPECT_EQ(readyThoughts.last().errorMessage, ThoughtFinalizationQueue::kQueueFullMessage);
    EXPECT_TRUE(is(CaptureState::Case::idle));
    EXPECT_EQ(model->pendingTranscriptionIDs().size(), 16);
}

TEST_F(RecordingCoordinatorTest, ASilentRecordingIsDiscarded)
{
    coordinator->onThoughtSaved = [this](const Thought& t) {
        model->setAutoPlacingThoughtIDs({ t.id });
        savedThoughts.append(t);
    };
    record();
    deliver(0.0f);
    coordinator->stop();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return transcriber.waiting() == 1; }));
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
    model->showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
    model->setTransientMessage(QStringLiteral("notice"));
    coordinator->discardActiveRecording();
    EXPECT_TRUE(is(CaptureState::Case::idle));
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
    for (bool discard : { false, true }) {
        SCOPED_TRACE(discard);
        events.clear();
        record();
        deliver(0.2f);
        const auto id = coordinator->cancel(discard);
        EXPECT_TRUE(is(CaptureState::Case::idle));
        EXPECT_EQ(events, (QStringList { "captureStarted", "captureStopped" }));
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
    EXPECT_TRUE(transcriber.calls.isEmpty());
    EXPECT_TRUE(journalEntries().isEmpty());
}

TEST_F(RecordingCoordinatorTest, RetryQueuesSavedAudioOnce)
{
    const Thought failed = savedThought();
    ASSERT_FALSE(store->markFailed(failed.id, QStringLiteral("earlier failure")));
    coordinator->retry(*stored(failed.id));
    coordinator->retry(*stored(failed.id)); // already queued: nothing more
    EXPECT_EQ(model->pendingTranscriptionIDs(), QList<QUuid> { failed.id });
    TestSupport::drainEvents();
    ASSERT_EQ(transcriber.calls.size(), 1);
    transcriber.answer(QStringLiteral("second try"));
    EXPECT_EQ(stored(failed.id)->state, ThoughtState::ready);
    EXPECT_EQ(readyThoughts.last().id, failed.id);

    const Thought gone = savedThought();
    QFile::remove(*store->audioPath(gone));
    coordinator->retry(gone);
    EXPECT_EQ(stored(gone.id)->state, ThoughtState::failed);
    EXPECT_EQ(stored(gone.id)->errorMessage, RecordingCoordinator::kAudioGoneMessage);
    TestSupport::drainEvents();
    EXPECT_EQ(transcriber.calls.size(), 1);
}

TEST_F(RecordingCoordinatorTest, AThoughtWhoseWordsCannotBeKeptEndsFailedWithItsAudio)
{
    record();
    deliver(0.2f);
    liveUpdates.last()(QStringLiteral("spoken words"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model->liveTranscript().isEmpty(); }));
    // The thought is written; keeping its live words is refused.
    flaky->refuseListWrites(1, 1);
    coordinator->stop();
    EXPECT_EQ(events, (QStringList { "captureStarted", "saved", "ready", "captureStopped" }));
    const Thought thought = readyThoughts.last();
    EXPECT_EQ(thought.state, ThoughtState::failed);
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
    coordinator->stop();
    EXPECT_TRUE(model->captureState().is(CaptureState::Case::failed));
    const QUuid first = savedThoughts.last().id;
    EXPECT_EQ(stored(first)->state, ThoughtState::transcribing);

    // The disk has room again: the next dictation's save settles the first thought.
    record();
    deliver(0.2f);
    coordinator->stop();
    EXPECT_EQ(stored(first)->state, ThoughtState::failed);
    EXPECT_EQ(stored(first)->transcript, QStringLiteral("spoken words"));
    EXPECT_TRUE(stored(first)->errorMessage->startsWith(QStringLiteral("Audio kept; retry from History. ")));
    EXPECT_EQ(model->pendingTranscriptionIDs(), QList<QUuid> { savedThoughts.last().id });
}

TEST_F(RecordingCoordinatorTest, ARecorderFailureThatCannotBeWrittenAtOnceIsWrittenAgain)
{
    record();
    deliver(0.2f);
    flaky->refuseListWrites(1, 1);
    recorder->hardware().queue().runAndWait([&] { input.lose(); });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return events.contains(QStringLiteral("captureStopped")); }));
    const Thought thought = readyThoughts.last();
    EXPECT_EQ(thought.state, ThoughtState::failed);
    EXPECT_TRUE(thought.errorMessage->startsWith(QStringLiteral("Audio could not be saved: ")));
    EXPECT_EQ(model->captureState(), CaptureState::failed(QStringLiteral("No space left on device")));
}
