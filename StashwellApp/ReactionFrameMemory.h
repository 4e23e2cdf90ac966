#pragma once

#include "StashwellApp/AppServices.h"

#include <QPointF>
#include <QRectF>
#include <optional>

namespace Platform {
class TypedSettings;
} // namespace Platform

namespace Stashwell {

// Where the user left the persistent reactions panel, by screen: the settings keep a map of
// screen name ("main" for a screen without one) to "{{x, y}, {width, height}}" (global top-left).
namespace ReactionFrameMemory {

constexpr const char* kFramesKey = "reactionFloatingFrames";

// The origin remembered for `screen`; a frame string that cannot be read is the zero rectangle,
// whose origin the placement then pulls inside the screen.
std::optional<QPointF> storedOrigin(Platform::TypedSettings& defaults, const ScreenArea& screen);
// Remembers `frame` for `screen`, keeping the other screens' frames. Another program's value
// under the key, or entries that are not frame strings, are replaced by the program's own.
void store(Platform::TypedSettings& defaults, const ScreenArea& screen, const QRectF& frame);

} // namespace ReactionFrameMemory

} // namespace Stashwell
