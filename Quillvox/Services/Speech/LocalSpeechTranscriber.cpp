/*
 * Runs one transcription at a time through the model store and reports it to the caller's
 * completion. Each call takes a generation number, and a cancel moves the number on, so a result
 * that arrives afterwards is replaced by a cancellation.
 */
#include "Quillvox/Services/Speech/LocalSpeechTranscriber.h"

#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"

LocalSpeechTranscriber::LocalSpeechTranscriber(LocalSpeechModelStore& models, QObject* parent)
    : QObject(parent)
    , m_models(&models)
{
}

void LocalSpeechTranscriber::transcribe(const QString& filePath, const QLocale& locale, Completion completion)
{
    if (m_active) {
        completion(SpeechFailure::local(LocalSpeechError::busy()));
        return;
    }
    if (auto unsupported = LocalSpeechLanguage::validate(locale)) {
        completion(*unsupported);
        return;
    }
    if (!m_models) {
        completion(SpeechFailure::local(LocalSpeechError::needsDownload()));
        return;
    }
    const auto call = m_generation.advance();
    // A cancelled token can't serve again, so each call gets a fresh one.
    m_cancel = Platform::CancellationToken();
    // Set before the store is called, because the store may answer at once and the callback clears
    // it.
    m_active = true;
    QPointer<LocalSpeechTranscriber> self(this);
    m_models->transcribe(filePath, locale, m_cancel, [self, call, completion](SpeechResult<QString> result) {
        if (!self)
            return;
        // Cleared before the completion runs, so the completion can start the next transcription
        // without getting `busy`.
        self->m_active = false;
        // A cancel() since this call started wins over any text that arrived after it.
        if (!self->m_generation.isCurrent(call))
            return completion(SpeechFailure::cancellation());
        completion(result);
    });
}

void LocalSpeechTranscriber::cancel()
{
    // When idle this affects no later call, as transcribe() takes a new number of its own.
    m_generation.advance();
    if (m_active)
        m_cancel.cancel();
}

void LocalSpeechTranscriber::prewarmIfInstalled()
{
    if (m_models)
        m_models->prewarmIfInstalled();
}
