#include "Quillvox/App/SettingsWindowFit.h"

#include <algorithm>

namespace Quillvox {

QRect SettingsWindowFit::frame(const QRect& available, const QRect& frame, const QMargins& frameMargins)
{
    const QRect area = available.adjusted(kEdge, kEdge, -kEdge, -kEdge);
    const int sideChrome = frameMargins.left() + frameMargins.right();
    const int chrome = frameMargins.top() + frameMargins.bottom();
    const int contentWidth = std::max(1, std::min(area.width() - sideChrome, kContentSize.width()));
    const int contentHeight = std::min(std::max(area.height() - chrome, 1), kContentSize.height());
    const int width = contentWidth + sideChrome;
    const int height = contentHeight + chrome;
    // Pulled inside, the far edges first: a window larger than the area keeps its near edges in.
    const int x = std::max(std::min(frame.x(), area.x() + area.width() - width), area.x());
    const int y = std::max(std::min(frame.y(), area.y() + area.height() - height), area.y());
    return QRect(x, y, width, height);
}

} // namespace Quillvox
