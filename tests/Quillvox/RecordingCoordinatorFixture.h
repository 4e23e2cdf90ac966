/*
 * Gives the coordinator tests a working recording set-up whose failures and delays are under their
 * control. SetUp() chooses the file manager and calls open(), which makes the store, model and
 * recorder before the coordinator that refers to them. A test then starts a recording, delivers
 * samples on the recorder's capture queue and compares the logged events and collected thoughts.
 * Work on that queue is awaited or held back explicitly, so a test can stop time at the point it
 * needs.
 */
#pragma once

#include "FakeTranscriber.h"
#include "Platform/Fake/FakeAudioInput.h"
#include "Platform/Fake/FakeSpeechEngine.h"
#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Recording/RecordingCoordinator.h"
#include "Quillvox/Services/Speech/LocalSpeechEngine.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <future>

namespace QuillvoxTesting {

using namespace Quillvox;

// Lets a number of writes of "thoughts.json" pass and then refuses a number of them, as a disk
// that fills up for a moment would.
class FlakyFileManager : public QuillvoxTesting::RefusingFileManager {
public:
    // Replaces any counts left from before. With (1, 2) the next write of the list passes, the two
    // after it are refused and the fourth passes again.
    void refuseListWrites(int passing, int refused)
    {
        m_passing = passing;
        m_refused = refused;
    }
    std::optional<StoreError> writeAtomically(const QString& path, const QByteArray& data) override
    {
        // The slash makes the whole file name match. Once no refusals are left, passing writes are
        // no longer counted.
        if (m_refused > 0 && path.endsWith(QLatin1String("/thoughts.json"))) {
            if (m_passing > 0) {
                --m_passing;
            } else {
                --m_refused;
                // Returns without reaching the base class, so the file on disk keeps its old
                // content.
                return StoreError::file(QStringLiteral("No space left on device"));
            }
        }
        return RefusingFileManager::writeAtomically(path, data);
    }

private:
    int m_passing = 0;
    int m_refused = 0;
};

// A recording coordinator over a real store, recorder and audio files, a scripted microphone, a
// fake transcriber and a preparation the test holds or fails; its callbacks are logged in `events`.
class RecordingCoordinatorTest : public QuillvoxTesting::StoreFixture {
protected:
    void SetUp() override
    {
        // Must come before open(), which hands the file manager to the store.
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
                // Kept before the session is made, so that tests can speak through
                // liveUpdates.last() without the speech engine.
                liveUpdates.append(update);
                return LiveSpeechSession::create(
                    speechWorker, QStringLiteral("/models/en"), locale, update, warning);
            },
            nullptr, nullptr };
        coordinator
            = std::make_unique<RecordingCoordinator>(*model, *store, *recorder, transcriber, services);
        coordinator->prepareCapture = [this](std::function<void(std::optional<QString>)> done) {
            // Counted before the branch, so held preparations are included.
            ++preparations;
            // A held callback keeps the start waiting until the test calls heldPreparation.
            // Otherwise the answer comes at once, within this call, and an empty error means
            // success.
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
        // A job still waiting on the promise would keep the capture queue blocked while the
        // recorder is destroyed.
        if (heldCapture)
            heldCapture->set_value();
        // Goes before the recorder because it holds a reference to it.
        coordinator.reset();
        recorder.reset();
    }

    void start() { coordinator->start(QLocale(QStringLiteral("en_US"))); }
    bool is(CaptureState::Case c) const { return model->captureState().is(c); }
    void record()
    {
        start();
        // A failed ASSERT returns from this helper only, so the calling test carries on after a
        // timeout.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return is(CaptureState::Case::recording); }));
    }
    void deliver(float value, int frames = 4800)
    {
        const std::vector<float> samples(static_cast<size_t>(frames), value);
        // Runs on the capture queue and returns once the samples are handed over. While
        // holdCaptureQueue() is in force it would wait behind the blocked job.
        recorder->hardware().queue().runAndWait([&] { input.deliver(samples); });
    }
    // Keeps the capture queue busy, so that a recorder start stays in flight until released.
    void holdCaptureQueue()
    {
        heldCapture.emplace();
        // A shared future can be copied, so the job owns its copy and does not touch heldCapture,
        // which is reset on release.
        auto released = heldCapture->get_future().share();
        recorder->hardware().queue().post([released] { released.wait(); });
    }
    void releaseCaptureQueue()
    {
        // The value is set before the reset, since destroying an unset promise would leave an
        // error in the future instead.
        heldCapture->set_value();
        heldCapture.reset();
    }
    // Returns a copy that shows the thought as it is now; ask again after a change.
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
        // A new name for each call, so several thoughts can be queued without sharing an audio
        // file.
        const QString path = audioFile(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".caf");
        QuillvoxTesting::writeRecording(path, 4800);
        return store->beginThought(path, 0.1, QLocale(QStringLiteral("en_US"))).value();
    }

    // Where the next open() reads the thoughts; none reads them at once.
    Platform::SerialQueue* storeReader = nullptr;
    // Kept under its own type so that tests can call refuseListWrites(); the store uses the same
    // object through files.
    std::shared_ptr<FlakyFileManager> flaky = std::make_shared<FlakyFileManager>();
    Platform::FakeAudioInput input;
    Platform::FakeSpeechEngine engine;
    Platform::SndfileAudioFiles audioFiles;
    // Declared after the engine and the audio files, which it is built from.
    LocalSpeechEngine speechWorker { engine, audioFiles };
    FakeTranscriber transcriber;
    std::unique_ptr<ThoughtStore> store;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<AudioRecorder> recorder;
    std::unique_ptr<RecordingCoordinator> coordinator;

    bool liveWordsAvailable = true;
    // One entry for each live session asked for while live words are available, the newest last.
    QList<LiveSpeechSession::Update> liveUpdates;
    bool holdPreparation = false;
    std::optional<QString> preparationError;
    std::function<void(std::optional<QString>)> heldPreparation;
    int preparations = 0;
    std::optional<std::promise<void>> heldCapture;

    QStringList events;
    // Copies made when the callback ran. Later changes to a thought show up only through stored().
    QList<Thought> savedThoughts;
    QList<Thought> readyThoughts;
    QList<QUuid> discardedIDs;
};

} // namespace QuillvoxTesting
