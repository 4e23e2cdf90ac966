#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>

namespace Family {

// A circle's line, or the part of it that starts at twelve o'clock and runs clockwise, worked out
// pixel by pixel. A hold's ring is drawn this way instead of with a painter, so that no frame of
// it waits for the painter's helper threads (on a loaded machine they can keep the drawing thread
// waiting for a good part of a frame).
struct RingStroke {
    double radius = 0; // to the middle of the line, in pixels
    double width = 0; // in pixels
    QColor color;
    double sweep = 1; // how much of the circle, 0 to 1; under 1 the line has round ends
    bool smooth = true; // unsmoothed, a pixel is covered wholly or not at all
    double lineScale = 1; // the whole stroke shrunk or grown about the centre

    // Draws the line over what `image` (premultiplied ARGB) holds, about `centre` in pixels.
    void paintOver(QImage& image, QPointF centre) const;
};

} // namespace Family
