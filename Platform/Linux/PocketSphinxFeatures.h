#pragma once

// The speech engine's view of the decoder's front end: the features of a stretch of audio with
// their mean, and the decoder's own normalisation switched off while it decodes features
// normalised already. Only the engine uses them.
#include <algorithm>
#include <cstddef>
#include <pocketsphinx.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/fe.h>
#include <sphinxbase/feat.h>
#include <vector>

namespace Platform {

// The features of a stretch of audio as the decoder's own front end computes them, with their
// mean; kept, when asked (13 values a frame: about 3 MB for ten minutes), so that they can be
// normalised over all of them before they are decoded.
class PocketSphinxFeatures {
public:
    PocketSphinxFeatures(fe_t* frontEnd, int width, bool keep)
        : m_frontEnd(frontEnd)
        , m_width(width)
        , m_keep(keep)
        , m_block(static_cast<std::size_t>(kBlockFrames * width))
        , m_rows(kBlockFrames)
        , m_sum(static_cast<std::size_t>(width), 0.0f)
    {
        for (int i = 0; i < kBlockFrames; ++i)
            m_rows[static_cast<std::size_t>(i)] = m_block.data() + static_cast<std::size_t>(i * width);
        // Nothing of an earlier recording (its noise level, its voice activity) carries over.
        fe_start_stream(m_frontEnd);
        fe_start_utt(m_frontEnd);
    }

    void push(const int16* pcm, std::size_t count)
    {
        while (count > 0) {
            int32 frames = kBlockFrames;
            if (fe_process_frames(m_frontEnd, &pcm, &count, m_rows.data(), &frames, nullptr) < 0)
                return;
            take(frames);
        }
    }

    void finish()
    {
        int32 frames = 0;
        fe_end_utt(m_frontEnd, m_block.data(), &frames);
        take(frames > 0 ? 1 : 0);
    }

    // Samples of -1 to 1 as the front end takes them; what is not a number is silence.
    static void toPcm(const std::vector<float>& samples, std::vector<int16>& pcm);

    int frames() const { return m_frames; }
    // Frames with some energy: those the mean is taken over.
    int counted() const { return m_counted; }
    // Whether the front end heard speech in the last frame it was given.
    bool inSpeech() const { return fe_get_vad_state(m_frontEnd) != 0; }

    // The mean over the frames with some energy, as the decoder's normalisation of a whole
    // utterance takes it; nothing without such frames.
    std::vector<float> mean() const
    {
        if (m_counted == 0)
            return {};
        std::vector<float> mean = m_sum;
        for (float& value : mean)
            value /= static_cast<float>(m_counted);
        return mean;
    }

    // Every kept frame less `mean`, as the decoder takes a whole utterance: the start is padded
    // by the decoder itself, the end here with `padding` copies of the last frame, as a
    // whole-utterance call would. Nothing when there is no mean or no frame.
    std::vector<mfcc_t*> normalisedRows(const std::vector<float>& mean, int padding)
    {
        return normalisedRows(m_values, m_width, mean, padding);
    }
    // The same of frames kept elsewhere, `width` values each.
    static std::vector<mfcc_t*> normalisedRows(
        std::vector<mfcc_t>& values, int width, const std::vector<float>& mean, int padding)
    {
        const std::size_t frames = values.size() / static_cast<std::size_t>(width);
        if (mean.size() < static_cast<std::size_t>(width) || frames == 0)
            return {};
        std::vector<mfcc_t*> rows(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            rows[i] = values.data() + i * static_cast<std::size_t>(width);
            for (int j = 0; j < width; ++j)
                rows[i][j] -= mean[static_cast<std::size_t>(j)];
        }
        for (int i = 0; i < padding; ++i)
            rows.push_back(rows.back());
        return rows;
    }
    // The kept frames from `first` up to `end`, as they came.
    std::vector<mfcc_t> values(int first, int end) const
    {
        first = std::clamp(first, 0, m_frames);
        end = std::clamp(end, first, m_frames);
        return { m_values.begin() + static_cast<std::ptrdiff_t>(first) * m_width,
            m_values.begin() + static_cast<std::ptrdiff_t>(end) * m_width };
    }

private:
    void take(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            const mfcc_t* frame = m_block.data() + static_cast<std::size_t>(i * m_width);
            if (frame[0] >= 0) {
                for (int j = 0; j < m_width; ++j)
                    m_sum[static_cast<std::size_t>(j)] += frame[j];
                ++m_counted;
            }
        }
        if (m_keep)
            m_values.insert(m_values.end(), m_block.begin(), m_block.begin() + frames * m_width);
        m_frames += frames;
    }

    static constexpr int kBlockFrames = 256;
    fe_t* m_frontEnd;
    int m_width;
    bool m_keep;
    std::vector<mfcc_t> m_block;
    std::vector<mfcc_t*> m_rows;
    std::vector<mfcc_t> m_values;
    std::vector<float> m_sum;
    int m_counted = 0;
    int m_frames = 0;
};

// The decoder's normalisation switched off for as long as this lives: the features handed to
// it are normalised already.
class PocketSphinxNormalisationOff {
public:
    explicit PocketSphinxNormalisationOff(feat_t* feat)
        : m_feat(feat)
        , m_was(feat->cmn)
    {
        m_feat->cmn = CMN_NONE;
    }
    ~PocketSphinxNormalisationOff() { m_feat->cmn = m_was; }
    PocketSphinxNormalisationOff(const PocketSphinxNormalisationOff&) = delete;
    PocketSphinxNormalisationOff& operator=(const PocketSphinxNormalisationOff&) = delete;

private:
    feat_t* m_feat;
    cmn_type_t m_was;
};

} // namespace Platform
