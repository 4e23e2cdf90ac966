#pragma once

#include "Platform/Generation.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Store/StoreError.h"
#include "Quillvox/Store/StoreResult.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <deque>
#include <functional>
#include <optional>

class SpeechLatencyTrace;
class TranscriptionService;
struct SpeechFailure;

namespace Platform {
class AudioFiles;
}

namespace Quillvox {

class ThoughtStore;

// Runs the final transcription of saved thoughts strictly one at a time, oldest first, and
// writes each outcome into the store: the text; or a failure that keeps the audio for a retry;
// or, for a recording proven to hold nothing but silence, the thought's deletion. At most 16
// thoughts wait or run. Main thread; the transcription runs in the transcriber and the silence
// check on a queue of its own.
class ThoughtFinalizationQueue : public QObject {
    Q_OBJECT
public:
    static constexpr int kCapacity = 16;
    static inline const QString kQueueFullMessage
        = QStringLiteral("Transcription queue is full. Your audio is saved; retry from History.");
    static inline const QString kStoppedMessage
        = QStringLiteral("Transcription stopped. Your audio is saved; retry from History.");

    // `latency` may be null (no traces).
    ThoughtFinalizationQueue(ThoughtStore& store, TranscriptionService& transcriber,
        Platform::AudioFiles& audioFiles, SpeechLatencyTrace* latency, QObject* parent = nullptr);
    ~ThoughtFinalizationQueue() override;

    // True when queued; false when refused (already queued, or the queue is full — the thought
    // is then marked failed); the store's error when it cannot mark the thought transcribing.
    StoreResult<bool> enqueue(const Thought& thought, const QString& audioPath);
    // Stops the running job, fails every running and waiting thought and empties the queue. A
    // result that arrives afterwards changes nothing.
    void cancelAll();

    // The running thought first, then the waiting ones in order.
    QList<QUuid> ids() const;
    int capacity() const { return kCapacity; }

    // After every change of `ids()`.
    std::function<void(const QList<QUuid>& ids)> onChange;
    // Once per job that ends, with its error if it failed; never for a cancelled job.
    std::function<void(const QUuid& id, const std::optional<StoreError>& error)> onFinished;

    // The text a failed transcription leaves on its thought.
    static QString failureText(const StoreError& error);
    // A transcriber's failure as an error with domain and code.
    static StoreError transcriptionError(const SpeechFailure& failure);

private:
    struct Job {
        Thought thought;
        QString audioPath;
    };

    void advance();
    void run(const Job& job, Platform::Generation::Token token);
    void transcribed(const Job& job, Platform::Generation::Token token, const std::optional<QString>& text,
        const std::optional<StoreError>& error);
    void fail(const Job& job, Platform::Generation::Token token, const StoreError& error);
    void silenceChecked(
        const Job& job, Platform::Generation::Token token, const StoreError& error, bool silent);
    void complete(const Job& job, Platform::Generation::Token token, const std::optional<StoreError>& error);
    bool isCurrent(Platform::Generation::Token token) const;
    void changed();

    ThoughtStore& m_store;
    TranscriptionService& m_transcriber;
    Platform::AudioFiles& m_audioFiles;
    SpeechLatencyTrace* m_latency;
    std::deque<Job> m_pending;
    std::optional<Job> m_active;
    // Set exactly while a job is active: cancelling it drops the job's outcome.
    std::optional<Platform::CancellationToken> m_task;
    Platform::Generation m_generation;
    // Last: goes first, so a silence check still running finishes before the rest goes.
    Platform::SerialQueue m_silenceQueue;
};

} // namespace Quillvox
