/*
 * Draws the wheel's action symbols as vector outlines and shows one of them as a QML item. The
 * outlines are built on a 24 by 24 grid and mapped to the wanted rectangle, so every size comes
 * from the same numbers. The item holds the action's text, size and colour; each real change emits
 * one shared signal, which schedules a repaint. Painting turns the text into an action, fits the
 * outline into a centred square and fills or strokes it.
 */
#include "Family/Wheel/ClayWheelGlyph.h"

#include <QPainter>
#include <QTransform>

namespace Family {

namespace ClayWheelGlyph {

namespace {

// Starts a new subpath, so the segment is not joined to whatever was drawn before it.
void line(QPainterPath& path, QPointF from, QPointF to)
{
    path.moveTo(from);
    path.lineTo(to);
}

// Returns the symbol in grid units, with y growing downwards. Coordinates keep clear of the edges
// 0 and 24, which leaves room for half the line width.
QPainterPath grid(FamilyWheelAction action)
{
    QPainterPath p;
    switch (action) {
    case FamilyWheelAction::voice:
        // A microphone: the capsule, the cradle under it, the stand.
        p.addRoundedRect(QRectF(9, 3.5, 6, 10.5), 3, 3);
        p.moveTo(5.5, 11);
        // The circle has its centre at (12, 11) and a radius of 6.5. The arc starts at 180
        // degrees, which is the current point (5.5, 11), so no joining line appears. It runs
        // through the bottom at (12, 17.5), where the stand begins, to (18.5, 11).
        p.arcTo(QRectF(12 - 6.5, 11 - 6.5, 13, 13), 180, 180);
        line(p, { 12, 17.5 }, { 12, 20.5 });
        break;
    case FamilyWheelAction::stop:
        p.addRoundedRect(QRectF(7, 7, 10, 10), 2, 2);
        break;
    case FamilyWheelAction::recents:
        // A stack of cards.
        p.addRoundedRect(QRectF(5, 10.5, 14, 9.5), 2, 2);
        line(p, { 7.5, 7.5 }, { 16.5, 7.5 });
        line(p, { 9.5, 4.5 }, { 14.5, 4.5 });
        break;
    case FamilyWheelAction::clipboard:
        p.addRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        p.addRoundedRect(QRectF(9, 3, 6, 4), 1, 1);
        line(p, { 8, 11 }, { 16, 11 });
        line(p, { 8, 15 }, { 14, 15 });
        break;
    case FamilyWheelAction::screenshot:
        // Four corner brackets.
        p.moveTo(4, 8.5);
        p.lineTo(4, 6);
        p.quadTo(QPointF(4, 4), QPointF(6, 4));
        p.lineTo(8.5, 4);
        p.moveTo(15.5, 4);
        p.lineTo(18, 4);
        p.quadTo(QPointF(20, 4), QPointF(20, 6));
        p.lineTo(20, 8.5);
        p.moveTo(20, 15.5);
        p.lineTo(20, 18);
        p.quadTo(QPointF(20, 20), QPointF(18, 20));
        p.lineTo(15.5, 20);
        p.moveTo(8.5, 20);
        p.lineTo(6, 20);
        p.quadTo(QPointF(4, 20), QPointF(4, 18));
        p.lineTo(4, 15.5);
        break;
    case FamilyWheelAction::settings:
        // Two slider knobs on two bars.
        line(p, { 4, 7.5 }, { 11.5, 7.5 });
        line(p, { 16.5, 7.5 }, { 20, 7.5 });
        line(p, { 4, 16.5 }, { 7.5, 16.5 });
        line(p, { 12.5, 16.5 }, { 20, 16.5 });
        // The knob spans x from 11.5 to 16.5 around y 7.5, exactly the gap between its two bars,
        // so no line crosses the open circle. The second knob fills the gap from 7.5 to 12.5 in
        // the same way.
        p.addEllipse(QRectF(11.5, 5, 5, 5));
        p.addEllipse(QRectF(7.5, 14, 5, 5));
        break;
    case FamilyWheelAction::reactions:
        // A speech bubble with a smiling face.
        p.moveTo(7, 4);
        p.lineTo(17, 4);
        p.quadTo(QPointF(20, 4), QPointF(20, 7));
        p.lineTo(20, 15);
        p.quadTo(QPointF(20, 18), QPointF(17, 18));
        p.lineTo(11, 18);
        p.lineTo(7, 21);
        p.lineTo(7, 18);
        p.quadTo(QPointF(4, 18), QPointF(4, 15));
        p.lineTo(4, 7);
        p.quadTo(QPointF(4, 4), QPointF(7, 4));
        p.closeSubpath();
        // The eyes are circles 0.8 wide, narrower than the 1.4 line, so the stroke closes them
        // into solid dots about 2.2 wide.
        p.addEllipse(QRectF(8.3, 8.4, 0.8, 0.8));
        p.addEllipse(QRectF(14.9, 8.4, 0.8, 0.8));
        p.moveTo(8.5, 12);
        // The control point lies below the curve: the smile's lowest point is halfway between 12
        // and 16.8, at y 14.4.
        p.quadTo(QPointF(12, 16.8), QPointF(15.5, 12));
        break;
    case FamilyWheelAction::cancel:
        line(p, { 7, 7 }, { 17, 17 });
        line(p, { 17, 7 }, { 7, 17 });
        break;
    }
    return p;
}

} // namespace

QPainterPath path(FamilyWheelAction action, const QRectF& rect)
{
    // QTransform applies the last call to the points first, so they are scaled and then moved. For
    // a rectangle at (10, 20) of 48 by 48, grid point (12, 12) becomes (24, 24) and then (34, 44).
    // With the calls swapped, the offset would be scaled too.
    QTransform fit;
    fit.translate(rect.x(), rect.y());
    fit.scale(rect.width() / 24, rect.height() / 24);
    return fit.map(grid(action));
}

bool isFilled(FamilyWheelAction action)
{
    return action == FamilyWheelAction::stop;
}

qreal lineWidth(qreal size)
{
    // Grows with the glyph and keeps its weight: a size of 48 gives 2.8.
    return size * 1.4 / 24;
}

} // namespace ClayWheelGlyph

ClayWheelIcon::ClayWheelIcon(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setImplicitSize(m_size, m_size);
    // One signal serves all three properties, so a setter only has to emit it to get a repaint.
    connect(this, &ClayWheelIcon::lookChanged, this, [this] { update(); });
}

void ClayWheelIcon::setAction(const QString& action)
{
    if (action == m_action)
        return;
    m_action = action;
    emit lookChanged();
}

void ClayWheelIcon::setSize(qreal size)
{
    if (size == m_size)
        return;
    m_size = size;
    // The implicit size follows, so an item without an explicit width and height always fits its
    // glyph.
    setImplicitSize(size, size);
    emit lookChanged();
}

void ClayWheelIcon::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit lookChanged();
}

void ClayWheelIcon::paint(QPainter* painter)
{
    // Unknown text gives no action, which also covers the empty text the item starts with.
    const std::optional<FamilyWheelAction> action = familyWheelActionFromString(m_action);
    if (!action || m_size <= 0)
        return;
    // Centres the glyph if the item has another size: in an item 40 wide, a glyph of 24 starts at
    // x 8.
    const QRectF frame((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    const QPainterPath glyph = ClayWheelGlyph::path(*action, frame);
    painter->setRenderHint(QPainter::Antialiasing);
    if (ClayWheelGlyph::isFilled(*action)) {
        painter->fillPath(glyph, m_color);
        return;
    }
    QPen pen(m_color, ClayWheelGlyph::lineWidth(m_size), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter->strokePath(glyph, pen);
}

} // namespace Family
