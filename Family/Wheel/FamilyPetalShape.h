#pragma once

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Family {

// One petal of the wheel drawn over the wheel's whole square: the outline of
// FamilyWheelDrawing::petalPath, filled with a two-stop gradient from the square's top-left to
// its bottom-right corner, optionally with the clay look's dark lower-right and light upper-left
// shadows. The outline is not animated: a new angle or hub radius redraws it.
class FamilyPetalShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY lookChanged)
    Q_PROPERTY(double hubRadius READ hubRadius WRITE setHubRadius NOTIFY lookChanged)
    Q_PROPERTY(QVariantList fillStops READ fillStops WRITE setFillStops NOTIFY lookChanged)
    Q_PROPERTY(bool shadows READ shadows WRITE setShadows NOTIFY lookChanged)

public:
    explicit FamilyPetalShape(QQuickItem* parent = nullptr);

    double angle() const { return m_angle; }
    void setAngle(double angle);
    double hubRadius() const { return m_hubRadius; }
    void setHubRadius(double radius);
    QVariantList fillStops() const { return m_fillStops; }
    void setFillStops(const QVariantList& stops);
    bool shadows() const { return m_shadows; }
    void setShadows(bool shadows);

    QPainterPath outline() const;
    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    double m_angle = 0;
    double m_hubRadius = 0;
    QVariantList m_fillStops;
    bool m_shadows = false;
};

} // namespace Family
