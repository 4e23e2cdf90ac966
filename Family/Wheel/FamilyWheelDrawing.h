#pragma once

#include "Family/FamilyWheelAction.h"
#include "Family/FamilyWheelPolicy.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

// The arithmetic and words of the wheel's drawing, kept out of QML so that they can be checked
// exactly. The drawing is designed for a wheel of 210 points and scales with the diameter.
namespace Family::FamilyWheelDrawing {

inline constexpr double kDesignDiameter = 210;
// The frame a wheel is shown in: the disc plus room for the cog, the tooltip and the shadows.
inline constexpr double kFrameMargin = 200;

// The word for an action, in the tooltip and for assistive technologies.
QString label(FamilyWheelAction action);

// The petals, in drawing order: north, east, south, west.
FamilyWheelPolicy::Region petalRegion(int petal);
// The petal's axis in radians, y growing downward: −π/2 north, 0 east, π/2 south, π west.
double petalAngle(int petal);
// The middle of the petal's outer rim as a unit point of the wheel's square: the point the
// petal grows from when chosen, so that its rim stays in place.
QPointF rimAnchor(int petal);

// Glyph sizes for a wheel of `diameter`: 24 points at the design size; the hub's 5 % larger.
double petalGlyphSize(double diameter);
double hubGlyphSize(double diameter);

// Where the tooltip's centre sits relative to the wheel's centre while `region` is chosen:
// under the wheel, above it, beside it, or just under the cog.
QPointF tipOffset(FamilyWheelPolicy::Region region, double diameter);
// While a chooser is shown beside the wheel, the clipboard and recents petals need no tooltip:
// the chooser says what they do.
bool tooltipSuppressed(bool chooserVisible, FamilyWheelAction action);

// The outline of one petal inside `rect` (the wheel's square), around the axis `angle`, from
// just outside the hub (`hubRadius`) to just inside the rim, with rounded corners and a gap to
// its neighbours. Empty when the hub leaves no room between it and the rim.
QPainterPath petalPath(const QRectF& rect, double angle, double hubRadius);

} // namespace Family::FamilyWheelDrawing
