#pragma once

#include <QColor>

namespace Snaprill::Palette {

// The program's accent: the selection's outline and the hold ring.
inline QColor violet()
{
    return QColor::fromRgbF(0.43f, 0.37f, 0.94f, 1.0f);
}
// The receipt card and its text.
inline QColor card()
{
    return QColor::fromRgbF(0.925f, 0.906f, 0.878f, 1.0f);
}
inline QColor cardText()
{
    return QColor::fromRgbF(0.247f, 0.227f, 0.2f, 1.0f);
}
// The card's hairline: the light desktop's separator grey, at half strength.
inline QColor cardEdge()
{
    return QColor(60, 60, 67, 37);
}
// The receipt's check badge.
inline QColor badge()
{
    return QColor(84, 104, 212);
}

} // namespace Snaprill::Palette
