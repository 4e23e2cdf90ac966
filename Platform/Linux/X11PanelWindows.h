#pragma once

#include "Platform/PanelWindows.h"

#include <memory>

class QSocketNotifier;

namespace Platform {

class X11Connection;

// Floating panels on an X11 desktop. Floating panels are managed windows that ask the window
// manager (EWMH) to keep them above, sticky and out of the taskbar and pager; overlays bypass the
// window manager altogether. An ordinary window's taskbar entry is the same EWMH state, written
// before the window is mapped and asked of the window manager once it is. Whether a compositing manager runs
// is the owner of the _NET_WM_CM_S<screen> selection, followed through XFixes on a connection of its own.
class X11PanelWindows final : public PanelWindows {
    Q_OBJECT
public:
    explicit X11PanelWindows(QObject* parent = nullptr);
    ~X11PanelWindows() override;

    void preparePanel(QWindow& window, PanelInput input, PanelLayer layer) override;
    bool compositing() const override { return m_compositing; }
    quint64 focusedWindow() override;
    void giveFocusBack(quint64 window) override;
    void takeFocus(QWindow& window) override;
    void setShownInTaskbar(QWindow& window, bool shown) override;
    std::unique_ptr<FrameImages> frameImages(QWindow& window) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void readEvents();
    bool readCompositing();
    void writePanelState(QWindow& window);
    // Asks the window manager for a shown window's state, and checks a moment later that it took
    // the window in (`remaps`: how often the showing was made again); nothing once the window is
    // gone or hidden.
    void followShowing(QWindow* window, int remaps);
    void checkTakenIn(QWindow* window, int remaps);
    void writeTaskbarState(QWindow& window);

    class PositionTrust;
    std::unique_ptr<PositionTrust> m_positionTrust;
    std::unique_ptr<X11Connection> m_x;
    QSocketNotifier* m_notifier = nullptr;
    uint32_t m_managerAtom = 0;
    bool m_compositing = false;
    bool m_sharesMemory = false;
};

} // namespace Platform
