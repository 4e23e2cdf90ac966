#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace Family {

// The wheel's hold ring as a picture: a circular track and, over it, an arc that starts at twelve
// o'clock and grows clockwise with round ends (both drawn as RingStroke).
struct WheelRingImage {
    QSize pixels; // the image's size
    double circle = 0; // the circle's diameter, in pixels
    double lineWidth = 0; // the line's width, in pixels
    QColor color; // the arc's colour; the track is a faint one of it
    double trackOpacity = 0;
    double progress = 0; // 0 (only the track) to 1 (the full circle)
    bool solid = false; // without smoothing, the track opaque (thinned with white)

    // Premultiplied ARGB, transparent around the ring.
    QImage draw() const;
};

} // namespace Family
