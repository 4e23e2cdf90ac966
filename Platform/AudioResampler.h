#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace Platform {

// Converts mono audio from one sample rate to another, block by block, filtering out what the
// lower rate cannot carry. Recordings arrive at the device's rate (often 44.1 or 48 kHz) while
// the recogniser listens at 16 kHz. The work is done by the SoX resampler library; the output
// is aligned in time with the input.
class AudioResampler {
public:
    AudioResampler(double fromRate, double toRate);
    ~AudioResampler();
    AudioResampler(const AudioResampler&) = delete;
    AudioResampler& operator=(const AudioResampler&) = delete;

    // Takes the next block of input and appends the output it makes.
    void push(const float* input, std::size_t count, std::vector<float>& output);
    // Ends the input and appends the remaining output. Nothing may be pushed afterwards.
    void finish(std::vector<float>& output);

    // Resamples a whole signal at once.
    static std::vector<float> convert(const std::vector<float>& input, double fromRate, double toRate);

private:
    struct Converter;
    void run(const float* input, std::size_t count, std::vector<float>& output);

    std::unique_ptr<Converter> m_converter; // none: the rates are equal (or unusable); samples pass
    double m_ratio = 1;
};

} // namespace Platform
