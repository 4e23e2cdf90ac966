#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace Platform {

// Where a long utterance of a live stream ends when its speaker makes no pause the decoder takes
// for one, so that the part before can be read again while the speaker goes on: at a short
// stretch of near silence (as between sentences read in one breath), or at a point at least
// nearly as quiet as the quietest in a window of it (the gap between two words, mostly). The
// sound is judged in frames of 10 ms.
class UtteranceCut {
public:
    // `afterFrames`: the length an utterance reaches before it looks for a quiet point;
    // `windowFrames`: the stretch after that whose quietest point sets what counts as quiet;
    // `pauseAfterFrames`: the length it reaches before it looks for a stretch of near silence.
    UtteranceCut(int afterFrames, int windowFrames, int pauseAfterFrames)
        : m_after(afterFrames)
        , m_window(windowFrames)
        , m_pauseAfter(pauseAfterFrames)
    {
    }

    static constexpr std::size_t kFrameSamples = 160; // 10 ms at 16 kHz
    // A point this much louder than the quietest of the window (3 dB) still counts as quiet.
    static constexpr double kQuietMargin = 2;
    // Near silence: frames 25 dB below the utterance's median frame, for at least 80 ms (the
    // closure of a stop consonant inside a word is shorter). Frames of no sound at all are not
    // a pause but sound lost on its way (a microphone's dropout), often inside a word.
    static constexpr double kSilenceRatio = 316;
    static constexpr int kSilenceFrames = 8;
    static constexpr double kNoSound = 1;

    // A new utterance starts with the next sample.
    void restart()
    {
        m_frames = 0;
        m_fill = 0;
        m_sum = 0;
        m_recent[0] = m_recent[1] = m_recent[2] = 0;
        m_quietest = std::numeric_limits<double>::infinity();
        m_energies.clear();
        m_silence = 0;
        m_silent = 0;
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
            if (nearSilence(energy))
                return i + 1;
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
    // Whether this frame ends a stretch of near silence long enough to cut at.
    bool nearSilence(double energy)
    {
        m_energies.push_back(energy);
        // The median is taken again every half second of sound; it moves slowly.
        if (m_energies.size() % 50 == 1) {
            std::vector<double> sorted = m_energies;
            const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
            std::nth_element(sorted.begin(), middle, sorted.end());
            m_silence = *middle / kSilenceRatio;
        }
        m_silent = energy < m_silence && energy >= kNoSound ? m_silent + 1 : 0;
        return m_frames > m_pauseAfter && m_silent >= kSilenceFrames;
    }

    int m_after;
    int m_window;
    int m_pauseAfter;
    int m_frames = 0;
    std::size_t m_fill = 0;
    double m_sum = 0;
    double m_recent[3] = { 0, 0, 0 };
    double m_quietest = std::numeric_limits<double>::infinity();
    std::vector<double> m_energies; // of the utterance's frames so far
    double m_silence = 0; // below this a frame is near silence
    int m_silent = 0; // frames of near silence in a row
};

} // namespace Platform
