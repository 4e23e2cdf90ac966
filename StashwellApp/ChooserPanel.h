#pragma once

#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <functional>

// The chooser's window as the controller drives it: the program's Qt Quick panel, or a fake in
// tests. Frames are in global top-left logical coordinates. The window is made once and shown
// for every opening; what it shows follows the model.
class ChooserPanel {
public:
    virtual ~ChooserPanel() = default;

    // Held: beside a wheel, the mouse passes through and the keyboard stays where it is.
    // Latched: an ordinary panel that takes clicks, moves by its header and takes the keys.
    virtual void setHeld(bool held) = 0;
    // The size the content asks for at the panel's width.
    virtual QSizeF fittingSize() = 0;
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
    // Lays the content out now, so the rows report where they are.
    virtual void layoutNow() = 0;
    // The search field is being edited.
    virtual bool isEditingText() const = 0;
    // While hidden: lays the content out at `frame`'s size, so that the first showing finds its
    // rows made.
    virtual void rehearse(const QRectF& frame) { (void)frame; }

    // Every key press reaches this before the panel: answers whether it was used up.
    std::function<bool(std::uint32_t keyCode, bool shift)> onKey;
    // The content's fitting size changed while the panel is shown (the list got longer or
    // shorter, the status took another line).
    std::function<void()> onFittingSizeChanged;
};
