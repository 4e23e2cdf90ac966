#include "Platform/AudioResampler.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

std::vector<float> sine(double hz, double rate, std::size_t count)
{
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i]
            = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

double rms(const std::vector<float>& v, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
        sum += double(v[i]) * v[i];
    return std::sqrt(sum / double(to - from));
}

TEST(AudioResampler, keepsWhatTheLowerRateCarriesAndDropsWhatItCannot)
{
    struct Case {
        double from;
        double hz;
        bool kept;
    };
    const Case cases[] { { 48000, 1000, true }, { 44100, 3000, true }, { 22050, 6000, true },
        { 48000, 12000, false }, { 8000, 1000, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " Hz, tone " << c.hz);
        const auto input = sine(c.hz, c.from, static_cast<std::size_t>(c.from)); // one second
        const auto output = Platform::AudioResampler::convert(input, c.from, 16000);
        EXPECT_NEAR(double(output.size()), 16000.0, 1.0);
        const double level = rms(output, 1000, 15000);
        if (c.kept) {
            EXPECT_NEAR(level, 0.5 / std::sqrt(2.0), 0.02);
            // Still the same tone: compare with the ideal one at the new rate.
            const auto ideal = sine(c.hz, 16000, output.size());
            double error = 0;
            for (std::size_t i = 1000; i < 15000; ++i)
                error = std::max(error, double(std::abs(output[i] - ideal[i])));
            EXPECT_LT(error, 0.03);
        } else {
            EXPECT_LT(level, 0.01);
        }
    }
}

TEST(AudioResampler, blockByBlockEqualsAllAtOnce)
{
    const auto input = sine(440, 44100, 44100);
    const auto whole = Platform::AudioResampler::convert(input, 44100, 16000);
    Platform::AudioResampler resampler(44100, 16000);
    std::vector<float> pieces;
    for (std::size_t at = 0; at < input.size(); at += 1000)
        resampler.push(input.data() + at, std::min<std::size_t>(1000, input.size() - at), pieces);
    resampler.finish(pieces);
    ASSERT_EQ(pieces.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i)
        ASSERT_FLOAT_EQ(pieces[i], whole[i]) << i;
    EXPECT_EQ(Platform::AudioResampler::convert(input, 16000, 16000), input);
}

} // namespace
