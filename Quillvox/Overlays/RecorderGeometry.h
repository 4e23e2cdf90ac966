#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

// Where the recorder pill and its panels go. Pure functions in bottom-left screen space
// (y grows upward; a rectangle's "min y" is its lower edge), in points. `bounds` is always the
// target screen's visible frame inset by 10 points. Callers convert to and from top-left
// coordinates with Platform::ScreenSpace::flipped where a window is moved.
//
// A coordinate that is not a number is clamped to the low edge of its range, so a damaged
// stored position still puts the pill on screen.
namespace RecorderGeometry {

// The pill centre's distance from the top or bottom edge when anchored there; also the
// vertical margin every pill position keeps.
inline constexpr double edgeOffset = 54;
// The expanded recorder's frame.
inline constexpr double activeWidth = 257;
inline constexpr double activeHeight = 180;

// The pill's centre for an anchor ("top", "bottom", "left", "right", "free"; anything else
// counts as "bottom"). `normalized` places a "free" pill as fractions of the bounds; a
// `manual` centre replaces the anchor's point. Side anchors keep room for the whole expanded
// recorder, not only the idle pill.
QPointF pill(const QString& anchor, QPointF normalized, const QRectF& bounds, std::optional<QPointF> manual);

// Whether the expanded recorder opens upward. A free pill keeps `previous` within 12 points
// of the middle of the bounds, so dragging it across the middle does not flip it back and
// forth.
bool opensUp(const QString& anchor, double pillY, const QRectF& bounds, bool previous);

// The recorder panel's frame: the idle 104 × 50 centred on the pill, or the expanded
// 257 × 180 with the pill 28 points inside its near edge.
QRectF frame(QPointF pill, bool active, bool up);

// The rectangle moved inside the bounds, and clipped to their size if larger; never scaled.
QRectF fitted(const QRectF& rect, const QRectF& bounds);

// The Thoughts panel's frame when attached 10 points above (when `up`) or below `recorder`
// (the recorder's frame joined with the recall tab's), on the other side when the preferred
// one has less than `minimumHeight` of room, and nothing when neither has.
std::optional<QRectF> attached(
    QSizeF size, const QRectF& recorder, const QRectF& bounds, bool up, double minimumHeight);

} // namespace RecorderGeometry
