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
    // Left of the wheel, beside its reactions petal; near the screen's left edge that would put
    // the panel under the wheel, so it goes right of the wheel where that has the room, and
    // otherwise to whichever side has more.
    const qreal left = point.x() - wheelDiameter / 2 - kWheelGap - kWidth;
    const qreal right = point.x() + wheelDiameter / 2 + kWheelGap;
    const qreal roomLeft = left - (visible.left() + kMargin);
    const qreal roomRight = visible.right() - kMargin - (right + kWidth);
    const qreal x = roomLeft >= 0 || roomLeft >= roomRight ? left : right;
    const QPointF origin(x, point.y() - size.height() / 2);
    return QRectF(clampedOrigin(origin, size, visible), size);
}

} // namespace ReactionPlacement
