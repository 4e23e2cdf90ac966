#pragma once

#include "Platform/PanelWindows.h"

#include <QRasterWindow>
#include <QRegion>
#include <memory>

namespace Family {
class PanelShape;
}

namespace Snaprill {

// A floating panel of the program (overlay, ring, receipt) drawn with QPainter on a translucent
// window that never takes the focus and lets clicks through. With a compositing manager it is
// see-through where it draws nothing; without one it is cut to the shape it draws.
class PanelWindow : public QRasterWindow {
    Q_OBJECT
public:
    PanelWindow(Platform::PanelWindows& panels, Platform::PanelLayer layer);
    ~PanelWindow() override;

    bool compositing() const { return m_panels.compositing(); }
    // Redraws and recuts the window after its content changed.
    void refresh();

protected:
    virtual void paintPanel(QPainter& painter) = 0;
    // The drawn area, in window coordinates.
    virtual QRegion panelShape() const = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    Platform::PanelWindows& m_panels;
    std::unique_ptr<Family::PanelShape> m_shape;
};

} // namespace Snaprill
