// Where the chooser goes on its screen, in the bottom-left coordinates its rules are written in.
#include "StashwellApp/ChooserPlacement.h"

#include <gtest/gtest.h>

namespace {

using ChooserPlacement::fittedFrame;
using ChooserPlacement::latchedFrame;
using ChooserPlacement::panelFrame;

const QRectF kVisible(0, 0, 1440, 900);

TEST(ChooserPlacement, ALatchedChooserIsCentredOnThePointerSizedToItsContentAndKeptOnScreen)
{
    struct Case {
        QPointF anchor;
        QRectF visible;
        qreal fitting;
        QRectF frame;
    };
    const Case cases[] = {
        { { 720, 450 }, kVisible, 300, { 530, 300, 380, 300 } },
        { { 50, 450 }, kVisible, 300, { 12, 300, 380, 300 } },
        { { 720, 450 }, kVisible, 900, { 530, 135, 380, 630 } },
        { { 720, 250 }, QRectF(0, 0, 1440, 500), 900, { 530, 12, 380, 476 } },
        { { 720, 450 }, kVisible, 120, { 530, 340, 380, 220 } },
        // A narrow screen: the chooser is as wide as the screen less the margins.
        { { 150, 450 }, QRectF(0, 0, 300, 900), 300, { 12, 300, 276, 300 } },
    };
    for (const Case& c : cases) {
        const auto frame = panelFrame(c.anchor, c.visible, c.fitting, false, 210);
        ASSERT_TRUE(frame);
        EXPECT_EQ(*frame, c.frame) << c.anchor.x() << "," << c.anchor.y() << " fitting " << c.fitting;
    }
}

TEST(ChooserPlacement, AHeldChooserGoesRightOfTheWheelElseAboveOrBelowWhereThereIsMoreRoom)
{
    // Right of a 210-point wheel: 105 + 16 points from its centre, centred on it.
    EXPECT_EQ(panelFrame({ 500, 450 }, kVisible, 300, true, 210), QRectF(621, 300, 380, 300));
    // No room on the right: below, its top edge 121 points under the centre, 31.5 points right
    // of it.
    EXPECT_EQ(panelFrame({ 1000, 700 }, kVisible, 300, true, 210), QRectF(1031.5, 279, 380, 300));
    // More room above than below: above, its bottom edge 121 points over the centre.
    EXPECT_EQ(panelFrame({ 1000, 200 }, kVisible, 300, true, 210), QRectF(1031.5, 321, 380, 300));
    // Equal room places it below.
    EXPECT_EQ(panelFrame({ 1000, 450 }, kVisible, 300, true, 210), QRectF(1031.5, 29, 380, 300));
    // A larger wheel moves it further out.
    EXPECT_EQ(panelFrame({ 500, 450 }, kVisible, 300, true, 260), QRectF(646, 300, 380, 300));
}

TEST(ChooserPlacement, AHeldChooserWithoutRoomAnywhereIsNotShown)
{
    // No room on the right, 170 points below and 175 above.
    const QRectF low(0, 0, 1440, 2 * 12 + 2 * 121 + 170 + 175);
    EXPECT_FALSE(panelFrame({ 1300, 12 + 170 + 121 }, low, 300, true, 210));
    // With 180 below it fits there, as high as the room.
    const QRectF enough(0, 0, 1440, 2 * 12 + 2 * 121 + 180 + 175);
    EXPECT_EQ(panelFrame({ 1300, 12 + 180 + 121 }, enough, 300, true, 210), QRectF(1048, 12, 380, 180));
}

TEST(ChooserPlacement, LatchingGrowsAHeldChooserUpwardUnlessItWouldPassTheTop)
{
    EXPECT_EQ(latchedFrame(QRectF(600, 300, 380, 300), kVisible, 450), QRectF(600, 300, 380, 450));
    // Near the top: pushed down to 12 points under it.
    EXPECT_EQ(latchedFrame(QRectF(600, 500, 380, 300), kVisible, 450), QRectF(600, 438, 380, 450));
    EXPECT_EQ(latchedFrame(QRectF(600, 300, 380, 300), kVisible, 900), QRectF(600, 258, 380, 630));
    EXPECT_EQ(latchedFrame(QRectF(600, 300, 380, 300), kVisible, 100), QRectF(600, 300, 380, 220));
}

TEST(ChooserPlacement, AnOpenChooserTakesItsContentsNewHeightLatchedByItsTopHeldByItsMiddle)
{
    struct Case {
        const char* name;
        QRectF frame;
        qreal fitting;
        bool held;
        QRectF fitted;
    };
    // Bottom-left coordinates: the top edge of { x, y, w, h } is y + h.
    const Case cases[] = {
        { "latched, shorter list", { 530, 200, 380, 500 }, 300, false, { 530, 400, 380, 300 } },
        { "latched, longer list", { 530, 400, 380, 300 }, 500, false, { 530, 200, 380, 500 } },
        { "latched, never below the least height", { 530, 400, 380, 300 }, 120, false,
            { 530, 480, 380, 220 } },
        { "latched, grown past the bottom margin", { 530, 100, 380, 300 }, 600, false,
            { 530, 12, 380, 600 } },
        { "latched, taller than the room under its top", { 530, 12, 380, 300 }, 630, false,
            { 530, 12, 380, 630 } },
        { "held, shorter list", { 621, 300, 380, 300 }, 240, true, { 621, 330, 380, 240 } },
        { "unchanged", { 530, 300, 380, 300 }, 300, false, { 530, 300, 380, 300 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(fittedFrame(c.frame, kVisible, c.fitting, c.held), c.fitted) << c.name;
}

} // namespace
