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
    m_connection = connect(&panels, &Platform::PanelWindows::compositingChanged, this, [this] {
        // The window may have been made again in the other kind: its cut is sent again.
        m_applied = QRegion();
        update();
    });
    update();
}

PanelShape::~PanelShape()
{
    disconnect(m_connection);
}

void PanelShape::update()
{
    if (!m_window)
        return;
    const bool mask = m_panels && !m_panels->compositing();
    if (mask) {
        const QRegion shape = m_hidden ? QRegion() : m_shape ? m_shape() : QRegion();
        const QRegion now = m_revealsPainted ? shape.intersected(m_painted) : shape;
        apply(now);
        if (now != shape && !m_waiting && m_requestFrame) {
            m_waiting = true;
            m_requestFrame();
        }
    } else if (m_masked) {
        m_window->setMask(QRegion());
        m_applied = QRegion();
    }
    m_masked = mask;
}

void PanelShape::setHidden(bool hidden)
{
    if (m_hidden == hidden)
        return;
    m_hidden = hidden;
    // What the window showed before is not its state when it shows again.
    m_painted = QRegion();
    update();
}

void PanelShape::apply(const QRegion& region)
{
    // An empty mask would show the whole window: a square outside it shows nothing at all.
    const QRegion mask = region.isEmpty() ? QRegion(-2, -2, 1, 1) : region;
    if (m_masked && mask == m_applied)
        return;
    m_window->setMask(mask);
    m_applied = mask;
}

void PanelShape::revealPaintedOnly(std::function<void()> requestFrame)
{
    m_requestFrame = std::move(requestFrame);
    m_revealsPainted = true;
    m_painted = QRegion();
    if (m_window) {
        connect(m_window, &QWindow::visibleChanged, this, [this](bool visible) {
            // An unmapped window's pixels are gone: it starts again from nothing.
            if (!visible) {
                m_painted = QRegion();
                update();
            }
        });
    }
    update();
}

QRegion PanelShape::painted()
{
    if (!m_revealsPainted || !m_window)
        return {};
    m_waiting = false;
    if (m_hidden)
        return {};
    if (!m_masked) {
        m_painted = QRegion();
        return {};
    }
    // The frame was drawn from the state the shape answers now (both live on this thread).
    m_painted = m_shape ? m_shape() : QRegion();
    const QRegion before = m_applied;
    apply(m_painted);
    return m_painted.subtracted(before);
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
