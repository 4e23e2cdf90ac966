/*
 * Checks the placement arithmetic of the wheel, its chooser and the wheel's window, with no window
 * or screen involved. Each test walks a table of inputs and expected results and prints the case
 * on a mismatch. Many cases sit just inside or just outside a limit; others feed in NaN, infinite
 * or empty values, which must still give a defined answer.
 */
#include "Family/FamilyChooserGeometry.h"

#include <gtest/gtest.h>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

// The expected centres keep a distance from the frame's edges that is the larger of 124.6 and half
// the diameter plus 12: a 210 wheel has 105 + 12 = 117 and so gets 124.6, a 500 wheel gets 250 +
// 12 = 262. Where both edges cannot be respected the low one wins, as in the 200-wide frame, whose
// high limit would be 200 - 124.6 = 75.4.
TEST(FamilyChooserGeometry, WheelCentreStaysOnScreen)
{
    struct Case {
        const char* name;
        QPointF anchor;
        QRectF bounds;
        double diameter;
        QPointF expected;
    };
    const QRectF screen(0, 0, 1440, 875);
    const Case cases[] = {
        { "room around the press", { 700, 400 }, screen, 210, { 700, 400 } },
        { "pushed off the low corner", { 10, 10 }, screen, 210, { 124.6, 124.6 } },
        { "pushed off the high corner", { 1439, 874 }, screen, 210, { 1440 - 124.6, 875 - 124.6 } },
        { "large wheels need their radius", { 10, 10 }, screen, 500, { 262, 262 } },
        { "a narrow frame puts it at the low edge", { 150, 400 }, QRectF(0, 0, 200, 875), 210,
            { 124.6, 400 } },
        { "second screen frame", { 1500, 300 }, QRectF(1440, -200, 1920, 1080), 210, { 1440 + 124.6, 300 } },
        { "a wheel larger than the screen", { 700, 400 }, screen, 40000, { 20012, 20012 } },
    };
    for (const Case& c : cases) {
        const QPointF centre = FamilyChooserGeometry::wheelCenter(c.anchor, c.bounds, c.diameter);
        EXPECT_NEAR(centre.x(), c.expected.x(), 1e-9) << c.name;
        EXPECT_NEAR(centre.y(), c.expected.y(), 1e-9) << c.name;
    }
}

TEST(FamilyChooserGeometry, PointerOverTheChooserOrTheCorridor)
{
    struct Case {
        const char* name;
        QPointF point;
        QRectF body;
        bool expected;
    };
    const QPointF centre(500, 500);
    // With the 24-point allowance this body reaches from 616 to 1044 across and from 276 to 724
    // down. Low edges count as inside and high edges as outside, so y = 276 hits and y = 724
    // misses.
    const QRectF right(640, 300, 380, 400);
    const QRectF left(0, 300, 380, 400);
    const Case cases[] = {
        { "on the chooser", { 800, 500 }, right, true },
        { "in the 24-point allowance", { 1043, 500 }, right, true },
        { "past the allowance", { 1044.5, 500 }, right, false },
        { "in the corridor, off wheel and chooser", { 560, 700 }, right, true },
        { "below the corridor", { 560, 730 }, right, false },
        { "allowance's low corner is inside", { 616, 276 }, right, true },
        { "corridor's high edge is outside", { 560, 724 }, right, false },
        { "corridor's left edge", { 522.1, 500 }, right, false },
        { "chooser on the left", { 430, 700 }, left, true },
        { "behind the wheel from a left chooser", { 560, 500 }, left, false },
        { "zero-width chooser contains nothing", { 640, 300 }, QRectF(640, 300, 0, 400), false },
        { "negative-height chooser contains nothing", { 700, 500 }, QRectF(640, 700, 380, -400), false },
        { "NaN pointer", { kNaN, 500 }, right, false },
        { "infinite pointer", { 800, kInf }, right, false },
        { "NaN frame", { 800, 500 }, QRectF(kNaN, 300, 380, 400), false },
        { "infinitely wide frame", { 800, 500 }, QRectF(640, 300, kInf, 400), false },
        { "frame at infinity", { 800, 500 }, QRectF(-kInf, 300, 380, 400), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FamilyChooserGeometry::contains(c.point, centre, 210, c.body), c.expected) << c.name;
}

// The side times the ratio must stay within 32767, so a ratio of 2 leaves 32767 / 2 = 16383 after
// rounding down. A ratio of zero or NaN gives the same side as 1, a NaN diameter the same as 210,
// and the smallest results stop at 1.
TEST(FamilyChooserGeometry, WheelWindowFitsWhatX11CanCreate)
{
    struct Case {
        double diameter, ratio, expected;
    };
    const Case cases[] = {
        { 210, 1, 410 },
        { 210, 2, 410 },
        { 40000, 1, 32767 },
        { 40000, 2, 16383 },
        { 1e300, 1, 32767 },
        { kInf, 1, 32767 },
        { kNaN, 1, 410 },
        { -kInf, 1, 1 },
        { 210, kNaN, 410 },
        { 210, 0, 410 },
        { 210, 1e9, 1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(FamilyChooserGeometry::wheelPanelSide(c.diameter, c.ratio), c.expected)
            << c.diameter << " @" << c.ratio;
}
