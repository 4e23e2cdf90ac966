#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

// Converts mono audio from one sample rate to another, block by block, with a windowed-sinc
// filter that also removes what the lower rate cannot carry. Recordings arrive at the device's
// rate (often 44.1 or 48 kHz) while the recogniser listens at 16 kHz.
class AudioResampler {
public:
    AudioResampler(double fromRate, double toRate);

    // Takes the next block of input and appends every output sample it makes computable.
    void push(const float* input, std::size_t count, std::vector<float>& output);
    // Ends the input and appends the remaining output.
    void finish(std::vector<float>& output);

    // Resamples a whole signal at once.
    static std::vector<float> convert(const std::vector<float>& input, double fromRate, double toRate);

private:
    double sampleAt(double time) const;
    void produce(std::vector<float>& output, std::int64_t available);

    double m_step = 1; // input samples per output sample
    double m_cutoff = 1; // the filter's cut-off, as a fraction of the input's Nyquist frequency
    int m_halfWidth = 16; // taps on each side of the output instant
    bool m_passThrough = false;
    std::vector<float> m_buffer; // input not yet consumed; m_buffer[0] is input sample m_bufferStart
    std::int64_t m_bufferStart = 0;
    std::int64_t m_consumed = 0; // input samples pushed so far
    std::int64_t m_produced = 0; // output samples made so far
};

} // namespace Platform
