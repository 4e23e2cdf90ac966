/*
 * Checks how a moved pill snaps to one of four named targets and how the flag for an active snap
 * announces itself. Targets are computed from the bounds and the pill's size, and a selection
 * picks the nearest one within a radius. The previous selection is passed in by the caller and
 * gets a wider reach, so a snap does not flicker at the edge of the radius.
 */
#include "Quillvox/Overlays/RecorderSnapGeometry.h"

#include "Quillvox/Overlays/RecorderGeometry.h"
#include "Quillvox/Overlays/RecorderSnapState.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <limits>

namespace {
// Half of this size is the distance a target keeps from the edges, which makes the targets agree
// with the anchored positions of RecorderGeometry.
const QSizeF pillSize(RecorderGeometry::activeWidth, 2 * RecorderGeometry::edgeOffset);
} // namespace

TEST(RecorderSnapGeometry, TargetsAreWhereAnchoredPillsSit)
{
    const QRectF bounds(10, 10, 1450, 855);
    const auto targets = RecorderSnapGeometry::targets(bounds, pillSize);
    const QStringList names { "bottom", "top", "left", "right" };
    // The order is checked as well as the places, because it decides between equally near targets.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(targets[i].name, names[i]);
        EXPECT_EQ(targets[i].point, RecorderGeometry::pill(names[i], {}, bounds, std::nullopt))
            << names[i].toStdString();
    }
}

TEST(RecorderSnapGeometry, Selection)
{
    struct Case {
        const char* name;
        QRectF bounds;
        QPointF point;
        std::optional<QString> previous;
        std::optional<QString> expected;
    };
    // 800 × 500: radius 60 (55 raised to the minimum). Targets: bottom (400, 54), top (400, 446),
    // left (128.5, 250), right (671.5, 250).
    const QRectF small(0, 0, 800, 500);
    // 1470 × 900: radius 96 (99 lowered to the maximum). Bottom target (735, 54).
    const QRectF large(0, 0, 1470, 900);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A new selection needs a distance of at most 60 on the small bounds, and a previous one holds
    // up to 75. At y = 124 the pill is 124 - 54 = 70 from the bottom target, so the answer depends
    // on the previous name. Names must match exactly: "Right" holds nothing, but the point is 11.5
    // from the right target and selects it anew.
    const Case cases[] = {
        { "on a target", small, { 400, 54 }, std::nullopt, QString("bottom") },
        { "70 from bottom, nothing selected", small, { 400, 124 }, std::nullopt, std::nullopt },
        { "70 from bottom holds a previous bottom", small, { 400, 124 }, QString("bottom"),
            QString("bottom") },
        { "75 still holds", small, { 400, 129 }, QString("bottom"), QString("bottom") },
        { "past 75 lets go", small, { 400, 129.5 }, QString("bottom"), std::nullopt },
        { "exactly the radius is selected", small, { 400, 114 }, std::nullopt, QString("bottom") },
        { "radius 96 on large bounds", large, { 735, 150 }, std::nullopt, QString("bottom") },
        { "just past 96", large, { 735, 150.5 }, std::nullopt, std::nullopt },
        { "a previous target out of reach is dropped", small, { 128.5, 250 }, QString("bottom"),
            QString("left") },
        { "an unknown previous name is ignored", small, { 400, 124 }, QString("middle"), std::nullopt },
        { "an unknown previous name, nearest taken", small, { 660, 250 }, QString("Right"),
            QString("right") },
        { "NaN point", small, { nan, 54 }, QString("bottom"), std::nullopt },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecorderSnapGeometry::selection(c.point, c.bounds, pillSize, c.previous), c.expected)
            << c.name;
}

TEST(RecorderSnapGeometry, EqualDistancesGoToTheEarlierTarget)
{
    // A square whose targets all lie 30 from its centre: every target is equally near.
    const QRectF square(0, 0, 600, 600);
    // Half of 540 is 270, so the bottom target is at (300, 270) and the top one at (300, 330).
    const QSizeF size(540, 540);
    const QPointF centre(300, 300);
    EXPECT_EQ(RecorderSnapGeometry::selection(centre, square, size, std::nullopt), QString("bottom"));
    // Between top and right only.
    const auto targets = RecorderSnapGeometry::targets(square, size);
    // This is (315, 315), about 21 from both top and right and about 47 from the other two.
    const QPointF between(
        (targets[1].point.x() + targets[3].point.x()) / 2, (targets[1].point.y() + targets[3].point.y()) / 2);
    EXPECT_EQ(RecorderSnapGeometry::selection(between, square, size, std::nullopt), QString("top"));
}

TEST(RecorderSnapState, AnnouncesOnlyRealChanges)
{
    RecorderSnapState state;
    QSignalSpy spy(&state, &RecorderSnapState::activeChanged);
    EXPECT_FALSE(state.active());
    // Of the four calls only the second and the last change the value.
    state.setActive(false);
    state.setActive(true);
    state.setActive(true);
    state.setActive(false);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_FALSE(state.active());
}
