#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace Platform {

// Where a long utterance of a live stream ends when its speaker makes no pause: at a point at
// least nearly as quiet as the quietest in a window of it (the gap between two words, mostly),
// so that the part before can be read again while the speaker goes on. The sound is judged in
// frames of 10 ms, each by the mean energy of the last three.
class UtteranceCut {
public:
    // `afterFrames`: the length an utterance reaches before it looks for a quiet point;
    // `windowFrames`: the stretch after that whose quietest point sets what counts as quiet.
    UtteranceCut(int afterFrames, int windowFrames)
        : m_after(afterFrames)
        , m_window(windowFrames)
    {
    }

    static constexpr std::size_t kFrameSamples = 160; // 10 ms at 16 kHz
    // A point this much louder than the quietest of the window (3 dB) still counts as quiet.
    static constexpr double kQuietMargin = 2;

    // A new utterance starts with the next sample.
    void restart()
    {
        m_frames = 0;
        m_fill = 0;
        m_sum = 0;
        m_recent[0] = m_recent[1] = m_recent[2] = 0;
        m_quietest = std::numeric_limits<double>::infinity();
    }

    // The utterance's next samples. Answers how many of them come before the cut when the
    // utterance ends among them; the rest are the start of the next one, which the caller hands
    // in again after `restart`.
    std::optional<std::size_t> push(const std::int16_t* pcm, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const double v = pcm[i];
            m_sum += v * v;
            if (++m_fill < kFrameSamples)
                continue;
            const double energy = m_sum / static_cast<double>(kFrameSamples);
            m_fill = 0;
            m_sum = 0;
            m_recent[m_frames % 3] = energy;
            ++m_frames;
            if (m_frames <= m_after)
                continue;
            const double level = (m_recent[0] + m_recent[1] + m_recent[2]) / 3;
            if (m_frames < m_after + m_window) {
                if (level < m_quietest)
                    m_quietest = level;
            } else if (level <= (m_quietest + 1) * kQuietMargin) {
                return i + 1;
            }
        }
        return std::nullopt;
    }

private:
    int m_after;
    int m_window;
    int m_frames = 0;
    std::size_t m_fill = 0;
    double m_sum = 0;
    double m_recent[3] = { 0, 0, 0 };
    double m_quietest = std::numeric_limits<double>::infinity();
};

} // namespace Platform
