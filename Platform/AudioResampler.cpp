#include "Platform/AudioResampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Platform {

namespace {
constexpr int kZeroCrossings = 16;

double sinc(double x)
{
    if (std::abs(x) < 1e-9)
        return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}
} // namespace

AudioResampler::AudioResampler(double fromRate, double toRate)
{
    if (!(fromRate > 0) || !(toRate > 0) || fromRate == toRate) {
        m_passThrough = true;
        return;
    }
    m_step = fromRate / toRate;
    m_cutoff = std::min(1.0, toRate / fromRate);
    m_halfWidth = static_cast<int>(std::ceil(kZeroCrossings / m_cutoff));
}

double AudioResampler::sampleAt(double time) const
{
    const auto centre = static_cast<std::int64_t>(std::floor(time));
    double sum = 0;
    for (std::int64_t k = centre - m_halfWidth + 1; k <= centre + m_halfWidth; ++k) {
        const std::int64_t index = k - m_bufferStart;
        if (k < 0 || index < 0 || index >= static_cast<std::int64_t>(m_buffer.size()))
            continue;
        const double distance = time - static_cast<double>(k);
        // A Hann window over the filter's span keeps the ripple low.
        const double w = 0.5 + 0.5 * std::cos(std::numbers::pi * distance / (m_halfWidth + 1));
        sum += m_buffer[static_cast<std::size_t>(index)] * m_cutoff * sinc(m_cutoff * distance) * w;
    }
    return sum;
}

void AudioResampler::produce(std::vector<float>& output, std::int64_t available)
{
    for (;;) {
        const double time = static_cast<double>(m_produced) * m_step;
        if (time >= static_cast<double>(m_consumed))
            break;
        if (static_cast<std::int64_t>(std::floor(time)) + m_halfWidth >= available)
            break;
        output.push_back(static_cast<float>(sampleAt(time)));
        ++m_produced;
    }
    // Input that no later output instant reaches can go.
    const double next = static_cast<double>(m_produced) * m_step;
    const std::int64_t keepFrom = static_cast<std::int64_t>(std::floor(next)) - m_halfWidth;
    const std::int64_t drop
        = std::clamp<std::int64_t>(keepFrom - m_bufferStart, 0, static_cast<std::int64_t>(m_buffer.size()));
    if (drop > 0) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + drop);
        m_bufferStart += drop;
    }
}

void AudioResampler::push(const float* input, std::size_t count, std::vector<float>& output)
{
    if (m_passThrough) {
        output.insert(output.end(), input, input + count);
        return;
    }
    m_buffer.insert(m_buffer.end(), input, input + count);
    m_consumed += static_cast<std::int64_t>(count);
    produce(output, m_consumed);
}

void AudioResampler::finish(std::vector<float>& output)
{
    if (m_passThrough)
        return;
    // Past the end the signal is silence, so every remaining output instant is computable.
    produce(output, m_consumed + m_halfWidth + 1);
}

std::vector<float> AudioResampler::convert(const std::vector<float>& input, double fromRate, double toRate)
{
    AudioResampler resampler(fromRate, toRate);
    std::vector<float> output;
    if (!resampler.m_passThrough)
        output.reserve(static_cast<std::size_t>(static_cast<double>(input.size()) / resampler.m_step) + 1);
    resampler.push(input.data(), input.size(), output);
    resampler.finish(output);
    return output;
}

} // namespace Platform
