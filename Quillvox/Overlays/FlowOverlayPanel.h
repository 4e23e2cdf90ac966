#pragma once

#include "Platform/PanelWindows.h"
#include "Quillvox/Overlays/OverlayPanel.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QTimer>
#include <functional>
#include <memory>

namespace Family {
class PanelShape;
class PanelSurface;
} // namespace Family

namespace Quillvox {

// The window every overlay panel is: a frameless Qt Quick window that floats above other
// windows on every workspace, out of the taskbar, and never takes the keyboard focus. Its view
// fills it; the coordinator sets every frame (the view never resizes its window). The first
// click on it acts at once, as nothing has to be focused first.
//
// With a compositing manager the window is translucent and fades; without one it is an opaque
// window cut to the shapes its view lists (a `shapes` property of rounded rectangles) and fades
// jump (Family::PanelSurface, Family::PanelShape).
class FlowOverlayPanel final : public QQuickWindow, public OverlayPanel {
    Q_OBJECT
public:
    FlowOverlayPanel(Platform::PanelWindows& panels, Platform::PanelInput input, QSizeF size);

    // Chooses how the program's Qt Quick windows are drawn; call before the first one is made.
    // The panels are small and mostly still, and their translucent windows must show at once:
    // Qt Quick's software renderer redraws only what changed, on the main thread, and costs a
    // fraction of an OpenGL context per window on machines that draw without a GPU (where a
    // freshly shown translucent OpenGL window can also stay blank until it is resized). An
    // explicit QT_QUICK_BACKEND in the environment still decides.
    static void chooseRenderer();
    ~FlowOverlayPanel() override;

    // Makes `view` the panel's content, filling it; the panel owns it.
    void setView(QQuickItem* view);
    QQuickItem* view() const { return m_view; }
    // The window's shape as drawn by the view's `shapes`, in window coordinates.
    QRegion drawnShape() const;
    bool isMasked() const;

    QRectF frame() const override { return m_frame; }
    void setFrame(const QRectF& frame) override;
    void animateFrame(const QRectF& frame, double seconds) override;
    bool isOnScreen() const override { return isVisible(); }
    void orderFront() override;
    void orderOut() override;
    double alpha() const override { return m_alpha; }
    void setAlpha(double alpha) override;
    void animateAlpha(double alpha, double seconds) override;
    bool ignoresMouse() const override;
    void setIgnoresMouse(bool ignores) override;
    void layoutNow() override;

    // A panel that never takes the focus by being shown may still want the keys while the user
    // types in it (the Thoughts panel's search): it takes the focus then, and gives it back to
    // the window that had it when it resigns or leaves the screen.
    Q_INVOKABLE void takeKeys();
    bool isKey() const override { return m_keysTaken && isActive(); }
    void resignKey() override;

private slots:
    void updateShape();

private:
    // A change over time stepped by a timer of its own (about 60 steps a second, eased in and
    // out): a fade or a glide runs whether or not the window's view is drawing frames.
    class Tween {
    public:
        Tween();
        void start(double seconds, std::function<void(double)> step);
        void stop();

    private:
        QTimer m_timer;
        QElapsedTimer m_clock;
        double m_seconds = 0;
        std::function<void(double)> m_step;
    };

private:
    void place(const QRectF& frame);
    void restoreNoFocus();

    QPointer<Platform::PanelWindows> m_panels;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<Family::PanelSurface> m_surface;
    std::unique_ptr<Family::PanelShape> m_shape;
    QRectF m_frame;
    double m_alpha = 1;
    Tween m_fade;
    Tween m_glide;
    bool m_keysTaken = false;
    bool m_keysActive = false;
    quint64 m_focusToReturn = 0;
};

} // namespace Quillvox
