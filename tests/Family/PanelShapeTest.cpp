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

    // A new shape is taken on update; an empty one hides the window instead of showing it whole
    // (a square beside it: not one pixel of it shows).
    shape = QRegion();
    panelShape.update();
    EXPECT_FALSE(window.mask().isEmpty());
    EXPECT_FALSE(window.mask().intersects(QRect(0, 0, 200, 60)));

    panels.setCompositing(true);
    EXPECT_FALSE(panelShape.isMasked());
    EXPECT_TRUE(window.mask().isEmpty());
}

TEST(PanelShape, AWindowThatPaintsLaterShowsOnlyWhatItHasPainted)
{
    Platform::FakePanelWindows panels;
    panels.setCompositing(false);
    QWindow window;
    window.resize(200, 100);
    QRegion shape = QRegion(0, 0, 50, 50);
    Family::PanelShape panelShape(panels, window, [&] { return shape; });
    int frames = 0;
    panelShape.revealPaintedOnly([&] { ++frames; });
    const auto shown = [&] { return window.mask().intersected(QRect(0, 0, 200, 100)); };
    // Before its first frame nothing shows: its pixels are still clear, which is black here.
    EXPECT_EQ(shown(), QRegion());
    EXPECT_EQ(frames, 1) << "a frame is asked for";
    EXPECT_EQ(panelShape.painted(), shape) << "what the cut gained, for the window to put on screen";
    EXPECT_EQ(shown(), shape);

    // It grows: the new part shows once drawn; what it keeps shows throughout.
    shape = QRegion(0, 0, 50, 50) + QRegion(100, 0, 50, 50);
    panelShape.update();
    EXPECT_EQ(shown(), QRegion(0, 0, 50, 50));
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(panelShape.painted(), QRegion(100, 0, 50, 50));
    EXPECT_EQ(shown(), shape);
    EXPECT_EQ(panelShape.painted(), QRegion()) << "nothing more to reveal";
    // It shrinks: at once.
    shape = QRegion(100, 0, 50, 50);
    panelShape.update();
    EXPECT_EQ(shown(), shape);
    EXPECT_EQ(frames, 2);

    // Taken off the screen, it starts from nothing again.
    window.show();
    window.hide();
    EXPECT_EQ(shown(), QRegion());
    panelShape.painted();
    EXPECT_EQ(shown(), shape);

    // With a compositing manager nothing is cut.
    panels.setCompositing(true);
    EXPECT_TRUE(window.mask().isEmpty());
}

// A panel kept mapped between its showings: without a compositor, hidden, nothing of it shows,
// and nothing of its last showing shows when it comes back, only its next frame. Over a
// compositor, which may not follow a mapped window's cut, nothing is cut: the window draws nothing.
TEST(PanelShape, AHiddenWindowShowsNothingAndComesBackWithItsNextFrame)
{
    Platform::FakePanelWindows panels;
    panels.setCompositing(false);
    QWindow window;
    window.resize(200, 100);
    const QRect whole(0, 0, 200, 100);
    QRegion shape = QRegion(0, 0, 50, 50);
    Family::PanelShape panelShape(panels, window, [&] { return shape; });
    int frames = 0;
    panelShape.revealPaintedOnly([&] { ++frames; });
    panelShape.painted();
    const auto shown = [&] { return window.mask().intersected(whole); };
    ASSERT_EQ(shown(), shape);

    panelShape.setHidden(true);
    EXPECT_EQ(shown(), QRegion());
    // Its next state is laid out and drawn while hidden: still nothing shows.
    shape = QRegion(100, 0, 50, 50);
    panelShape.update();
    panelShape.painted();
    EXPECT_EQ(shown(), QRegion());

    const int before = frames;
    panelShape.setHidden(false);
    EXPECT_EQ(shown(), QRegion()) << "the last showing's pixels are still in the window";
    EXPECT_EQ(frames, before + 1) << "a frame is asked for";
    panelShape.painted();
    EXPECT_EQ(shown(), shape);

    // The compositor comes while it is hidden, and goes again: cut to nothing throughout.
    panelShape.setHidden(true);
    panels.setCompositing(true);
    EXPECT_TRUE(window.mask().isEmpty());
    panels.setCompositing(false);
    EXPECT_EQ(shown(), QRegion());
    EXPECT_FALSE(window.mask().isEmpty());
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
