#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace StashwellUI {

// One of the program's own symbols (an SVG of its resources, drawn in outline on a 16-unit grid)
// in one colour, `size` points square. Decoration: hidden from assistive technologies.
class ClipSymbol : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY lookChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY lookChanged)
    Q_PROPERTY(qreal size READ size WRITE setSize NOTIFY sizeChanged)
    // Whether the symbol's file exists; a wrong name draws nothing.
    Q_PROPERTY(bool valid READ valid NOTIFY lookChanged)

public:
    explicit ClipSymbol(QQuickItem* parent = nullptr);

    QString name() const { return m_name; }
    void setName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    qreal size() const { return m_size; }
    void setSize(qreal size);
    bool valid() const;

    void paint(QPainter* painter) override;

    static QString path(const QString& name);

signals:
    void lookChanged();
    void sizeChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    qreal m_size = 16;
};

} // namespace StashwellUI
