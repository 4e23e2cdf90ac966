// The ring, the selection overlay and the receipt as a user sees them, on desktops of the test's
// own with and without a compositing manager. Each state's screenshot is written for reviewers.
#include "Pattern.h"
#include "SnaprillProcessFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDir>

namespace {

using Compositor = TestSupport::PrivateDisplay::Compositor;

QString outputFile(const QString& name)
{
    const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
    QDir().mkpath(folder);
    return QDir(folder).filePath(name);
}

bool near(QRgb pixel, QColor colour, int tolerance = 3)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance
        && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The selection's outline and the ring's fill, drawn opaque.
const QColor kViolet(110, 94, 240);
const QColor kCard(236, 231, 224);

// A stretch of the outline along a vertical edge at x, all of it violet.
bool outlineAt(const QImage& screen, int x, int top, int bottom)
{
    for (int y = top; y <= bottom; y += 10) {
        if (!near(screen.pixel(x, y), kViolet))
            return false;
    }
    return true;
}

class SnaprillPanelsOnScreen : public ::testing::TestWithParam<Compositor> { };

TEST_P(SnaprillPanelsOnScreen, RingOverlayAndReceiptLookRightAndLeaveTheDesktopVisible)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
    TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
    const bool composited = GetParam() == Compositor::Xcompmgr;
    TestSupport::PrivateDisplay display(GetParam(), QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    const QString suffix = composited ? QStringLiteral("compositor") : QStringLiteral("no-compositor");

    PatternWindowUnderTest window(QRect(20, 20, 1240, 760), display.name());
    const auto area = window.waitUntilShown();
    ASSERT_TRUE(area);
    TestSupport::TempDir dir;
    SnaprillUnderTest snaprill(dir.path(), display.name());
    snaprill.writeSettings();
    const auto failure = snaprill.start();
    ASSERT_FALSE(failure) << failure->toStdString();
    const auto patternAt = [&](QPoint screenPoint) {
        return patternPixel(screenPoint.x() - area->x(), screenPoint.y() - area->y());
    };

    // The ring: centred on the press, filling while the press is held still.
    const QPoint press(400, 300);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove 400 300")));
    int before = snaprill.lineCount();
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousedown 1")));
    // The ring's white track, just inside its radius of 19 on the left.
    const QPoint track = press - QPoint(19, 0);
    QImage ring;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        ring = display.grab();
        // The track is white; the fill starts at the top and runs clockwise.
        return qGray(ring.pixel(track)) > 200 && near(ring.pixel(press - QPoint(-2, 19)), kViolet, 12);
    })) << "no filling ring appeared at the press";
    ring.save(outputFile(QStringLiteral("ring-%1.png").arg(suffix)));
    EXPECT_EQ(ring.pixel(press + QPoint(45, 0)), patternAt(press + QPoint(45, 0)))
        << "the ring window is only the ring";
    EXPECT_EQ(ring.pixel(press), patternAt(press)) << "the ring's middle shows the desktop";

    // The overlay: dimmed desktop (with a compositor), the selection cut out, outlined, its size.
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Selection ready"), before));
    const QPoint corner(900, 600);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove 650 450")));
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove 900 600")));
    QImage overlay;
    QImage previous;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        previous = std::exchange(overlay, display.grab());
        // The outline's right edge has reached the pointer, and the screen has settled: without
        // a compositor the window below repaints what the overlay's lines left behind.
        return outlineAt(overlay, corner.x(), press.y() + 20, corner.y() - 20) && overlay == previous;
    })) << "the selection did not follow the pointer";
    EXPECT_LT(qGray(overlay.pixel(track)), 200) << "the ring has gone once the selection began";
    overlay.save(outputFile(QStringLiteral("overlay-%1.png").arg(suffix)));
    for (const QPoint inside : { QPoint(650, 450), QPoint(420, 320), QPoint(880, 580) })
        EXPECT_EQ(overlay.pixel(inside), patternAt(inside)) << "the selection shows the desktop undimmed";
    const QPoint outside(200, 700);
    const QRgb plain = patternAt(outside);
    const QRgb shown = overlay.pixel(outside);
    if (composited) {
        EXPECT_LT(qGray(shown), qGray(plain)) << "the desktop around the selection is dimmed";
        EXPECT_GT(qGray(shown), qGray(plain) * 0.7) << "dimmed a little, not darkened";
    } else {
        EXPECT_EQ(shown, plain)
            << "without a compositor the overlay is only lines and the size: no black layer";
    }
    EXPECT_TRUE(outlineAt(overlay, press.x() - 1, press.y() + 20, corner.y() - 20))
        << "the outline's left edge";
    EXPECT_TRUE(near(overlay.pixel(press + QPoint(2, -1)), Qt::white, 30)) << "a white corner tick";

    // The receipt: in the bottom-right corner once the picture is on the clipboard.
    before = snaprill.lineCount();
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Copied"), before)) << snaprill.log().toStdString();
    // 184 × 148 points, 20 in from the right and the bottom edges, settled.
    const QRect card(1280 - 20 - 184, 800 - 20 - 148, 184, 148);
    QImage receipt;
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        receipt = display.grab();
        return near(receipt.pixel(card.topLeft() + QPoint(20, 3)), kCard)
            && near(receipt.pixel(card.bottomLeft() + QPoint(20, -3)), kCard);
    })) << "no receipt card in the corner";
    receipt.save(outputFile(QStringLiteral("receipt-%1.png").arg(suffix)));
    EXPECT_EQ(receipt.pixel(card.topLeft() - QPoint(6, 0)), patternAt(card.topLeft() - QPoint(6, 0)))
        << "beside the card the desktop shows";
    EXPECT_TRUE(near(receipt.pixel(QPoint(card.left() + 56, card.bottom() - 19)), QColor(84, 104, 212), 12))
        << "the check badge in the pill";
}

INSTANTIATE_TEST_SUITE_P(Desktops, SnaprillPanelsOnScreen,
    ::testing::Values(Compositor::Xcompmgr, Compositor::None),
    [](const ::testing::TestParamInfo<Compositor>& info) {
        return info.param == Compositor::Xcompmgr ? std::string("WithCompositor")
                                                  : std::string("WithoutCompositor");
    });

} // namespace
