/*
 * Paints one shape from properties set in QML. Setters store a value and emit `lookChanged`, which
 * schedules a repaint; `paint` then takes the shape from `outline` and hands the lists, still in
 * QML form, to ClayPainting. The drop shadows also fix the bleed, which `outline` takes off every
 * side of the item.
 */
#include "Family/Clay/ClaySurface.h"

#include <QPainter>

namespace Family {

ClaySurface::ClaySurface(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(this, &ClaySurface::lookChanged, this, [this] { update(); });
}

// Setting an equal value emits nothing, so a binding that evaluates to the same result costs no
// repaint.
template <typename T> void ClaySurface::change(T& field, const T& value)
{
    if (field == value)
        return;
    field = value;
    emit lookChanged();
}

void ClaySurface::setShape(Shape shape)
{
    change(m_shape, shape);
}
void ClaySurface::setRadius(qreal radius)
{
    change(m_radius, radius);
}
void ClaySurface::setFillColor(const QColor& color)
{
    change(m_fillColor, color);
}
void ClaySurface::setFillStops(const QVariantList& stops)
{
    change(m_fillStops, stops);
}
void ClaySurface::setFillStart(QPointF point)
{
    change(m_fillStart, point);
}
void ClaySurface::setFillEnd(QPointF point)
{
    change(m_fillEnd, point);
}
void ClaySurface::setBorderWidth(qreal width)
{
    change(m_borderWidth, width);
}
void ClaySurface::setBorderColor(const QColor& color)
{
    change(m_borderColor, color);
}
void ClaySurface::setInnerShadows(const QVariantList& shadows)
{
    change(m_innerShadows, shadows);
}

// Does not use `change`, because the bleed has to be worked out before `lookChanged` is heard. One
// shadow of radius 2 at offset (1, 3) gives ceil(2 * 1.5 + 3) = 6.
void ClaySurface::setDropShadows(const QVariantList& shadows)
{
    if (m_dropShadows == shadows)
        return;
    m_dropShadows = shadows;
    const qreal bleed = ClayPainting::shadowReach(ClayShadow::listFromVariant(shadows));
    if (bleed != m_bleed) {
        m_bleed = bleed;
        emit bleedChanged();
    }
    emit lookChanged();
}

QPainterPath ClaySurface::outline() const
{
    // An item 10 wide with a bleed of 6 leaves a width of -2, so the path is empty and nothing is
    // painted.
    const QRectF rect = boundingRect().adjusted(m_bleed, m_bleed, -m_bleed, -m_bleed);
    if (rect.isEmpty())
        return {};
    switch (m_shape) {
    case Capsule:
        return ClayPainting::capsule(rect);
    case Circle: {
        QPainterPath path;
        path.addEllipse(rect);
        return path;
    }
    case RoundedRect:
        break;
    }
    return ClayPainting::roundedRect(rect, m_radius);
}

void ClaySurface::paint(QPainter* painter)
{
    const QPainterPath shape = outline();
    if (shape.isEmpty())
        return;
    // The order is the layering: drop shadows lie under the fill, inner shadows tint it, and the
    // border goes last so that they do not darken it.
    painter->setRenderHint(QPainter::Antialiasing);
    for (const ClayShadow& shadow : ClayShadow::listFromVariant(m_dropShadows))
        ClayPainting::paintDropShadow(*painter, shape, shadow);
    const QGradientStops stops = ClayPainting::stopsFromVariant(m_fillStops);
    // Any stops win over the plain fill colour.
    if (!stops.isEmpty())
        painter->fillPath(
            shape, ClayPainting::linearBrush(shape.boundingRect(), stops, m_fillStart, m_fillEnd));
    else
        painter->fillPath(shape, m_fillColor);
    for (const ClayShadow& shadow : ClayShadow::listFromVariant(m_innerShadows))
        ClayPainting::paintInnerShadow(*painter, shape, shadow);
    ClayPainting::paintInsideBorder(*painter, shape, m_borderColor, m_borderWidth);
}

} // namespace Family
