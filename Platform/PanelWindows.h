#pragma once

#include "Platform/FrameImages.h"

#include <QObject>
#include <memory>

class QWindow;

namespace Platform {

// How a floating panel meets the pointer and the keyboard.
enum class PanelInput {
    PassThrough, // clicks reach the windows below; never focused (rings, receipts, overlays)
    Clicks, // takes clicks but never the keyboard focus (the pill, the held chooser)
    Keys, // takes the keyboard focus while shown (the latched chooser, panels the user types in)
};

// Where a panel sits among the desktop's windows.
enum class PanelLayer {
    Floating, // above ordinary windows, managed by the window manager
    Overlay, // above everything, the desktop's own panels included, placed exactly where asked
};

// The desktop side of the family's floating panels: the window hints that keep a panel above
// other windows, on every workspace, out of the taskbar and the pager and away from the focus;
// whether a window has a taskbar entry;
// whether a compositing manager runs (translucency needs one); and handing the focus back to the
// window that had it before a keyboard panel took it. Main thread.
class PanelWindows : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool compositing READ compositing NOTIFY compositingChanged)
public:
    using QObject::QObject;
    ~PanelWindows() override = default;

    // Gives `window` the panel's flags and hints; call before it is first shown.
    virtual void preparePanel(QWindow& window, PanelInput input, PanelLayer layer) = 0;
    // Whether a compositing manager draws the screen now.
    virtual bool compositing() const = 0;
    // The window that has the keyboard focus now (0 when none), to hand it back later.
    virtual quint64 focusedWindow() = 0;
    // Gives the focus to `window` when it still exists; does nothing for 0.
    virtual void giveFocusBack(quint64 window) = 0;
    // Puts the keyboard focus on a shown `Keys` panel.
    virtual void takeFocus(QWindow& window) = 0;
    // Whether `window` has an entry in the taskbar and the pager. An ordinary window has one
    // unless told otherwise, a floating panel none unless told otherwise; the choice holds at
    // every later showing, and a shown window changes at once.
    virtual void setShownInTaskbar(QWindow& window, bool shown) = 0;
    // Images to draw the frames of `window` (made already) into, of its present size and kind of
    // pixels; none where the desktop cannot take them (the window then draws through Qt's backing
    // store, whose every frame may wait for the server to read the one before).
    virtual std::unique_ptr<FrameImages> frameImages(QWindow& window)
    {
        (void)window;
        return nullptr;
    }

signals:
    void compositingChanged(bool compositing);
};

} // namespace Platform
