// The screen's image on the real X server: a window's pixels read back exactly, the edge of the
// screen, and a window picked by its frame in the stacking order.
#include "Platform/Linux/XcbScreenCapture.h"

#include "Pattern.h"
#include "SnaprillProcessFixture.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The pattern window gives the screen known pixels at a known place, so comparing the grab with
// patternImage checks position and colour together.
TEST(XcbScreenCapture, ReadsTheScreensPixelsExactlyAndBlackBeyondItsEdge)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    PatternWindowUnderTest window(QRect(200, 150, 320, 240));
    const auto area = window.waitUntilShown();
    ASSERT_TRUE(area);
    Platform::XcbScreenCapture capture;
    ASSERT_TRUE(capture.canCapture());
    EXPECT_TRUE(capture.usesSharedMemory()) << "the test desktop's server offers MIT-SHM";

    // The grab starts 10 pixels right of and 20 below the area the window reports, not the
    // requested rectangle, and patternImage gets the same offset below.
    const QRect part(area->topLeft() + QPoint(10, 20), QSize(200, 150));
    const auto image = capture.grab(part);
    ASSERT_TRUE(image);
    // QImage equality depends on the pixel format too, so the grab is brought to RGB32 first.
    EXPECT_EQ(image->convertToFormat(QImage::Format_RGB32), patternImage(part.size(), QPoint(10, 20)));

    const QSize screen = QGuiApplication::primaryScreen()->size();
    // Starting 10 pixels before the right edge and 20 wide, the image has columns 0 to 9 on the
    // screen and 10 to 19 beyond it; column 15 is sampled below.
    const auto edge = capture.grab(QRect(screen.width() - 10, 0, 20, 10));
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->size(), QSize(20, 10));
    EXPECT_EQ(edge->pixel(15, 5), qRgb(0, 0, 0));

    ASSERT_EQ(capture.displays().size(), QGuiApplication::screens().size());
    EXPECT_EQ(capture.displays().first().pixels, QGuiApplication::primaryScreen()->geometry());
}

TEST(XcbScreenCapture, PicksTheFrontWindowOfAnotherProgramWithItsDecorations)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    // Held by pointer so that the window can be closed halfway while the capture and the picked id
    // live on.
    auto window = std::make_unique<PatternWindowUnderTest>(QRect(260, 200, 300, 200));
    const auto area = window->waitUntilShown();
    ASSERT_TRUE(area);
    Platform::XcbScreenCapture capture;
    const auto picked = capture.windowAt(QPointF(area->center()), QCoreApplication::applicationPid());
    ASSERT_TRUE(picked);
    EXPECT_TRUE(picked->frame.contains(QRectF(*area))) << "the frame holds the window's own pixels";
    // Containing the window is not enough, since a frame covering the whole screen would do so
    // too; this leaves at most 100 pixels above for a title bar.
    EXPECT_GE(picked->frame.top(), area->top() - 100);
    EXPECT_EQ(capture.windowFrame(picked->id), picked->frame);

    window.reset();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !capture.windowFrame(picked->id); }))
        << "a closed window has no frame";
}

} // namespace
