#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWindow;

namespace Platform {
class PanelWindows;
}

namespace Family {

// The kind of pixels a floating panel's window has, chosen by whether a compositing manager runs.
// With one, the window has an alpha channel and is translucent wherever it draws nothing. Without
// one it is an opaque window (cut to its shape by a PanelShape): a translucent window would show
// black wherever it is still clear, and the window manager gives the frame it keeps around a
// translucent window a black background, which shows wherever the frame's shape lags behind the
// window's (a frame or two after every resize); around an opaque window it paints nothing.
//
// A window's kind is fixed when the window is made: one that lives while the compositing manager
// comes or goes is made again in the other kind (shown again when it was shown). Make this before
// the window is first shown, and before its PanelShape, which then cuts the window made anew.
class PanelSurface : public QObject {
    Q_OBJECT
public:
    // `chosen` runs after each choice, before the window is made again, for what goes with the
    // kind (a Qt Quick window's clear colour: transparent over a compositor, else opaque).
    PanelSurface(Platform::PanelWindows& panels, QWindow& window,
        std::function<void(bool translucent)> chosen = {}, QObject* parent = nullptr);

    bool isTranslucent() const { return m_translucent; }

private:
    void choose(bool translucent);

    QPointer<QWindow> m_window;
    std::function<void(bool)> m_chosen;
    bool m_translucent = false;
};

} // namespace Family
