#pragma once

#include "Platform/AudioFiles.h"

namespace Platform {

// Audio files through libsndfile: reads whatever it knows (CAF, WAV, FLAC, ...), writes CAF or
// WAV with 32-bit float samples. A file being written has a true header after every write.
class SndfileAudioFiles final : public AudioFiles {
public:
    std::unique_ptr<AudioFileReader> openForReading(const QString& path, QString* error = nullptr) override;
    std::unique_ptr<AudioFileWriter> createForWriting(
        const QString& path, double sampleRate, int channels, QString* error = nullptr) override;
};

} // namespace Platform
