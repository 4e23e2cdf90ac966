#pragma once

#include <QString>
#include <optional>

namespace Platform {

// The mute switches of the sound outputs, for when the other programs cannot be muted one by
// one. Used from the main thread.
class AudioOutputMute {
public:
    virtual ~AudioOutputMute() = default;
    // The default output's name; nothing when there is none or the sound server does not answer.
    virtual std::optional<QString> defaultOutput() = 0;
    // Whether the output is muted; nothing when it cannot be read.
    virtual std::optional<bool> isMuted(const QString& output) = 0;
    // Answers whether the switch was set. A mute outlives the process that set it; where the
    // implementation keeps a record, the mute is recorded first (and refused when it cannot be),
    // so that a later start can lift a mute whose program was killed.
    virtual bool setMuted(const QString& output, bool muted) = 0;
    // A mute set here was lifted by someone else: the record of it is dropped.
    virtual void forget(const QString& output) { Q_UNUSED(output); }
};

} // namespace Platform
