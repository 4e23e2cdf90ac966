/*
 * Paints the ring with one stroke used twice: first the track as a full circle, then the arc over
 * it with the progress as its sweep. An empty image size, or a circle or line of no width, gives a
 * picture without a ring.
 */
#include "Family/Wheel/WheelRingImage.h"

#include "Family/RingStroke.h"

#include <cmath>

namespace Family {

QImage WheelRingImage::draw() const
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels.isEmpty() || circle <= 0 || lineWidth <= 0)
        return image;

    QColor track = color;
    if (solid) {
        // At an opacity of 0.14 a channel of 0 becomes 219, while 255 stays 255.
        const auto thinned
            = [this](int channel) { return int(std::lround(255 + (channel - 255) * trackOpacity)); };
        track = QColor(thinned(color.red()), thinned(color.green()), thinned(color.blue()));
    } else {
        track.setAlphaF(color.alphaF() * trackOpacity);
    }
    const QPointF centre(pixels.width() / 2.0, pixels.height() / 2.0);
    RingStroke line { circle / 2, lineWidth, track, 1, !solid };
    line.paintOver(image, centre);
    line.color = color;
    line.sweep = progress;
    line.paintOver(image, centre);
    return image;
}

} // namespace Family
