#pragma once

#include "Family/Clay/ClayPainting.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Family {

// One clay shape: a rounded rectangle, capsule or circle with a solid or gradient fill, inner
// shadows, an inside border and drop shadows. The shape fills the item less `bleed` on every
// side, the room its drop shadows need; place it with `anchors.margins: -bleed` so the shape
// itself lines up with its container.
class ClaySurface : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Shape shape READ shape WRITE setShape NOTIFY lookChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY lookChanged)
    Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY lookChanged)
    Q_PROPERTY(QVariantList fillStops READ fillStops WRITE setFillStops NOTIFY lookChanged)
    Q_PROPERTY(QPointF fillStart READ fillStart WRITE setFillStart NOTIFY lookChanged)
    Q_PROPERTY(QPointF fillEnd READ fillEnd WRITE setFillEnd NOTIFY lookChanged)
    Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY lookChanged)
    Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY lookChanged)
    Q_PROPERTY(QVariantList innerShadows READ innerShadows WRITE setInnerShadows NOTIFY lookChanged)
    Q_PROPERTY(QVariantList dropShadows READ dropShadows WRITE setDropShadows NOTIFY lookChanged)
    Q_PROPERTY(qreal bleed READ bleed NOTIFY bleedChanged)

public:
    enum Shape { RoundedRect, Capsule, Circle };
    Q_ENUM(Shape)

    explicit ClaySurface(QQuickItem* parent = nullptr);

    Shape shape() const { return m_shape; }
    void setShape(Shape shape);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QColor fillColor() const { return m_fillColor; }
    void setFillColor(const QColor& color);
    QVariantList fillStops() const { return m_fillStops; }
    void setFillStops(const QVariantList& stops);
    QPointF fillStart() const { return m_fillStart; }
    void setFillStart(QPointF point);
    QPointF fillEnd() const { return m_fillEnd; }
    void setFillEnd(QPointF point);
    qreal borderWidth() const { return m_borderWidth; }
    void setBorderWidth(qreal width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor& color);
    QVariantList innerShadows() const { return m_innerShadows; }
    void setInnerShadows(const QVariantList& shadows);
    QVariantList dropShadows() const { return m_dropShadows; }
    void setDropShadows(const QVariantList& shadows);
    qreal bleed() const { return m_bleed; }

    // The outline in item coordinates, inside the bleed.
    QPainterPath outline() const;
    void paint(QPainter* painter) override;

signals:
    void lookChanged();
    void bleedChanged();

private:
    template <typename T> void change(T& field, const T& value);

    Shape m_shape = RoundedRect;
    qreal m_radius = 0;
    QColor m_fillColor = Qt::transparent;
    QVariantList m_fillStops;
    QPointF m_fillStart { 0, 0 };
    QPointF m_fillEnd { 1, 1 };
    qreal m_borderWidth = 0;
    QColor m_borderColor = Qt::transparent;
    QVariantList m_innerShadows;
    QVariantList m_dropShadows;
    qreal m_bleed = 0;
};

} // namespace Family
