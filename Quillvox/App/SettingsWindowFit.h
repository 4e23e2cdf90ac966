#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

namespace Quillvox {

// Where the settings window goes so that it stays inside its screen: its content is 480 by 720
// where that fits within 16 points of the screen's usable edges, smaller where it does not, and
// a window partly off the screen is pulled back inside.
struct SettingsWindowFit {
    static constexpr QSize kContentSize { 480, 720 };
    static constexpr int kEdge = 16;

    // The window's new frame (its content plus the window manager's `frameMargins`) for a window
    // whose frame is now `frame`, on a screen whose usable area is `available`.
    static QRect frame(const QRect& available, const QRect& frame, const QMargins& frameMargins);
};

} // namespace Quillvox
