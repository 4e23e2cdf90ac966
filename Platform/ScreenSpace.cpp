/*
 * Converts points and rectangles between the two screen spaces and tests containment on edges that
 * hold for negative sizes too.
 */
#include "Platform/ScreenSpace.h"

#include <QGuiApplication>
#include <QScreen>

namespace Platform::ScreenSpace {

QPointF flipped(QPointF point, qreal firstScreenHeight)
{
    return { point.x(), firstScreenHeight - point.y() };
}

QRectF flipped(const QRectF& rect, qreal firstScreenHeight)
{
    // The height comes off as well, since the origin moves to the opposite edge: with a screen
    // height of 1000, y 100 and height 50 give 850.
    return { rect.x(), firstScreenHeight - rect.y() - rect.height(), rect.width(), rect.height() };
}

qreal firstScreenHeight()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return 0;
    const auto screens = QGuiApplication::screens();
    return screens.isEmpty() ? 0 : screens.first()->geometry().height();
}

bool containsHalfOpen(const QRectF& rect, QPointF point)
{
    return point.x() >= minX(rect) && point.x() < maxX(rect) && point.y() >= minY(rect)
        && point.y() < maxY(rect);
}

} // namespace Platform::ScreenSpace
