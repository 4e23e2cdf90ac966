/*
 * Reads a recording block by block and gives up at the first sample that is too loud or not
 * finite, so only a silent one is read to its end.
 */
#include "Quillvox/Services/Speech/VerifiedSilence.h"

#include "Platform/AudioFiles.h"

#include <cmath>
#include <vector>

namespace VerifiedSilence {

namespace {
constexpr qint64 kBlockFrames = 4096;
constexpr float kLimit = 1e-7f;
} // namespace

bool containsOnlySilence(
    Platform::AudioFiles& files, const QString& path, const Platform::CancellationToken& cancel)
{
    auto reader = files.openForReading(path);
    if (!reader)
        return false;
    const auto format = reader->format();
    if (format.frames <= 0 || format.channels < 1)
        return false;
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * format.channels));
    qint64 counted = 0;
    for (;;) {
        // Reaching the end is not enough: if the position moved past frames that read() did not
        // deliver, the count falls short and the answer is false.
        if (reader->position() >= format.frames)
            return counted == format.frames;
        if (cancel.isCancelled())
            return false;
        const qint64 got = reader->read(block.data(), kBlockFrames);
        if (got <= 0)
            return false;
        const auto samples = static_cast<std::size_t>(got * format.channels);
        for (std::size_t i = 0; i < samples; ++i) {
            const float sample = block[i];
            // NaN compares false with the limit, so it needs the explicit test.
            if (!std::isfinite(sample) || std::abs(sample) > kLimit)
                return false;
        }
        counted += got;
    }
}

} // namespace VerifiedSilence
