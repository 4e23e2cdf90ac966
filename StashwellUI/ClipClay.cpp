/*
 * Holds the palette's fixed colour values, which QML reaches through the forwarding getters of
 * ClipClayObject.
 */
#include "StashwellUI/ClipClay.h"

namespace StashwellUI {

QColor ClipClay::surface()
{
    return QColor(230, 225, 218);
}
QColor ClipClay::card()
{
    return QColor(239, 235, 228);
}
QColor ClipClay::well()
{
    return QColor(222, 217, 208);
}
QColor ClipClay::ink()
{
    return QColor(63, 58, 51);
}
QColor ClipClay::secondary()
{
    return QColor(112, 104, 94);
}
QColor ClipClay::accent()
{
    return QColor(76, 107, 81);
}
QColor ClipClay::selected()
{
    return QColor(210, 222, 204);
}
QColor ClipClay::shadow()
{
    return QColor(150, 132, 110);
}

// Replaces the colour's own alpha rather than multiplying it: ink at 0.5 keeps 63, 58, 51 and
// becomes half opaque.
QColor ClipClayObject::alpha(const QColor& color, double opacity) const
{
    QColor result = color;
    result.setAlphaF(float(opacity));
    return result;
}

} // namespace StashwellUI
