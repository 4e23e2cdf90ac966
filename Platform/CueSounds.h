#pragma once

#include <QString>
#include <memory>

namespace Platform {

// A short sound, loaded once and played on demand.
class CueSound {
public:
    virtual ~CueSound() = default;
    // Plays from the start at `volume` (0 to 1); answers whether playback started.
    virtual bool play(double volume) = 0;
    virtual void stop() = 0;
    // The sound's length in seconds.
    virtual double duration() const = 0;
};

// Loads cue sounds (".wav", also from the program's resources, ":/...").
class CueSounds {
public:
    virtual ~CueSounds() = default;
    // Nothing when the file is missing or cannot be played.
    virtual std::unique_ptr<CueSound> load(const QString& path) = 0;
};

} // namespace Platform
