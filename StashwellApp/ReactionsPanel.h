#pragma once

#include <QRectF>
#include <cstdint>
#include <functional>

// The reactions panel's window as the controller drives it: the program's Qt Quick panel, or a
// fake in tests. Frames are in global top-left logical coordinates. Every showing starts the
// view afresh: empty searches, the "All" tab, nothing hovered.
class ReactionsPanel {
public:
    virtual ~ReactionsPanel() = default;

    // Held: beside a wheel, the mouse passes through and the keyboard stays where it is.
    virtual void setHeld(bool held) = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    virtual QRectF frame() const = 0;
    virtual void orderFront() = 0;
    // Hides the panel; when it had the keyboard, hands it back as `resignKey` does.
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // Takes the keyboard, remembering who had it; `resignKey` hands it back to them.
    virtual void makeKey() = 0;
    virtual void resignKey() = 0;
    virtual bool isKey() const = 0;
    // The "GIF Connection" window, a window of its own beside the panel.
    virtual void showSetup() = 0;
    virtual void hideSetup() = 0;
};
