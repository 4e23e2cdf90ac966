/*
 * Draws named line symbols on a 24 by 24 design grid and scales them to the item. A change of
 * name, colour or weight emits lookChanged, which the constructor ties to update(), so the scene
 * graph later calls paint() with the new values. paint() first asks knows() whether the name is
 * listed, then maps the grid onto the item and picks the matching branch. The name list and the
 * branches in paint() must therefore be kept in step: a branch for an unlisted name is never
 * reached, and a listed name without a branch draws nothing although knows() accepts it.
 */
#include "Quillvox/Views/Settings/SettingsSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace Quillvox {

namespace {

const QStringList& names()
{
    // Built once, on the first call, and shared by every item afterwards.
    static const QStringList list { QStringLiteral("mic"), QStringLiteral("waveform"),
        QStringLiteral("waveform.circle.fill"), QStringLiteral("hand.point.up.left"),
        QStringLiteral("checkmark.circle.fill"), QStringLiteral("circle"),
        QStringLiteral("arrow.triangle.2.circlepath"), QStringLiteral("link"), QStringLiteral("xmark") };
    return list;
}

// Vertical bars of a sound wave, centred on y = 12 of the 24-point design square.
QPainterPath waveBars(const QList<QPair<qreal, qreal>>& bars)
{
    QPainterPath path;
    // Each pair is x and full height, split evenly about the middle: { 10, 18 } gives a line from
    // y = 3 to y = 21. The round pen caps add half a stroke beyond each end.
    for (const auto& [x, height] : bars) {
        path.moveTo(x, 12 - height / 2);
        path.lineTo(x, 12 + height / 2);
    }
    return path;
}

// An arc of the circle of radius r about the centre, with an arrowhead at its end.
QPainterPath arrowArc(qreal startDegrees, qreal sweepDegrees)
{
    const QRectF circle(4, 4, 16, 16);
    QPainterPath path;
    // arcMoveTo puts the pen on the start of the arc; without it arcTo would first draw a straight
    // line from the path's origin.
    path.arcMoveTo(circle, startDegrees);
    path.arcTo(circle, startDegrees, sweepDegrees);
    const QPointF tip = path.currentPosition();
    const qreal end = qDegreesToRadians(startDegrees + sweepDegrees);
    // The arc runs anticlockwise on screen for a positive sweep; the head points along it.
    const QPointF along(
        -std::sin(end) * (sweepDegrees > 0 ? 1 : -1), -std::cos(end) * (sweepDegrees > 0 ? 1 : -1));
    // A perpendicular to the direction of travel. Each barb goes 3 units back and 3 to the side,
    // so it stands at 45 degrees to the arc's end.
    const QPointF across(along.y(), -along.x());
    path.moveTo(tip - along * 3 + across * 3);
    path.lineTo(tip);
    path.lineTo(tip - along * 3 - across * 3);
    return path;
}

} // namespace

SettingsSymbol::SettingsSymbol(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The signal that notifies the QML bindings also schedules the repaint, so a setter needs to
    // emit nothing else.
    connect(this, &SettingsSymbol::lookChanged, this, [this] { update(); });
}

bool SettingsSymbol::knows(const QString& name)
{
    // The match is exact and case-sensitive. An empty name, as a new item has, is not listed and
    // draws nothing.
    return names().contains(name);
}

void SettingsSymbol::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit lookChanged();
}

void SettingsSymbol::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit lookChanged();
}

void SettingsSymbol::setWeight(qreal weight)
{
    if (weight == m_weight)
        return;
    m_weight = weight;
    emit lookChanged();
}

void SettingsSymbol::paint(QPainter* painter)
{
    if (!knows(m_name) || width() <= 0 || height() <= 0)
        return;
    // The symbol stays square and centred: in an item of 40 by 24 the side is 24 and the drawing
    // moves 8 to the right.
    const qreal side = std::min(width(), height());
    const qreal scale = side / 24;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - side) / 2, (height() - side) / 2);
    painter->scale(scale, scale);
    // The painter is already scaled, so the width is divided by the scale to keep the stroke at
    // m_weight. At a side of 48 the scale is 2, and a weight of 1.5 becomes 0.75 grid units, drawn
    // 1.5 wide.
    QPen pen(m_color, m_weight / scale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);

    // Filled discs carry their inner mark in white, cut from the colour.
    auto disc = [&](const QPainterPath& mark, qreal markWidth) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_color);
        painter->drawEllipse(QRectF(1.5, 1.5, 21, 21));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(Qt::white, markWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawPath(mark);
    };

    if (m_name == QLatin1String("mic")) {
        painter->drawRoundedRect(QRectF(9, 3, 6, 11), 3, 3);
        QPainterPath stand;
        stand.moveTo(6, 11);
        // With both control points at y = 19 the curve's lowest point is (11 + 57 + 57 + 11) / 8 =
        // 17, so the stem starting at 17.2 meets it within the stroke.
        stand.cubicTo(6, 19, 18, 19, 18, 11);
        stand.moveTo(12, 17.2);
        stand.lineTo(12, 21);
        stand.moveTo(9, 21);
        stand.lineTo(15, 21);
        painter->drawPath(stand);
    } else if (m_name == QLatin1String("waveform")) {
        painter->drawPath(
            waveBars({ { 3, 4 }, { 6.5, 10 }, { 10, 18 }, { 13.5, 12 }, { 17, 16 }, { 20.5, 6 } }));
    } else if (m_name == QLatin1String("waveform.circle.fill")) {
        disc(waveBars({ { 7, 4 }, { 9.5, 8 }, { 12, 12 }, { 14.5, 7 }, { 17, 4 } }), 1.6);
    } else if (m_name == QLatin1String("checkmark.circle.fill")) {
        QPainterPath check;
        check.moveTo(7.5, 12.3);
        check.lineTo(10.6, 15.4);
        check.lineTo(16.6, 8.8);
        disc(check, 2);
    } else if (m_name == QLatin1String("circle")) {
        painter->drawEllipse(QRectF(2.5, 2.5, 19, 19));
    } else if (m_name == QLatin1String("hand.point.up.left")) {
        // A hand with its index finger raised towards the upper left.
        QPainterPath hand;
        hand.moveTo(9, 13);
        hand.lineTo(5.5, 5.5);
        hand.cubicTo(4.8, 4, 6.8, 3, 7.6, 4.4);
        hand.lineTo(11.5, 11);
        hand.lineTo(11, 8.6);
        hand.cubicTo(10.8, 7.2, 12.8, 6.8, 13.2, 8.2);
        hand.lineTo(13.7, 9.6);
        hand.cubicTo(13.8, 8.4, 15.7, 8.3, 15.9, 9.7);
        hand.lineTo(16.2, 10.8);
        hand.cubicTo(16.5, 9.8, 18.3, 10, 18.4, 11.4);
        hand.lineTo(19, 15);
        hand.cubicTo(19.6, 19, 17, 21.5, 13.5, 21.5);
        hand.cubicTo(10.5, 21.5, 9, 20, 7.5, 17.5);
        hand.lineTo(5.8, 14.6);
        hand.cubicTo(5, 13.2, 6.8, 12, 7.8, 13.2);
        hand.closeSubpath();
        painter->drawPath(hand);
    } else if (m_name == QLatin1String("arrow.triangle.2.circlepath")) {
        // The first arc runs clockwise over the top from 160 to 20 degrees, the second along the
        // bottom from -20 to -160. That leaves a gap of 40 degrees on each side for the
        // arrowheads.
        painter->drawPath(arrowArc(160, -140));
        painter->drawPath(arrowArc(-20, -140));
    } else if (m_name == QLatin1String("link")) {
        painter->save();
        painter->translate(12, 12);
        // Both links are laid out along a horizontal axis through the centre and then turned to
        // rise to the right. They overlap by one unit, from -0.5 to 0.5, and a radius of half
        // their height makes their ends fully round.
        painter->rotate(-45);
        painter->drawRoundedRect(QRectF(-9.5, -3, 10, 6), 3, 3);
        painter->drawRoundedRect(QRectF(-0.5, -3, 10, 6), 3, 3);
        painter->restore();
    } else if (m_name == QLatin1String("xmark")) {
        painter->drawLine(QPointF(7, 7), QPointF(17, 17));
        painter->drawLine(QPointF(17, 7), QPointF(7, 17));
    }
}

} // namespace Quillvox
