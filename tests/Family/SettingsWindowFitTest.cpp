// Where the family's settings windows go on a screen.
#include "Family/SettingsWindowFit.h"

#include <gtest/gtest.h>

using Family::SettingsWindowFit;

namespace {

TEST(SettingsWindowFitting, TheWindowKeepsSixteenPointsFromTheScreensEdges)
{
    const QMargins titleBar(0, 28, 0, 0);
    struct Case {
        const char* name;
        QRect available;
        QRect frame;
        QMargins margins;
        QRect expected;
    };
    // Frames include the title bar: 720 points of content plus 28 make 748. The narrow screen
    // leaves 500 - 2 * 16 = 468 points of width, and the low one 700 - 32 = 668 of height,
    // starting at 24 + 16 = 40. Off the lower right, the window keeps its size and moves to x =
    // 1920 - 16 - 480 = 1424 and y = 1080 - 16 - 748 = 316.
    const Case cases[] = {
        { "room enough: 480 by 720 where it was", { 0, 0, 1920, 1080 }, { 300, 100, 480, 748 }, titleBar,
            { 300, 100, 480, 748 } },
        { "a narrow screen", { 0, 0, 500, 1080 }, { 0, 100, 480, 748 }, titleBar, { 16, 100, 468, 748 } },
        { "a low screen: the title bar counts", { 0, 24, 1280, 700 }, { 100, 24, 480, 748 }, titleBar,
            { 100, 40, 480, 668 } },
        { "dragged off the lower right", { 0, 0, 1920, 1080 }, { 1800, 900, 480, 748 }, titleBar,
            { 1424, 316, 480, 748 } },
        { "dragged off the upper left of a second screen", { 1920, 0, 1280, 1024 }, { 1000, -200, 480, 748 },
            titleBar, { 1936, 16, 480, 748 } },
        { "side borders count against the width", { 0, 0, 500, 1080 }, { 0, 0, 484, 752 },
            QMargins(2, 30, 2, 2), { 16, 16, 468, 752 } },
    };
    for (const Case& c : cases) {
        // Names the row in a failure, as all rows share one expectation.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsWindowFit::frame(c.available, c.frame, c.margins), c.expected);
    }
}

} // namespace
