#pragma once

#include "Platform/Generation.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Services/SpeechFailure.h"

#include <QLocale>
#include <functional>

class QObject;

namespace Platform {
class AudioFiles;
class SpeechEngine;
} // namespace Platform

// Holds the speech recogniser on its own worker thread: a model load and a transcription never
// run at the same time, and neither blocks the interface. A model, once loaded, stays for the
// rest of the process, also after a new download.
class LocalSpeechEngine {
public:
    using Prepared = std::function<void(std::optional<SpeechFailure>)>;
    using Transcribed = std::function<void(SpeechResult<QString>)>;

    LocalSpeechEngine(Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles);
    // Waits for the work already posted.
    ~LocalSpeechEngine();
    LocalSpeechEngine(const LocalSpeechEngine&) = delete;
    LocalSpeechEngine& operator=(const LocalSpeechEngine&) = delete;

    // Loads the model of `directory` unless one is loaded. `done` runs on the thread of
    // `context`, and not at all once it is gone.
    void prepare(const QString& directory, QObject* context, Prepared done);
    // Turns a recording into trimmed, non-empty text.
    void transcribe(const QString& path, const QLocale& locale, const Platform::CancellationToken& cancel,
        QObject* context, Transcribed done);

private:
    Platform::SpeechEngine& m_engine;
    Platform::AudioFiles& m_audioFiles;
    Platform::SerialQueue m_queue;
};
