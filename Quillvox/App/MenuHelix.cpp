/*
 * Draws the icon as a transparent image: two wave curves in opposite phase, which cross and meet
 * at both ends, and a filled dot when recording.
 */
#include "Quillvox/App/MenuHelix.h"

#include <QPainter>
#include <QPen>
#include <cmath>
#include <numbers>

namespace Quillvox::MenuHelix {

namespace {
// The drawing is laid out with y growing upwards; the image grows downwards.
double flipped(double y) { return kHeight - y; }
} // namespace

QPainterPath strand(double phase)
{
    constexpr double pi = std::numbers::pi;
    QPainterPath path(QPointF(1, flipped(9)));
    for (int i = 1; i <= 60; ++i) {
        const double t = i / 60.0;
        const double envelope = std::pow(std::sin(t * pi), 1.15);
        path.lineTo(1 + 18 * t, flipped(9 + 6 * envelope * std::sin(3 * t * pi + phase)));
    }
    return path;
}

QImage image(bool recording, const QColor& color, qreal devicePixelRatio)
{
    QImage image(QSize(qRound(kWidth * devicePixelRatio), qRound(kHeight * devicePixelRatio)),
        QImage::Format_ARGB32_Premultiplied);
    // From here the painter works in points: at ratio 2 the image has 40 by 36 pixels but is still
    // drawn as 20 by 18.
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.25);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(strand(0));
    painter.drawPath(strand(std::numbers::pi));
    if (recording) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // x 16, y 14, 3 by 3 measured from the bottom.
        painter.drawEllipse(QRectF(16, flipped(14 + 3), 3, 3));
    }
    return image;
}

} // namespace Quillvox::MenuHelix
