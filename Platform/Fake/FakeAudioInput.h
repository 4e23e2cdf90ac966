#pragma once

#include "Platform/AudioInput.h"

#include <vector>

namespace Platform {

// A microphone a test plays: it delivers the buffers the test hands it and can be lost.
// Call deliver()/lose() on the thread that started it (the capture queue).
class FakeAudioInput final : public AudioInput {
public:
    std::optional<AudioInputFormat> format = AudioInputFormat { 48000, 1 }; // nothing: no input
    int starts = 0;

    std::optional<AudioInputFormat> start(Buffer onBuffer, Lost onLost, QString* error) override
    {
        ++starts;
        if (!format) {
            if (error)
                *error = QStringLiteral("No input device.");
            return std::nullopt;
        }
        m_buffer = std::move(onBuffer);
        m_lost = std::move(onLost);
        m_running = true;
        return format;
    }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }

    void deliver(const std::vector<float>& interleaved)
    {
        if (m_running && m_buffer)
            m_buffer(interleaved.data(), static_cast<qint64>(interleaved.size()) / format->channels);
    }
    // The microphone goes away: capture stops and the loss is reported.
    void lose()
    {
        m_running = false;
        if (m_lost)
            m_lost();
    }

private:
    Buffer m_buffer;
    Lost m_lost;
    bool m_running = false;
};

} // namespace Platform
