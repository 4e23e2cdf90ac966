#pragma once

#include "Platform/Generation.h"
#include "Quillvox/Services/Speech/SpeechFailure.h"
#include "Quillvox/Services/Speech/SpeechTranscriptAccumulator.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>

// One recognition of one piece of audio. Several parties may end it — the engine's final
// result or error, the time limit, a cancel — and only the first counts; ending it also stops
// the engine's work.
class SpeechRecognitionOperation {
public:
    using Completion = std::function<void(SpeechResult<QString>)>;

    // `completion` runs on the thread of `context`.
    SpeechRecognitionOperation(QObject* context, Completion completion);

    // Answers whether this was the first result.
    bool finish(SpeechResult<QString> result);
    bool isFinished() const;
    const Platform::CancellationToken& cancelToken() const { return m_cancel; }

    // Feeds one recognition result to the accumulator; answers its text.
    QString accept(const QString& text, std::optional<double> start, std::optional<double> end, bool settled);

private:
    mutable std::mutex m_lock;
    QPointer<QObject> m_context;
    Completion m_completion;
    bool m_finished = false;
    SpeechTranscriptAccumulator m_utterances;
    Platform::CancellationToken m_cancel;
};
