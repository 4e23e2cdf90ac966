#pragma once

namespace Platform {

// Synthetic key presses into whatever has the keyboard focus.
class KeySender {
public:
    // Terminals keep Ctrl+V for the program running in them and paste with Ctrl+Shift+V.
    enum class PasteChord { standard, terminal };

    virtual ~KeySender() = default;
    // Posts the paste chord (Ctrl+V here, Ctrl+Shift+V for a terminal) as key-down then key-up,
    // with no pause. False when the events could not be made; nothing was sent then.
    virtual bool postPaste(PasteChord chord = PasteChord::standard) = 0;
    // Whether the paste chord can be made now (the keyboard and its keys are there), so a caller
    // can find out before it touches anything the chord depends on.
    virtual bool canPostPaste() = 0;
};

} // namespace Platform
