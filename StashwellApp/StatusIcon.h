#pragma once

#include <QColor>
#include <QImage>

// The clipboard program's panel icon: a stack of three cards seen from above, drawn in one
// colour (the panel's text colour) so it reads on light and dark panels alike.
namespace StatusIcon {

QImage image(const QColor& ink, int size = 44);

} // namespace StatusIcon
