#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>

namespace Quillvox {

// The status icon: two strands of a helix crossing, 20 by 18 points, with a dot in the upper
// right corner while a recording runs.
namespace MenuHelix {

constexpr int kWidth = 20;
constexpr int kHeight = 18;

// One strand in the icon's own top-left coordinates.
QPainterPath strand(double phase);
QImage image(bool recording, const QColor& color, qreal devicePixelRatio = 2);

} // namespace MenuHelix

} // namespace Quillvox
