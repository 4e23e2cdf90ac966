#include "Snaprill/PanelWindow.h"

#include "Family/PanelShape.h"
#include "Family/PanelSurface.h"

#include <QEvent>
#include <QImage>
#include <QPaintEngine>
#include <QPaintEvent>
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

Family::PanelShape& PanelWindow::shape()
{
    // The shape asks the subclass, which exists only once construction is over.
    if (!m_shape) {
        m_shape = std::make_unique<Family::PanelShape>(m_panels, *this, [this] { return panelShape(); });
        // Drawn a turn after its state changes: it shows what it has drawn, never older pixels.
        m_shape->revealPaintedOnly([this] { update(); });
    }
    return *m_shape;
}

void PanelWindow::refresh()
{
    shape().update();
    update();
}

void PanelWindow::refresh(const QRegion& changed)
{
    shape().update();
    update(changed);
}

void PanelWindow::present()
{
    Family::PanelShape& cut = shape();
    if (m_parked) {
        m_parked = false;
        if (isVisible())
            raise();
        cut.setHidden(false);
        update();
    }
    if (!isVisible())
        show();
}

void PanelWindow::park()
{
    if (!isVisible() || m_parked)
        return;
    m_parked = true;
    shape().setHidden(true);
    update();
}

bool PanelWindow::event(QEvent* event)
{
    const bool handled = QRasterWindow::event(event);
    // Both paint and put the frame on screen before they return.
    if ((event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) && m_shape)
        m_shape->painted();
    return handled;
}

bool PanelWindow::framesComeCleared(QPainter& painter)
{
    // The backing store clears the area of each frame to transparent when its image has an alpha
    // channel: the painter draws into that image.
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    return device && device->devType() == QInternal::Image
        && static_cast<const QImage*>(device)->hasAlphaChannel();
}

void PanelWindow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // Only the area asked for is drawn again: the rest of the frame keeps its pixels.
    painter.setClipRegion(event->region());
    // A frame with an alpha channel comes cleared from the backing store; a second clearing here
    // would be one more pass over the whole screen for the selection layer.
    if (!framesComeCleared(painter)) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& part : event->region())
            painter.fillRect(part, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Parked, it draws nothing: over a compositing manager that is what keeps it unseen.
    if (m_parked)
        return;
    if (m_panelsAlive && !compositing()) {
        painter.save();
        painter.setClipRegion(panelShape(), Qt::IntersectClip);
        paintOpaqueBase(painter);
        painter.restore();
    }
    paintPanel(painter);
}

} // namespace Snaprill
