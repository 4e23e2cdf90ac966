#pragma once

#include "Platform/AudioFiles.h"
#include "Platform/AudioInput.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Services/Recording/AudioCaptureHealth.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

// The microphone and the file being written, owned by one serial queue,
// "com.larkwen.quillvox.capture-hardware", so that starting, stopping, tearing down and the
// handling of a lost microphone never overlap.
class CaptureHardware {
public:
    struct Callbacks {
        using AudioBuffer
            = std::function<void(const float* interleaved, qint64 frames, int channels, double sampleRate)>;
        // On the capture thread, with every buffer written, without a copy.
        AudioBuffer audio;
        std::function<void(double level)> level; // on the capture thread
        std::function<void()> failure; // on the capture thread or the queue
    };
    struct Stopped {
        QString url;
        double duration = 0;
        std::optional<QString> errorMessage;
    };

    CaptureHardware(Platform::AudioInput& input, Platform::AudioFiles& files);
    // Closes a running capture, keeping its file.
    ~CaptureHardware();

    // Opens the file at `url` and starts the microphone. `done` runs on the thread of `context`
    // with nothing on success or the failure's text (`noInputAvailable`'s sentence, or the
    // system's words); a file already created stays on disk.
    void start(const QString& url, Callbacks callbacks, QObject* context,
        std::function<void(std::optional<QString> error)> done);
    // Synchronous. Nothing when no capture is running.
    std::optional<Stopped> stop();
    // Synchronous: ends any capture and deletes its file.
    void cancel();
    // The same, later; `done` runs on the thread of `context` afterwards.
    void cancelAsync(QObject* context, std::function<void()> done);

    // The level of a buffer's first channel: 0 at -60 dBFS and below, 1 at 0 dBFS.
    static double level(const float* interleaved, qint64 frames, int channels);

    Platform::SerialQueue& queue() { return m_queue; }

private:
    struct Capture;
    void teardown(bool remove);
    void onLost();

    Platform::AudioInput& m_input;
    Platform::AudioFiles& m_files;
    std::shared_ptr<Capture> m_capture; // queue only
    bool m_initialized = false;
    Platform::SerialQueue m_queue;
};
