/*
 * Runs one microphone capture at a time and writes its buffers to a file. start(), stop() and both
 * cancels do their work on the serial queue, while the audio callback runs on the capture thread
 * and shares a Capture with it. A buffer goes to the file first, then to the audio and level
 * callbacks. Each way of ending a capture leads to teardown(), which stops the input before
 * closing the file.
 */
#include "Quillvox/Services/Recording/CaptureHardware.h"

#include "Platform/MainThread.h"
#include "Platform/PrivateFiles.h"
#include "Quillvox/Services/Recording/AudioRecorderError.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <algorithm>
#include <cmath>

// What one capture's capture-thread callback holds, so that a late buffer of an old capture
// never touches a newer one.
struct CaptureHardware::Capture {
    QString url;
    std::unique_ptr<Platform::AudioFileWriter> file;
    Platform::AudioInputFormat format;
    std::atomic<qint64> frames { 0 };
    AudioCaptureHealth health;
    Callbacks callbacks;
    std::mutex fileLock; // the capture thread writes, the queue closes
};

CaptureHardware::CaptureHardware(Platform::AudioInput& input, Platform::AudioFiles& files)
    : m_input(input)
    , m_files(files)
    , m_queue(QStringLiteral("com.larkwen.quillvox.capture-hardware"))
{
}

CaptureHardware::~CaptureHardware()
{
    // Waits for the teardown, because work on the queue uses `this` and its members.
    m_queue.runAndWait([this] { teardown(false); });
}

// Takes the RMS of the first channel in decibels and maps -60…0 dB to 0…1. An RMS of 0.1 is -20
// dB, so (-20 + 60) / 60 gives about 0.67. The floor of 0.000001 keeps silence from reaching
// log10(0); it yields -120 dB, which clamps to 0.
double CaptureHardware::level(const float* interleaved, qint64 frames, int channels)
{
    if (frames <= 0 || channels < 1)
        return 0;
    float sum = 0;
    for (qint64 f = 0; f < frames; ++f) {
        const float v = interleaved[f * channels];
        sum += v * v;
    }
    const float rms = std::sqrt(sum / static_cast<float>(frames));
    const double level = (20.0 * std::log10(std::max(rms, 0.000001f)) + 60.0) / 60.0;
    return std::clamp(level, 0.0, 1.0);
}

void CaptureHardware::start(const QString& url, Callbacks callbacks, QObject* context,
    std::function<void(std::optional<QString> error)> done)
{
    QPointer<QObject> target(context);
    m_queue.post([this, url, callbacks = std::move(callbacks), target, done = std::move(done)]() mutable {
        // Each way out of the start goes through here: a failure tears down what was set up,
        // keeping the file, and `done` is dropped if the context is gone.
        auto finish = [&](std::optional<QString> error) {
            if (error)
                teardown(false);
            if (target)
                Platform::postTo(target, [done, error] { done(error); });
        };
        m_initialized = true;
        if (m_input.isRunning())
            return finish(message(AudioRecorderError::alreadyRecording));
        if (auto error = Platform::ensurePrivateFolder(QFileInfo(url).absolutePath()))
            return finish(*error);

        auto capture = std::make_shared<Capture>();
        capture->url = url;
        capture->callbacks = std::move(callbacks);
        m_capture = capture;
        // Lets the lost-microphone handler recognise its own capture without keeping it alive; a
        // notice from an earlier capture no longer matches m_capture.
        std::weak_ptr<Capture> weak = capture;
        QString error;
        const auto format = m_input.start(
            [capture](const float* interleaved, qint64 frames) {
                if (capture->health.failure())
                    return; // after a failure nothing more is written or passed on
                {
                    std::lock_guard lock(capture->fileLock);
                    // There is no file until start() has created it, nor after teardown() has
                    // closed it; buffers that arrive then are dropped.
                    if (!capture->file)
                        return;
                    QString writeError;
                    if (!capture->file->write(interleaved, frames, &writeError)) {
                        if (capture->health.recordFailure(writeError, QStringLiteral("Quillvox.AudioFile"), 1)
                            && capture->callbacks.failure)
                            capture->callbacks.failure();
                        return;
                    }
                }
                // Counted only after a successful write, so the duration stop() reports matches
                // the audio in the file.
                capture->frames += frames;
                if (capture->callbacks.audio)
                    capture->callbacks.audio(
                        interleaved, frames, capture->format.channels, capture->format.sampleRate);
                if (capture->callbacks.level)
                    capture->callbacks.level(level(interleaved, frames, capture->format.channels));
            },
            [this, weak] {
                // Delivered on the capture thread, which is this queue's.
                if (weak.lock() == m_capture)
                    onLost();
            },
            &error);
        if (!format || format->sampleRate <= 0 || format->channels < 1)
            return finish(error.isEmpty() ? message(AudioRecorderError::noInputAvailable) : error);
        // Set before the file is published under the lock. The callback goes on to read the format
        // only after it has seen the file under the same lock, so it never sees a half-written
        // one.
        capture->format = *format;
        {
            std::lock_guard lock(capture->fileLock);
            capture->file = m_files.createForWriting(url, format->sampleRate, format->channels, &error);
        }
        if (!capture->file)
            return finish(error);
        QFile::setPermissions(url, QFile::ReadOwner | QFile::WriteOwner);
        finish(std::nullopt);
    });
}

void CaptureHardware::onLost()
{
    // A notice counts as a loss only if a capture exists and the input has really stopped.
    if (!m_capture || m_input.isRunning())
        return;
    if (m_capture->health.recordFailure(
            QStringLiteral("Microphone changed or disconnected. Recorded audio was kept."),
            QStringLiteral("Quillvox.AudioInput"), 1)
        && m_capture->callbacks.failure)
        m_capture->callbacks.failure();
}

std::optional<CaptureHardware::Stopped> CaptureHardware::stop()
{
    std::optional<Stopped> stopped;
    m_queue.runAndWait([&] {
        if (!m_capture)
            return;
        // The input stops before the frame count is read, and the result is filled before
        // teardown() drops the capture.
        m_input.stop();
        Stopped result;
        result.url = m_capture->url;
        const qint64 frames = m_capture->frames;
        const double rate = m_capture->format.sampleRate;
        // Frames over rate: 96000 frames at 48000 Hz last 2 seconds.
        result.duration = rate > 0 ? static_cast<double>(frames) / rate : 0;
        result.errorMessage = m_capture->health.failure();
        // A recorded failure takes precedence; an empty capture without one is still reported as
        // an error.
        if (!result.errorMessage && frames == 0)
            result.errorMessage = QStringLiteral("No microphone audio was captured.");
        teardown(false);
        stopped = result;
    });
    return stopped;
}

void CaptureHardware::cancel()
{
    m_queue.runAndWait([this] { teardown(true); });
}

void CaptureHardware::cancelAsync(QObject* context, std::function<void()> done)
{
    QPointer<QObject> target(context);
    m_queue.post([this, target, done = std::move(done)] {
        teardown(true);
        if (target)
            Platform::postTo(target, done);
    });
}

void CaptureHardware::teardown(bool remove)
{
    // Until a start has run on the queue there is nothing to end, and the input is not even asked.
    if (!m_initialized)
        return;
    if (m_input.isRunning())
        m_input.stop();
    if (!m_capture)
        return;
    // Copied because the capture is released before the file is removed.
    const QString url = m_capture->url;
    {
        // The audio callback holds its own reference to the capture, so the file is closed
        // explicitly here and not left to the capture's destruction.
        std::lock_guard lock(m_capture->fileLock);
        if (m_capture->file)
            m_capture->file->close();
        m_capture->file.reset();
    }
    m_capture.reset();
    if (remove)
        QFile::remove(url);
}
