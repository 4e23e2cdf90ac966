/*
 * Turns audio files into single-channel float samples, in two ways. MonoAudio::read() loads a
 * stretch into memory, which MonoSamples then hands out piece by piece, while MonoAudioSource
 * keeps the file open and mixes each block as it is asked for. Both mix through mixDown() and
 * refuse a file without channels or a positive sample rate.
 */
#include "Quillvox/Services/Recording/MonoAudio.h"

#include "Platform/AudioFiles.h"

#include <algorithm>

namespace {
constexpr qint64 kBlockFrames = 8192;

// Averages the channels of each frame, so the result stays within the range of the input: 0.5 and
// -0.1 become 0.2. `channels` must be at least 1, which the callers check when opening.
void mixDown(const float* interleaved, qint64 frames, int channels, float* mono)
{
    for (qint64 frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel)
            sum += interleaved[frame * channels + channel];
        mono[frame] = sum / static_cast<float>(channels);
    }
}
} // namespace

SpeechResult<MonoAudio> MonoAudio::read(Platform::AudioFiles& files, const QString& path,
    const Platform::CancellationToken& cancel, qint64 firstFrame, qint64 frameCount)
{
    QString error;
    auto reader = files.openForReading(path, &error);
    if (!reader)
        return SpeechFailure::other(error);
    const auto format = reader->format();
    // Written as a negated comparison so that a NaN rate is refused too.
    if (format.channels < 1 || !(format.sampleRate > 0))
        return SpeechFailure::other(QStringLiteral("%1 holds no audio.").arg(path));
    if (firstFrame > 0 && !reader->seek(firstFrame))
        return SpeechFailure::other(QStringLiteral("%1 could not be read.").arg(path));
    // With a negative count, a file of 100000 frames read from frame 20000 leaves 80000. A start
    // beyond the end gives a negative number, and the loop is skipped.
    qint64 remaining = frameCount < 0 ? format.frames - std::max<qint64>(firstFrame, 0) : frameCount;

    MonoAudio audio;
    audio.sampleRate = format.sampleRate;
    audio.samples.reserve(static_cast<std::size_t>(std::max<qint64>(remaining, 0)));
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * format.channels));
    while (remaining > 0) {
        // Checked before each block, so a cancellation takes effect within 8192 frames and the
        // samples read so far are dropped.
        if (cancel.isCancelled())
            return SpeechFailure::cancellation();
        const qint64 got = reader->read(block.data(), std::min(kBlockFrames, remaining), &error);
        if (got < 0)
            return SpeechFailure::other(error);
        // The file ended before the requested count; what was read is still a success.
        if (got == 0)
            break;
        const std::size_t at = audio.samples.size();
        audio.samples.resize(at + static_cast<std::size_t>(got));
        mixDown(block.data(), got, format.channels, audio.samples.data() + at);
        remaining -= got;
    }
    return audio;
}

qint64 MonoSamples::read(float* samples, qint64 count, QString*)
{
    // m_next never passes the size, so this cannot wrap around. At the end it is 0, and so is the
    // returned count.
    const std::size_t left = m_audio.samples.size() - m_next;
    const std::size_t taken = std::min(left, static_cast<std::size_t>(std::max<qint64>(count, 0)));
    std::copy_n(m_audio.samples.begin() + static_cast<std::ptrdiff_t>(m_next), taken, samples);
    m_next += taken;
    return static_cast<qint64>(taken);
}

std::unique_ptr<MonoAudioSource> MonoAudioSource::open(
    Platform::AudioFiles& files, const QString& path, QString* error)
{
    auto reader = files.openForReading(path, error);
    if (!reader)
        return nullptr;
    const auto format = reader->format();
    if (format.channels < 1 || !(format.sampleRate > 0)) {
        if (error)
            *error = QStringLiteral("%1 holds no audio.").arg(path);
        return nullptr;
    }
    return std::unique_ptr<MonoAudioSource>(
        new MonoAudioSource(std::move(reader), format.sampleRate, format.channels, format.frames));
}

MonoAudioSource::MonoAudioSource(
    std::unique_ptr<Platform::AudioFileReader> reader, double sampleRate, int channels, qint64 frames)
    : m_reader(std::move(reader))
    , m_sampleRate(sampleRate)
    , m_channels(channels)
    , m_frames(frames)
{
}

MonoAudioSource::~MonoAudioSource() = default;

qint64 MonoAudioSource::read(float* samples, qint64 count, QString* error)
{
    // One call yields at most 8192 frames, so a caller wanting more must call again.
    const qint64 wanted = std::clamp<qint64>(count, 0, kBlockFrames);
    // Mono audio needs no mixing and is read straight into the caller's buffer.
    if (m_channels == 1)
        return m_reader->read(samples, wanted, error);
    m_block.resize(static_cast<std::size_t>(wanted * m_channels));
    const qint64 got = m_reader->read(m_block.data(), wanted, error);
    if (got > 0)
        mixDown(m_block.data(), got, m_channels, samples);
    return got;
}
