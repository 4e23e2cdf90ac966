#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace Platform {

struct AudioInputFormat {
    double sampleRate = 0;
    int channels = 0;
};

// The default microphone. Used from one thread that runs an event loop (the capture queue);
// buffers and the loss report arrive on that thread.
class AudioInput {
public:
    using Buffer = std::function<void(const float* interleaved, qint64 frames)>;
    using Lost = std::function<void()>;

    virtual ~AudioInput() = default;
    // Starts capturing from the default microphone as 32-bit float samples; answers the format,
    // or nothing with the reason in `error` (no input device, refused). `onLost` runs when the
    // microphone goes away or stops delivering while capturing.
    virtual std::optional<AudioInputFormat> start(Buffer onBuffer, Lost onLost, QString* error) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

} // namespace Platform
