/*
 * Paints the icon with QPainter into a transparent square image, using one ink for both outline
 * and fill, with all measures scaled from the requested size.
 */
#include "StashwellApp/StatusIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace StatusIcon {

QImage image(const QColor& ink, int size)
{
    QImage picture(size, size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Coordinates are on a grid of 22 units a side; at size 44 a unit is 2 pixels.
    const qreal unit = size / 22.0;
    // Three cards, each a parallelogram-like rounded square, the top one filled.
    const auto card = [&](qreal lift) {
        QPainterPath path;
        // A larger lift moves the card up: lift 4 centres it at y = 8 units, lift -4 at 16.
        const QPointF centre(11 * unit, (12 - lift) * unit);
        path.moveTo(centre + QPointF(0, -4.6 * unit));
        path.lineTo(centre + QPointF(8 * unit, -0.6 * unit));
        path.lineTo(centre + QPointF(0, 3.4 * unit));
        path.lineTo(centre + QPointF(-8 * unit, -0.6 * unit));
        path.closeSubpath();
        return path;
    };
    QPen pen(ink, 1.5 * unit, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Drawn from the bottom up, so the filled card covers the outlines it overlaps.
    painter.drawPath(card(-4));
    painter.drawPath(card(0));
    painter.setBrush(ink);
    painter.drawPath(card(4));
    return picture;
}

} // namespace StatusIcon
