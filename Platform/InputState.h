#pragma once

#include <QPointF>

namespace Platform {

// What the user's hands are doing right now, read from the device state rather than from
// events, so it is true even for presses this program never saw.
class InputState {
public:
    virtual ~InputState() = default;
    virtual bool isLeftButtonDown() = 0;
    // Shift, Ctrl, Alt or Super held (Caps Lock and Num Lock do not count).
    virtual bool isModifierHeld() = 0;
    // The pointer in global top-left logical coordinates.
    virtual QPointF pointerLocation() = 0;
};

} // namespace Platform
