/*
 * Paints a rounded glass panel in layers: an optional backdrop, the body colour, a diagonal sheen
 * and a light inner edge that fades downwards. The caller sets the radius and solidity, while
 * transparency and contrast are read from a shared environment object found through the QML
 * engine. Changes from either side arrive as lookChanged, which triggers the repaint.
 */
#include "Quillvox/Design/ApprovedPanelGlass.h"

#include "Family/Clay/ClayEnvironment.h"
#include "Family/Clay/ClayPainting.h"
#include "Quillvox/Design/PillBackdrop.h"

#include <QPainter>
#include <QQmlEngine>

namespace Quillvox {

namespace {

QColor rgba(int r, int g, int b, double alpha)
{
    QColor colour(r, g, b);
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

ApprovedPanelGlass::ApprovedPanelGlass(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &ApprovedPanelGlass::lookChanged, this, [this] { update(); });
}

void ApprovedPanelGlass::componentComplete()
{
    // The environment is looked up here because the engine is not yet attached to the item while
    // its constructor runs. The signal afterwards makes bindings read the environment's values in
    // place of the defaults they saw before.
    QQuickPaintedItem::componentComplete();
    if (QQmlEngine* engine = qmlEngine(this)) {
        m_environment = Family::ClayEnvironment::of(*engine);
        connect(m_environment, &Family::ClayEnvironment::changed, this, &ApprovedPanelGlass::lookChanged);
        emit lookChanged();
    }
}

void ApprovedPanelGlass::setRadius(qreal radius)
{
    if (radius == m_radius)
        return;
    m_radius = radius;
    emit lookChanged();
}

void ApprovedPanelGlass::setSolid(bool solid)
{
    if (solid == m_solid)
        return;
    m_solid = solid;
    emit lookChanged();
}

bool ApprovedPanelGlass::opaque() const
{
    // Without an engine, or once the environment is destroyed, the pointer is null and this reads
    // false, as does increasedContrast().
    return m_environment && m_environment->reduceTransparency();
}

bool ApprovedPanelGlass::increasedContrast() const
{
    return m_environment && m_environment->increasedContrast();
}

QColor ApprovedPanelGlass::bodyColor() const
{
    const bool contrast = increasedContrast();
    // One of the three conditions is enough for a full body; otherwise about 28% of what lies
    // beneath shows through. Contrast also picks the lighter colour.
    const double alpha = (m_solid || opaque() || contrast) ? 1.0 : 0.7196;
    return contrast ? rgba(32, 38, 41, alpha) : rgba(25, 31, 34, alpha);
}

void ApprovedPanelGlass::paint(QPainter* painter)
{
    const QRectF rect = boundingRect();
    if (rect.isEmpty())
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = Family::ClayPainting::roundedRect(rect, m_radius);
    painter->setClipPath(shape);
    // The backdrop has to come before the body, which tints it; in the other order it would cover
    // the body colour.
    if (showsBackdrop())
        PillBackdrop::paintBackdrop(*painter, shape, 0.2);
    painter->fillPath(shape, bodyColor());
    QGradientStops sheen { { 0.0, rgba(255, 255, 255, 15 / 255.0) }, { 0.43, Qt::transparent },
        { 1.0, rgba(255, 245, 220, 5 / 255.0) } };
    painter->fillPath(shape, Family::ClayPainting::linearBrush(rect, sheen, { 0.29, 0 }, { 0.71, 1 }));
    QGradientStops edge { { 0.0, rgba(255, 255, 255, 0.2) }, { 1.0, Qt::transparent } };
    Family::ClayPainting::paintInsideBorder(
        *painter, shape, Family::ClayPainting::linearBrush(rect, edge, { 0, 0 }, { 0, 1 }), 1);
}

} // namespace Quillvox
