#pragma once

#include "Platform/AudioOutputMute.h"

#include <functional>
#include <memory>

namespace Platform {

class MuteRecord;

// The mute switch of the sound server's sinks. Each call talks to the server afresh, so a
// restarted server is no trouble. With a mute record, a mute is written to it before it is set
// and dropped from it once lifted; the selective mute's restore at the next start lifts what a
// killed run left.
class PulseOutputMute final : public AudioOutputMute {
public:
    explicit PulseOutputMute(std::shared_ptr<MuteRecord> record = {});

    std::optional<QString> defaultOutput() override;
    std::optional<bool> isMuted(const QString& output) override;
    bool setMuted(const QString& output, bool muted) override;
    void forget(const QString& output) override;

    // For tests: called once a mute is recorded, before it is set.
    std::function<void()> afterRecorded;

private:
    bool send(const QString& output, bool muted);

    std::shared_ptr<MuteRecord> m_record;
};

} // namespace Platform
