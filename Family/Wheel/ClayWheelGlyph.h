#pragma once

#include "Family/FamilyWheelAction.h"

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Family {

// The wheel's action symbols, our own vector outlines on a 24 × 24 grid, so that they scale with
// the wheel and take its colours.
namespace ClayWheelGlyph {

// The outline of `action` fitted to `rect`: built in grid units, scaled by (width / 24,
// height / 24), then moved to the rectangle's origin. A rectangle that is not square stretches
// the glyph on each axis.
QPainterPath path(FamilyWheelAction action, const QRectF& rect);
// Only the stop glyph is filled; every other one is drawn as lines.
bool isFilled(FamilyWheelAction action);
// The line width of a glyph shown in a square of `size`: 1.4 at the design size of 24.
qreal lineWidth(qreal size);

} // namespace ClayWheelGlyph

// One action's glyph centred in a square of `size` points, filled (stop) or stroked with round
// caps and joins in `color`. `action` is the action's raw value ("voice", "stop", ...); any
// other text draws nothing.
class ClayWheelIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY lookChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)

public:
    explicit ClayWheelIcon(QQuickItem* parent = nullptr);

    QString action() const { return m_action; }
    void setAction(const QString& action);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    QString m_action;
    qreal m_size = 24;
    QColor m_color = Qt::white;
};

} // namespace Family
