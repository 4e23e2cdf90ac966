#include "Platform/ScreenSpace.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <limits>

using namespace Platform::ScreenSpace;

TEST(ScreenSpace, FlipsAroundTheFirstScreenHeight)
{
    // A press 10 points below the top of a 900-point screen is 890 points above its bottom.
    EXPECT_EQ(flipped(QPointF(100, 10), 900), QPointF(100, 890));
    EXPECT_EQ(flipped(flipped(QPointF(-300, 1200), 900), 900), QPointF(-300, 1200));
    // A panel's frame: its top edge in one space is its bottom edge in the other.
    EXPECT_EQ(flipped(QRectF(65, 805, 70, 70), 900), QRectF(65, 25, 70, 70));
    EXPECT_EQ(flipped(flipped(QRectF(5, -40, 300, 120), 1080), 1080), QRectF(5, -40, 300, 120));
}

TEST(ScreenSpace, EdgesAndHalfOpenContainment)
{
    const QRectF negative(100, 100, -50, -20);
    EXPECT_EQ(minX(negative), 50);
    EXPECT_EQ(maxX(negative), 100);
    EXPECT_EQ(minY(negative), 80);
    EXPECT_EQ(maxY(negative), 100);

    const QRectF r(0, 0, 10, 10);
    EXPECT_TRUE(containsHalfOpen(r, QPointF(0, 0)));
    EXPECT_TRUE(containsHalfOpen(r, QPointF(9.999, 5)));
    EXPECT_FALSE(containsHalfOpen(r, QPointF(10, 5)));
    EXPECT_FALSE(containsHalfOpen(r, QPointF(5, 10)));
    EXPECT_FALSE(containsHalfOpen(r, QPointF(std::numeric_limits<double>::quiet_NaN(), 5)));
}

TEST(ScreenSpace, FirstScreenHeightOfTheTestDisplay)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    // The private test display is one 1920 × 1080 screen at a pixel ratio of 1.
    EXPECT_EQ(firstScreenHeight(), 1080);
}
