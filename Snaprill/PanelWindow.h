#pragma once

#include "Platform/PanelWindows.h"

#include <QPointer>
#include <QRasterWindow>
#include <QRegion>
#include <memory>

namespace Family {
class PanelShape;
class PanelSurface;
} // namespace Family

namespace Snaprill {

// A floating panel of the program (overlay, ring, receipt) drawn with QPainter on a window that
// never takes the focus and lets clicks through. With a compositing manager it is translucent and
// see-through where it draws nothing; without one it is opaque and cut to the shape it draws.
class PanelWindow : public QRasterWindow {
    Q_OBJECT
public:
    PanelWindow(Platform::PanelWindows& panels, Platform::PanelLayer layer);
    ~PanelWindow() override;

    // A window whose deletion is still pending may be asked to paint once the program's panels
    // are gone: it then paints as it would with a compositing manager, with no opaque base.
    bool compositing() const { return !m_panelsAlive || m_panelsAlive->compositing(); }
    // Redraws and recuts the window after its content changed.
    void refresh();
    // The same, when only `changed` (window coordinates) looks different now.
    void refresh(const QRegion& changed);
    // Shows the window. Once shown it stays mapped: parked, it draws nothing, is cut to nothing
    // without a compositor and lets everything through; presented again, it is raised and shows
    // once its next frame is drawn.
    // Mapping a window costs the main thread round trips to the X server, at every hold.
    void present();
    void park();
    bool isPresented() const { return isVisible() && !m_parked; }

protected:
    virtual void paintPanel(QPainter& painter) = 0;
    // The drawn area, in window coordinates.
    virtual QRegion panelShape() const = 0;
    // Without a compositing manager every pixel inside the shape shows opaque, a translucent one
    // as black: the panel first fills its shape with its own opaque colours here, so that the
    // soft edges of what it draws blend with them, not with black. Clipped to the shape.
    virtual void paintOpaqueBase(QPainter& painter) = 0;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Platform::PanelWindows& m_panels;
    QPointer<Platform::PanelWindows> m_panelsAlive;
    std::unique_ptr<Family::PanelSurface> m_surface;
    std::unique_ptr<Family::PanelShape> m_shape;
    bool m_parked = false;

    Family::PanelShape& shape();
    static bool framesComeCleared(QPainter& painter);
};

} // namespace Snaprill
