/*
 * Supplies the named palette colours, each unpacked from a 24-bit value on first use, held in a
 * function-local static and returned by value.
 */
#include "Quillvox/Design/ClayColor.h"

namespace Quillvox {

QColor ClayColor::clayHex(uint32_t rgb)
{
    // Red sits in the high byte and blue in the low one, so 0xD9643F becomes 217, 100, 63. Bits
    // above the lowest 24 are ignored, and the result is fully opaque.
    return QColor::fromRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 255);
}

QColor ClayColor::quillvoxInk()
{
    static const QColor colour = clayHex(0x3F3A33);
    return colour;
}

QColor ClayColor::quillvoxViolet()
{
    static const QColor colour = clayHex(0xD9643F);
    return colour;
}

QColor ClayColor::quillvoxAmber()
{
    static const QColor colour = clayHex(0xE0963C);
    return colour;
}

QColor ClayColor::quillvoxMint()
{
    static const QColor colour = clayHex(0x4FAE6A);
    return colour;
}

QColor ClayColor::claySurface()
{
    static const QColor colour = clayHex(0xE6E1DA);
    return colour;
}

QColor ClayColor::clayMuted()
{
    static const QColor colour = clayHex(0x766C62);
    return colour;
}

QColor ClayColor::clayShadow()
{
    static const QColor colour = clayHex(0x96846E);
    return colour;
}

} // namespace Quillvox
