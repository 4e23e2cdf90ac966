#include "Family/PanelShape.h"

#include "Platform/PanelWindows.h"

#include <QPainterPath>
#include <QPolygonF>

namespace Family {

PanelShape::PanelShape(
    Platform::PanelWindows& panels, QWindow& window, std::function<QRegion()> shape, QObject* parent)
    : QObject(parent)
    , m_panels(&panels)
    , m_window(&window)
    , m_shape(std::move(shape))
{
    m_connection = connect(&panels, &Platform::PanelWindows::compositingChanged, this, &PanelShape::update);
    update();
}

PanelShape::~PanelShape() { disconnect(m_connection); }

void PanelShape::update()
{
    if (!m_window)
        return;
    const bool mask = m_panels && !m_panels->compositing();
    if (mask) {
        QRegion region = m_shape ? m_shape() : QRegion();
        // An empty mask would show the whole window; one pixel hides it as well as nothing does.
        if (region.isEmpty())
            region = QRegion(0, 0, 1, 1);
        m_window->setMask(region);
    } else if (m_masked) {
        m_window->setMask(QRegion());
    }
    m_masked = mask;
}

QRegion PanelShape::roundedRect(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

QRegion PanelShape::outline(const QRectF& rect, qreal width)
{
    const QRect outer = rect.adjusted(-width / 2, -width / 2, width / 2, width / 2).toAlignedRect();
    const QRect inner = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2).toRect();
    return QRegion(outer).subtracted(QRegion(inner));
}

} // namespace Family
