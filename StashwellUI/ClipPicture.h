#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace StashwellUI {

// A picture scaled to fit the item, keeping its proportions, centred, with its corners rounded
// by `radius` (a thumbnail on its well). A very wide or tall picture is letter-boxed, never cut.
class ClipPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // A QImage; anything else (a row without a thumbnail gives undefined) draws nothing.
    Q_PROPERTY(QVariant image READ imageValue WRITE setImageValue NOTIFY imageChanged)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY radiusChanged)
    // Where the picture is drawn inside the item, after fitting.
    Q_PROPERTY(QRectF paintedRect READ paintedRect NOTIFY imageChanged)

public:
    explicit ClipPicture(QQuickItem* parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage& image);
    QVariant imageValue() const { return m_image; }
    void setImageValue(const QVariant& value);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    QRectF paintedRect() const;

    void paint(QPainter* painter) override;

signals:
    void imageChanged();
    void radiusChanged();

private:
    QImage m_image;
    qreal m_radius = 0;
};

} // namespace StashwellUI
