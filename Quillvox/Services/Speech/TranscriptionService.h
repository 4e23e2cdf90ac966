#pragma once

#include "Quillvox/Services/Speech/SpeechFailure.h"

#include <QLocale>
#include <QString>
#include <functional>

// How the final-transcription queue turns a finished recording into text, whatever does the
// work. The completion runs on the main thread with the recognised text or the failure whose
// message the user sees; the caller trims the text and treats an empty one as no speech.
class TranscriptionService {
public:
    using Completion = std::function<void(SpeechResult<QString>)>;

    virtual ~TranscriptionService() = default;
    virtual void transcribe(const QString& filePath, const QLocale& locale, Completion completion) = 0;
    // Ends the transcription in progress, if any: its completion reports a cancellation.
    virtual void cancel() = 0;
};
