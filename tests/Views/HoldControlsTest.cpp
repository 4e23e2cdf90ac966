// The hold timing slider and the hold speed control.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAccessibleActionInterface>

namespace {

// Loads each hold control from a small inline QML scene, drives it with pointer events or
// accessibility actions, and reads the outcome back through QObject properties. The handler in
// each scene appends the edited value to `writes` and assigns it to `duration`, so a control's
// next step starts from the value it last reported. The tests need a display, and they stop with
// the QML errors when a scene fails to load.
const QString kTiming = QStringLiteral(R"(
import QtQuick
import Tovren.Family
TovrenFamilyTimingControl {
    x: 16; y: 16; width: 300
    duration: 0.6
    property var writes: []
    onDurationEdited: (d) => { writes = writes.concat([d]); duration = d }
}
)");

// The hold starts at 0.75 s, the middle of the 0.3 to 1.2 s range, so a press on the centre of the
// track reports the value it already has.
const QString kSpeed = QStringLiteral(R"(
import QtQuick
import Tovren.Family
FamilyHoldSpeed {
    x: 16; y: 0; width: 224
    accent: "#D9643F"
    duration: 0.75
    property var writes: []
    onDurationEdited: (d) => { writes = writes.concat([d]); duration = d }
}
)");

} // namespace

TEST(HoldControls, TimingReadoutFollowsTheSteppedSlider)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kTiming, QSize(340, 100));
    ASSERT_TRUE(root) << view.errors().toStdString();
    // A third of the hold comes before the plus and two thirds after it: 0.6 s reads as 200 + 400,
    // and 1.2 s further down as 400 + 800.
    EXPECT_EQ(root->property("readout").toString(), QStringLiteral("200 + 400 ms"));
    view.saveScreenshot(QStringLiteral("TovrenFamilyTimingControl"));

    auto* slider = qvariant_cast<QQuickItem*>(root->property("slider"));
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->property("stepSize").toDouble(), 0.03);
    // Dragging the handle to the far right stores the longest hold.
    const QPointF handle = view.centreOf(qvariant_cast<QQuickItem*>(slider->property("handle")));
    // The drag ends one unit inside the control's right edge, at 16 + 300 - 1 = 315, and keeps the
    // handle's own height throughout. Only the last write is compared, because the moves on the
    // way may report values of their own.
    view.press(handle);
    view.move(handle + QPointF(40, 0));
    view.move(QPointF(root->x() + root->width() - 1, handle.y()));
    view.release(QPointF(root->x() + root->width() - 1, handle.y()));
    const QVariantList writes = root->property("writes").toList();
    ASSERT_FALSE(writes.isEmpty());
    EXPECT_NEAR(writes.last().toDouble(), 1.2, 1e-9);
    EXPECT_EQ(root->property("readout").toString(), QStringLiteral("400 + 800 ms"));
}

TEST(HoldControls, HoldSpeedWritesOnEveryMoveAndNamesTheLength)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kSpeed, QSize(260, 120));
    ASSERT_TRUE(root) << view.errors().toStdString();
    EXPECT_EQ(root->property("word").toString(), QStringLiteral("Balanced"));
    view.saveScreenshot(QStringLiteral("FamilyHoldSpeed"));
    auto* track = qvariant_cast<QQuickItem*>(root->property("trackArea"));

    view.press(view.pointIn(track, QPointF(112, 14)));
    view.move(view.pointIn(track, QPointF(150, 14)));
    view.move(view.pointIn(track, QPointF(-30, 14)));
    view.release(view.pointIn(track, QPointF(-30, 14)));
    const QVariantList writes = root->property("writes").toList();
    ASSERT_EQ(writes.size(), 3); // the press and both moves; the release adds nothing
    EXPECT_DOUBLE_EQ(writes[0].toDouble(), 0.75);
    // The usable track is 200 wide and starts 12 in from the left. For x = 150 that is (150 - 12)
    // / 200 = 0.69 of the 0.9 s range, or 0.921 s.
    EXPECT_DOUBLE_EQ(writes[1].toDouble(), 0.3 + 138.0 / 200 * 0.9);
    // Unclamped, x = -30 would come out at 0.111 s. The clamp returns the bound itself, so an
    // exact comparison holds.
    EXPECT_EQ(writes[2].toDouble(), 0.3);
    EXPECT_EQ(root->property("word").toString(), QStringLiteral("Quick"));

    // x = 223 lies past the usable end, at 211 / 200 of the range, so the click is held to 1.2.
    view.click(view.pointIn(track, QPointF(223, 14)));
    EXPECT_EQ(root->property("writes").toList().last().toDouble(), 1.2);
    EXPECT_EQ(root->property("word").toString(), QStringLiteral("Steady"));
}

TEST(HoldControls, HoldSpeedAssistiveStepsAreClampedAndAlwaysWritten)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    // `replace` edits the string in place, so it works on a copy of the constant. The hold then
    // starts at its maximum.
    QQuickItem* root = view.load(
        QString(kSpeed).replace(QStringLiteral("duration: 0.75"), QStringLiteral("duration: 1.2")));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(root);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Hold speed"));
    // The step up would reach 1.23 and is held at 1.2, yet it is still reported. The step down
    // then gives 1.2 - 0.03 = 1.17.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    const QVariantList writes = root->property("writes").toList();
    ASSERT_EQ(writes.size(), 2);
    EXPECT_EQ(writes[0].toDouble(), 1.2);
    EXPECT_NEAR(writes[1].toDouble(), 1.17, 1e-9);
}
