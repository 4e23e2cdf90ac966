#pragma once

#include "Platform/Generation.h"
#include "Quillvox/Services/Recording/AudioRecorderError.h"
#include "Quillvox/Services/Recording/CaptureHardware.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Records the default microphone into one ".caf" file per dictation. Reports the input level,
// hands every buffer to the live words, and reports once when the audio could no longer be
// saved — the audio written until then is kept. Main thread; the microphone and the file are
// worked on the capture queue.
class AudioRecorder final : public QObject {
    Q_OBJECT
public:
    using Result = CaptureHardware::Stopped;
    struct StartOutcome {
        std::optional<QString> url; // the file being recorded
        QString error; // else why not
        bool cancelled = false;
    };
    // Called with the new file's path before anything is touched; an error text stops the start.
    using BeforeStart = std::function<std::optional<QString>(const QString& url)>;

    AudioRecorder(Platform::AudioInput& input, Platform::AudioFiles& files, QObject* parent = nullptr);

    std::function<void(double level)> onLevel;
    std::function<void()> onFailure;
    // Read when a capture starts; runs on the capture thread.
    CaptureHardware::Callbacks::AudioBuffer onAudioBuffer;

    void start(const QString& folder, BeforeStart beforeStart, std::function<void(StartOutcome)> done);
    // Synchronous. `notRecording` when idle.
    std::optional<Result> stop(QString* error = nullptr);
    // Ends any capture and deletes its file.
    void cancel();

    bool isRecording() const { return m_isRecording; }
    // The microphone's queue: the live words and tests reach the capture thread through it.
    CaptureHardware& hardware() { return m_hardware; }
    std::optional<QString> currentCaptureURL() const { return m_currentCaptureURL; }

private:
    CaptureHardware m_hardware;
    Platform::Generation m_generation;
    bool m_starting = false;
    bool m_isRecording = false;
    std::optional<QString> m_currentCaptureURL;
};
