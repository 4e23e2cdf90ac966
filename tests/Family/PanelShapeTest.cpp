// A panel cut to its shape only while no compositing manager draws translucency.
#include "Family/PanelShape.h"
#include "Platform/Fake/FakePanelWindows.h"

#include <QWindow>
#include <gtest/gtest.h>

namespace {

TEST(PanelShape, CutsTheWindowToItsShapeOnlyWithoutACompositor)
{
    Platform::FakePanelWindows panels;
    QWindow window;
    window.resize(200, 60);
    QRegion shape = Family::PanelShape::roundedRect(QRectF(0, 0, 200, 60), 30);
    Family::PanelShape panelShape(panels, window, [&] { return shape; });
    EXPECT_FALSE(panelShape.isMasked());
    EXPECT_TRUE(window.mask().isEmpty());

    panels.setCompositing(false);
    EXPECT_TRUE(panelShape.isMasked());
    EXPECT_EQ(window.mask(), shape);
    // A capsule: its corners are cut away, its middle is kept.
    EXPECT_FALSE(window.mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(window.mask().contains(QPoint(100, 30)));

    // A new shape is taken on update; an empty one hides the window instead of showing it whole.
    shape = QRegion();
    panelShape.update();
    EXPECT_EQ(window.mask(), QRegion(0, 0, 1, 1));

    panels.setCompositing(true);
    EXPECT_FALSE(panelShape.isMasked());
    EXPECT_TRUE(window.mask().isEmpty());
}

TEST(PanelShape, AnOutlineKeepsOnlyTheFrame)
{
    const QRegion frame = Family::PanelShape::outline(QRectF(100, 100, 300, 200), 4);
    EXPECT_TRUE(frame.contains(QPoint(100, 150)));
    EXPECT_TRUE(frame.contains(QPoint(250, 299)));
    EXPECT_FALSE(frame.contains(QPoint(250, 200)));
    EXPECT_FALSE(frame.contains(QPoint(50, 50)));
}

} // namespace
