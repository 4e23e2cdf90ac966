#pragma once

#include "Platform/AudioOutputMute.h"

namespace Platform {

// The mute switch of the sound server's sinks. Each call talks to the server afresh, so a
// restarted server is no trouble.
class PulseOutputMute final : public AudioOutputMute {
public:
    std::optional<QString> defaultOutput() override;
    std::optional<bool> isMuted(const QString& output) override;
    bool setMuted(const QString& output, bool muted) override;
};

} // namespace Platform
