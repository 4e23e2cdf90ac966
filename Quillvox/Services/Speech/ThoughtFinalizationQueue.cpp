/*
 * Takes saved thoughts through transcription and records each outcome in the store. A job waits in
 * m_pending until advance makes it m_active and run hands it to the transcriber; transcribed, fail
 * and silenceChecked then lead to complete, which frees the place and calls advance again. The
 * asynchronous steps carry the generation token taken when the job became active, and do nothing
 * once it is out of date. Where a store call's answer is tested here, a true value means an error.
 */
#include "Quillvox/Services/Speech/ThoughtFinalizationQueue.h"

#include "Platform/MainThread.h"
#include "Quillvox/Services/Speech/SpeechFailure.h"
#include "Quillvox/Services/Speech/SpeechLatencyTrace.h"
#include "Quillvox/Services/Speech/TranscriptionService.h"
#include "Quillvox/Services/Speech/VerifiedSilence.h"
#include "Quillvox/Store/OutboxCompletionError.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QLocale>
#include <QPointer>
#include <algorithm>

namespace Quillvox {

ThoughtFinalizationQueue::ThoughtFinalizationQueue(ThoughtStore& store, TranscriptionService& transcriber,
    Platform::AudioFiles& audioFiles, SpeechLatencyTrace* latency, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_transcriber(transcriber)
    , m_audioFiles(audioFiles)
    , m_latency(latency)
    , m_silenceQueue(QStringLiteral("com.larkwen.quillvox.silence-check"))
{
}

ThoughtFinalizationQueue::~ThoughtFinalizationQueue()
{
    // Callbacks still on their way find an outdated token or a null QPointer, so nothing more is
    // written to the store.
    m_generation.advance();
    if (m_task)
        m_task->cancel();
}

QList<QUuid> ThoughtFinalizationQueue::ids() const
{
    QList<QUuid> ids;
    if (m_active)
        ids.append(m_active->thought.id);
    for (const Job& job : m_pending)
        ids.append(job.thought.id);
    return ids;
}

StoreResult<bool> ThoughtFinalizationQueue::enqueue(const Thought& thought, const QString& audioPath)
{
    const QList<QUuid> current = ids();
    if (current.contains(thought.id))
        return false;
    // The running job counts too: with one running and 15 waiting, the next thought is marked
    // failed.
    if (current.size() >= kCapacity) {
        if (auto error = m_store.markFailed(thought.id, kQueueFullMessage))
            return *error;
        return false;
    }
    // Marked before it is queued, so a store error leaves the queue as it was.
    if (auto error = m_store.markTranscribing(thought.id))
        return *error;
    m_pending.push_back(Job { thought, audioPath });
    if (m_latency)
        m_latency->mark(SpeechLatencyTrace::Stage::queued, thought.id);
    changed();
    advance();
    return true;
}

// Starts the oldest waiting job unless one is active, so it may be called at any time without
// starting a second.
void ThoughtFinalizationQueue::advance()
{
    if (m_active || m_pending.empty())
        return;
    m_active = m_pending.front();
    m_pending.pop_front();
    m_task = Platform::CancellationToken();
    const auto token = m_generation.current();
    changed();

    // The job starts from the event loop, like any other main-thread task, so that the caller
    // of enqueue never sees the transcription begin inside its own call.
    QPointer<ThoughtFinalizationQueue> self(this);
    // The job is copied into the callback because m_active may be cleared before it runs.
    Platform::postTo(this, [self, job = *m_active, token] {
        if (self)
            self->run(job, token);
    });
}

// The generation moves only in cancelAll and the destructor, so consecutive jobs share a token; it
// tells cancelled work from live work, not one job from the next.
bool ThoughtFinalizationQueue::isCurrent(Platform::Generation::Token token) const
{
    return m_generation.isCurrent(token) && m_task && !m_task->isCancelled();
}

void ThoughtFinalizationQueue::run(const Job& job, Platform::Generation::Token token)
{
    if (!isCurrent(token))
        return;
    if (m_latency)
        m_latency->mark(SpeechLatencyTrace::Stage::finalizationStarted, job.thought.id);
    QPointer<ThoughtFinalizationQueue> self(this);
    m_transcriber.transcribe(job.audioPath, QLocale(job.thought.localeIdentifier),
        [self, job, token](SpeechResult<QString> result) {
            if (!self)
                return;
            if (result.ok())
                self->transcribed(job, token, result.value(), std::nullopt);
            else
                self->transcribed(job, token, std::nullopt, transcriptionError(result.failure()));
        });
}

// Exactly one of `text` and `error` is set; without a text, `error` is read unchecked.
void ThoughtFinalizationQueue::transcribed(const Job& job, Platform::Generation::Token token,
    const std::optional<QString>& text, const std::optional<StoreError>& error)
{
    if (!isCurrent(token))
        return;
    if (!text)
        return fail(job, token, *error);
    // A text of nothing but white space counts as a failure and so goes through the silence check.
    if (text->trimmed().isEmpty())
        return fail(job, token, makeError(OutboxCompletionError::emptyResult));
    // A text the store could not take is handled like a failed transcription.
    if (auto storeError = m_store.finishTranscription(job.thought.id, *text))
        return fail(job, token, *storeError);
    if (m_latency)
        m_latency->mark(SpeechLatencyTrace::Stage::finalTextReady, job.thought.id);
    complete(job, token, std::nullopt);
}

// Decides between keeping the thought as failed and deleting it. A thought with words in the store
// is marked failed straight away; the others wait for the silence check, and the job stays active
// meanwhile, so no other starts.
void ThoughtFinalizationQueue::fail(
    const Job& job, Platform::Generation::Token token, const StoreError& error)
{
    if (!isCurrent(token))
        return;
    const auto& thoughts = m_store.thoughts();
    const auto found = std::find_if(
        thoughts.cbegin(), thoughts.cend(), [&](const Thought& t) { return t.id == job.thought.id; });
    // Words that were kept (the live preview) are never thrown away as silence.
    if (found != thoughts.cend() && !found->transcript.trimmed().isEmpty()) {
        m_store.markFailed(job.thought.id, failureText(error));
        return complete(job, token, error);
    }

    // Reading the whole recording takes a while; it is done off the main thread.
    QPointer<ThoughtFinalizationQueue> self(this);
    const Platform::CancellationToken cancel = *m_task;
    Platform::AudioFiles* files = &m_audioFiles;
    // Works on copies and a plain pointer to the audio files; `self` is tested only back on the
    // main thread, where the queue lives.
    m_silenceQueue.post([self, files, job, token, error, cancel] {
        const bool silent = VerifiedSilence::containsOnlySilence(*files, job.audioPath, cancel);
        Platform::postToMain([self, job, token, error, silent] {
            if (self)
                self->silenceChecked(job, token, error, silent);
        });
    });
}

void ThoughtFinalizationQueue::silenceChecked(
    const Job& job, Platform::Generation::Token token, const StoreError& error, bool silent)
{
    if (!isCurrent(token))
        return;
    if (!silent) {
        m_store.markFailed(job.thought.id, failureText(error));
        return complete(job, token, error);
    }
    // If the deletion fails, the thought stays and is marked with the empty-result message, while
    // the listener gets the original error.
    if (m_store.deleteThought(job.thought.id)) {
        m_store.markFailed(job.thought.id, message(OutboxCompletionError::emptyResult));
        return complete(job, token, error);
    }
    // A deleted silent recording is reported without an error, just like a finished text.
    complete(job, token, std::nullopt);
}

void ThoughtFinalizationQueue::complete(
    const Job& job, Platform::Generation::Token token, const std::optional<StoreError>& error)
{
    if (!m_generation.isCurrent(token))
        return;
    // Cleared before the callbacks, so that ids() no longer holds this thought and onFinished may
    // enqueue it again.
    m_active.reset();
    m_task.reset();
    changed();
    if (onFinished)
        onFinished(job.thought.id, error);
    // Does nothing if a callback has already started the next job.
    advance();
}

void ThoughtFinalizationQueue::cancelAll()
{
    // Advanced before the transcriber is cancelled, so that the cancellation it reports is not
    // taken for a failure of the job.
    m_generation.advance();
    if (m_task)
        m_task->cancel();
    m_transcriber.cancel();
    // The ids are collected while m_active and m_pending are still filled; clearing them first
    // would leave these thoughts marked as transcribing.
    for (const QUuid& id : ids())
        m_store.markFailed(id, kStoppedMessage);
    m_active.reset();
    m_pending.clear();
    m_task.reset();
    changed();
}

void ThoughtFinalizationQueue::changed()
{
    if (onChange)
        onChange(ids());
}

// With the description "No speech", the domain "Quillvox.TranscriptionError" and code 2, the text
// ends in "No speech [Quillvox.TranscriptionError:2]".
QString ThoughtFinalizationQueue::failureText(const StoreError& error)
{
    return QStringLiteral("Audio kept; retry from History. %1 [%2:%3]")
        .arg(error.description, error.domain)
        .arg(error.code);
}

// The first kind that is set decides the domain, so a local speech error wins over a transcription
// error, and either wins over a cancellation.
StoreError ThoughtFinalizationQueue::transcriptionError(const SpeechFailure& failure)
{
    if (failure.localSpeech) {
        return { QStringLiteral("Quillvox.LocalSpeechError"), static_cast<int>(failure.localSpeech->code),
            failure.message() };
    }
    if (failure.transcription) {
        return { QStringLiteral("Quillvox.TranscriptionError"), static_cast<int>(*failure.transcription),
            failure.message() };
    }
    if (failure.cancelled)
        return { QStringLiteral("Quillvox.Cancellation"), 1, failure.message() };
    // The engine's own words; it has no codes of its own.
    return { QStringLiteral("Quillvox.SpeechEngine"), 1, failure.message() };
}

} // namespace Quillvox
