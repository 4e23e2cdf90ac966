#pragma once

#include "Platform/ScreenCapture.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <variant>

namespace Snaprill {

// How one rectangle of the desktop becomes one picture: the picture has the pixel density of the
// sharpest screen the rectangle touches, and each screen's share is read at that screen's own
// density and drawn into its place (scaled up where the screen is less dense). Where no screen
// shows anything the picture stays transparent.
struct CapturePlan {
    // Why a capture could not be made; every one of them ends in the same failure receipt.
    enum class Failure {
        noDisplay = 1, // no screen touches the rectangle
        tooLarge = 2, // the picture would be empty or larger than the limit
        imageFailed = 3, // the picture could not be made or encoded
        pasteboardRefused = 4,
    };
    static constexpr double kPixelLimit = 100'000'000;

    struct Part {
        QRect source; // device pixels of the desktop's image
        QRectF target; // pixels of the picture
    };

    QSize canvas;
    QList<Part> parts;
    // The parts leave no pixel of the picture uncovered.
    bool covered = false;

    // `rect`: global top-left logical coordinates, already whole points.
    static std::variant<CapturePlan, Failure> make(
        const QRectF& rect, const QList<Platform::CaptureDisplay>& displays);

    // Reads the parts and draws the picture; a null image when a read failed. Blocks: off the
    // main thread.
    QImage compose(Platform::ScreenCapture& screens) const;
};

} // namespace Snaprill
