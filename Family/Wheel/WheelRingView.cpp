#include "Family/Wheel/WheelRingView.h"

#include <QPainter>
#include <cmath>

namespace Family {

WheelRingView::WheelRingView(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(kSide, kSide);
}

void WheelRingView::setState(WheelRingState* state)
{
    if (state == m_state)
        return;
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

void WheelRingView::paint(QPainter* painter)
{
    const qreal scale = std::min(width(), height()) / kSide;
    if (scale <= 0)
        return;
    const qreal side = kCircle * scale;
    const QRectF circle((width() - side) / 2, (height() - side) / 2, side, side);
    // Cut to its line without a compositing manager, the ring is drawn unsmoothed and a little
    // wider than the cut, so that every pixel inside it is solid.
    painter->setRenderHint(QPainter::Antialiasing, !m_solidTrack);
    const qreal lineWidth = kLineWidth * scale + (m_solidTrack ? 2 : 0);

    QColor track = m_color;
    if (m_solidTrack) {
        const auto thinned
            = [](int channel) { return int(std::lround(255 + (channel - 255) * kTrackOpacity)); };
        track = QColor(thinned(m_color.red()), thinned(m_color.green()), thinned(m_color.blue()));
    } else {
        track.setAlphaF(track.alphaF() * kTrackOpacity);
    }
    QPen trackPen(track, lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    trackPen.setMiterLimit(10);
    painter->setPen(trackPen);
    painter->setBrush(Qt::NoBrush);
    painter->drawEllipse(circle);

    const double progress = m_state ? m_state->progress() : 0;
    if (progress <= 0)
        return;
    QPen arcPen(m_color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    arcPen.setMiterLimit(10);
    painter->setPen(arcPen);
    if (progress >= 1) {
        painter->drawEllipse(circle);
        return;
    }
    // From twelve o'clock, clockwise on screen: Qt counts angles counter-clockwise in
    // sixteenths of a degree.
    painter->drawArc(circle, 90 * 16, -int(std::lround(progress * 360 * 16)));
}

} // namespace Family
