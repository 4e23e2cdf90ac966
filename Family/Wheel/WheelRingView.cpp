/*
 * Shows the hold ring as one textured node in the scene graph. The setters, a resize and the
 * state's progress signal only call update(); updatePaintNode() then reads the values in force and
 * has the picture drawn anew, so several changes before a frame cost one drawing.
 */
#include "Family/Wheel/WheelRingView.h"

#include "Family/Wheel/WheelRingImage.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <cmath>

namespace Family {

WheelRingView::WheelRingView(QQuickItem* parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents);
    setImplicitSize(kSide, kSide);
}

void WheelRingView::setState(WheelRingState* state)
{
    if (state == m_state)
        return;
    // Without this the former state would go on causing redraws.
    disconnect(m_connection);
    m_state = state;
    if (state)
        m_connection = connect(state, &WheelRingState::progressChanged, this, [this] { update(); });
    emit stateChanged();
    update();
}

void WheelRingView::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    update();
}

void WheelRingView::setSolidTrack(bool solid)
{
    if (solid == m_solidTrack)
        return;
    m_solidTrack = solid;
    update();
}

void WheelRingView::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

// With the threaded render loop this runs on the render thread while the main thread is blocked,
// so the members can be read without a lock.
QSGNode* WheelRingView::updatePaintNode(QSGNode* node, UpdatePaintNodeData*)
{
    auto* image = static_cast<QSGImageNode*>(node);
    // The shorter side decides: an item of 140 × 105 has scale 1.5, so its circle is 75 points, or
    // 150 pixels at a ratio of 2.
    const qreal scale = std::min(width(), height()) / kSide;
    if (!window() || scale <= 0) {
        delete image;
        return nullptr;
    }
    const qreal ratio = window()->effectiveDevicePixelRatio();
    WheelRingImage ring;
    ring.pixels = QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    ring.circle = kCircle * scale * ratio;
    // Cut to its line without a compositing manager, the ring is drawn unsmoothed and a little
    // wider than the cut, so that every pixel inside it is solid.
    ring.lineWidth = (kLineWidth * scale + (m_solidTrack ? 2 : 0)) * ratio;
    ring.color = m_color;
    ring.trackOpacity = kTrackOpacity;
    ring.progress = m_state ? m_state->progress() : 0;
    ring.solid = m_solidTrack;
    if (!image) {
        image = window()->createImageNode();
        // The node deletes the old texture when given the next; otherwise each redraw would leave
        // one behind.
        image->setOwnsTexture(true);
        image->setFiltering(QSGTexture::Linear);
    }
    image->setTexture(window()->createTextureFromImage(ring.draw()));
    image->setRect(boundingRect());
    return image;
}

} // namespace Family
