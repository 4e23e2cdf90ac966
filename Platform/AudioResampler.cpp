#include "Platform/AudioResampler.h"

#include <soxr.h>

namespace Platform {

struct AudioResampler::Converter {
    soxr_t soxr = nullptr;
    ~Converter() { soxr_delete(soxr); }
};

AudioResampler::AudioResampler(double fromRate, double toRate)
{
    if (!(fromRate > 0) || !(toRate > 0) || fromRate == toRate)
        return;
    // High quality (about 20 bits) is far beyond what speech needs; the faster settings buy little,
    // as the library's time goes mostly into one filter pass either way.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_error_t error = nullptr;
    soxr_t soxr = soxr_create(fromRate, toRate, 1, &error, &io, &quality, nullptr);
    if (error || !soxr) {
        soxr_delete(soxr);
        return;
    }
    m_converter = std::make_unique<Converter>();
    m_converter->soxr = soxr;
    m_ratio = toRate / fromRate;
}

AudioResampler::~AudioResampler() = default;

void AudioResampler::run(const float* input, std::size_t count, std::vector<float>& output)
{
    // The library hands out at most what fits; a finishing call (no input) is repeated until it
    // has nothing more to give.
    const std::size_t room = static_cast<std::size_t>(static_cast<double>(count) * m_ratio) + 64;
    for (;;) {
        const std::size_t start = output.size();
        output.resize(start + room);
        std::size_t used = 0;
        std::size_t made = 0;
        const soxr_error_t error
            = soxr_process(m_converter->soxr, input, count, &used, output.data() + start, room, &made);
        output.resize(start + (error ? 0 : made));
        if (error)
            return;
        if (input) {
            input += used;
            count -= used;
            if (count == 0 && made < room)
                return;
        } else if (made == 0) {
            return;
        }
    }
}

void AudioResampler::push(const float* input, std::size_t count, std::vector<float>& output)
{
    if (!m_converter) {
        output.insert(output.end(), input, input + count);
        return;
    }
    if (count > 0)
        run(input, count, output);
}

void AudioResampler::finish(std::vector<float>& output)
{
    if (m_converter)
        run(nullptr, 0, output);
}

std::vector<float> AudioResampler::convert(const std::vector<float>& input, double fromRate, double toRate)
{
    AudioResampler resampler(fromRate, toRate);
    std::vector<float> output;
    output.reserve(static_cast<std::size_t>(static_cast<double>(input.size()) * resampler.m_ratio) + 64);
    resampler.push(input.data(), input.size(), output);
    resampler.finish(output);
    return output;
}

} // namespace Platform
