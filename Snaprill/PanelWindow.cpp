#include "Snaprill/PanelWindow.h"

#include "Family/PanelShape.h"
#include "Family/PanelSurface.h"

#include <QPainter>

namespace Snaprill {

PanelWindow::PanelWindow(Platform::PanelWindows& panels, Platform::PanelLayer layer)
    : m_panels(panels)
    , m_panelsAlive(&panels)
{
    m_surface = std::make_unique<Family::PanelSurface>(panels, *this);
    m_panels.preparePanel(*this, Platform::PanelInput::PassThrough, layer);
}

PanelWindow::~PanelWindow() = default;

void PanelWindow::refresh()
{
    // The shape asks the subclass, which exists only once construction is over.
    if (!m_shape)
        m_shape = std::make_unique<Family::PanelShape>(m_panels, *this, [this] { return panelShape(); });
    else
        m_shape->update();
    update();
}

void PanelWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (m_panelsAlive && !compositing()) {
        painter.save();
        painter.setClipRegion(panelShape());
        paintOpaqueBase(painter);
        painter.restore();
    }
    paintPanel(painter);
}

} // namespace Snaprill
