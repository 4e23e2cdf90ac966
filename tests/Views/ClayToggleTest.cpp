// The clay toggle: only the switch flips the caller's value, the knob sits on the value's side,
// and Reduce Motion makes the knob jump instead of slide.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QQmlProperty>

namespace {

// A caller that answers every flip, as a two-way binding would.
const QString kToggle = QStringLiteral(R"(
import QtQuick
import Tovren.Family
FamilyClayToggleStyle {
    width: 300
    text: "Play sounds"
    accent: "#D9643F"
    property int edits: 0
    property bool answers: true
    onIsOnEdited: (value) => { edits++; if (answers) isOn = value }
}
)");

int greenAt(ViewHarness& view, QQuickItem* item, QPointF local)
{
    return view.pixelAt(view.grab(), view.pointIn(item, local)).green();
}

} // namespace

TEST(ClayToggle, OnlyTheSwitchAreaFlipsTheValue)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kToggle);
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* toggle = view.item("switchItem");
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->size(), QSizeF(44, 38));

    view.click(view.pointIn(root, QPointF(10, root->height() / 2))); // the label
    EXPECT_EQ(root->property("edits").toInt(), 0);

    view.click(view.centreOf(toggle));
    EXPECT_EQ(root->property("edits").toInt(), 1);
    EXPECT_TRUE(root->property("isOn").toBool());

    // The 6 points above the drawn track still belong to the switch.
    view.click(view.pointIn(toggle, QPointF(40, 2)));
    EXPECT_EQ(root->property("edits").toInt(), 2);
    EXPECT_FALSE(root->property("isOn").toBool());
}

TEST(ClayToggle, AnUnansweredFlipLeavesTheCallersValue)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kToggle);
    ASSERT_TRUE(root) << view.errors().toStdString();
    root->setProperty("answers", false);
    QQuickItem* toggle = view.item("switchItem");

    view.click(view.centreOf(toggle));
    EXPECT_EQ(root->property("edits").toInt(), 1);
    EXPECT_FALSE(root->property("isOn").toBool());
    EXPECT_FALSE(toggle->property("checked").toBool());
    // The switch still follows the caller afterwards.
    root->setProperty("isOn", true);
    EXPECT_TRUE(toggle->property("checked").toBool());
}

TEST(ClayToggle, TheKnobSitsOnTheValuesSide)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    view.display().setReduceMotion(true);
    QQuickItem* root = view.load(kToggle);
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* track = view.item("track");
    ASSERT_TRUE(track);
    const QPointF leading(12, 13);
    const QPointF trailing(32, 13);

    // Off: the light knob at the leading end, the grey track behind the trailing end.
    EXPECT_GT(greenAt(view, track, leading), greenAt(view, track, trailing) + 10);
    view.saveScreenshot(QStringLiteral("FamilyClayToggleStyle-off"));

    root->setProperty("isOn", true);
    // On: the knob at the trailing end over an accent track (little green in the orange-red).
    EXPECT_GT(greenAt(view, track, trailing), greenAt(view, track, leading) + 60);
    view.saveScreenshot(QStringLiteral("FamilyClayToggleStyle-on"));
}

TEST(ClayToggle, KnobSlidesUnlessReduceMotionIsOn)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kToggle);
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* knob = view.item("knob");
    ASSERT_TRUE(knob);

    // An outside change animates like a click does: the knob has not arrived yet...
    root->setProperty("isOn", true);
    EXPECT_LT(knob->x(), 18);
    // ...and gets there.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return knob->x() == 18; }));

    view.display().setReduceMotion(true);
    view.click(view.centreOf(view.item("switchItem")));
    EXPECT_FALSE(root->property("isOn").toBool());
    EXPECT_EQ(knob->x(), 0); // at once
}

TEST(ClayToggle, SpaceFlipsTheFocusedSwitch)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kToggle);
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* toggle = view.item("switchItem");
    view.focusWindow();
    toggle->forceActiveFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return toggle->hasActiveFocus(); }));
    view.key(Qt::Key_Space);
    EXPECT_TRUE(root->property("isOn").toBool());
    EXPECT_EQ(root->property("edits").toInt(), 1);
}
