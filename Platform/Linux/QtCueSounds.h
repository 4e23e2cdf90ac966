#pragma once

#include "Platform/CueSounds.h"

namespace Platform {

// Cue sounds played with QSoundEffect on the default output, on a thread of their own, so that
// playing one never waits for the sound server; their length is read from the file with
// libsndfile. Main thread.
class QtCueSounds final : public CueSounds {
public:
    std::unique_ptr<CueSound> load(const QString& path) override;

    // The length in seconds of a sound file held in memory; nothing when it is not one.
    static std::optional<double> durationOf(const QByteArray& data);
};

} // namespace Platform
