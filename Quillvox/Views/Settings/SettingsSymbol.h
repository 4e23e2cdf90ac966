#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// The small symbols of the settings and welcome windows, drawn by us in one colour: "mic",
// "waveform", "waveform.circle.fill", "hand.point.up.left", "checkmark.circle.fill", "circle",
// "arrow.triangle.2.circlepath", "link" and "xmark". Any other name draws nothing. Decoration
// only: the row or button around a symbol carries its meaning.
class SettingsSymbol : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    // Stroke width in points at the item's size.
    Q_PROPERTY(qreal weight READ weight WRITE setWeight NOTIFY lookChanged)

public:
    explicit SettingsSymbol(QQuickItem* parent = nullptr);

    static bool knows(const QString& name);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal weight() const { return m_weight; }
    void setWeight(qreal weight);

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    qreal m_weight = 1.5;
};

} // namespace Quillvox
