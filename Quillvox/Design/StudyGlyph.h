#pragma once

#include <QColor>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QRectF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// The small line icons of the recorder's and thoughts panel's round buttons: "xmark",
// "checkmark", "minus" and "archivebox", drawn in a 16 × 16 design square scaled to the item.
// Any other symbol draws nothing. The caller chooses the stroke.
class StudyGlyph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY lookChanged)

public:
    explicit StudyGlyph(QQuickItem* parent = nullptr);

    // Scaled by (width / 16, height / 16) about the origin; the rectangle's origin is not added.
    static QPainterPath path(const QString& symbol, const QRectF& rect);

    QString symbol() const { return m_symbol; }
    void setSymbol(const QString& symbol);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal width);

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    QString m_symbol;
    QColor m_color = Qt::white;
    qreal m_lineWidth = 1.5;
};

} // namespace Quillvox
