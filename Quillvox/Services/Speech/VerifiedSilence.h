#pragma once

#include "Platform/Generation.h"

#include <QString>

namespace Platform {
class AudioFiles;
}

// Tells whether a recording holds nothing but digital silence, so that a failed transcription
// of silence can be dropped instead of kept as a failure.
namespace VerifiedSilence {

// True only when the whole file was read and every sample of every channel is finite with a
// magnitude of at most 1e-7. A file that cannot be opened or read, an empty file, and
// cancellation all answer false: a file not proven silent is treated like speech.
bool containsOnlySilence(
    Platform::AudioFiles& files, const QString& path, const Platform::CancellationToken& cancel = {});

} // namespace VerifiedSilence
