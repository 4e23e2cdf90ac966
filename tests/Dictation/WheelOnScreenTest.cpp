// The dictation program's hold ring and wheel as a user meets them, on desktops of the test's own
// with and without a compositing manager, over a window painted with a known pattern: the ring at
// a still press, the wheel in each of its states, the desktop visible around both, clicks and drags
// reaching the window unchanged, and the wheel's choice acted on. Each state's screenshot is written
// for reviewers.
#include "Platform/TypedSettings.h"
#include "QuillvoxProcessFixture.h"
#include "SnaprillDesktop/Pattern.h"
#include "SnaprillDesktop/SnaprillProcessFixture.h"
#include "support/PrivateDisplay.h"
#include "support/TestSupport.h"

#include <QDir>

namespace {

using Compositor = TestSupport::PrivateDisplay::Compositor;

bool near(QRgb pixel, QColor colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance
        && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The highlight gradient (DF7B5C → D9643F), which is also the ring's colour.
bool isHighlight(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 90 && qGreen(pixel) < 140 && qBlue(pixel) < 110;
}

const QColor kPetal(0xE8, 0xE3, 0xDB);
const QColor kHub(0xE9, 0xE4, 0xDD);

class WheelOnScreen : public ::testing::TestWithParam<Compositor> {
protected:
    bool xte(const QString& display, const QString& command)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xte"), { command });
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }
    static void save(const QImage& screen, const QString& state, bool composited)
    {
        const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
        QDir().mkpath(folder);
        screen.save(QStringLiteral("%1/WheelOverlay-%2-%3.png")
                        .arg(folder, state,
                            composited ? QStringLiteral("compositor") : QStringLiteral("no-compositor")));
    }
};

TEST_P(WheelOnScreen, TheRingThenTheWheelAtAStillPressWhileClicksAndDragsPassUnchanged)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
    TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
    const bool composited = GetParam() == Compositor::Xcompmgr;
    TestSupport::PrivateDisplay display(GetParam(), QSize(1280, 800));
    TOVREN_REQUIRE(display.missing());
    const QString screen = display.name();

    PatternWindowUnderTest window(QRect(20, 20, 1240, 760), screen);
    const std::optional<QRect> area = window.waitUntilShown();
    ASSERT_TRUE(area);
    const auto patternAt = [&](QPoint at) { return patternPixel(at.x() - area->x(), at.y() - area->y()); };

    TestSupport::TempDir dir;
    QuillvoxUnderTest program(dir.path());
    program.writeSettings(false, false);
    {
        // A slower fill than the usual 0.4 s, so that the screen is read back while the ring shows.
        Platform::TypedSettings family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
            dir.file(QStringLiteral("config/larkwen")));
        family.setValue(QStringLiteral("family.ringFill"), 1.2);
        family.sync();
    }
    program.useDisplay(screen);
    const auto failure = program.start();
    ASSERT_FALSE(failure) << failure->toStdString();
    ASSERT_TRUE(program.waitForLine(QStringLiteral("took the mouse hold"), 0, 15000))
        << program.log().toStdString();

    // A click and a drag reach the window as they were made.
    window.takeEvents();
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 300 300")));
    ASSERT_TRUE(xte(screen, QStringLiteral("mouseclick 1")));
    ASSERT_TRUE(window.waitForEvent(QStringLiteral("release")));
    EXPECT_EQ(window.takeEvents(),
        (QStringList { QStringLiteral("press 280 280 1"), QStringLiteral("release 280 280 1") }));
    ASSERT_TRUE(xte(screen, QStringLiteral("mousedown 1")));
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 340 300")));
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 380 310")));
    ASSERT_TRUE(xte(screen, QStringLiteral("mouseup 1")));
    ASSERT_TRUE(window.waitForEvent(QStringLiteral("release")));
    const QStringList drag = window.takeEvents();
    ASSERT_FALSE(drag.isEmpty());
    EXPECT_EQ(drag.first(), QStringLiteral("press 280 280 1"));
    // While the press waits for its answer the X server holds the pointer's events and keeps
    // only the latest of the moves among them: on a loaded machine the first move arrives merged
    // into the second. The drag goes where the pointer went.
    EXPECT_TRUE(drag.contains(QStringLiteral("drag 360 290"))) << drag.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(drag.last(), QStringLiteral("release 360 290 1"));

    // The ring fills from twelve o'clock around a middle that shows the desktop.
    const QPoint press(640, 400);
    const QPoint north = press + QPoint(0, -70);
    const QPoint hub = press + QPoint(22, -22);
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 640 400")));
    int from = program.lineCount();
    QImage shot;
    // Holds the button until `shown` holds for the screen. A press the program was too slow to
    // answer for (a loaded machine) is given back to the window below, as designed, and says so;
    // the user then simply holds again.
    const auto holdUntil = [&](const std::function<bool(const QImage&)>& shown) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int pressed = program.lineCount();
            if (!xte(screen, QStringLiteral("mousedown 1")))
                return false;
            if (TestSupport::waitUntil([&] { return shown(shot = display.grab()); }))
                return true;
            xte(screen, QStringLiteral("mouseup 1"));
            if (!program.waitForLine(QStringLiteral("was given back"), pressed, 3000))
                return false;
        }
        return false;
    };
    const bool ring = holdUntil([&](const QImage& image) {
        return isHighlight(image.pixel(press + QPoint(2, -25))) && image.pixel(north) == patternAt(north);
    });
    if (!ring)
        save(shot, QStringLiteral("no-ring"), composited);
    ASSERT_TRUE(ring) << "no ring at the press\n" << program.log().toStdString();
    window.takeEvents();
    // The picture for reviewers is taken once a quarter has filled, if the grab is quick enough.
    TestSupport::waitUntil(
        [&] {
            const QImage later = display.grab();
            if (!isHighlight(later.pixel(press + QPoint(25, 2))) || later.pixel(north) != patternAt(north))
                return false;
            shot = later;
            return true;
        },
        std::chrono::milliseconds(1000));
    save(shot, QStringLiteral("ring"), composited);
    EXPECT_EQ(shot.pixel(press), patternAt(press)) << "the ring's middle shows the desktop";
    EXPECT_EQ(shot.pixel(press + QPoint(33, 33)), patternAt(press + QPoint(33, 33)))
        << "the ring is only the ring";
    if (!composited) {
        EXPECT_GT(qGray(shot.pixel(press + QPoint(-25, 0))), 180)
            << "the faint track is solid and light, not black";
    }

    // The wheel: petals around a hub that shows the centre's voice action chosen.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        shot = display.grab();
        return near(shot.pixel(north), kPetal, 14) && isHighlight(shot.pixel(hub));
    })) << "no wheel with its hub chosen";
    EXPECT_TRUE(program.waitForLine(QStringLiteral("played arm"), from, 3000));
    QTest::qWait(700); // the tooltip comes half a second after the region is entered
    shot = display.grab();
    save(shot, QStringLiteral("hub"), composited);
    for (const QPoint corner :
        { press + QPoint(-195, -195), press + QPoint(195, -195), press + QPoint(195, 195) })
        EXPECT_EQ(shot.pixel(corner), patternAt(corner)) << "the desktop shows around the wheel: no square";
    EXPECT_FALSE(isHighlight(shot.pixel(north))) << "the empty north petal is never chosen";

    // The south petal (voice), the settings cog, then beyond the wheel.
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 640 470")));
    const bool south = TestSupport::waitUntil([&] {
        shot = display.grab();
        return isHighlight(shot.pixel(press + QPoint(25, 60))) && !isHighlight(shot.pixel(hub));
    });
    if (south) {
        QTest::qWait(700);
        shot = display.grab();
    }
    save(shot, QStringLiteral("south"), composited);
    ASSERT_TRUE(south) << "the south petal did not light up";
    EXPECT_TRUE(program.waitForLine(QStringLiteral("played move"), from, 3000));

    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 543 497")));
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        shot = display.grab();
        return !isHighlight(shot.pixel(press + QPoint(25, 60))) && near(shot.pixel(hub), kHub, 14);
    })) << "the cog was not chosen";
    QTest::qWait(700);
    save(display.grab(), QStringLiteral("cog"), composited);

    from = program.lineCount();
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 900 400")));
    ASSERT_TRUE(program.waitForLine(QStringLiteral("played cancel"), from, 3000));
    QTest::qWait(300);
    shot = display.grab();
    save(shot, QStringLiteral("outside"), composited);
    EXPECT_FALSE(isHighlight(shot.pixel(hub)));

    // Released beyond the wheel: nothing happens, and the window never saw the press.
    ASSERT_TRUE(xte(screen, QStringLiteral("mouseup 1")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return display.grab().pixel(north) == patternAt(north); }))
        << "the wheel stayed";
    QTest::qWait(300);
    EXPECT_TRUE(window.takeEvents().isEmpty());
    EXPECT_FALSE(program.waitForLine(QStringLiteral("stage=requested"), from, 200))
        << "a cancelled wheel records";

    // Held again and let go on the south petal: a recording starts.
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 640 400")));
    ASSERT_TRUE(holdUntil([&](const QImage& image) { return near(image.pixel(north), kPetal, 14); }));
    window.takeEvents();
    ASSERT_TRUE(xte(screen, QStringLiteral("mousemove 640 470")));
    QTest::qWait(100);
    ASSERT_TRUE(xte(screen, QStringLiteral("mouseup 1")));
    EXPECT_TRUE(program.waitForLine(QStringLiteral("stage=requested"), from, 5000))
        << program.log().toStdString();
    EXPECT_TRUE(window.takeEvents().isEmpty());
    const auto ended = program.terminate();
    EXPECT_FALSE(ended) << ended->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WheelOnScreen, ::testing::Values(Compositor::Xcompmgr, Compositor::None),
    [](const ::testing::TestParamInfo<Compositor>& info) {
        return info.param == Compositor::Xcompmgr ? std::string("WithCompositor")
                                                  : std::string("WithoutCompositor");
    });

} // namespace
