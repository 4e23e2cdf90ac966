#pragma once

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace Family {

// One petal of the wheel's square of side `disc`: the outline of FamilyWheelDrawing::petalPath,
// filled with a two-stop gradient from the square's top-left to its bottom-right corner,
// optionally with the clay look's dark lower-right and light upper-left shadows. The item places
// itself over the petal and its shadows within the square (its parent), so that it paints only
// there: a petal's own image is about a third of the square's. The outline is not animated: a
// new angle or hub radius redraws it.
class FamilyPetalShape : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double disc READ disc WRITE setDisc NOTIFY lookChanged)
    Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY lookChanged)
    Q_PROPERTY(double hubRadius READ hubRadius WRITE setHubRadius NOTIFY lookChanged)
    Q_PROPERTY(QVariantList fillStops READ fillStops WRITE setFillStops NOTIFY lookChanged)
    Q_PROPERTY(bool shadows READ shadows WRITE setShadows NOTIFY lookChanged)

public:
    explicit FamilyPetalShape(QQuickItem* parent = nullptr);

    double disc() const { return m_disc; }
    void setDisc(double side);
    double angle() const { return m_angle; }
    void setAngle(double angle);
    double hubRadius() const { return m_hubRadius; }
    void setHubRadius(double radius);
    QVariantList fillStops() const { return m_fillStops; }
    void setFillStops(const QVariantList& stops);
    bool shadows() const { return m_shadows; }
    void setShadows(bool shadows);

    // In the square's coordinates.
    QPainterPath outline() const;
    // Where the item goes in the square: around the outline and its shadows, in whole points.
    QRectF paintedArea() const;
    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    void place();

    double m_disc = 0;
    double m_angle = 0;
    double m_hubRadius = 0;
    QVariantList m_fillStops;
    bool m_shadows = false;
};

} // namespace Family
