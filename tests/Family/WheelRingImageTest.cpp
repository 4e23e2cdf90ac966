// The hold ring's picture: clockwise from twelve with round ends, and, unsmoothed, nothing
// half-covered that a window without a compositor would show black through.
#include "Family/Wheel/WheelRingImage.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

Family::WheelRingImage ring(double progress, bool solid)
{
    return { QSize(70, 70), 50, solid ? 5.0 : 3.0, QColor(0xD9, 0x64, 0x3F), 0.14, progress, solid };
}

// The pixel on the circle at `turn` (0 is twelve o'clock, 0.25 three o'clock).
QRgb onCircle(const QImage& image, double turn)
{
    const double angle = turn * 2 * M_PI;
    return image.pixel(int(35 + 25 * std::sin(angle)), int(35 - 25 * std::cos(angle)));
}

TEST(WheelRingImage, TheArcGrowsClockwiseFromTwelveOverTheTrack)
{
    const QColor arc(0xD9, 0x64, 0x3F);
    struct Case {
        double progress;
        bool solid;
    };
    for (const Case c : { Case { 0, false }, Case { 0.3, false }, Case { 1, false }, Case { 0, true },
             Case { 0.3, true }, Case { 1, true } }) {
        SCOPED_TRACE(testing::Message() << "progress " << c.progress << (c.solid ? " solid" : ""));
        const QImage image = ring(c.progress, c.solid).draw();
        for (const double turn : { 0.0, 0.1, 0.25, 0.5, 0.75, 0.9 }) {
            const QColor pixel = QColor::fromRgba(onCircle(image, turn));
            const bool inArc = c.progress >= 1 || (c.progress > 0 && turn <= c.progress);
            if (inArc) {
                EXPECT_EQ(pixel.rgb(), arc.rgb()) << turn;
                EXPECT_EQ(pixel.alpha(), 255) << turn;
            } else if (c.solid) {
                EXPECT_EQ(pixel.alpha(), 255) << turn;
                EXPECT_GT(pixel.green(), 200) << turn << ": the track thinned with white";
            } else {
                EXPECT_NEAR(pixel.alpha(), 0.14 * 255, 2) << turn << ": a faint track";
            }
        }
        EXPECT_EQ(qAlpha(image.pixel(35, 35)), 0) << "see-through inside";
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << "and outside";
        if (c.solid) {
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    ASSERT_TRUE(qAlpha(image.pixel(x, y)) == 0 || qAlpha(image.pixel(x, y)) == 255)
                        << x << "," << y;
            }
        }
    }
}

TEST(WheelRingImage, TheArcsEndsAreRound)
{
    // Just before twelve, outside the swept angle but within the start's round end.
    const QImage image = ring(0.5, false).draw();
    EXPECT_GT(qAlpha(image.pixel(34, 10)), 200);
    EXPECT_LT(qAlpha(image.pixel(31, 10)), 60) << "the end reaches half the line's width, no more";
    EXPECT_GT(qAlpha(image.pixel(35, 60)), 200) << "the end at six";
}

} // namespace
