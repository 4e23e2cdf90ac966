// The clay push buttons, the family's and the dictation program's: the action runs on click,
// the tile sinks while pressed, and Reduce Motion keeps its size.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

namespace {

// Loads small QML scenes, drives their buttons with the mouse and reads back scale, opacity,
// colours and a click counter kept on the scene's root. The scenes expose their buttons as
// aliases, by which the tests find them. With motion on, the tests wait for the scale to arrive;
// with Reduce Motion on they read straight after the press, so an animation would make them fail.
const QString kFamilyButton = QStringLiteral(R"(
import QtQuick
import Tovren.Family
Item {
    property alias button: button
    property int clicks: 0
    FamilyClayButtonStyle { id: button; x: 40; y: 40; text: "Open Settings"; onClicked: clicks++ }
}
)");

// The primary and the disabled button share one counter, so a click that gets through the disabled
// one would show in the total at the end.
const QString kActionButtons = QStringLiteral(R"(
import QtQuick
import Quillvox.Design
Row {
    x: 30; y: 40; spacing: 24
    property alias primaryButton: primaryButton
    property alias secondaryButton: secondaryButton
    property alias disabledButton: disabledButton
    property int clicks: 0
    ClayActionButtonStyle { id: primaryButton; primary: true; text: "Start"; onClicked: clicks++ }
    ClayActionButtonStyle { id: secondaryButton; text: "Later" }
    ClayActionButtonStyle { id: disabledButton; primary: true; enabled: false; text: "Continue"; onClicked: clicks++ }
}
)");

} // namespace

TEST(ClayButton, RunsItsActionAndSinksWhilePressed)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kFamilyButton);
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* button = view.item("button");
    ASSERT_TRUE(button);
    // Label padded 12 across and 8 up and down.
    EXPECT_EQ(button->property("leftPadding").toReal(), 12);
    EXPECT_EQ(button->property("topPadding").toReal(), 8);
    view.saveScreenshot(QStringLiteral("FamilyClayButtonStyle"));

    view.press(view.centreOf(button));
    // The scale is animated, so it is waited for, and compared with tolerance because 0.97 has no
    // exact binary form.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return qFuzzyCompare(button->scale(), 0.97); }));
    view.saveScreenshot(QStringLiteral("FamilyClayButtonStyle-pressed"));
    view.release(view.centreOf(button));
    // Read right after the release: the action itself does not wait for the tile to rise.
    EXPECT_EQ(root->property("clicks").toInt(), 1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return button->scale() == 1.0; }));
}

TEST(ClayButton, ReduceMotionChangesTheLookAtOnceWithoutShrinking)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    // Set before the scene is loaded, so the button is made with Reduce Motion already on.
    view.display().setReduceMotion(true);
    QQuickItem* root = view.load(kFamilyButton);
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* button = view.item("button");
    auto* tile = qvariant_cast<QQuickItem*>(button->property("tile"));
    ASSERT_TRUE(tile);
    // Taken before the press, as the only measure of what the border looks like at rest.
    const QColor restingBorder = tile->property("borderColor").value<QColor>();

    view.press(view.centreOf(button));
    EXPECT_EQ(button->scale(), 1.0);
    EXPECT_EQ(button->property("press").toReal(), 1.0); // no animation in between
    // With the size unchanged, the border is what still shows the press.
    EXPECT_NE(tile->property("borderColor").value<QColor>(), restingBorder);
    view.release(view.centreOf(button));
    EXPECT_EQ(root->property("clicks").toInt(), 1);
}

TEST(ClayButton, ActionButtonsPrimarySecondaryAndDisabled)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kActionButtons, QSize(420, 140));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* primary = view.item("primaryButton");
    QQuickItem* disabled = view.item("disabledButton");
    ASSERT_TRUE(primary && disabled);
    EXPECT_EQ(primary->height(), 38);
    EXPECT_EQ(disabled->opacity(), 0.45);
    EXPECT_EQ(primary->opacity(), 1.0);
    view.saveScreenshot(QStringLiteral("ClayActionButtonStyle"));

    // A disabled button ignores clicks; a pressed primary keeps its gradient.
    view.click(view.centreOf(disabled));
    EXPECT_EQ(root->property("clicks").toInt(), 0);
    auto* tile = qvariant_cast<QQuickItem*>(primary->property("tile"));
    const QVariant restingFill = tile->property("fillStops");
    // Switched on while the scene is already loaded; the button has to follow, or the scale read
    // after the press could have begun to shrink.
    view.display().setReduceMotion(true);
    view.press(view.centreOf(primary));
    EXPECT_EQ(tile->property("fillStops"), restingFill);
    EXPECT_EQ(primary->scale(), 1.0);
    view.release(view.centreOf(primary));
    // Exactly 1: the primary button's click, with nothing added by the earlier one on the disabled
    // button.
    EXPECT_EQ(root->property("clicks").toInt(), 1);
}
