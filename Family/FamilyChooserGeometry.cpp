#include "Family/FamilyChooserGeometry.h"

#include "Platform/ScreenSpace.h"

#include <algorithm>
#include <cmath>

using namespace Platform::ScreenSpace;

namespace FamilyChooserGeometry {

QPointF wheelCenter(QPointF anchor, const QRectF& bounds, double diameter)
{
    // The settings cog hangs below-left of the wheel, so small wheels need more than half
    // their diameter; from 400 points up the wheel's own rim is the larger need.
    const double margin = std::max(0.5 * diameter + 12, 0.46 * diameter + 28);
    // The upper clamp first: a frame narrower than two margins puts the centre at the low
    // edge plus the margin.
    const double x = std::max(minX(bounds) + margin, std::min(anchor.x(), maxX(bounds) - margin));
    const double y = std::max(minY(bounds) + margin, std::min(anchor.y(), maxY(bounds) - margin));
    return { x, y };
}

bool contains(QPointF point, QPointF center, double diameter, const QRectF& body)
{
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    if (!std::isfinite(body.x()) || !std::isfinite(body.y()) || !std::isfinite(body.width())
        || !std::isfinite(body.height()) || !(body.width() > 0) || !(body.height() > 0))
        return false;

    constexpr double allowance = 24;
    if (containsHalfOpen(body.adjusted(-allowance, -allowance, allowance, allowance), point))
        return true;

    const bool chooserOnRight = midX(body) >= center.x();
    const double edge = chooserOnRight ? minX(body) : maxX(body);
    const double near = chooserOnRight ? center.x() + 0.22 * diameter : center.x() - 0.22 * diameter;
    const double left = std::min(near, edge) - allowance;
    const double right = std::max(near, edge) + allowance;
    const double top = std::min(minY(body) - allowance, center.y() - 0.75 * diameter);
    const double bottom = std::max(maxY(body) + allowance, center.y() + 0.75 * diameter);
    return containsHalfOpen(QRectF(QPointF(left, top), QPointF(right, bottom)), point);
}

double wheelPanelSide(double diameter, double devicePixelRatio)
{
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
    const double largest = std::max(1.0, std::floor(maximumWindowPixels / ratio));
    if (std::isnan(diameter))
        diameter = 210;
    return std::clamp(diameter + 200, 1.0, largest);
}

} // namespace FamilyChooserGeometry
