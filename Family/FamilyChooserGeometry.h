#pragma once

#include <QPointF>
#include <QRectF>

// Where a wheel is drawn, and whether the pointer is on its way to (or over) the clipboard
// chooser that opens beside it. Pure functions over points of one screen space; neither cares
// which way the y axis grows, as long as every argument is in the same space.
namespace FamilyChooserGeometry {

// The press point when the whole wheel and its settings cog fit around it inside `bounds`
// (the visible frame of the press's screen), else pushed inside by the smallest amount.
QPointF wheelCenter(QPointF anchor, const QRectF& bounds, double diameter);

// True while `point` is over the chooser `body` (with a 24-point allowance) or in the corridor
// between the wheel and the chooser. A body that is empty or not finite (the chooser's frame
// comes from another program) contains nothing.
bool contains(QPointF point, QPointF center, double diameter, const QRectF& body);

// The largest window edge, in device pixels, that X11 can create.
inline constexpr double maximumWindowPixels = 32767;

// The edge, in points, of the square window that shows a wheel of `diameter`: the wheel plus
// 100 points on every side for the petals' lift and shadow. The diameter comes from settings
// any program of the user may write and has no upper bound, so the window is capped at what
// X11 can create at this pixel ratio; a larger wheel is drawn clipped, never refused.
double wheelPanelSide(double diameter, double devicePixelRatio);

} // namespace FamilyChooserGeometry
