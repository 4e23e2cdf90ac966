/*
 * Turns an anchor or an existing frame, together with the content's height, into the rectangle the
 * panel should have. Each function first limits the height, then picks a position and keeps it off
 * the screen's edges. Nothing is stored between calls, so a result depends on the arguments alone.
 */
#include "StashwellApp/ChooserPlacement.h"

#include <algorithm>

namespace ChooserPlacement {

namespace {

QRectF clampInside(qreal x, qreal y, qreal width, qreal height, const QRectF& visible)
{
    // The upper limit is applied last. On a visible width of 1000 starting at 0, a panel 380 wide
    // keeps x between 12 and 608.
    x = std::min(std::max(x, visible.left() + kMargin), visible.left() + visible.width() - width - kMargin);
    y = std::min(std::max(y, visible.top() + kMargin), visible.top() + visible.height() - height - kMargin);
    return QRectF(x, y, width, height);
}

} // namespace

std::optional<QRectF> panelFrame(
    QPointF anchor, const QRectF& visible, qreal fittingHeight, bool held, qreal wheelDiameter)
{
    const qreal maxX = visible.left() + visible.width();
    const qreal minY = visible.top();
    const qreal maxY = visible.top() + visible.height();
    const qreal width = std::min(visible.width() - 2 * kMargin, kWidth);
    qreal height = std::min(
        std::max(std::min(fittingHeight, kMaximumHeight), kMinimumHeight), visible.height() - 2 * kMargin);

    if (!held)
        return clampInside(anchor.x() - width / 2, anchor.y() - height / 2, width, height, visible);

    const qreal radius = wheelDiameter / 2;
    qreal x = anchor.x() + radius + kWheelGap;
    qreal y = anchor.y() - height / 2;
    if (x + width > maxX - kMargin) {
        // With a visible height of 800 from 0, an anchor at 300 and a wheel of 200, there is 300 -
        // 100 - 16 - 12 = 172 below and 788 - 416 = 372 above, so the panel goes above.
        const qreal below = (anchor.y() - radius - kWheelGap) - (minY + kMargin);
        const qreal above = (maxY - kMargin) - (anchor.y() + radius + kWheelGap);
        const qreal room = std::max(below, above);
        if (room < kLeastRoom)
            return std::nullopt;
        // The height shrinks to the room found, so that the final clamp does not push the panel
        // back over the wheel.
        height = std::min(height, room);
        x = anchor.x() + kSideShift * radius;
        // Equal room places it below.
        y = above > below ? anchor.y() + radius + kWheelGap : anchor.y() - radius - kWheelGap - height;
    }
    return clampInside(x, y, width, height, visible);
}

QRectF latchedFrame(const QRectF& frame, const QRectF& visible, qreal fittingHeight)
{
    const qreal height = std::min(std::max(fittingHeight, kMinimumHeight), kMaximumHeight);
    const qreal y = std::min(
        std::max(frame.top(), visible.top() + kMargin), visible.top() + visible.height() - height - kMargin);
    return QRectF(frame.left(), y, frame.width(), height);
}

QRectF fittedFrame(const QRectF& frame, const QRectF& visible, qreal fittingHeight, bool held)
{
    // A frame at y 200 and 400 high whose content shrinks to 300 gets y 300 when latched, so its
    // high edge stays at 600; when held it gets y 250 and its middle stays at 400.
    const qreal height = std::min(
        std::max(std::min(fittingHeight, kMaximumHeight), kMinimumHeight), visible.height() - 2 * kMargin);
    // Bottom-left coordinates: the top edge is the frame's high edge.
    const qreal y = held ? frame.center().y() - height / 2 : frame.top() + frame.height() - height;
    return clampInside(frame.left(), y, frame.width(), height, visible);
}

} // namespace ChooserPlacement
