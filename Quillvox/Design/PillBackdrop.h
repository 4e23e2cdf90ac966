#pragma once

#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

class QPainter;

namespace Quillvox {

// The frosted layer the glasses lay under their tint. An X11 window cannot blur what lies behind
// it (only some compositors can, each in its own way), so the backdrop is the light popover tint
// that such a blur would settle on, translucent, with no blur of its own.
class PillBackdrop : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PillBackdrop(QQuickItem* parent = nullptr);

    static QColor tint();
    // Fills `shape` with the backdrop at `opacity`.
    static void paintBackdrop(QPainter& painter, const QPainterPath& shape, qreal opacity);

    void paint(QPainter* painter) override;
};

} // namespace Quillvox
