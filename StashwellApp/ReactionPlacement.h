#pragma once

#include <QPointF>
#include <QRectF>

// Where the reactions panel stands: beside the point, its right edge 16 points left of a wheel
// of the given diameter centred there (or, where the screen has no room on the left, its left
// edge 16 points right of the wheel), centred on the point vertically, and kept 12 points inside
// the screen's usable area. All in global top-left coordinates.
namespace ReactionPlacement {

constexpr qreal kWidth = 468;
constexpr qreal kMaximumHeight = 740;
constexpr qreal kMargin = 12;
constexpr qreal kWheelGap = 16;

// min(usable height − 24, 740): no lower bound, so a tiny screen gives a short panel.
qreal height(const QRectF& visible);
QRectF frame(QPointF point, const QRectF& visible, qreal wheelDiameter);
// Keeps an origin inside the usable area; where both sides cannot hold, the right and the top
// margins win.
QPointF clampedOrigin(QPointF origin, QSizeF size, const QRectF& visible);

} // namespace ReactionPlacement
