#pragma once

#include "Platform/ScreenSpace.h"
#include "StashwellApp/AppServices.h"

#include <optional>

namespace Stashwell {

// The screen that holds `point` (half-open frames, so a point on a shared edge has one); off
// every screen, the first screen, which is the main one here. Nothing without screens.
inline std::optional<ScreenArea> screenAt(const QList<ScreenArea>& screens, QPointF point)
{
    if (screens.isEmpty())
        return std::nullopt;
    for (const ScreenArea& screen : screens) {
        if (Platform::ScreenSpace::containsHalfOpen(screen.frame, point))
            return screen;
    }
    return screens.first();
}

// The height the bottom-left frames of the placement rules are flipped by.
inline qreal firstScreenHeight(const QList<ScreenArea>& screens)
{
    return screens.isEmpty() ? 0 : screens.first().frame.height();
}

} // namespace Stashwell
