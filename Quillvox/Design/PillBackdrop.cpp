/*
 * Fills a shape with one translucent tint; paint() hands the item's whole rectangle to the static
 * paintBackdrop(), which takes any painter and shape.
 */
#include "Quillvox/Design/PillBackdrop.h"

#include <QPainter>

namespace Quillvox {

PillBackdrop::PillBackdrop(QQuickItem* parent)
    : QQuickPaintedItem(parent)
{
    setAcceptedMouseButtons(Qt::NoButton);
}

QColor PillBackdrop::tint()
{
    return QColor(246, 244, 241, 214);
}

void PillBackdrop::paintBackdrop(QPainter& painter, const QPainterPath& shape, qreal opacity)
{
    painter.save();
    // Multiplied, not replaced: 0.5 on a painter already at 0.5 fills at 0.25. The save and
    // restore keep this from the caller.
    painter.setOpacity(painter.opacity() * opacity);
    painter.fillPath(shape, tint());
    painter.restore();
}

void PillBackdrop::paint(QPainter* painter)
{
    QPainterPath all;
    all.addRect(boundingRect());
    paintBackdrop(*painter, all, 1.0);
}

} // namespace Quillvox
