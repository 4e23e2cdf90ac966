// The dictation overlays' panel window on the real X server: translucent over a compositing
// manager, opaque without one (the window manager paints the frame around a translucent window
// black), and made again in the other kind while shown when the manager comes or goes.
#include "Quillvox/Overlays/FlowOverlayPanel.h"

#include "Platform/Fake/FakePanelWindows.h"
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QGuiApplication>

namespace {

TEST(FlowOverlayPanel, IsTranslucentOnlyOverACompositingManagerAndFollowsItWhileShown)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    Platform::FakePanelWindows panels;
    panels.setCompositing(false);
    Quillvox::FlowOverlayPanel panel(panels, Platform::PanelInput::Clicks, QSizeF(104, 50));
    panel.setFrame(QRectF(300, 300, 104, 50));
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));

    for (const bool compositing : { false, true, false }) {
        SCOPED_TRACE(compositing ? "compositing" : "not compositing");
        panels.setCompositing(compositing);
        ASSERT_TRUE(TestSupport::waitUntil([&] { return panel.isExposed(); }));
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(windowDepth(panel), compositing ? 32 : 24);
        EXPECT_EQ(panel.color().alpha(), compositing ? 0 : 255);
        EXPECT_EQ(panel.isMasked(), !compositing);
        EXPECT_EQ(panel.geometry(), QRect(300, panel.geometry().y(), 104, 50)) << "it keeps its place";
    }

    // A hidden panel is made in the kind of the moment when it is shown next.
    panel.orderOut();
    panels.setCompositing(true);
    panel.orderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(windowDepth(panel), 32);
}

} // namespace
