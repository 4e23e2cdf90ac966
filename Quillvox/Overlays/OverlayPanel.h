#pragma once

#include <QRectF>

namespace Quillvox {

// The floating panels of the dictation overlays. Each is made once and then only moved and
// ordered in and out.
enum class OverlayPanelKind {
    receipt,
    handoff, // the thought bubble's flight from the pill
    pill,
    thoughts,
    recall,
    snapMarker,
    thoughtsOutline,
};

// One floating panel as the overlay coordinator drives it. Frames are in bottom-left screen
// space (y grows upward from the bottom of the first screen), in points. A panel never takes
// the keyboard focus by being shown.
class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;

    virtual QRectF frame() const = 0;
    virtual void setFrame(const QRectF& frame) = 0;
    // Glides to `frame` over `seconds` (at once for 0).
    virtual void animateFrame(const QRectF& frame, double seconds) = 0;

    // Ordered in, whatever its alpha.
    virtual bool isOnScreen() const = 0;
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;

    // The panel's opacity; while a fade runs it answers the fade's target.
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Fades to `alpha` over `seconds`; the caller decides what follows when the time is up.
    virtual void animateAlpha(double alpha, double seconds) = 0;

    // Clicks pass through the panel to the windows below.
    virtual bool ignoresMouse() const = 0;
    virtual void setIgnoresMouse(bool ignores) = 0;

    // Lays the content out for the current frame before anything is drawn.
    virtual void layoutNow() { }
    // Whether the panel has the keyboard focus (only a panel the user types in ever does), and
    // giving it up.
    virtual bool isKey() const { return false; }
    virtual void resignKey() { }
};

} // namespace Quillvox
