/*
 * Plans the pieces by walking the file in owned stretches that neither overlap nor leave gaps,
 * then widening what is read around each.
 */
#include "Quillvox/Services/Speech/SpeechSegmentPlan.h"

#include <algorithm>
#include <cmath>

namespace SpeechSegmentPlan {

QList<Chunk> chunks(qint64 frames, double sampleRate)
{
    QList<Chunk> plan;
    if (frames <= 0 || !std::isfinite(sampleRate) || sampleRate < 1 || sampleRate >= 1'000'000)
        return plan;
    const auto owned = static_cast<qint64>(std::floor(sampleRate * kOwnedSeconds));
    const auto context = static_cast<qint64>(std::floor(sampleRate));
    // For 100 s at 16 kHz the owned counts are 720 000, 720 000 and 160 000. The second piece
    // reads 752 000 frames from 704 000, with its own stretch at 1 to 46 s.
    for (qint64 ownedStart = 0; ownedStart < frames;) {
        Chunk chunk;
        chunk.ownedStart = ownedStart;
        chunk.ownedCount = std::min(frames - ownedStart, owned);
        const qint64 behind = std::min(ownedStart, context);
        const qint64 ahead = std::min(frames - ownedStart - chunk.ownedCount, context);
        chunk.readStart = ownedStart - behind;
        chunk.readCount = behind + chunk.ownedCount + ahead;
        chunk.skipSeconds = static_cast<double>(behind) / sampleRate;
        chunk.endSeconds = static_cast<double>(behind + chunk.ownedCount) / sampleRate;
        plan.append(chunk);
        ownedStart += chunk.ownedCount;
    }
    return plan;
}

} // namespace SpeechSegmentPlan
