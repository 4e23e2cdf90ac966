/*
 * Paints the status icon into a new transparent image: four corner brackets in one path and, when
 * enabled, a dot in the middle. Coordinates are in points within an 18-point square, whatever the
 * pixel ratio.
 */
#include "Snaprill/StatusGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace Snaprill::StatusGlyph {

QImage image(bool enabled, const QColor& color, qreal devicePixelRatio)
{
    // A ratio of 2 gives 36 pixels a side. Fractions are cut off: 1.25 gives 22, not 22.5.
    const int side = int(kSize * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens, so that the painter scales points to pixels by itself.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color;
    QPen pen(ink, 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    // The arms run from 2.5 to 7 and from 11 to 15.5, which leaves 4 points between their ends,
    // less 0.8 at each for the round caps.
    const qreal in = 2.5, out = kSize - 2.5, arm = 4.5;
    QPainterPath brackets;
    const auto corner = [&](QPointF a, QPointF c, QPointF b) {
        brackets.moveTo(a);
        brackets.lineTo(c);
        brackets.lineTo(b);
    };
    corner({ in, in + arm }, { in, in }, { in + arm, in });
    corner({ out - arm, in }, { out, in }, { out, in + arm });
    corner({ in, out - arm }, { in, out }, { in + arm, out });
    corner({ out - arm, out }, { out, out }, { out, out - arm });
    painter.drawPath(brackets);
    // The disabled look: the frame without its dot. A faint glyph would not read on every panel.
    if (!enabled)
        return image;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(kSize / 2.0, kSize / 2.0), 1.8, 1.8);
    return image;
}

} // namespace Snaprill::StatusGlyph
