#pragma once

#include "StashwellCore/ClipSnapshot.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <variant>

// A downloaded GIF, checked and ready for the paste procedure: one pasteboard item with one
// representation, the bytes exactly as downloaded (never re-encoded).
struct ReactionPastePayload {
    enum class PayloadError { invalidGIF };

    static constexpr qint64 maximumBytes = 20'971'520;
    static constexpr int maximumFrames = 1'000;
    static constexpr qint64 maximumSide = 8'192;
    static constexpr qint64 maximumPixels = 16'777'216;

    // The one representation of the one item.
    QString type;
    QByteArray data;
    QDateTime capturedAt;
    QString sourceBundleID;

    static QString gifType() { return QStringLiteral("com.compuserve.gif"); }
    static QString reactionSourceBundleID() { return QStringLiteral("com.larkwen.stashwell"); }

    // Checks that `data` is a complete GIF of sensible size and wraps it; no side effects.
    static std::variant<ReactionPastePayload, PayloadError> rawGIF(
        const QByteArray& data, const QDateTime& capturedAt);
    // The structure check alone: sizes, header, every frame's dimensions, a complete stream.
    // Pixels are never decoded.
    static bool validate(const QByteArray& data);

    // The pasteboard state the paste writes: one item with the one GIF representation.
    ClipSnapshot snapshot() const;
};
