#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <array>
#include <optional>

// The places a dragged recorder pill can rest against a screen edge, and which one a drag
// would snap to. Pure functions in the same space as the bounds they are given (the pill drag
// works in bottom-left screen space). Target names are the pill's anchor values, so the
// selected name can be stored as the anchor.
namespace RecorderSnapGeometry {

struct Target {
    QString name;
    QPointF point;
};

// "bottom", "top", "left", "right", in that order. With the inset visible frame and a size of
// 257 × 108 (the expanded recorder's width, twice the pill's edge offset) each target lies
// exactly where the pill sits when anchored to that edge.
std::array<Target, 4> targets(const QRectF& bounds, QSizeF size);

// The target the pill would snap to from `point`, or nothing when none is near enough.
// A target counts within 11 % of the bounds' shorter side (60 to 96 points); one already
// selected (`previous`) holds out to a quarter further, so the highlight does not flicker at
// the edge of the radius. Equal distances go to the earlier target.
std::optional<QString> selection(
    QPointF point, const QRectF& bounds, QSizeF size, const std::optional<QString>& previous);

} // namespace RecorderSnapGeometry
