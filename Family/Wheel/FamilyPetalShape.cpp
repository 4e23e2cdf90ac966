/*
 * Paints one petal of the wheel as an item that covers only the petal and its shadows rather than
 * the whole disc. The geometry is worked out in the coordinates of the disc's square; every
 * property change first places the item anew over the painted part and then schedules a repaint.
 * Painting shifts the painter back to disc coordinates, so outline, shadows and gradient need no
 * adjustment.
 */
#include "Family/Wheel/FamilyPetalShape.h"

#include "Family/Clay/ClayPainting.h"
#include "Family/Wheel/ClayPalette.h"
#include "Family/Wheel/FamilyWheelDrawing.h"

#include <QPainter>
#include <cmath>

namespace Family {

namespace {

// The raised clay look of petals and hub: a dark shadow to the lower right, a light one to the
// upper left.
const QList<ClayShadow>& petalShadows()
{
    // Built once and shared by all petals; `paintedArea` measures the same list that `paint`
    // draws, so the item has room for the shadows.
    static const QList<ClayShadow> shadows = [] {
        QColor dark = ClayPalette::clayShadow();
        dark.setAlphaF(0.35);
        QColor light = Qt::white;
        light.setAlphaF(0.95);
        return QList<ClayShadow> { { dark, 1.5, QPointF(3, 3) }, { light, 1, QPointF(-2, -2) } };
    }();
    return shadows;
}

} // namespace

FamilyPetalShape::FamilyPetalShape(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    // The new place must be set before the repaint, because `paint` draws relative to the item's
    // position.
    connect(this, &FamilyPetalShape::lookChanged, this, [this] {
        place();
        update();
    });
}

void FamilyPetalShape::setDisc(double side)
{
    if (side == m_disc)
        return;
    m_disc = side;
    emit lookChanged();
}

void FamilyPetalShape::setAngle(double angle)
{
    if (angle == m_angle)
        return;
    m_angle = angle;
    emit lookChanged();
}

void FamilyPetalShape::setHubRadius(double radius)
{
    if (radius == m_hubRadius)
        return;
    m_hubRadius = radius;
    emit lookChanged();
}

void FamilyPetalShape::setFillStops(const QVariantList& stops)
{
    if (stops == m_fillStops)
        return;
    m_fillStops = stops;
    emit lookChanged();
}

void FamilyPetalShape::setShadows(bool shadows)
{
    if (shadows == m_shadows)
        return;
    m_shadows = shadows;
    emit lookChanged();
}

QPainterPath FamilyPetalShape::outline() const
{
    return FamilyWheelDrawing::petalPath(QRectF(0, 0, m_disc, m_disc), m_angle, m_hubRadius);
}

QRectF FamilyPetalShape::paintedArea() const
{
    const QPainterPath shape = outline();
    // Without an outline the item shrinks to nothing, and `paint` then returns early.
    if (shape.isEmpty())
        return {};
    // One point more for the smoothed edge.
    const qreal reach = (m_shadows ? ClayPainting::shadowReach(petalShadows()) : 0) + 1;
    const QRectF area = shape.boundingRect().adjusted(-reach, -reach, reach, reach);
    // Whole points, so that the petal's pixels fall where they would over the whole square.
    const QPointF from(std::floor(area.left()), std::floor(area.top()));
    // Rounded outwards, so nothing is cut off: a range from 10.4 to 20.2 becomes 10 to 21. The
    // result is then clipped to the disc's square.
    const QPointF to(std::ceil(area.right()), std::ceil(area.bottom()));
    return QRectF(from, to).intersected(QRectF(0, 0, m_disc, m_disc));
}

// The item's position and size belong to this method; values set from outside are replaced at the
// next property change.
void FamilyPetalShape::place()
{
    const QRectF area = paintedArea();
    setPosition(area.topLeft());
    setSize(area.size());
}

void FamilyPetalShape::paint(QPainter* painter)
{
    const QRectF box(0, 0, m_disc, m_disc);
    if (box.isEmpty() || width() <= 0 || height() <= 0)
        return;
    const QPainterPath shape = outline();
    // Moves disc coordinates into the item: with the item at (30, 12), disc point (30, 12) lands
    // on its corner (0, 0).
    painter->translate(-position());
    painter->setRenderHint(QPainter::Antialiasing);
    // The shadows go first, so that the fill covers the parts under the petal.
    if (m_shadows)
        for (const ClayShadow& shadow : petalShadows())
            ClayPainting::paintDropShadow(*painter, shape, shadow);
    const QGradientStops stops = ClayPainting::stopsFromVariant(m_fillStops);
    if (stops.isEmpty())
        return;
    // The gradient is laid over the whole disc's square, not the petal's own area, so a petal's
    // colours depend on where it sits.
    painter->fillPath(shape, ClayPainting::linearBrush(box, stops, QPointF(0, 0), QPointF(1, 1)));
}

} // namespace Family
