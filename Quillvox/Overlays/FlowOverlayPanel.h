#pragma once

#include "Platform/PanelWindows.h"
#include "Quillvox/Overlays/OverlayPanel.h"

#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegion>
#include <QVariantAnimation>
#include <memory>

namespace Family {
class PanelShape;
}

namespace Quillvox {

// The window every overlay panel is: a frameless Qt Quick window that floats above other
// windows on every workspace, out of the taskbar, and never takes the keyboard focus. Its view
// fills it; the coordinator sets every frame (the view never resizes its window). The first
// click on it acts at once, as nothing has to be focused first.
//
// With a compositing manager the window is translucent and fades; without one every pixel is
// opaque, so the window is cut to the shapes its view lists (a `shapes` property of rounded
// rectangles) and fades jump.
class FlowOverlayPanel final : public QQuickWindow, public OverlayPanel {
    Q_OBJECT
public:
    FlowOverlayPanel(Platform::PanelWindows& panels, Platform::PanelInput input, QSizeF size);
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

private slots:
    void updateShape();

private:
    void place(const QRectF& frame);

    QPointer<Platform::PanelWindows> m_panels;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<Family::PanelShape> m_shape;
    QRectF m_frame;
    double m_alpha = 1;
    QVariantAnimation m_fade;
    QVariantAnimation m_glide;
};

} // namespace Quillvox
