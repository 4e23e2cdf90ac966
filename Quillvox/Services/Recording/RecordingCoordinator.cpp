/*
 * Takes a dictation from the request to a stored thought. start() posts arm(), which leads through
 * prepareCapture(), prepared() and beginCapture() to the recorder, whose answer arrives in
 * captureStartAnswered(). stop() hands the result to acceptRecording(), which stores it and queues
 * its transcription, and finished() reports the outcome. Since most steps answer later, an attempt
 * token marks which start is current, and a live generation does the same for the live words. The
 * model's capture state decides which calls are accepted.
 */
#include "Quillvox/Services/Recording/RecordingCoordinator.h"

#include "Platform/MainThread.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"
#include "Quillvox/Services/Speech/SpeechLatencyTrace.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

namespace Quillvox {

Q_LOGGING_CATEGORY(lcRecording, "com.larkwen.quillvox.recording", QtInfoMsg)

RecordingCoordinator::RecordingCoordinator(AppModel& model, ThoughtStore& store, AudioRecorder& recorder,
    TranscriptionService& transcriber, Services services, QObject* parent)
    : QObject(parent)
    , m_model(model)
    , m_store(store)
    , m_recorder(recorder)
    , m_services(std::move(services))
    , m_finalization(std::make_unique<ThoughtFinalizationQueue>(
          store, transcriber, m_services.audioFiles, m_services.latency))
{
    // The handlers below are held by other objects or run later, so they go through guarded
    // pointers and do nothing once the model or this object is gone.
    QPointer<AppModel> weakModel(&model);
    QPointer<RecordingCoordinator> self(this);
    m_finalization->onChange = [weakModel](const QList<QUuid>& ids) {
        if (weakModel)
            weakModel->setPendingTranscriptionIDs(ids);
    };
    m_finalization->onFinished = [self](const QUuid& id, const std::optional<StoreError>&) {
        if (self)
            self->finished(id);
    };
    m_recorder.onLevel = [weakModel](double level) {
        if (weakModel)
            weakModel->setAudioLevel(level);
    };
    // A lost microphone ends the recording through the normal stop; the result then carries
    // the recorder's message.
    m_recorder.onFailure = [self] {
        if (self)
            self->stop();
    };
}

RecordingCoordinator::~RecordingCoordinator()
{
    m_preparation.reset();
    m_preparationID.reset();
    if (m_liveSession)
        m_liveSession->stop();
    // The recorder is only referenced here, not owned, so its handlers must not be left pointing
    // at a coordinator that is going away.
    m_recorder.onAudioBuffer = nullptr;
    m_recorder.onLevel = nullptr;
    m_recorder.onFailure = nullptr;
}

// --- starting ---

void RecordingCoordinator::start(const QLocale& locale)
{
    if (m_model.captureState().is(CaptureState::Case::recording))
        return;
    // The second flag covers an attempt withdrawn while the microphone was starting: m_preparation
    // is already empty, but the recorder has not answered yet.
    if (m_preparation || m_hardwareStarting)
        return;
    if (m_model.captureState().is(CaptureState::Case::saving)) {
        m_model.setTransientMessage(kFinishingMessage);
        return;
    }
    m_model.setTransientMessage(std::nullopt);
    // Each attempt gets its own token, by which the later steps tell whether they still belong to
    // the current start.
    const QUuid token = QUuid::createUuid();
    m_preparationID = token;
    m_model.setCaptureState(CaptureState::arming());
    const Platform::CancellationToken task;
    m_preparation = Attempt { token, task };

    QPointer<RecordingCoordinator> self(this);
    // Posted and not called directly, so a stop() that comes first can withdraw the attempt before
    // any preparation is done.
    Platform::postTo(this, [self, token, locale, task] {
        if (self)
            self->arm(token, locale, task);
    });
}

void RecordingCoordinator::arm(
    const QUuid& token, const QLocale& locale, const Platform::CancellationToken& task)
{
    // Withdrawn before it began: the preparation (cues, muting, model) is not set up at all.
    if (task.isCancelled() || !isCurrentAttempt(token))
        return;
    QPointer<RecordingCoordinator> self(this);
    // Only the first answer counts. The flag is shared because copies of the callback must see the
    // same value.
    auto answered = std::make_shared<bool>(false);
    prepareCapture([self, token, locale, task, answered](std::optional<QString> error) {
        if (*answered || !self)
            return;
        *answered = true;
        self->prepared(token, locale, task, error);
    });
}

void RecordingCoordinator::prepared(const QUuid& token, const QLocale& locale,
    const Platform::CancellationToken& task, const std::optional<QString>& error)
{
    if (!isCurrentAttempt(token))
        return;
    if (error) {
        m_preparation.reset();
        m_preparationID.reset();
        onPreparationCancelled();
        // A cancelled preparation returns to idle without a message; only a real error is shown.
        if (task.isCancelled()) {
            m_model.setCaptureState(CaptureState::idle());
        } else {
            m_model.setCaptureState(CaptureState::failed(*error));
            m_model.setTransientMessage(*error);
        }
        return;
    }
    if (task.isCancelled())
        return;
    // Set before the recorder is asked, because captureStartAnswered() clears it.
    m_hardwareStarting = true;
    beginCapture(locale, token, task);
}

void RecordingCoordinator::beginCapture(
    const QLocale& locale, const QUuid& token, const Platform::CancellationToken& task)
{
    // Kept for stop() and cancel(), which store the thought in the language the recording was
    // started with.
    m_currentLocale = locale;
    m_model.setLiveTranscript(QString());
    // Text posted by an earlier session carries an older generation and is dropped when it
    // arrives.
    m_liveGeneration = QUuid::createUuid();
    const QUuid generation = m_liveGeneration;

    if (m_services.liveSpeech) {
        QPointer<RecordingCoordinator> self(this);
        // Runs on the live-words queue; the text is shown only while this capture records.
        auto update = [self, generation](const QString& text) {
            Platform::postToMain([self, generation, text] {
                if (self && self->m_liveGeneration == generation
                    && self->m_model.captureState().is(CaptureState::Case::recording)) {
                    // Once a recording, for whoever follows a dictation in the log.
                    if (self->m_model.liveTranscript().isEmpty() && !text.isEmpty())
                        qCDebug(lcRecording, "Live words shown");
                    self->m_model.setLiveTranscript(text);
                }
            });
        };
        // A pause of the live words is not shown: the recording goes on regardless.
        auto warning = [](const QString& reason) {
            qCDebug(lcRecording).noquote() << QStringLiteral("Live words stopped: %1").arg(reason);
        };
        // The session is created before the recorder starts, so that the first buffers can already
        // reach it.
        auto created = m_services.liveSpeech(locale, std::move(update), std::move(warning));
        if (created.ok()) {
            m_liveSession = created.value();
            // The recorder's handler must not keep the session alive after stopLivePreview() or
            // finishLivePreview() has released it.
            std::weak_ptr<LiveSpeechSession> weak = m_liveSession;
            m_recorder.onAudioBuffer
                = [weak](const float* interleaved, qint64 frames, int channels, double rate) {
                      if (auto session = weak.lock())
                          session->append(interleaved, frames, channels, rate);
                  };
        } else {
            // Live words are optional; without them the recording starts all the same.
            qCDebug(lcRecording).noquote()
                << QStringLiteral("Recording without live words: %1").arg(created.failure().message());
        }
    }

    QPointer<RecordingCoordinator> self(this);
    // The first callback may refuse the capture by returning a text; the second receives the
    // outcome, a URL or an error.
    m_recorder.start(
        m_store.audioDirectory(),
        [self, locale](const QString& url) -> std::optional<QString> {
            if (!self)
                return QStringLiteral("The recording was cancelled.");
            return self->beforeStart(url, locale);
        },
        [self, token, task](AudioRecorder::StartOutcome outcome) {
            if (self)
                self->captureStartAnswered(token, task, outcome);
        });
}

// A capture is journalled before any audio is written; a store that could not load refuses it
// so that nothing is recorded that could not be kept.
std::optional<QString> RecordingCoordinator::beforeStart(const QString& url, const QLocale& locale)
{
    if (const auto& loadError = m_store.loadError())
        return loadError->description;
    auto entry = m_store.captureJournal().prepare(url, locale, m_services.clock.wallNow());
    if (!entry)
        return entry.error().description;
    // The session learns the file's path only once the journal has accepted it, so a refused
    // capture is never announced.
    if (m_liveSession)
        m_liveSession->recordsInto(url);
    return std::nullopt;
}

void RecordingCoordinator::captureStartAnswered(
    const QUuid& token, const Platform::CancellationToken& task, const AudioRecorder::StartOutcome& outcome)
{
    // Cleared for each outcome, even that of a withdrawn attempt; otherwise start() would refuse
    // from then on.
    m_hardwareStarting = false;
    if (outcome.url) {
        if (!task.isCancelled() && isCurrentAttempt(token)) {
            if (m_services.startup)
                m_services.startup->mark(QStringLiteral("audioReady"));
            onCaptureStarted();
            const QDateTime startDate = m_services.clock.wallNow();
            m_model.setElapsed(0);
            m_model.setCaptureState(CaptureState::recording(startDate));
            startElapsedTimer(startDate);
        } else {
            // Withdrawn while the microphone was starting.
            m_recorder.cancel();
            stopLivePreview();
        }
    } else if (isCurrentAttempt(token)) {
        onPreparationCancelled();
        stopLivePreview();
        m_model.setCaptureState(CaptureState::failed(outcome.error));
        m_model.setTransientMessage(outcome.error);
    } else {
        // The attempt was withdrawn and the start failed as well. The capture state is left alone,
        // since cancelPreparation() has already set it.
        stopLivePreview();
    }
    // Once the attempt is cleared, stop() finds no preparation to cancel and goes on to save the
    // recording.
    if (isCurrentAttempt(token)) {
        m_preparation.reset();
        m_preparationID.reset();
    }
}

void RecordingCoordinator::startElapsedTimer(const QDateTime& start)
{
    QPointer<RecordingCoordinator> self(this);
    // Computed from the start time on each tick and not by adding up ticks, so late ticks cause no
    // drift: 2300 ms after the start shows 2.3.
    m_elapsedTimer = m_services.clock.repeating(std::chrono::milliseconds(100), [self, start] {
        if (self)
            self->m_model.setElapsed(start.msecsTo(self->m_services.clock.wallNow()) / 1000.0);
    });
}

void RecordingCoordinator::stopLivePreview()
{
    // Changed first, so that text already posted is no longer shown. The transcript in the model
    // stays, because acceptRecording() and saveFailed() still read it.
    m_liveGeneration = QUuid::createUuid();
    if (m_liveSession) {
        m_liveSession->stop();
        m_liveSession.reset();
    }
    m_recorder.onAudioBuffer = nullptr;
}

void RecordingCoordinator::finishLivePreview()
{
    m_liveGeneration = QUuid::createUuid();
    // The capture has stopped, so every buffer it wrote has reached the session: the stream's
    // text of the whole recording can be finished for its transcription.
    if (m_liveSession) {
        m_liveSession->finish();
        m_liveSession.reset();
    }
    m_recorder.onAudioBuffer = nullptr;
}

bool RecordingCoordinator::cancelPreparation()
{
    // The return value tells stop() whether there was an attempt to withdraw; if not, nothing has
    // been touched.
    if (!m_preparation)
        return false;
    // Copied out because m_preparation is reset before the task is cancelled.
    const Platform::CancellationToken task = m_preparation->task;
    // The token goes first, so that the withdrawn attempt can no longer write a state.
    m_preparation.reset();
    m_preparationID.reset();
    task.cancel();
    if (const auto url = m_recorder.currentCaptureURL())
        m_store.discardPendingCapture(*url);
    m_recorder.cancel();
    stopLivePreview();
    onPreparationCancelled();
    m_model.setCaptureState(CaptureState::idle());
    return true;
}

// --- stopping ---

void RecordingCoordinator::stop()
{
    // Stopping while still arming withdraws the attempt; there is no recording to save yet.
    if (cancelPreparation())
        return;
    if (!m_model.captureState().is(CaptureState::Case::recording))
        return;
    m_elapsedTimer.reset();
    // Set before the recorder is stopped: a second stop(), such as one from the recorder's failure
    // handler, then returns early, and start() answers with the finishing message.
    m_model.setCaptureState(CaptureState::saving());
    // Taken before the recorder stops, so the measured latency includes closing the file.
    const Platform::MonotonicTime stoppedAt = m_services.clock.monotonicNow();
    QString stopError;
    const auto result = m_recorder.stop(&stopError);
    // Only a clean recording has its live text finished; after an error the session is just
    // stopped.
    if (result && !result->errorMessage)
        finishLivePreview();
    else
        stopLivePreview();
    std::optional<QString> failure;
    if (!result) {
        failure = stopError;
    } else if (m_store.isLoading()) {
        // A dictation that ends before the thoughts are read is kept once they are, beside them;
        // its recording is safe in the journal meanwhile.
        const AudioRecorder::Result recorded = *result;
        // The result is captured by value because the callback can run after stop() has returned.
        // Until then the state stays at saving, and any failure is reported from the callback.
        m_store.whenLoaded(this, [this, recorded, stoppedAt] {
            if (const auto late = acceptRecording(recorded, stoppedAt))
                fail(*late);
        });
    } else {
        failure = acceptRecording(*result, stoppedAt);
    }
    if (failure)
        fail(*failure);
    // Called after success and failure alike, and also while the result is still waiting for the
    // store.
    onCaptureStopped();
}

void RecordingCoordinator::fail(const QString& reason)
{
    stopLivePreview();
    qCWarning(lcRecording).noquote() << QStringLiteral("Quillvox recording failed: %1").arg(reason);
    m_model.setCaptureState(CaptureState::failed(reason));
    m_model.setTransientMessage(reason);
}

// Returns a text only when the caller has to report it through fail(). An error of the recording
// itself is shown here, and then nothing is returned.
std::optional<QString> RecordingCoordinator::acceptRecording(
    const AudioRecorder::Result& result, std::optional<Platform::MonotonicTime> stoppedAt)
{
    // Each new recording is also a chance to write the failures that could not be stored before.
    settleUnfinishedFailures();
    auto begun = m_store.beginThought(result.url, result.duration, m_currentLocale);
    if (!begun)
        return begun.error().description;
    const Thought thought = begun.value();
    if (stoppedAt && m_services.latency)
        m_services.latency->begin(thought.id, *stoppedAt);

    const QString live = m_model.liveTranscript();
    // The live words are stored before the transcription is queued, so they are on record if it
    // yields nothing. Text of only whitespace is not worth keeping.
    if (!live.trimmed().isEmpty()) {
        if (auto error = m_store.preservePreview(thought.id, live))
            return saveFailed(thought, ThoughtFinalizationQueue::failureText(*error), error->description);
    }

    // A recording cut short, for instance by a lost microphone, is kept as a failed thought with
    // its live words and is not queued.
    if (result.errorMessage) {
        if (auto error = m_store.markFailed(thought.id, *result.errorMessage, live))
            return saveFailed(thought, *result.errorMessage, error->description);
        m_model.setCaptureState(CaptureState::idle());
        m_model.setTransientMessage(*result.errorMessage);
        // Read again because markFailed() changed the stored thought and the local copy is from
        // before; the copy serves only if the thought cannot be found.
        const Thought current = storedThought(thought.id).value_or(thought);
        onThoughtSaved(current);
        onThoughtReady(current);
        return std::nullopt;
    }

    m_model.setCaptureState(CaptureState::idle());
    onThoughtSaved(thought);
    const auto queued = m_finalization->enqueue(thought, result.url);
    // When the queue has taken the thought, finished() reports it as ready later. Otherwise it is
    // reported here at once, and a queue error is also returned, which turns the idle state into
    // failed.
    if (queued && queued.value())
        return std::nullopt;
    onThoughtReady(storedThought(thought.id).value_or(thought));
    if (!queued)
        return queued.error().description;
    return std::nullopt;
}

// The thought was written as "transcribing" but the next step could not be written. Left so, it
// would never be queued and could not be retried until the next start; it is failed instead,
// with its audio kept, and reported like any thought that ended without text.
std::optional<QString> RecordingCoordinator::saveFailed(
    const Thought& thought, const QString& message, const QString& reason)
{
    const QString live = m_model.liveTranscript();
    if (auto error = m_store.markFailed(thought.id, message, live)) {
        // Remembered with its message and live words, so that settleUnfinishedFailures() can try
        // the same write again.
        m_unsettled.insert(thought.id, UnsettledFailure { message, live });
        qCWarning(lcRecording).noquote()
            << QStringLiteral("Quillvox could not mark a thought failed: %1").arg(error->description);
    }
    const Thought current = storedThought(thought.id).value_or(thought);
    onThoughtSaved(current);
    onThoughtReady(current);
    // The thought keeps `message`, while the caller shows `reason`, the storage error.
    return reason;
}

// Goes through the remembered failures and drops each one that is settled; the others wait for the
// next recording or the next finished thought.
void RecordingCoordinator::settleUnfinishedFailures()
{
    const QList<QUuid> queued = m_finalization->ids();
    for (auto it = m_unsettled.begin(); it != m_unsettled.end();) {
        const auto thought = storedThought(it.key());
        // The order matters: markFailed() is tried only if the thought still exists, is still
        // transcribing and is not queued. A finished text or a running retry is therefore never
        // overwritten, and only a write without an error counts as settled.
        const bool settled = !thought || thought->state != ThoughtState::transcribing
            || queued.contains(it.key()) || !m_store.markFailed(it.key(), it->message, it->partialTranscript);
        it = settled ? m_unsettled.erase(it) : std::next(it);
    }
}

std::optional<Thought> RecordingCoordinator::storedThought(const QUuid& id) const
{
    for (const Thought& thought : m_store.thoughts()) {
        if (thought.id == id)
            return thought;
    }
    return std::nullopt;
}

void RecordingCoordinator::finished(const QUuid& id)
{
    // A thought leaving the queue is another occasion to retry the failures left over.
    settleUnfinishedFailures();
    if (const auto thought = storedThought(id)) {
        onThoughtReady(*thought);
        return;
    }
    // Found silent and deleted by the queue, or deleted by the user meanwhile.
    QSet<QUuid> placing = m_model.autoPlacingThoughtIDs();
    placing.remove(id);
    m_model.setAutoPlacingThoughtIDs(placing);
    if (m_services.latency)
        m_services.latency->finish(id, false);
    onThoughtDiscarded(id);
}

// --- discarding, quitting, retrying ---

void RecordingCoordinator::discardActiveRecording()
{
    cancelPreparation();
    // Read after cancelPreparation(), which sets the state to idle. A withdrawn attempt has
    // already had onPreparationCancelled(), so onCaptureStopped() is left for a capture that was
    // really recording.
    const bool wasRecording = m_model.captureState().is(CaptureState::Case::recording);
    m_elapsedTimer.reset();
    stopLivePreview();
    if (const auto url = m_recorder.currentCaptureURL())
        m_store.discardPendingCapture(*url);
    m_recorder.cancel();
    m_model.clearReceipt();
    m_model.setTransientMessage(std::nullopt);
    m_model.setFeedbackSymbol(std::nullopt);
    m_model.setAudioLevel(0);
    m_model.setElapsed(0);
    m_model.setLiveTranscript(QString());
    m_model.setCaptureState(CaptureState::idle());
    if (wasRecording)
        onCaptureStopped();
}

// Ends everything for a quit. A running recording is stored as a failed thought instead of being
// queued for transcription. With `discard` it is archived as well and its ID returned; in all
// other cases the result is empty.
std::optional<QUuid> RecordingCoordinator::cancel(bool discard)
{
    cancelPreparation();
    std::optional<QUuid> resultID;
    const bool wasRecording = m_model.captureState().is(CaptureState::Case::recording);
    m_elapsedTimer.reset();
    if (wasRecording && m_recorder.isRecording()) {
        // Whatever goes wrong here, the quit goes on.
        if (const auto result = m_recorder.stop()) {
            auto begun = m_store.beginThought(result->url, result->duration, m_currentLocale);
            if (begun) {
                const QUuid id = begun.value().id;
                // The recorder's own error takes precedence over the quit message, and the live
                // words so far are kept with the thought.
                m_store.markFailed(id, result->errorMessage.value_or(kQuitMessage), m_model.liveTranscript());
                if (discard) {
                    m_store.archive(id, {});
                    resultID = id;
                }
            }
        }
    }
    stopLivePreview();
    m_recorder.cancel();
    m_model.setTransientMessage(std::nullopt);
    m_model.setFeedbackSymbol(std::nullopt);
    m_model.setAudioLevel(0);
    m_model.setElapsed(0);
    m_model.setCaptureState(CaptureState::idle());
    if (wasRecording)
        onCaptureStopped();
    return resultID;
}

void RecordingCoordinator::retry(const Thought& thought)
{
    const auto path = m_store.audioPath(thought);
    // The path may still be on record after the file is gone, so the file itself is checked.
    // Without it the thought is marked failed with the message that its audio is gone.
    if (path && QFileInfo(*path).isFile()) {
        const auto queued = m_finalization->enqueue(thought, *path);
        // Only a queue error is shown to the user; the thought itself is not changed here.
        if (!queued)
            m_model.setTransientMessage(queued.error().description);
        return;
    }
    m_store.markFailed(thought.id, kAudioGoneMessage);
}

} // namespace Quillvox
