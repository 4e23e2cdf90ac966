#pragma once

#include "Platform/Clock.h"
#include "Platform/Generation.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Services/Recording/AudioRecorder.h"
#include "Quillvox/Services/Speech/LiveSpeechSession.h"
#include "Quillvox/Services/Speech/SpeechFailure.h"
#include "Quillvox/Services/Speech/ThoughtFinalizationQueue.h"

#include <QHash>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

class CaptureStartupTrace;
class SpeechLatencyTrace;
class TranscriptionService;

namespace Platform {
class AudioFiles;
}

namespace Quillvox {

class AppModel;
class ThoughtStore;

// Runs the dictations, one attempt at a time: arms a recording through the preparation the
// program supplies, starts live words and the microphone (journalled before the first sample),
// publishes progress into the model and, on stop, turns the recording into a thought for the
// finalization queue. Stale asynchronous results are dropped by tokens: the attempt's token for
// the preparation and the recorder start, the live generation for live words. Main thread.
class RecordingCoordinator : public QObject {
    Q_OBJECT
public:
    // Creates the live words of one capture; fails for a language without them.
    using LiveSpeechFactory = std::function<SpeechResult<std::shared_ptr<LiveSpeechSession>>(
        const QLocale& locale, LiveSpeechSession::Update update, LiveSpeechSession::Warning warning)>;
    // Runs before every capture and answers through `done`, once: nothing, or the reason that
    // ends the attempt.
    using PrepareCapture = std::function<void(std::function<void(std::optional<QString> error)> done)>;

    // What the coordinator uses besides the model, the store, the recorder and the transcriber.
    struct Services {
        Platform::Clock& clock;
        // Read by the silence check of failed transcriptions.
        Platform::AudioFiles& audioFiles;
        LiveSpeechFactory liveSpeech; // none: no live words
        SpeechLatencyTrace* latency = nullptr;
        CaptureStartupTrace* startup = nullptr;
    };

    static inline const QString kFinishingMessage = QStringLiteral("Finishing your last thought…");
    static inline const QString kQuitMessage = QStringLiteral("Recording stopped. Audio saved for retry.");
    static inline const QString kAudioGoneMessage
        = QStringLiteral("The original audio is no longer available.");

    RecordingCoordinator(AppModel& model, ThoughtStore& store, AudioRecorder& recorder,
        TranscriptionService& transcriber, Services services, QObject* parent = nullptr);
    ~RecordingCoordinator() override;

    // Begins an attempt. Refused silently while recording or while an attempt or a recorder
    // start runs; while saving the refusal is told.
    void start(const QLocale& locale);
    // Withdraws an arming attempt, or stops the recording and saves it as a thought.
    void stop();
    // Throws the attempt or the recording away, its audio and journal entry with it.
    void discardActiveRecording();
    // At quit: a running recording is kept as a failed thought for a retry; with `discard` it is
    // also archived and its id is answered.
    std::optional<QUuid> cancel(bool discard);
    // Queues a thought's saved audio for transcription again.
    void retry(const Thought& thought);

    ThoughtFinalizationQueue& finalization() { return *m_finalization; }
    // An attempt is under way (arming, or its recorder starting).
    bool isPreparing() const { return m_preparation.has_value(); }
    bool isHardwareStarting() const { return m_hardwareStarting; }
    const QLocale& currentLocale() const { return m_currentLocale; }

    PrepareCapture prepareCapture
        = [](std::function<void(std::optional<QString>)> done) { done(std::nullopt); };
    std::function<void()> onPreparationCancelled = [] {};
    std::function<void()> onCaptureStopped = [] {};
    std::function<void()> onCaptureStarted = [] {};
    std::function<void(const Thought&)> onThoughtSaved = [](const Thought&) {};
    std::function<void(const QUuid&)> onThoughtDiscarded = [](const QUuid&) {};
    std::function<void(const Thought&)> onThoughtReady = [](const Thought&) {};

private:
    struct Attempt {
        QUuid token;
        Platform::CancellationToken task;
    };
    // A thought that could not be marked failed when its save went wrong; marked at the next
    // chance so that it does not stay "transcribing" for the rest of the run.
    struct UnsettledFailure {
        QString message;
        QString partialTranscript;
    };

    void arm(const QUuid& token, const QLocale& locale, const Platform::CancellationToken& task);
    void prepared(const QUuid& token, const QLocale& locale, const Platform::CancellationToken& task,
        const std::optional<QString>& error);
    void beginCapture(const QLocale& locale, const QUuid& token, const Platform::CancellationToken& task);
    void captureStartAnswered(const QUuid& token, const Platform::CancellationToken& task,
        const AudioRecorder::StartOutcome& outcome);
    std::optional<QString> beforeStart(const QString& url, const QLocale& locale);
    std::optional<QString> acceptRecording(
        const AudioRecorder::Result& result, std::optional<Platform::MonotonicTime> stoppedAt);
    std::optional<QString> saveFailed(const Thought& thought, const QString& message, const QString& reason);
    bool cancelPreparation();
    void stopLivePreview();
    void finishLivePreview();
    void startElapsedTimer(const QDateTime& start);
    void finished(const QUuid& id);
    void settleUnfinishedFailures();
    std::optional<Thought> storedThought(const QUuid& id) const;
    bool isCurrentAttempt(const QUuid& token) const { return m_preparationID == token; }
    void fail(const QString& reason);

    AppModel& m_model;
    ThoughtStore& m_store;
    AudioRecorder& m_recorder;
    Services m_services;
    std::unique_ptr<ThoughtFinalizationQueue> m_finalization;
    std::shared_ptr<LiveSpeechSession> m_liveSession;
    QUuid m_liveGeneration = QUuid::createUuid();
    std::unique_ptr<Platform::Timer> m_elapsedTimer;
    QLocale m_currentLocale;
    std::optional<Attempt> m_preparation;
    std::optional<QUuid> m_preparationID;
    bool m_hardwareStarting = false;
    QHash<QUuid, UnsettledFailure> m_unsettled;
};

} // namespace Quillvox
