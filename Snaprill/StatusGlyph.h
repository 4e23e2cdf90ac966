#pragma once

#include <QColor>
#include <QImage>

namespace Snaprill {

// The status icon: a viewfinder (four corner brackets round a dot), 18 points square, drawn
// faint while capture is off.
namespace StatusGlyph {

constexpr int kSize = 18;

QImage image(bool enabled, const QColor& color, qreal devicePixelRatio = 2);

} // namespace StatusGlyph

} // namespace Snaprill
