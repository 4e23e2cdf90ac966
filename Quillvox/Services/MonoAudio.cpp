/*
 * Reads the wanted frames block by block through one reused buffer and averages the channels of
 * each frame into one sample, checking for cancellation before each block.
 */
#include "Quillvox/Services/MonoAudio.h"

#include "Platform/AudioFiles.h"

#include <algorithm>

namespace {
constexpr qint64 kBlockFrames = 8192;
}

SpeechResult<MonoAudio> MonoAudio::read(Platform::AudioFiles& files, const QString& path,
    const Platform::CancellationToken& cancel, qint64 firstFrame, qint64 frameCount)
{
    QString error;
    auto reader = files.openForReading(path, &error);
    if (!reader)
        return SpeechFailure::other(error);
    const auto format = reader->format();
    if (format.channels < 1 || !(format.sampleRate > 0))
        return SpeechFailure::other(QStringLiteral("%1 holds no audio.").arg(path));
    if (firstFrame > 0 && !reader->seek(firstFrame))
        return SpeechFailure::other(QStringLiteral("%1 could not be read.").arg(path));
    // With 100000 frames in the file, a start at 20000 and a negative count, 80000 remain. A start
    // past the end makes this negative, and the loop is skipped.
    qint64 remaining = frameCount < 0 ? format.frames - std::max<qint64>(firstFrame, 0) : frameCount;

    MonoAudio audio;
    audio.sampleRate = format.sampleRate;
    audio.samples.reserve(static_cast<std::size_t>(std::max<qint64>(remaining, 0)));
    // Sized in floats, not frames: stereo needs 16384 for a block of 8192 frames.
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames * format.channels));
    while (remaining > 0) {
        if (cancel.isCancelled())
            return SpeechFailure::cancellation();
        // 20000 frames are read as 8192, 8192 and 3616, if each read is filled.
        const qint64 got = reader->read(block.data(), std::min(kBlockFrames, remaining), &error);
        if (got < 0)
            return SpeechFailure::other(error);
        // The file ended before the wanted count; what was read so far is returned as a success.
        if (got == 0)
            break;
        for (qint64 frame = 0; frame < got; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < format.channels; ++channel)
                sum += block[static_cast<std::size_t>(frame * format.channels + channel)];
            // The average, not the sum, keeps the level in the range of the input: 0.6 and 0.2
            // give 0.4.
            audio.samples.push_back(sum / static_cast<float>(format.channels));
        }
        remaining -= got;
    }
    return audio;
}
