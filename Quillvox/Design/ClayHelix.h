#pragma once

#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// One strand of the double helix in the program's icon, stroked across the item: an open line
// of 101 points from the left edge to the right, pinned to the middle line at both ends and
// swelling towards the centre. Strand 1 mirrors strand 0 so that the two cross.
class ClayHelix : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY lookChanged)
    Q_PROPERTY(qreal strand READ strand WRITE setStrand NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lookChanged)

public:
    explicit ClayHelix(QQuickItem* parent = nullptr);

    static QList<QPointF> points(const QRectF& rect, double phase, double strand);
    static QPainterPath path(const QRectF& rect, double phase, double strand);

    qreal phase() const { return m_phase; }
    void setPhase(qreal phase);
    qreal strand() const { return m_strand; }
    void setStrand(qreal strand);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    qreal m_phase = 0;
    qreal m_strand = 0;
    QColor m_color = Qt::white;
    qreal m_lineWidth = 1;
};

} // namespace Quillvox
