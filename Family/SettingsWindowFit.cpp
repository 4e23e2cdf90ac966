/*
 * Fits a window, its frame included, into the free area of its screen. clamp gathers the screen
 * and frame measurements, frame works out the rectangle from them, and clamp applies the result as
 * a content size and a frame position.
 */
#include "Family/SettingsWindowFit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace Family {

QRect SettingsWindowFit::frame(const QRect& available, const QRect& frame, const QMargins& frameMargins)
{
    const QRect area = available.adjusted(kEdge, kEdge, -kEdge, -kEdge);
    const int sideChrome = frameMargins.left() + frameMargins.right();
    const int chrome = frameMargins.top() + frameMargins.bottom();
    // Only the position of the given frame is used, not its size. The floor of 1 keeps the content
    // from vanishing when the chrome is wider than the area.
    const int contentWidth = std::max(1, std::min(area.width() - sideChrome, kContentSize.width()));
    const int contentHeight = std::min(std::max(area.height() - chrome, 1), kContentSize.height());
    const int width = contentWidth + sideChrome;
    const int height = contentHeight + chrome;
    // Pulled inside, the far edges first: a window larger than the area keeps its near edges in.
    const int x = std::max(std::min(frame.x(), area.x() + area.width() - width), area.x());
    // With an area starting at 10 and 500 high, a 600 high window gets -90 from the far edge, then
    // 10 from the near one.
    const int y = std::max(std::min(frame.y(), area.y() + area.height() - height), area.y());
    return QRect(x, y, width, height);
}

void SettingsWindowFit::clamp(QWindow& window)
{
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().constFirst();
    if (!screen)
        return;
    const QMargins margins = window.frameMargins();
    const QRect fitted = frame(screen->availableGeometry(), window.frameGeometry(), margins);
    // resize takes the size without the frame, so the margins come off again.
    window.resize(fitted.size().shrunkBy(margins));
    window.setFramePosition(fitted.topLeft());
}

} // namespace Family
