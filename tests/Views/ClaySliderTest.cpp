// The clay slider: the display follows a drag, the caller's value is written once at its end
// (rounded and clamped, and only when it changes), and assistive adjustments step a hundredth.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace {

// Drives the slider through QML text built by slider(), whose edit handler appends to a writes
// list and then feeds the edit back into value, so a later commit is compared with the earlier
// result. Tests act by pointer, through trackPoint(), or by accessibility action, through
// accessibleAction(), and then compare the whole writes list, which shows missing, extra and
// misordered writes alike. Within a test the steps build on each other, since each starts from the
// value the last one left. The closing test loads two inset panels instead and compares pixels.
QString slider(double value, const QString& extra = QString())
{
    // The first arg() fills %1 and the second the remaining %2, so an empty extra leaves just a
    // blank line there. NarrowTrackStillSpansTheRange replaces the literal width text, so the two
    // must stay in step.
    return QStringLiteral(R"(
import QtQuick
import Tovren.Family
FamilyClaySlider {
    x: 16; y: 10; width: 228
    title: "Ring delay"
    range: [0.1, 0.9]
    accent: "#D9643F"
    value: %1
    property var writes: []
    onValueEdited: (v) => { writes = writes.concat([v]); value = v }
    %2
}
)")
        .arg(value)
        .arg(extra);
}

QVariantList writes(QQuickItem* root)
{
    return root->property("writes").toList();
}

QPointF trackPoint(ViewHarness& view, QQuickItem* root, double x)
{
    auto* track = qvariant_cast<QQuickItem*>(root->property("trackArea"));
    return view.pointIn(track, QPointF(x, 22));
}

// The interface belongs to the inner accessibleElement, not to the root; Qt keeps it, so callers
// don't delete it.
QAccessibleInterface* accessibleOf(QQuickItem* root)
{
    return QAccessible::queryAccessibleInterface(
        qvariant_cast<QQuickItem*>(root->property("accessibleElement")));
}

// A failed ASSERT leaves only this helper, so the calling test runs on to its own checks.
void accessibleAction(QQuickItem* root, const QString& action)
{
    QAccessibleInterface* accessible = accessibleOf(root);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(action);
}

} // namespace

TEST(ClaySlider, DragMovesTheDisplayAndWritesOnceAtTheEnd)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(slider(0.3, QStringLiteral("milliseconds: true")));
    ASSERT_TRUE(root) << view.errors().toStdString();
    EXPECT_EQ(root->property("valueLabel").toString(), QStringLiteral("300 ms"));
    view.saveScreenshot(QStringLiteral("FamilyClaySlider"));

    // Travel is 200 points for 0.8 seconds: x = 14 + 250 × (v − 0.1).
    view.press(trackPoint(view, root, 64));
    view.move(trackPoint(view, root, 69));
    EXPECT_NEAR(root->property("dragValue").toDouble(), 0.32, 1e-9);
    view.move(trackPoint(view, root, 70));
    EXPECT_EQ(root->property("valueLabel").toString(), QStringLiteral("324 ms")); // unrounded while moving
    EXPECT_TRUE(writes(root).isEmpty());
    auto* thumb = qvariant_cast<QQuickItem*>(root->property("thumb"));
    // The thumb's x is its leading edge: 0.324 is 0.28 of the way along the range, and 0.28 × 200
    // = 56.
    EXPECT_NEAR(thumb->x(), 56, 1e-9);

    view.release(trackPoint(view, root, 70));
    // Both moves went unwritten; the release rounds 0.324 to 0.32 and writes that alone.
    EXPECT_EQ(writes(root), (QVariantList { 0.32 }));
    EXPECT_FALSE(root->property("dragValue").isValid());
    EXPECT_EQ(root->property("valueLabel").toString(), QStringLiteral("320 ms"));
}

TEST(ClaySlider, ReleasesAtTheEndsAndOnTheStoredValue)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(slider(0.3));
    ASSERT_TRUE(root) << view.errors().toStdString();

    view.click(trackPoint(view, root, 0)); // the very leading edge
    view.click(trackPoint(view, root, 228)); // the trailing edge
    // Past the trailing end, onto the stored top: nothing new to write.
    view.press(trackPoint(view, root, 200));
    // The press at 200 alone stands for 0.844, so a write on press would add an entry to the list.
    view.move(trackPoint(view, root, 340));
    view.release(trackPoint(view, root, 340));
    EXPECT_EQ(writes(root), (QVariantList { 0.1, 0.9 }));
}

TEST(ClaySlider, OutOfRangeValuesShowAsTheyAreUntilTheNextCommit)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(slider(1.5));
    ASSERT_TRUE(root) << view.errors().toStdString();
    EXPECT_EQ(root->property("valueLabel").toString(), QStringLiteral("1.50 s"));
    EXPECT_EQ(root->property("fraction").toDouble(), 1.0);
    // The step starts from the stored 1.5, not from the shown end: 1.49 is clamped to 0.9.
    // Stepping from a clamped 0.9 would give 0.89.
    accessibleAction(root, QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(writes(root), (QVariantList { 0.9 }));
}

TEST(ClaySlider, AssistiveAdjustmentsStepAHundredth)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(slider(0.895));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QAccessibleInterface* accessible = accessibleOf(root);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Ring delay"));
    EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("0.90 seconds"));

    accessibleAction(root, QAccessibleActionInterface::increaseAction()); // 0.905 → 0.91 → 0.9
    accessibleAction(root, QAccessibleActionInterface::increaseAction()); // 0.91 → 0.9 again: no write
    accessibleAction(root, QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(writes(root), (QVariantList { 0.9, 0.89 }));
}

TEST(ClaySlider, NarrowTrackStillSpansTheRange)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root
        = view.load(slider(0.5).replace(QStringLiteral("width: 228"), QStringLiteral("width: 20")));
    ASSERT_TRUE(root) << view.errors().toStdString();
    // 20 less the 28-point thumb would be negative, so travel is held at 1.
    EXPECT_EQ(root->property("travel").toDouble(), 1.0);
    // Travel runs from 14 to 15 here, so 19 is past its end yet still on the 20-point track.
    view.click(trackPoint(view, root, 19));
    EXPECT_EQ(writes(root), (QVariantList { 0.9 }));
}

TEST(ClayInset, HasItsCornerRadiusAndDrawsInward)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(QStringLiteral(R"(
import QtQuick
import Tovren.Family
Item {
    property alias plain: plain
    property alias picker: picker
    FamilyClayInset { id: plain; x: 20; y: 20; width: 200; height: 60 }
    FamilyClayInset { id: picker; x: 20; y: 100; width: 200; height: 40; radius: 11 }
}
)"));
    ASSERT_TRUE(root) << view.errors().toStdString();
    // Only picker sets a radius, so 14 is the default.
    EXPECT_EQ(view.item("plain")->property("radius").toReal(), 14);
    EXPECT_EQ(view.item("picker")->property("radius").toReal(), 11);
    const QImage image = view.grab();
    view.saveScreenshot(QStringLiteral("FamilyClayInset"));
    // The dark inner shadow falls on the top-left inside edge, the light one on the bottom-right.
    QQuickItem* plain = view.item("plain");
    // Samples sit halfway along the 200-point width, clear of the rounded corners, 2 points inside
    // the top and 3 inside the bottom.
    const QColor topLeft = view.pixelAt(image, view.pointIn(plain, QPointF(100, 2)));
    const QColor bottomRight = view.pixelAt(image, view.pointIn(plain, QPointF(100, 57)));
    const QColor middle = view.pixelAt(image, view.pointIn(plain, QPointF(100, 30)));
    EXPECT_LT(topLeft.lightness(), middle.lightness());
    EXPECT_GT(bottomRight.lightness(), middle.lightness());
}
