#include "Family/RingStroke.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Family {

void RingStroke::paintOver(QImage& image, QPointF centre) const
{
    const double radiusPx = radius * lineScale;
    const double half = width * lineScale / 2;
    if (image.format() != QImage::Format_ARGB32_Premultiplied || half <= 0 || radiusPx <= 0 || sweep <= 0
        || color.alpha() == 0)
        return;
    const double turn = 2 * std::numbers::pi;
    const double swept = std::min(sweep, 1.0) * turn;
    const bool whole = sweep >= 1;
    const double cx = centre.x(), cy = centre.y();
    // The round ends, where the line starts and stops.
    const double startX = cx, startY = cy - radiusPx;
    const double endX = cx + radiusPx * std::sin(swept), endY = cy - radiusPx * std::cos(swept);
    // A smoothed edge covers a pixel by how far its centre is inside; an unsmoothed one wholly or
    // not at all.
    const auto coverage = [this](double inside) {
        return smooth ? std::clamp(inside, 0.0, 1.0) : (inside >= 0.5 ? 1.0 : 0.0);
    };
    const double alpha = color.alphaF();
    const double red = color.redF() * alpha, green = color.greenF() * alpha, blue = color.blueF() * alpha;

    const double reach = radiusPx + half + 1;
    const int top = std::max(0, int(std::floor(cy - reach)));
    const int bottom = std::min(image.height() - 1, int(std::ceil(cy + reach)));
    const int left = std::max(0, int(std::floor(cx - reach)));
    const int right = std::min(image.width() - 1, int(std::ceil(cx + reach)));
    for (int y = top; y <= bottom; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double dy = y + 0.5 - cy;
        for (int x = left; x <= right; ++x) {
            const double dx = x + 0.5 - cx;
            // Off the line's band (most of the square, inside the ring and at its corners) no
            // pixel is covered: the round ends are centred on the circle and no wider than the line.
            const double inside = half + 0.5 - std::abs(std::hypot(dx, dy) - radiusPx);
            if (inside <= 0)
                continue;
            double cover = coverage(inside);
            if (!whole) {
                double angle = std::atan2(dx, -dy); // from twelve o'clock, clockwise on screen
                if (angle < 0)
                    angle += turn;
                if (angle > swept)
                    cover = 0;
                const auto end = [&](double ex, double ey) {
                    return coverage(half + 0.5 - std::hypot(x + 0.5 - ex, y + 0.5 - ey));
                };
                cover = std::max({ cover, end(startX, startY), end(endX, endY) });
            }
            if (cover <= 0)
                continue;
            const QRgb below = line[x];
            const double a = alpha * cover;
            const double rest = 1 - a;
            const auto mix = [rest](double over, int under) {
                return std::clamp(int(std::lround(over * 255 + under * rest)), 0, 255);
            };
            line[x] = qRgba(mix(red * cover, qRed(below)), mix(green * cover, qGreen(below)),
                mix(blue * cover, qBlue(below)), mix(a, qAlpha(below)));
        }
    }
}

} // namespace Family
