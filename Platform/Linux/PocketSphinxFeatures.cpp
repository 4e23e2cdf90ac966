/*
 * Scales float samples to 16-bit integers one for one, replacing the output's old contents.
 */
#include "Platform/Linux/PocketSphinxFeatures.h"

#include <algorithm>
#include <cmath>

namespace Platform {

void PocketSphinxFeatures::toPcm(const std::vector<float>& samples, std::vector<int16>& pcm)
{
    pcm.resize(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const float v = samples[i];
        // Clamping alone would let NaN through; infinities become 0 too, not full scale.
        const float clipped = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
        // 1.0 gives 32767, the int16 maximum; -1.0 gives -32767.
        pcm[i] = static_cast<int16>(std::lround(clipped * 32767.0f));
    }
}

} // namespace Platform
