#pragma once

#include "Platform/SpeechEngine.h"
#include "Quillvox/Services/Speech/SpeechFailure.h"
#include "Quillvox/Services/Speech/SpeechTranscriptAccumulator.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class LocalSpeechEngine;

// The live stream of one recording: the captured audio goes to the speech engine as it comes,
// and every result turns into the running text of the whole capture that the recorder pill
// shows. When the capture ends with all of its audio handed over, the stream's text of the
// recording is left with the engine, so that the recording's transcription need not decode the
// file again; a failure here never stops the recording (the file is then decoded as usual).
// Recognition runs in segments of at most 45 seconds of audio, or up to a settled result; the
// text of ended segments is carried over.
//
// The work runs on the engine's worker, in turn with model loads and file transcriptions.
// Audio that arrives while the worker is busy with those (the model still loading, say), while
// it settles an utterance at a pause, or while a loaded machine slows the decoding, waits and
// is decoded afterwards: the stream works its backlog off from where it is, and at the end of
// the capture only what still waits remains to be decoded. Only a stream that would have to
// hold more than `kHeldSeconds` of audio gives up (the file is then decoded as usual).
class LiveSpeechSession : public std::enable_shared_from_this<LiveSpeechSession> {
public:
    using Update = std::function<void(const QString& text)>;
    using Warning = std::function<void(const QString& reason)>;

    static constexpr double kSegmentSeconds = 45;
    // Audio kept while the worker is busy elsewhere; a stream that would need more gives up.
    static constexpr double kHeldSeconds = 60;
    // Audio waiting behind a buffer that makes the stream count as fallen behind.
    static constexpr double kBehindSeconds = 1;

    // `TranscriptionError::unavailable` when the engine does not recognise the locale's language.
    // The model of `modelDirectory` is loaded on the worker unless the engine holds one.
    // `update` and `warning` run on the engine's worker; the caller moves them to its own thread.
    // `warning` runs at most once, when live words stop for good.
    static SpeechResult<std::shared_ptr<LiveSpeechSession>> create(LocalSpeechEngine& engine,
        const QString& modelDirectory, const QLocale& locale, Update update, Warning warning);
    // Never waits for the worker: work still queued keeps what it needs alive.
    ~LiveSpeechSession();
    LiveSpeechSession(const LiveSpeechSession&) = delete;
    LiveSpeechSession& operator=(const LiveSpeechSession&) = delete;

    // The file the capture writes. Any thread, before the capture's first buffer.
    void recordsInto(const QString& path);
    // One captured buffer (interleaved floats). Any thread; never blocks.
    void append(const float* interleaved, qint64 frames, int channels, double sampleRate);
    // The capture has ended and handed over all of its audio: the rest is recognised and the
    // text of the recording left with the engine. Any thread; returns at once. No callback
    // runs afterwards.
    void finish();
    // Abandons the stream: nothing more is recognised or kept. Any thread; returns at once. No
    // callback runs afterwards.
    void stop();

private:
    struct Chunk {
        std::vector<float> samples; // one channel
        double sampleRate = 0;
    };

    LiveSpeechSession(LocalSpeechEngine& engine, QString modelDirectory, Update update, Warning warning);

    void drain();
    double pendingSeconds();
    bool ready();
    void process(const Chunk& chunk);
    void handle(const Platform::SpeechRecognition& result);
    void beginSegment();
    void endCapture();
    void fail(const QString& reason);
    QString liveText() const;
    void report(const QString& text);

    LocalSpeechEngine& m_engine;
    QString m_modelDirectory;
    Update m_update;
    Warning m_warning;

    std::mutex m_ingressLock; // guards the fields down to m_path
    bool m_accepting = true;
    bool m_drainScheduled = false;
    std::vector<Chunk> m_pending;
    double m_pendingSeconds = 0;
    qint64 m_framesAppended = 0;
    QString m_path;
    std::atomic<bool> m_quiet { false }; // no callback once the capture ended or was abandoned
    std::atomic<bool> m_abandoned { false }; // nothing more is recognised

    // Worker state.
    bool m_streaming = false;
    bool m_stopped = false;
    bool m_failed = false;
    qint64 m_framesFed = 0;
    int m_segment = 0;
    double m_seconds = 0;
    QString m_completed;
    QString m_partial;
    QStringList m_settled; // the text of the recording, an utterance at a time
    SpeechTranscriptAccumulator m_utterances;
};
