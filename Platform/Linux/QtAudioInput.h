#pragma once

#include "Platform/AudioInput.h"

#include <QByteArray>
#include <QPointer>
#include <functional>
#include <memory>

class QAudioSource;
class QIODevice;
class QMediaDevices;

namespace Platform {

// The default microphone through QtMultimedia (PulseAudio or PipeWire underneath). Must be used
// on a thread with an event loop: buffers arrive there, 1024 frames at a time.
class QtAudioInput final : public AudioInput {
public:
    static constexpr qint64 kBufferFrames = 1024;

    QtAudioInput();
    ~QtAudioInput() override;

    std::optional<AudioInputFormat> start(Buffer onBuffer, Lost onLost, QString* error) override;
    void stop() override;
    bool isRunning() const override;

private:
    struct Watch;
    void onReadyRead();
    void lose();
    void watchSource();

    std::unique_ptr<QMediaDevices> m_devices;
    std::unique_ptr<QAudioSource> m_source;
    std::unique_ptr<Watch> m_watch;
    QPointer<QIODevice> m_io;
    QByteArray m_deviceId;
    QByteArray m_pending;
    AudioInputFormat m_format;
    Buffer m_onBuffer;
    Lost m_onLost;
    bool m_running = false;
};

} // namespace Platform
