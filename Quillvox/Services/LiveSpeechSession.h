#pragma once

#include "Platform/SerialQueue.h"
#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/SpeechFailure.h"
#include "Quillvox/Services/SpeechTranscriptAccumulator.h"

#include <QLocale>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

// The live words the recorder pill shows while the user dictates: captured audio goes to the
// speech engine's live mode and every result turns into the running text of the whole capture.
// Only a preview — the thought's text comes from the final transcription — and a failure here
// never stops the recording. Recognition runs in segments of at most 45 seconds of audio, or
// up to a settled result; the text of ended segments is carried over.
class LiveSpeechSession {
public:
    using Update = std::function<void(const QString& text)>;
    using Warning = std::function<void(const QString& reason)>;

    static constexpr double kSegmentSeconds = 45;
    static constexpr int kBacklog = 8;

    // `TranscriptionError::unavailable` when the engine does not recognise the locale's language.
    // The model of `modelDirectory` is loaded on the session's queue unless the engine holds one.
    // `update` and `warning` run on the session's queue ("com.larkwen.quillvox.live-speech");
    // the caller moves them to its own thread. `warning` runs at most once, when live words stop
    // for good.
    static SpeechResult<std::shared_ptr<LiveSpeechSession>> create(Platform::SpeechEngine& engine,
        const QString& modelDirectory, const QLocale& locale, Update update, Warning warning);
    ~LiveSpeechSession();
    LiveSpeechSession(const LiveSpeechSession&) = delete;
    LiveSpeechSession& operator=(const LiveSpeechSession&) = delete;

    // One captured buffer (interleaved floats). Any thread; never blocks: with 8 buffers still
    // waiting, live words stop for the rest of the capture.
    void append(const float* interleaved, qint64 frames, int channels, double sampleRate);
    // Any thread; returns at once. No callback runs afterwards.
    void stop();
    // Blocks until the work handed to the queue so far is done (tests, shutdown).
    void drain() { m_queue.drain(); }

private:
    LiveSpeechSession(Platform::SpeechEngine& engine, QString modelDirectory, Update update, Warning warning);

    void beginSegment();
    void process(const std::vector<float>& mono, double sampleRate);
    void handle(const Platform::SpeechRecognition& result);
    void fail(const QString& reason);
    void tearDown();
    QString liveText() const;

    Platform::SpeechEngine& m_engine;
    QString m_modelDirectory;
    Update m_update;
    Warning m_warning;

    std::mutex m_ingressLock;
    bool m_accepting = true;
    std::atomic<int> m_pending { 0 };
    std::atomic<bool> m_stopRequested { false }; // no callback once stop() was called

    // Queue state.
    bool m_streaming = false;
    int m_segment = 0;
    double m_seconds = 0;
    QString m_completed;
    QString m_partial;
    SpeechTranscriptAccumulator m_utterances;
    bool m_stopped = false;

    Platform::SerialQueue m_queue;
};
