#pragma once

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace Quillvox {

// The small 8-point bead of the pill and its recall tab, brighter under the pointer. The bead
// sits in the middle of the item, `bleed` in from every edge to leave room for its shadow.
class ApprovedBead : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hovered READ hovered WRITE setHovered NOTIFY lookChanged)
    Q_PROPERTY(qreal beadOpacity READ beadOpacity NOTIFY lookChanged)
    Q_PROPERTY(qreal bleed READ bleed CONSTANT)

public:
    explicit ApprovedBead(QQuickItem* parent = nullptr);

    bool hovered() const { return m_hovered; }
    void setHovered(bool hovered);
    qreal beadOpacity() const { return m_hovered ? 1.0 : 0.65; }
    qreal bleed() const;

    void paint(QPainter* painter) override;

signals:
    void lookChanged();

private:
    bool m_hovered = false;
};

} // namespace Quillvox
