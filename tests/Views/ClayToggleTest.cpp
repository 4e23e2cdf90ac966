// The clay toggle: only the switch flips the caller's value, the knob sits on the value's side,
// and Reduce Motion makes the knob jump instead of slide.
#include "ViewsFixture.h"
#include "support/TestSupport.h"

namespace {

const QString kToggle = QStringLiteral(R"(
import QtQuick
import Tovren.Family
FamilyClayToggleStyle {
    width: 300
    text: "Play sounds"
    accent: "#D9643F"
    property int edits: 0
    onIsOnEdited: (value) => { edits++; isOn = value }
}
)");

} // namespace

TEST(ClayToggle, TheSwitchFlipsTheValueAndTheLabelDoesNot)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(kToggle);
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* toggle = view.item("switchItem");
    ASSERT_TRUE(toggle);

    view.click(view.pointIn(root, QPointF(10, root->height() / 2)));
    EXPECT_EQ(root->property("edits").toInt(), 0);
    EXPECT_FALSE(root->property("isOn").toBool());

    view.click(view.centreOf(toggle));
    EXPECT_EQ(root->property("edits").toInt(), 1);
    EXPECT_TRUE(root->property("isOn").toBool());
    view.saveScreenshot(QStringLiteral("FamilyClayToggleStyle-on"));
}
