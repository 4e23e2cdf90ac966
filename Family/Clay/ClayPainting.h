#pragma once

#include <QColor>
#include <QGradientStops>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QVariant>
#include <functional>

class QPainter;

namespace Family {

// A shadow as the clay look describes it: a colour (with its opacity), a blur radius and an offset.
struct ClayShadow {
    QColor color;
    qreal radius = 0;
    QPointF offset;

    // From a QML value such as {color: "#28000000", radius: 2, x: 1, y: 3}; missing fields stay zero.
    static ClayShadow fromVariant(const QVariant& value);
    static QList<ClayShadow> listFromVariant(const QVariant& value);
};

// Drawing pieces Qt Quick 6.4 has no element for: blurred drop and inner shadows, diagonal
// gradients given in unit points, inside borders. Every clay-look painted item uses these.
namespace ClayPainting {

// How far outside its shape a shadow can reach, so an item can leave room for it.
qreal shadowReach(const ClayShadow& shadow);
qreal shadowReach(const QList<ClayShadow>& shadows);

// A Gaussian-like blur (three box passes) of an ARGB32 premultiplied image; `radius` is the
// shadow's blur radius in device pixels.
QImage blurred(const QImage& image, qreal radius);

// Stops from a QML list: either plain colours (spread evenly from 0 to 1) or
// {position, color} objects. An empty or unreadable list gives no stops.
QGradientStops stopsFromVariant(const QVariant& value);

// A linear gradient across `box` from the unit point `from` to the unit point `to`.
QBrush linearBrush(const QRectF& box, const QGradientStops& stops, QPointF from, QPointF to);

QPainterPath roundedRect(const QRectF& rect, qreal radius);
QPainterPath capsule(const QRectF& rect);

// The shadow of `shape` drawn behind it (call before filling the shape).
void paintDropShadow(QPainter& painter, const QPainterPath& shape, const ClayShadow& shadow);
// A shadow cast inward from the shape's edge, drawn over its fill and clipped to it.
void paintInnerShadow(QPainter& painter, const QPainterPath& shape, const ClayShadow& shadow);
// A shadow a painting asks for, by what makes it.
struct ShadowRequest {
    bool inner = false;
    QPainterPath shape;
    ClayShadow shadow;
    qreal dpr = 1;
};
// The shadows `paint` asks for of the two above, noted instead of made and drawn (it paints on
// an image of one pixel at `dpr`), less those made already.
QList<ShadowRequest> shadowsAskedFor(const std::function<void(QPainter&)>& paint, qreal dpr);
// Makes the shadows asked for, so that a painting that asks for them afterwards finds them
// made. Any thread.
void makeShadows(const QList<ShadowRequest>& requests);

// A border of `width` stroked inside the shape's outline (the stroke inset by half its width).
void paintInsideBorder(QPainter& painter, const QPainterPath& shape, const QBrush& brush, qreal width);

} // namespace ClayPainting
} // namespace Family
