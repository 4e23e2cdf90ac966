/*
 * Works out where the recorder and its panels sit from the numbers passed in, keeping no state.
 * pill() picks the centre, opensUp() turns its height into a direction, and frame() builds the
 * recorder's rectangle from both. attached() places a further panel above or below such a
 * rectangle, and fitted() moves one inside the bounds.
 */
#include "Quillvox/Overlays/RecorderGeometry.h"

#include "Platform/ScreenSpace.h"

#include <cmath>

using namespace Platform::ScreenSpace;

namespace {

// min(max(value, low), high) with the low bound applied first, so that an empty range ends at
// `high`. fmax/fmin drop a NaN value in favour of the bound.
double clampLowFirst(double value, double low, double high)
{
    return std::fmin(std::fmax(value, low), high);
}

} // namespace

namespace RecorderGeometry {

QPointF pill(const QString& anchor, QPointF normalized, const QRectF& bounds, std::optional<QPointF> manual)
{
    // Halving the bounds caps both margins, so bounds narrower than 257 or lower than 108 shrink
    // the range to their middle instead of crossing its ends.
    const double half = std::fmin(bounds.width() / 2, activeWidth / 2);
    const double inset = std::fmin(bounds.height() / 2, edgeOffset);

    QPointF point;
    if (manual) {
        point = *manual;
    } else if (anchor == QLatin1String("top")) {
        point = { midX(bounds), maxY(bounds) - inset };
    } else if (anchor == QLatin1String("left")) {
        point = { minX(bounds) + half, midY(bounds) };
    } else if (anchor == QLatin1String("right")) {
        point = { maxX(bounds) - half, midY(bounds) };
    } else if (anchor == QLatin1String("free")) {
        point = { minX(bounds) + bounds.width() * normalized.x(),
            minY(bounds) + bounds.height() * normalized.y() };
    } else {
        point = { midX(bounds), minY(bounds) + inset };
    }

    // Runs for every branch, so a manual centre or a fraction outside 0…1 is also pulled back
    // within the margins.
    return { clampLowFirst(point.x(), minX(bounds) + half, maxX(bounds) - half),
        clampLowFirst(point.y(), minY(bounds) + inset, maxY(bounds) - inset) };
}

bool opensUp(const QString& anchor, double pillY, const QRectF& bounds, bool previous)
{
    if (anchor == QLatin1String("top"))
        return false;
    if (anchor != QLatin1String("free"))
        return true;
    // With bounds from 0 to 800, a pill below 388 opens up, one above 412 opens down, and one
    // between keeps its direction.
    if (pillY < midY(bounds) - 12)
        return true;
    if (pillY > midY(bounds) + 12)
        return false;
    return previous;
}

QRectF frame(QPointF pill, bool active, bool up)
{
    if (!active)
        return { pill.x() - 52, pill.y() - 25, 104, 50 };
    // Distance from the pill's centre down to the frame's lower edge. For a pill at y 200, opening
    // up spans 172 to 352 and opening down 48 to 228.
    const double below = up ? 28 : activeHeight - 28;
    return { pill.x() - activeWidth / 2, pill.y() - below, activeWidth, activeHeight };
}

QRectF fitted(const QRectF& rect, const QRectF& bounds)
{
    const double width = std::fmin(rect.width(), bounds.width());
    const double height = std::fmin(rect.height(), bounds.height());
    const double x = clampLowFirst(minX(rect), minX(bounds), maxX(bounds) - width);
    const double y = clampLowFirst(minY(rect), minY(bounds), maxY(bounds) - height);
    return { x, y, width, height };
}

std::optional<QRectF> attached(
    QSizeF size, const QRectF& recorder, const QRectF& bounds, bool up, double minimumHeight)
{
    constexpr double gap = 10;
    const double x
        = clampLowFirst(midX(recorder) - size.width() / 2, minX(bounds), maxX(bounds) - size.width());
    // With bounds from 0 to 800 and a recorder from 100 to 280, 510 is free above and 90 below; a
    // minimum of 200 then puts the panel above even when `up` is false.
    const double roomAbove = maxY(bounds) - maxY(recorder) - gap;
    const double roomBelow = minY(recorder) - minY(bounds) - gap;

    bool above;
    if ((up ? roomAbove : roomBelow) >= minimumHeight)
        above = up;
    else if ((up ? roomBelow : roomAbove) >= minimumHeight)
        above = !up;
    else
        return std::nullopt;

    const double width = std::fmin(bounds.width(), size.width());
    if (above) {
        const double height = std::fmin(roomAbove, size.height());
        return QRectF(x, maxY(recorder) + gap, width, height);
    }
    const double height = std::fmin(roomBelow, size.height());
    return QRectF(x, minY(recorder) - gap - height, width, height);
}

} // namespace RecorderGeometry
