#include "StashwellApp/ReactionPlacement.h"

#include <algorithm>

namespace ReactionPlacement {

qreal height(const QRectF& visible)
{
    return std::min(visible.height() - 2 * kMargin, kMaximumHeight);
}

QPointF clampedOrigin(QPointF origin, QSizeF size, const QRectF& visible)
{
    const qreal x
        = std::min(std::max(origin.x(), visible.left() + kMargin), visible.right() - size.width() - kMargin);
    const qreal y
        = std::max(std::min(origin.y(), visible.bottom() - size.height() - kMargin), visible.top() + kMargin);
    return { x, y };
}

QRectF frame(QPointF point, const QRectF& visible, qreal wheelDiameter)
{
    const QSizeF size(kWidth, height(visible));
    const QPointF origin(point.x() - wheelDiameter / 2 - kWidth - kWheelGap, point.y() - size.height() / 2);
    return QRectF(clampedOrigin(origin, size, visible), size);
}

} // namespace ReactionPlacement
