/*
 * Finds the edge target a dragged pill would snap to. targets() derives four resting points from
 * the bounds and size, and selection() measures the pill's distance to them. The caller carries
 * the result over as `previous` on the next call, since nothing is stored here.
 */
#include "Quillvox/Overlays/RecorderSnapGeometry.h"

#include "Platform/ScreenSpace.h"

#include <algorithm>
#include <cmath>

using namespace Platform::ScreenSpace;

namespace {

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

namespace RecorderSnapGeometry {

std::array<Target, 4> targets(const QRectF& bounds, QSizeF size)
{
    return { {
        { QStringLiteral("bottom"), { midX(bounds), minY(bounds) + size.height() / 2 } },
        { QStringLiteral("top"), { midX(bounds), maxY(bounds) - size.height() / 2 } },
        { QStringLiteral("left"), { minX(bounds) + size.width() / 2, midY(bounds) } },
        { QStringLiteral("right"), { maxX(bounds) - size.width() / 2, midY(bounds) } },
    } };
}

std::optional<QString> selection(
    QPointF point, const QRectF& bounds, QSizeF size, const std::optional<QString>& previous)
{
    // Bounds of 1000 × 700 give a radius of 77, and a shorter side of 400 gives 44, raised to 60.
    const double radius = std::min(
        std::max(0.11 * std::min(std::abs(bounds.width()), std::abs(bounds.height())), 60.0), 96.0);
    const auto all = targets(bounds, size);

    if (previous) {
        for (const Target& target : all) {
            // Checked before the nearest search, so the previous target wins within 1.25 radii
            // even when another is closer.
            if (target.name == *previous && distance(point, target.point) <= 1.25 * radius)
                return previous;
        }
    }

    const Target* nearest = nullptr;
    double nearestDistance = 0;
    for (const Target& target : all) {
        const double d = distance(point, target.point);
        if (!nearest || d < nearestDistance) {
            nearest = &target;
            nearestDistance = d;
        }
    }
    // A point that is not a number is near nothing: its distance fails every comparison.
    if (nearest && nearestDistance <= radius)
        return nearest->name;
    return std::nullopt;
}

} // namespace RecorderSnapGeometry
