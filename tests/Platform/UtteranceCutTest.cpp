#include "Platform/Linux/UtteranceCut.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

// Stretches of 10 ms frames at one amplitude: a made-up utterance of loud words and quieter gaps.
std::vector<std::int16_t> frames(const std::vector<std::pair<int, std::int16_t>>& stretches)
{
    std::vector<std::int16_t> pcm;
    for (const auto& [count, amplitude] : stretches) {
        for (int f = 0; f < count; ++f) {
            for (std::size_t i = 0; i < Platform::UtteranceCut::kFrameSamples; ++i)
                pcm.push_back(i % 2 ? amplitude : std::int16_t(-amplitude));
        }
    }
    return pcm;
}

// Fed in buffers of `piece` samples, as a stream hands them on: where the utterance is cut, in
// samples from its start.
std::optional<std::size_t> cutOf(
    const std::vector<std::int16_t>& pcm, std::size_t piece, Platform::UtteranceCut cut = { 100, 50, 1000 })
{
    for (std::size_t at = 0; at < pcm.size(); at += piece) {
        const std::size_t count = std::min(piece, pcm.size() - at);
        if (const auto within = cut.push(pcm.data() + at, count))
            return at + *within;
    }
    return std::nullopt;
}

// A made-up utterance and where it is cut, if anywhere.
struct Case {
    const char* what;
    std::vector<std::pair<int, std::int16_t>> stretches;
    std::optional<int> cutAfterFrames; // none: not cut
};

TEST(UtteranceCut, endsALongUtteranceAtAGapAsQuietAsTheWindowsQuietest)
{
    const Case cases[] = {
        // A quieter gap inside the window sets the level; the first as quiet after it is the cut.
        { "gap after the window", { { 120, 8000 }, { 6, 500 }, { 60, 8000 }, { 6, 500 }, { 40, 8000 } },
            186 },
        // Louder than the window's quietest by more than the margin: no cut.
        { "only louder gaps later", { { 120, 8000 }, { 6, 500 }, { 60, 8000 }, { 6, 2000 }, { 40, 8000 } },
            std::nullopt },
        // Steady sound: its every point is as quiet as the window's, so the cut comes at once.
        { "steady sound", { { 300, 3000 } }, 149 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pcm = frames(c.stretches);
        for (const std::size_t piece : { std::size_t(160), std::size_t(371), pcm.size() }) {
            SCOPED_TRACE(piece);
            const auto at = cutOf(pcm, piece);
            if (!c.cutAfterFrames) {
                EXPECT_EQ(at, std::nullopt);
                continue;
            }
            ASSERT_TRUE(at);
            // Within the quiet gap's smoothing (three frames) of its start.
            EXPECT_GE(*at, std::size_t(*c.cutAfterFrames) * Platform::UtteranceCut::kFrameSamples);
            EXPECT_LE(*at, std::size_t(*c.cutAfterFrames + 3) * Platform::UtteranceCut::kFrameSamples);
        }
    }
}

TEST(UtteranceCut, endsAnUtteranceAtAStretchOfNearSilenceOnceItIsLongEnough)
{
    const Case cases[] = {
        // 40 dB below the words, for longer than 80 ms: cut at its eighth frame.
        { "near silence after the length", { { 120, 8000 }, { 10, 80 }, { 50, 8000 } }, 128 },
        // As short as a stop consonant's closure inside a word.
        { "too short", { { 120, 8000 }, { 5, 80 }, { 60, 8000 } }, std::nullopt },
        // Before the utterance is long enough, and nothing after it.
        { "too early", { { 50, 8000 }, { 10, 80 }, { 100, 8000 } }, std::nullopt },
        // No sound at all: sound lost on its way, not a pause.
        { "a dropout", { { 120, 8000 }, { 10, 0 }, { 50, 8000 } }, std::nullopt },
        // 18 dB below the words: a quiet gap, not silence.
        { "quiet, not silent", { { 120, 8000 }, { 10, 1000 }, { 50, 8000 } }, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto pcm = frames(c.stretches);
        for (const std::size_t piece : { std::size_t(160), std::size_t(371), pcm.size() }) {
            SCOPED_TRACE(piece);
            const auto at = cutOf(pcm, piece, { 1000, 50, 100 });
            if (!c.cutAfterFrames)
                EXPECT_EQ(at, std::nullopt);
            else
                EXPECT_EQ(at,
                    std::optional<std::size_t>(
                        std::size_t(*c.cutAfterFrames) * Platform::UtteranceCut::kFrameSamples));
        }
    }
}

TEST(UtteranceCut, aRestartCountsTheLengthAfreshFromTheCut)
{
    const auto pcm = frames({ { 250, 8000 } });
    const std::size_t frame = Platform::UtteranceCut::kFrameSamples;
    Platform::UtteranceCut cut(100, 50, 1000);
    // Through the length and the window: the next frame of the same sound would be the cut.
    EXPECT_EQ(cut.push(pcm.data(), 149 * frame), std::nullopt);
    cut.restart();
    EXPECT_EQ(cut.push(pcm.data(), 149 * frame), std::nullopt);
    EXPECT_EQ(cut.push(pcm.data(), frame), std::optional<std::size_t>(frame));
}

} // namespace
