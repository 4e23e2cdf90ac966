/*
 * Pins the arithmetic that places the recorder on screen, with tables of inputs and worked
 * results. The y axis grows upward, so the bottom edge has the smallest y. The results build on
 * one another: an anchor or manual point gives the pill's centre, a centre and a direction give
 * the recorder's frame, and a frame gives the place of an attached panel.
 */
#include "Quillvox/Overlays/RecorderGeometry.h"

#include <gtest/gtest.h>
#include <limits>

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A typical inset visible frame in bottom-left coordinates: 1440 × 900 screen, 25-point panel
// at the top, inset by 10.
const QRectF screen(10, 10, 1420, 855);

// Compares with a tolerance because sums such as 10 + 855 * 0.75 need not be exact. A NaN result
// fails, since it is not within 1e-9 of anything.
void expectPoint(QPointF actual, QPointF expected, const char* name)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9) << name;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9) << name;
}
} // namespace

TEST(RecorderGeometry, PillPositionForEachAnchor)
{
    struct Case {
        const char* name;
        QString anchor;
        QPointF normalized;
        QRectF bounds;
        std::optional<QPointF> manual;
        QPointF expected;
    };
    // The centre keeps 128.5 from the sides, half the expanded width of 257, and 54 from top and
    // bottom. Here x runs from 138.5 to 1430 - 128.5 = 1301.5 and y from 64 to 811. Bounds too
    // small for both margins give the middle instead: a width of 200 gives x = 100.
    const Case cases[] = {
        { "bottom", "bottom", {}, screen, {}, { 720, 64 } },
        { "top", "top", {}, screen, {}, { 720, 811 } },
        { "left keeps room for the expanded recorder", "left", {}, screen, {}, { 138.5, 437.5 } },
        { "right", "right", {}, screen, {}, { 1301.5, 437.5 } },
        { "free", "free", { 0.5, 0.75 }, screen, {}, { 720, 10 + 855 * 0.75 } },
        { "free at the origin is pushed inside", "free", { 0, 0 }, screen, {}, { 138.5, 64 } },
        { "free beyond the bounds", "free", { 2, -1 }, screen, {}, { 1301.5, 64 } },
        { "empty anchor is bottom", "", { 0.9, 0.9 }, screen, {}, { 720, 64 } },
        { "letter case matters", "Top", {}, screen, {}, { 720, 64 } },
        { "unknown anchor is bottom", "middle", {}, screen, {}, { 720, 64 } },
        { "manual replaces the anchor", "top", { 0.9, 0.9 }, screen, QPointF(300, 300), { 300, 300 } },
        { "manual outside is clamped", "left", {}, screen, QPointF(-500, 5000), { 138.5, 811 } },
        { "narrow bounds centre x", "left", {}, QRectF(0, 0, 200, 800), {}, { 100, 400 } },
        { "narrow bounds, right", "right", {}, QRectF(0, 0, 200, 800), {}, { 100, 400 } },
        { "low bounds centre y: top", "top", {}, QRectF(0, 0, 1000, 80), {}, { 500, 40 } },
        { "low bounds centre y: bottom", "bottom", {}, QRectF(0, 0, 1000, 80), {}, { 500, 40 } },
        { "NaN manual sits at the low edges", "bottom", {}, screen, QPointF(kNaN, kNaN), { 138.5, 64 } },
        { "NaN fractions sit at the low edges", "free", { kNaN, 0.5 }, screen, {}, { 138.5, 437.5 } },
    };
    for (const Case& c : cases)
        expectPoint(RecorderGeometry::pill(c.anchor, c.normalized, c.bounds, c.manual), c.expected, c.name);
}

TEST(RecorderGeometry, OpensUp)
{
    struct Case {
        const char* name;
        QString anchor;
        double pillY;
        bool previous;
        bool expected;
    };
    const double mid = 437.5;
    // Only "free" looks at the height. Its band reaches 12 either side of the middle, from 425.5
    // to 449.5, and within it or on its edges the previous direction stays, so small moves near
    // the middle do not flip the recorder.
    const Case cases[] = {
        { "top opens down even near the bottom", "top", 20, true, false },
        { "bottom opens up", "bottom", 800, false, true },
        { "left opens up", "left", 800, false, true },
        { "unknown anchors open up", "Free", 800, false, true },
        { "free below the band", "free", mid - 12.5, false, true },
        { "free above the band", "free", mid + 12.5, true, false },
        { "free at the band's low edge keeps previous", "free", mid - 12, false, false },
        { "free at the band's high edge keeps previous", "free", mid + 12, true, true },
        { "free in the middle keeps previous", "free", mid, true, true },
        { "free NaN keeps previous", "free", kNaN, false, false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderGeometry::opensUp(c.anchor, c.pillY, screen, c.previous), c.expected) << c.name;
}

TEST(RecorderGeometry, RecorderFrame)
{
    const QPointF pill(500, 300);
    // Closed, it is 104 by 50 around the centre: 500 - 52 = 448 and 300 - 25 = 275. The direction
    // makes no difference.
    EXPECT_EQ(RecorderGeometry::frame(pill, false, true), QRectF(448, 275, 104, 50));
    EXPECT_EQ(RecorderGeometry::frame(pill, false, false), QRectF(448, 275, 104, 50));
    // Expanded, it reaches 28 past the centre on one side and grows on the other: upward from 300
    // - 28 = 272, or downward from 328 to 328 - 180 = 148.
    EXPECT_EQ(RecorderGeometry::frame(pill, true, true), QRectF(371.5, 272, 257, 180));
    EXPECT_EQ(RecorderGeometry::frame(pill, true, false), QRectF(371.5, 148, 257, 180));
}

TEST(RecorderGeometry, Fitted)
{
    struct Case {
        const char* name;
        QRectF rect;
        QRectF expected;
    };
    // The size is settled first, then the position: 1430 - 300 = 1130 is the highest x for a width
    // of 300. A NaN width becomes 1420, which fits only at x = 10.
    const Case cases[] = {
        { "fits as it is", { 100, 100, 300, 200 }, { 100, 100, 300, 200 } },
        { "pushed in from the low corner", { -50, 0, 300, 200 }, { 10, 10, 300, 200 } },
        { "pushed in from the high corner", { 1300, 800, 300, 200 }, { 1130, 665, 300, 200 } },
        { "larger than the bounds", { 500, 500, 3000, 2000 }, { 10, 10, 1420, 855 } },
        { "NaN size takes the bounds' size", { 100, 100, kNaN, 200 }, { 10, 100, 1420, 200 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderGeometry::fitted(c.rect, screen), c.expected) << c.name;
}

TEST(RecorderGeometry, AttachedThoughtsPanel)
{
    struct Case {
        const char* name;
        QSizeF size;
        QRectF recorder;
        bool up;
        double minimumHeight;
        std::optional<QRectF> expected;
    };
    const QRectF bounds(0, 0, 1000, 800);
    // A gap of 10 separates panel and recorder: above one that ends at 150 the panel starts at
    // 160. The wanted side is used if its room reaches the minimum, then the other side, then
    // none. A recorder from 250 to 550 leaves 240 on both sides, so a minimum of 241 gives no
    // panel.
    const Case cases[] = {
        { "above when there is room", { 400, 300 }, { 400, 50, 200, 100 }, true, 160,
            QRectF(300, 160, 400, 300) },
        { "below when asked", { 400, 300 }, { 400, 600, 200, 100 }, false, 160, QRectF(300, 290, 400, 300) },
        { "below when the top has no room", { 400, 300 }, { 400, 600, 200, 100 }, true, 160,
            QRectF(300, 290, 400, 300) },
        { "above when the bottom has no room", { 400, 300 }, { 400, 50, 200, 100 }, false, 160,
            QRectF(300, 160, 400, 300) },
        { "cut to the room", { 400, 900 }, { 400, 50, 200, 100 }, true, 160, QRectF(300, 160, 400, 640) },
        { "no room on either side", { 400, 300 }, { 400, 250, 200, 300 }, true, 241, std::nullopt },
        { "room exactly the minimum", { 400, 300 }, { 400, 250, 200, 300 }, true, 240,
            QRectF(300, 560, 400, 240) },
        { "pushed inside horizontally", { 400, 300 }, { 900, 50, 100, 100 }, true, 160,
            QRectF(600, 160, 400, 300) },
        { "wider than the bounds", { 1200, 300 }, { 450, 50, 100, 100 }, true, 160,
            QRectF(-200, 160, 1000, 300) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderGeometry::attached(c.size, c.recorder, bounds, c.up, c.minimumHeight), c.expected)
            << c.name;
}
