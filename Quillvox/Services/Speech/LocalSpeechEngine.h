#pragma once

#include "Platform/Generation.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Services/Speech/SpeechFailure.h"

#include <QHash>
#include <QLocale>
#include <deque>
#include <functional>
#include <vector>

class QObject;

namespace Platform {
class AudioFiles;
class SpeechEngine;
} // namespace Platform

// Holds the speech recogniser, the one model in memory, on its own worker thread: a model
// load, a transcription and the live stream of a recording never run at the same time on it,
// and none blocks the interface. A model, once loaded, stays for the rest of the process, also
// after a new download.
//
// The live stream of a recording leaves its text of the recording here when the capture ends;
// the transcription of that file answers from it when it heard the whole file, and decodes
// the file otherwise (a retry, a stream that fell behind, a recording recovered after a crash).
class LocalSpeechEngine {
public:
    using Prepared = std::function<void(std::optional<SpeechFailure>)>;
    using Transcribed = std::function<void(SpeechResult<QString>)>;
    // What the live stream made of one recording: its text, the frames of the recording it
    // heard, and whether it heard every frame the capture handed it.
    struct StreamTranscript {
        QString path;
        QString text;
        qint64 frames = 0;
        bool complete = false;
    };
    // `estimateFile` keeps the recogniser's normalisation estimate between runs (a file of the
    // program's own, never one in the model's folder, which may be a system package's); empty:
    // the estimate is not kept.
    LocalSpeechEngine(
        Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles, QString estimateFile = {});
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

    // The languages the recogniser knows (fixed by the engine, so any thread may ask).
    QList<QString> languages() const;

    // --- for the live stream of a recording ---
    // Runs `job` on the worker, in turn with loads and transcriptions.
    void post(std::function<void()> job);
    // The recogniser, for the jobs on the worker only.
    Platform::SpeechEngine& recogniser() { return m_engine; }
    // On the worker: loads the model of `directory` unless one is loaded.
    std::optional<QString> loadOnWorker(const QString& directory);
    // On the worker: a stream's outcome for its recording; only the last few are kept.
    void keepStreamTranscript(StreamTranscript transcript);
    // On the worker: keeps the recogniser's normalisation estimate after a recording.
    void storeNormalisation();
    // Blocks until the work posted so far is done (tests).
    void drain() { m_queue.drain(); }

private:
    std::optional<StreamTranscript> takeStreamTranscript(const QString& path);
    SpeechResult<QString> transcribeOnWorker(
        const QString& path, const QLocale& locale, const Platform::CancellationToken& cancel);

    Platform::SpeechEngine& m_engine;
    Platform::AudioFiles& m_audioFiles;
    const QString m_estimateFile;
    // Worker only.
    std::vector<float> m_storedNormalisation;
    std::deque<StreamTranscript> m_streamTranscripts;
    // Last, so that it is joined first: its jobs use the members above.
    Platform::SerialQueue m_queue;
};
