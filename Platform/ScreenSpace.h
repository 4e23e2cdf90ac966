#pragma once

#include <QPointF>
#include <QRectF>

// The two screen spaces that meet at the wheel and the overlays, and the rectangle arithmetic
// both use.
//
// Event locations, press points and the frames the family programs exchange are global
// top-left coordinates: logical points with y growing downward from the top of the first
// screen. Panel placement is worked out in bottom-left coordinates, y growing upward from the
// bottom of the first screen, and converted once, where a window is moved. One function does
// that conversion in both directions, so the two spaces cannot drift apart.
namespace Platform::ScreenSpace {

// Keeps x and replaces y with firstScreenHeight − y. The conversion is its own inverse.
QPointF flipped(QPointF point, qreal firstScreenHeight);
// The same for a rectangle: its low edge in one space is its high edge in the other.
QRectF flipped(const QRectF& rect, qreal firstScreenHeight);

// The height of the first screen's geometry in logical points, 0 without any screen (or
// without a GUI application).
qreal firstScreenHeight();

// Rectangle edges as geometry code reads them, whatever the direction of the y axis:
// the smaller and larger coordinate on each axis, also for a rectangle of negative size.
inline qreal minX(const QRectF& r)
{
    return r.width() < 0 ? r.x() + r.width() : r.x();
}
inline qreal maxX(const QRectF& r)
{
    return r.width() < 0 ? r.x() : r.x() + r.width();
}
inline qreal minY(const QRectF& r)
{
    return r.height() < 0 ? r.y() + r.height() : r.y();
}
inline qreal maxY(const QRectF& r)
{
    return r.height() < 0 ? r.y() : r.y() + r.height();
}
inline qreal midX(const QRectF& r)
{
    return r.x() + r.width() / 2;
}
inline qreal midY(const QRectF& r)
{
    return r.y() + r.height() / 2;
}

// Half-open containment: a point on a low edge is inside, one on a high edge is outside, so
// that rectangles laid edge to edge never both claim a point. (QRectF::contains counts every
// edge as inside.) Nothing contains a point with a NaN coordinate.
bool containsHalfOpen(const QRectF& rect, QPointF point);

} // namespace Platform::ScreenSpace
