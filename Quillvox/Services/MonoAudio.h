#pragma once

#include "Platform/Generation.h"
#include "Quillvox/Services/SpeechFailure.h"

#include <vector>

namespace Platform {
class AudioFiles;
}

// A stretch of an audio file mixed down to one channel, as the recogniser takes it.
struct MonoAudio {
    std::vector<float> samples;
    double sampleRate = 0;

    // Reads `frameCount` frames from `firstFrame` on (all of them when negative). Fails with the
    // file's own error text, or a cancellation.
    static SpeechResult<MonoAudio> read(Platform::AudioFiles& files, const QString& path,
        const Platform::CancellationToken& cancel = {}, qint64 firstFrame = 0, qint64 frameCount = -1);
};
