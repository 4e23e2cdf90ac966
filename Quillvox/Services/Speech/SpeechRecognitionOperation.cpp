/*
 * Lets competing threads end one recognition, with m_lock deciding which result counts.
 */
#include "Quillvox/Services/Speech/SpeechRecognitionOperation.h"

#include "Platform/MainThread.h"

SpeechRecognitionOperation::SpeechRecognitionOperation(QObject* context, Completion completion)
    : m_context(context)
    , m_completion(std::move(completion))
{
}

bool SpeechRecognitionOperation::finish(SpeechResult<QString> result)
{
    Completion completion;
    QPointer<QObject> context;
    {
        std::lock_guard lock(m_lock);
        if (m_finished)
            return false;
        m_finished = true;
        // Moved out under the lock, so the completion can be posted at most once and is not held
        // by the operation afterwards.
        completion = std::move(m_completion);
        m_completion = nullptr;
        context = m_context;
    }
    m_cancel.cancel();
    // If the context is already gone the result is dropped, yet the caller still gets true.
    if (completion && context)
        Platform::postTo(context, [completion, result] { completion(result); });
    return true;
}

bool SpeechRecognitionOperation::isFinished() const
{
    std::lock_guard lock(m_lock);
    return m_finished;
}

QString SpeechRecognitionOperation::accept(
    const QString& text, std::optional<double> start, std::optional<double> end, bool settled)
{
    // The same lock guards the accumulator.
    std::lock_guard lock(m_lock);
    return m_utterances.accept(text, start, end, settled);
}
