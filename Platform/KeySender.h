#pragma once

namespace Platform {

// Synthetic key presses into whatever has the keyboard focus.
class KeySender {
public:
    virtual ~KeySender() = default;
    // Posts the platform's paste chord (Ctrl+V here) as key-down then key-up, with no pause.
    // False when the events could not be made; nothing was sent then.
    virtual bool postPaste() = 0;
    // Whether the paste chord can be made now (the keyboard and its keys are there), so a caller
    // can find out before it touches anything the chord depends on.
    virtual bool canPostPaste() = 0;
};

} // namespace Platform
