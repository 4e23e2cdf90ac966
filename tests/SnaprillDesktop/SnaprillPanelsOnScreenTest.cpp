// The ring, the selection overlay and the receipt as a user sees them, on desktops of the test's
// own with and without a compositing manager. Each state's screenshot is written for reviewers.
#include "Pattern.h"
#include "Snaprill/FeedbackViews.h"
#include "SnaprillProcessFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDir>
#include <optional>

namespace {

using Compositor = TestSupport::PrivateDisplay::Compositor;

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

// The receipt once it has settled, or nothing when none settles. It fades in over a fraction of a
// second, and until it is opaque all of it, the thumbnail too, shows a little of what lies under
// it: a card that only looks about right (92 % opaque over white is within 3 of its colour) is
// not settled yet. Settled is the card's own colour exactly, on two grabs in a row that agree.
std::optional<QImage> settledReceipt(const TestSupport::PrivateDisplay& display, const QRect& card)
{
    QImage shown;
    QImage previous;
    const bool settled = TestSupport::waitUntil([&] {
        previous = std::exchange(shown, display.grab());
        return near(shown.pixel(card.topLeft() + QPoint(20, 3)), kCard, 0)
            && near(shown.pixel(card.bottomLeft() + QPoint(20, -3)), kCard, 0) && !previous.isNull()
            && shown.copy(card) == previous.copy(card);
    });
    if (!settled)
        return std::nullopt;
    return shown;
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
    int before = 0;
    // The ring's white track, just inside its radius of 19 on the left.
    const QPoint track = press - QPoint(19, 0);
    QImage ring;
    const auto ringShows = [&] {
        ring = display.grab();
        // The track is white; the fill starts at the top and runs clockwise.
        return qGray(ring.pixel(track)) > 200 && near(ring.pixel(press - QPoint(-2, 19)), kViolet, 12);
    };
    // A program that does not answer a press in time rightly gives it back to the desktop; on a
    // machine loaded by other suites that can happen to the first press, so a later one is tried.
    bool ringShown = false;
    for (int attempt = 0; attempt < 3 && !ringShown; ++attempt) {
        before = snaprill.lineCount();
        ASSERT_TRUE(snaprill.xte(QStringLiteral("mousedown 1")));
        ringShown = TestSupport::waitUntil(ringShows, std::chrono::seconds(3));
        if (!ringShown) {
            ASSERT_TRUE(snaprill.xte(QStringLiteral("mouseup 1")));
        }
    }
    ASSERT_TRUE(ringShown) << "no filling ring appeared at the press\n" << snaprill.log().toStdString();
    ring.save(testOutputFile(QStringLiteral("ring-%1.png").arg(suffix)));
    EXPECT_EQ(ring.pixel(press + QPoint(45, 0)), patternAt(press + QPoint(45, 0)))
        << "the ring window is only the ring";
    EXPECT_EQ(ring.pixel(press), patternAt(press)) << "the ring's middle shows the desktop";

    // The overlay: dimmed desktop (with a compositor), the selection cut out, outlined, its size.
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Selection ready"), before));
    const QPoint corner(900, 600);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove 650 450")));
    // Beyond the corner and back: what the larger selection drew outside the final one (its
    // right edge at x = 950, its size at about (1000, 674)) must go with it.
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove 950 650")));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return outlineAt(display.grab(), 950, press.y() + 20, 650 - 20);
    })) << "the selection did not reach (950, 650)";
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove 900 600")));
    QImage overlay;
    QImage previous;
    // On the popped ring (radius 19 shrunk to 0.82), inside the selection.
    const QPoint popped = press + QPoint(11, 11);
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        previous = std::exchange(overlay, display.grab());
        // The outline's right edge has reached the pointer, and the screen has settled: without
        // a compositor the window below repaints what the overlay's lines left behind.
        return outlineAt(overlay, corner.x(), press.y() + 20, corner.y() - 20) && overlay == previous
            && overlay.pixel(popped) == patternAt(popped);
    })) << "the selection did not follow the pointer, or the ring did not go a moment after it began";
    EXPECT_LT(qGray(overlay.pixel(track)), 200) << "the ring has gone once the selection began";
    overlay.save(testOutputFile(QStringLiteral("overlay-%1.png").arg(suffix)));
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
    for (const QPoint left : { QPoint(950, 500), QPoint(1000, 674) }) {
        const QRgb below = patternAt(left);
        const QColor expected = composited
            ? QColor(qRound(qRed(below) * 0.86), qRound(qGreen(below) * 0.86), qRound(qBlue(below) * 0.86))
            : QColor(below);
        EXPECT_TRUE(near(overlay.pixel(left), expected, 4))
            << "the larger selection left something at (" << left.x() << ", " << left.y() << ")";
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
    const std::optional<QImage> settled = settledReceipt(display, card);
    ASSERT_TRUE(settled) << "no receipt card in the corner";
    const QImage& receipt = *settled;
    receipt.save(testOutputFile(QStringLiteral("receipt-%1.png").arg(suffix)));
    // Where the ring was, the desktop shows again, without a trace of the ring.
    QStringList traces;
    for (int y = -Snaprill::HoldRingView::kSize / 2; y < Snaprill::HoldRingView::kSize / 2; ++y) {
        for (int x = -Snaprill::HoldRingView::kSize / 2; x < Snaprill::HoldRingView::kSize / 2; ++x) {
            const QPoint at = press + QPoint(x, y);
            if (receipt.pixel(at) != patternAt(at))
                traces.append(QStringLiteral("(%1,%2)").arg(at.x()).arg(at.y()));
        }
    }
    EXPECT_TRUE(traces.isEmpty()) << "the ring left pixels behind at "
                                  << traces.mid(0, 8).join(' ').toStdString();
    // Beyond the card's shadow (with a compositing manager) the desktop shows.
    EXPECT_EQ(receipt.pixel(card.topLeft() - QPoint(20, 0)), patternAt(card.topLeft() - QPoint(20, 0)))
        << "beside the card the desktop shows";

    EXPECT_TRUE(near(receipt.pixel(QPoint(card.left() + 56, card.bottom() - 19)), QColor(84, 104, 212), 12))
        << "the check badge in the pill";
}

// A small capture is shown in the receipt as it was captured, whatever lies under the receipt:
// over a white window with a compositing manager blending the receipt in, not washed out.
TEST(SnaprillReceiptOnScreen, ASmallCaptureShowsItsOwnColoursOverAWhiteWindow)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
    TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
    TestSupport::PrivateDisplay display(Compositor::Xcompmgr, QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    PatternWindowUnderTest white(QRect(0, 0, 1280, 800), display.name(), QStringLiteral("white"));
    ASSERT_TRUE(white.waitUntilShown());
    PatternWindowUnderTest plain(QRect(100, 100, 300, 200), display.name(), QStringLiteral("plain"));
    const auto area = plain.waitUntilShown();
    ASSERT_TRUE(area);
    TestSupport::TempDir dir;
    SnaprillUnderTest snaprill(dir.path(), display.name());
    // The saved file holds the clipboard's PNG: it tells a washed-out capture from a washed-out
    // receipt.
    const QString folder = dir.file(QStringLiteral("Shots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    snaprill.writeSettings(folder);
    const auto failure = snaprill.start();
    ASSERT_FALSE(failure) << failure->toStdString();

    const QPoint from = area->topLeft() + QPoint(40, 40);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove %1 %2").arg(from.x()).arg(from.y())));
    bool ready = false;
    int before = 0;
    for (int attempt = 0; attempt < 3 && !ready; ++attempt) {
        before = snaprill.lineCount();
        ASSERT_TRUE(snaprill.xte(QStringLiteral("mousedown 1")));
        ready = snaprill.waitForLine(QStringLiteral("Selection ready"), before, 3000);
        if (!ready) {
            ASSERT_TRUE(snaprill.xte(QStringLiteral("mouseup 1")));
        }
    }
    ASSERT_TRUE(ready) << snaprill.log().toStdString();
    const QPoint to = from + QPoint(120, 80);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove %1 %2").arg(to.x()).arg(to.y())));
    before = snaprill.lineCount();
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Copied"), before)) << snaprill.log().toStdString();

    // The thumbnail well of the 184 × 148 card in the bottom-right corner: the picture of a
    // 120 × 80 selection fills its middle, in the plain window's own colour.
    const QRect card(1280 - 20 - 184, 800 - 20 - 148, 184, 148);
    const QPoint middle = card.topLeft() + QPoint(92, 8 + (148 - 45) / 2);
    const std::optional<QImage> receipt = settledReceipt(display, card);
    ASSERT_TRUE(receipt) << "no receipt card in the corner";
    receipt->save(testOutputFile(QStringLiteral("receipt-small-capture-over-white.png")));
    const QColor plainColour(52, 101, 164);
    for (const QPoint offset : { QPoint(0, 0), QPoint(-40, -20), QPoint(40, 20) }) {
        const QRgb pixel = receipt->pixel(middle + offset);
        EXPECT_TRUE(near(pixel, plainColour))
            << "thumbnail pixel " << qRed(pixel) << "," << qGreen(pixel) << "," << qBlue(pixel);
    }

    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Saved"), before)) << snaprill.log().toStdString();
    const QStringList files = QDir(folder).entryList({ QStringLiteral("Snaprill *.png") }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QImage expected(120, 80, QImage::Format_RGB32);
    expected.fill(plainColour);
    EXPECT_EQ(QImage(QDir(folder).filePath(files.first())).convertToFormat(QImage::Format_RGB32), expected)
        << "the capture itself is the plain window's colour";
}

INSTANTIATE_TEST_SUITE_P(Desktops, SnaprillPanelsOnScreen,
    ::testing::Values(Compositor::Xcompmgr, Compositor::None),
    [](const ::testing::TestParamInfo<Compositor>& info) {
        return info.param == Compositor::Xcompmgr ? std::string("WithCompositor")
                                                  : std::string("WithoutCompositor");
    });

} // namespace
