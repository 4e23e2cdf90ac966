#include "StashwellApp/SettingsWindowFit.h"

#include <algorithm>

namespace Stashwell {

QRect SettingsWindowFit::frame(const QRect& available, const QRect& frame, const QMargins& frameMargins)
{
    const QRect area = available.adjusted(kEdge, kEdge, -kEdge, -kEdge);
    const int sideChrome = frameMargins.left() + frameMargins.right();
    const int chrome = frameMargins.top() + frameMargins.bottom();
    const int width = std::max(1, std::min(area.width(), kContentSize.width())) + sideChrome;
    const int height
        = std::min(std::max(area.height() - chrome, kMinimumHeight), kContentSize.height()) + chrome;
    // The far edges first: a window larger than the area keeps its near edges inside.
    const int x = std::max(area.x(), std::min(area.x() + area.width() - width, frame.x()));
    const int y = std::max(area.y(), std::min(area.y() + area.height() - height, frame.y()));
    return QRect(x, y, width, height);
}

} // namespace Stashwell
