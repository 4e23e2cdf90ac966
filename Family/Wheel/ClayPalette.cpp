/*
 * Supplies the wheel's four fixed, opaque colours, each built on the first call and returned by
 * value, so that a caller can change the alpha of its copy.
 */
#include "Family/Wheel/ClayPalette.h"

namespace Family {

QColor ClayPalette::quillvoxInk()
{
    static const QColor color = QColor::fromRgb(0x3F, 0x3A, 0x33);
    return color;
}

QColor ClayPalette::claySurface()
{
    static const QColor color = QColor::fromRgb(0xE6, 0xE1, 0xDA);
    return color;
}

QColor ClayPalette::clayShadow()
{
    static const QColor color = QColor::fromRgb(0x96, 0x84, 0x6E);
    return color;
}

QColor ClayPalette::accent()
{
    static const QColor color = QColor::fromRgb(0xD9, 0x64, 0x3F);
    return color;
}

} // namespace Family
