#pragma once

#include "Platform/Clock.h"
#include "Platform/Generation.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Services/Speech/SpeechSegmentPlan.h"
#include "Quillvox/Services/Speech/TranscriptionService.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <mutex>

namespace Platform {
class AudioFiles;
class SpeechEngine;
} // namespace Platform

class SpeechRecognitionOperation;

// A second transcriber over the speech engine's file mode, with its own limits: a recording
// longer than 45 seconds is cut into 45-second pieces with a second of context on each side,
// each piece is recognised on its own within 120 seconds, and only the words of a piece's own
// stretch are kept. It has its own engine and worker, apart from the dictation transcriber.
// Main thread.
class SpeechFileTranscriber final : public QObject, public TranscriptionService {
    Q_OBJECT
public:
    static constexpr double kTimeLimitSeconds = 120;

    // `modelDirectory`: the model the engine loads when it first needs one.
    SpeechFileTranscriber(Platform::SpeechEngine& engine, Platform::AudioFiles& audioFiles,
        Platform::Clock& clock, const QString& modelDirectory, bool onDeviceOnly = true,
        QObject* parent = nullptr);
    ~SpeechFileTranscriber() override;

    void transcribe(const QString& filePath, const QLocale& locale, Completion completion) override;
    // Ends the recognition in progress with a cancellation, and with it the transcription.
    void cancel() override;

private:
    struct Run;
    void recognizeNext(const std::shared_ptr<Run>& run);
    void recognize(const QString& path, const QLocale& locale, const SpeechSegmentPlan::Chunk& piece,
        bool whole, std::function<void(SpeechResult<QString>)> done);
    void setCurrent(std::shared_ptr<SpeechRecognitionOperation> operation);

    Platform::SpeechEngine& m_engine;
    Platform::AudioFiles& m_audioFiles;
    Platform::Clock& m_clock;
    QString m_modelDirectory;
    bool m_onDeviceOnly;
    std::mutex m_lock; // guards m_current
    std::shared_ptr<SpeechRecognitionOperation> m_current;
    Platform::SerialQueue m_queue;
};
