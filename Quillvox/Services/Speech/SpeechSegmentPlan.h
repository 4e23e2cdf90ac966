#pragma once

#include <QList>
#include <QtGlobal>

// Cuts a long recording into 45-second pieces, each read with one second of context on either
// side, so that every piece is recognised on its own and a word at a border is still heard.
namespace SpeechSegmentPlan {

constexpr double kOwnedSeconds = 45;

struct Chunk {
    qint64 readStart = 0; // frame where reading begins
    qint64 readCount = 0; // frames to read
    double skipSeconds = 0; // the look-behind at the start of the piece
    double endSeconds = 0; // where the owned stretch ends within the piece
    qint64 ownedStart = 0;
    qint64 ownedCount = 0;
    bool operator==(const Chunk&) const = default;
};

// No chunks for no frames or a rate that is not finite or outside [1, 1 000 000).
QList<Chunk> chunks(qint64 frames, double sampleRate);

} // namespace SpeechSegmentPlan
