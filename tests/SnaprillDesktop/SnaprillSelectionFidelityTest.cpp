// What the user sees and feels around a selection of the real screenshot program: the pointer is
// a crosshair while the selection runs and its own shape again after; Shift pressed while the
// ring fills gives the press to the window below; a picked window is captured alone while a
// compositing manager keeps windows apart, and as the screen shows it without one.
#include "Pattern.h"
#include "Platform/Linux/XcbScreenCapture.h"
#include "SnaprillProcessFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTest>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// Xlib's macro would take the desktops' "None".
#undef None

namespace {

using Compositor = TestSupport::PrivateDisplay::Compositor;

// The name of the cursor the screen shows now, as the server tells it through XFixes.
QString cursorName(const QString& display)
{
    Display* connection = XOpenDisplay(display.isEmpty() ? nullptr : display.toLocal8Bit().constData());
    if (!connection)
        return QStringLiteral("<no display>");
    QString name;
    if (XFixesCursorImage* image = XFixesGetCursorImage(connection)) {
        name = image->name ? QString::fromLatin1(image->name) : QString();
        XFree(image);
    }
    XCloseDisplay(connection);
    return name;
}

class SnaprillSelectionFidelity : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
    }

    // Holds the button still at `at` until the selection begins; a press that came too late on a
    // loaded machine is given back, as designed, and the user holds again.
    static bool holdUntilSelecting(SnaprillUnderTest& snaprill, QPoint at)
    {
        if (!snaprill.xte(QStringLiteral("mousemove %1 %2").arg(at.x()).arg(at.y())))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int before = snaprill.lineCount();
            if (!snaprill.xte(QStringLiteral("mousedown 1")))
                return false;
            if (snaprill.waitForLine(QStringLiteral("Selection ready"), before, 3000))
                return true;
            snaprill.xte(QStringLiteral("mouseup 1"));
        }
        return false;
    }

    TestSupport::TempDir dir;
};

TEST_F(SnaprillSelectionFidelity, ThePointerIsACrosshairWhileTheSelectionRunsAndItselfAgainAfter)
{
    PatternWindowUnderTest window(QRect(120, 120, 560, 400));
    const auto area = window.waitUntilShown();
    ASSERT_TRUE(area);
    SnaprillUnderTest snaprill(dir.path());
    snaprill.writeSettings();
    const auto failure = snaprill.start();
    ASSERT_FALSE(failure) << failure->toStdString();

    const QString before = cursorName(QString());
    EXPECT_NE(before, QStringLiteral("crosshair"));
    ASSERT_TRUE(holdUntilSelecting(snaprill, area->topLeft() + QPoint(60, 60)))
        << snaprill.log().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([] { return cursorName(QString()) == QStringLiteral("crosshair"); }))
        << "the pointer during the selection: " << cursorName(QString()).toStdString();
    ASSERT_TRUE(
        snaprill.xte(QStringLiteral("mousemove %1 %2").arg(area->left() + 200).arg(area->top() + 160)));
    EXPECT_EQ(cursorName(QString()), QStringLiteral("crosshair"))
        << "while the selection follows the pointer";
    const int released = snaprill.lineCount();
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Copied"), released)) << snaprill.log().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return cursorName(QString()) == before; }))
        << "the pointer after the selection: " << cursorName(QString()).toStdString();
}

TEST_F(SnaprillSelectionFidelity, ShiftPressedWhileTheRingFillsGivesThePressToTheWindowBelow)
{
    PatternWindowUnderTest window(QRect(120, 120, 560, 400));
    const auto area = window.waitUntilShown();
    ASSERT_TRUE(area);
    SnaprillUnderTest snaprill(dir.path());
    snaprill.writeSettings();
    const auto failure = snaprill.start();
    ASSERT_FALSE(failure) << failure->toStdString();
    const QPoint at = area->topLeft() + QPoint(150, 100);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove %1 %2").arg(at.x()).arg(at.y())));
    window.takeEvents();

    const int before = snaprill.lineCount();
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousedown 1")));
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Hold started"), before)) << snaprill.log().toStdString();
    ASSERT_TRUE(snaprill.xdotool({ "keydown", "shift" }));
    EXPECT_TRUE(window.waitForEvent(QStringLiteral("press"))) << "the press reached the window below at once";
    ASSERT_TRUE(snaprill.xdotool({ "keyup", "shift" }));
    // Held well past the ring's time: the press is the window's, no selection starts.
    QTest::qWait(900);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(window.waitForEvent(QStringLiteral("release")));
    const QStringList events = window.takeEvents();
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.first(), QStringLiteral("press 150 100 1"));
    EXPECT_EQ(events.last(), QStringLiteral("release 150 100 1"));
    EXPECT_FALSE(snaprill.log().contains(QStringLiteral("Selection ready"))) << snaprill.log().toStdString();
    EXPECT_TRUE(snaprill.waitForLine(QStringLiteral("Other input, given back"), before));
}

class SnaprillWindowPick : public SnaprillSelectionFidelity,
                           public ::testing::WithParamInterface<Compositor> { };

TEST_P(SnaprillWindowPick, APickedWindowBehindAnotherIsCapturedAloneWhileACompositingManagerRuns)
{
    const bool composited = GetParam() == Compositor::Xcompmgr;
    TestSupport::PrivateDisplay display(GetParam(), QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    PatternWindowUnderTest picked(QRect(100, 100, 500, 360), display.name());
    const auto area = picked.waitUntilShown();
    ASSERT_TRUE(area);
    // A plain window in front of the picked one's lower right part.
    PatternWindowUnderTest front(QRect(380, 300, 400, 300), display.name(), QStringLiteral("plain"));
    const auto covering = front.waitUntilShown();
    ASSERT_TRUE(covering);

    const QString folder = dir.file(QStringLiteral("Shots"));
    QDir().mkpath(folder);
    SnaprillUnderTest snaprill(dir.file(QStringLiteral("user")), display.name());
    snaprill.writeSettings(folder);
    const auto failure = snaprill.start();
    ASSERT_FALSE(failure) << failure->toStdString();

    // The shortcut, then a click on the picked window where nothing covers it.
    const QPoint at = area->topLeft() + QPoint(50, 50);
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mousemove %1 %2").arg(at.x()).arg(at.y())));
    const int before = snaprill.lineCount();
    ASSERT_TRUE(snaprill.xdotool({ "key", SnaprillUnderTest::shortcutKeys() }));
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("External selection from"), before))
        << snaprill.log().toStdString();
    ASSERT_TRUE(snaprill.xte(QStringLiteral("mouseclick 1")));
    ASSERT_TRUE(snaprill.waitForLine(QStringLiteral("Saved"), before)) << snaprill.log().toStdString();
    const QStringList files = QDir(folder).entryList({ QStringLiteral("Snaprill *.png") }, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QImage copied = QImage(QDir(folder).filePath(files.first())).convertToFormat(QImage::Format_RGB32);
    copied.save(testOutputFile(
        QStringLiteral("picked-window-%1.png")
            .arg(composited ? QStringLiteral("compositor") : QStringLiteral("no-compositor"))));

    // The picked window's frame as the program reads it, on that display.
    const QByteArray ownDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", display.name().toLocal8Bit());
    std::optional<Platform::CaptureWindow> frame;
    {
        Platform::XcbScreenCapture screen;
        frame = screen.windowAt(QPointF(at), QCoreApplication::applicationPid());
    }
    qputenv("DISPLAY", ownDisplay);
    ASSERT_TRUE(frame);
    ASSERT_EQ(copied.size(), frame->frame.size().toSize()) << "the window with its decorations";
    const QPoint inside = area->topLeft() - frame->frame.topLeft().toPoint();
    const QImage client = copied.copy(QRect(inside, area->size()));
    if (composited) {
        EXPECT_EQ(client, patternImage(area->size())) << "the window alone, nothing of the one in front";
    } else {
        // Without one, the covered part has no pixels but the screen's: the window in front shows.
        const QPoint coveredPoint = covering->topLeft() + QPoint(20, 20) - area->topLeft();
        EXPECT_EQ(client.pixel(coveredPoint), qRgb(52, 101, 164));
        EXPECT_EQ(client.pixel(QPoint(10, 10)), patternPixel(10, 10));
    }
}

INSTANTIATE_TEST_SUITE_P(Desktops, SnaprillWindowPick,
    ::testing::Values(Compositor::Xcompmgr, Compositor::None),
    [](const ::testing::TestParamInfo<Compositor>& info) {
        return info.param == Compositor::Xcompmgr ? std::string("WithCompositor")
                                                  : std::string("WithoutCompositor");
    });

} // namespace
