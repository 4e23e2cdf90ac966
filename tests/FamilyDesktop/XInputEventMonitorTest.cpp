#include "Platform/Linux/XInputEventMonitor.h"

#include "Family/MouseGestureMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// A plain window under the pointer that records the mouse events it receives, in global
// coordinates, and the keys it is given.
class Target : public QWidget {
public:
    Target()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(0, 0, 800, 600);
        setMouseTracking(false);
        setFocusPolicy(Qt::StrongFocus);
    }
    struct Seen {
        QEvent::Type type;
        QPoint at;
        Qt::MouseButton button = Qt::NoButton;
    };
    int escapes = 0;
    std::vector<Seen> seen;
    int count(QEvent::Type type) const
    {
        int n = 0;
        for (const Seen& s : seen)
            n += s.type == type;
        return n;
    }
    const Seen* first(QEvent::Type type) const
    {
        for (const Seen& s : seen) {
            if (s.type == type)
                return &s;
        }
        return nullptr;
    }

protected:
    // A press close after another one at the same place arrives as a double click (Qt decides
    // that across windows and tests): it is still one press.
    void mousePressEvent(QMouseEvent* e) override
    {
        seen.push_back({ QEvent::MouseButtonPress, e->globalPosition().toPoint(), e->button() });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        seen.push_back({ e->type(), e->globalPosition().toPoint(), e->button() });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        seen.push_back({ e->type(), e->globalPosition().toPoint() });
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Escape)
            ++escapes;
    }
};

// Drives the pointer through the XTEST device, as a physical mouse would (absolute moves
// produce device motion, unlike a pointer warp).
void xte(const QString& command)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xte"), { command }), 0) << command.toStdString();
}

// Each test presses at points of its own, so that no press can join the one before it into a
// double click, whatever order the tests run in.
class DesktopMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    }

    // Puts the pointer at a test's own starting point.
    void place(QPoint at)
    {
        xte(QStringLiteral("mousemove %1 %2").arg(at.x()).arg(at.y()));
        TestSupport::drainEvents();
    }

    // The decision limit is far beyond every wait here unless a test is about it, so that it can
    // never be what makes a test pass.
    void startMonitor(std::chrono::milliseconds decisionLimit = std::chrono::seconds(60))
    {
        events = std::make_unique<Platform::XInputEventMonitor>(decisionLimit);
        monitor = std::make_unique<MouseGestureMonitor>(*events, clock);
        monitor->onPress = [this](QPointF p) { log.push_back("press"), pressAt = p; };
        monitor->onBegin = [this] { log.push_back("begin"); };
        monitor->onMove = [this](QPointF p) { lastMove = p; };
        monitor->onReleasePoint = [this](QPointF p) { releaseAt = p; };
        monitor->onEnd = [this] { log.push_back("end"); };
        monitor->onCancel = [this] { log.push_back("cancel"); };
        monitor->onDisarm = [this] { ++disarms; };
        ASSERT_TRUE(monitor->start()) << events->lastError().toStdString();
        disarms = 0;
    }

    void TearDown() override
    {
        if (monitor)
            monitor->stop();
        // Never leave a button down for the next test.
        for (const char* up : { "mouseup 1", "mouseup 3", "mouseup 9" })
            QProcess::execute(QStringLiteral("xte"), { QString::fromLatin1(up) });
    }

    bool logged(const std::string& entry) const
    {
        return std::find(log.begin(), log.end(), entry) != log.end();
    }

    Target target;
    Platform::ManualClock clock;
    std::unique_ptr<Platform::XInputEventMonitor> events;
    std::unique_ptr<MouseGestureMonitor> monitor;
    std::vector<std::string> log;
    QPointF pressAt, lastMove, releaseAt;
    int disarms = 0;
};

} // namespace

TEST_F(DesktopMonitor, AHoldOpensTheWheelAndThePressNeverReachesTheWindow)
{
    place(QPoint(300, 250));
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    EXPECT_EQ(pressAt, QPointF(300, 250));
    clock.advanceSeconds(0.7);
    ASSERT_TRUE(logged("begin"));
    xte("mousemove 360 280");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lastMove == QPointF(360, 280); }));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("end"); }));
    EXPECT_EQ(releaseAt, QPointF(360, 280));
    EXPECT_FALSE(monitor->isGestureActive());

    // With the monitor gone, a click reaches the window: it is the only press it ever saw.
    monitor->stop();
    xte("mouseclick 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_EQ(target.count(QEvent::MouseButtonPress), 1);
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(360, 280));
}

TEST_F(DesktopMonitor, AQuickClickReachesTheWindowUnchanged)
{
    place(QPoint(120, 90));
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    TestSupport::drainEvents();
    EXPECT_EQ(target.count(QEvent::MouseButtonPress), 0); // withheld while the clock runs
    clock.advanceSeconds(0.1);
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    ASSERT_EQ(target.count(QEvent::MouseButtonPress), 1);
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(120, 90));
    EXPECT_EQ(target.first(QEvent::MouseButtonRelease)->at, QPoint(120, 90));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return disarms == 1; }));
    EXPECT_FALSE(monitor->isGestureActive());
}

TEST_F(DesktopMonitor, ADragBeforeTheHoldIsReplayedToTheWindow)
{
    place(QPoint(500, 400));
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    xte("mousemove 540 400");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonPress) == 1; }));
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(500, 400));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseMove) >= 1; }));
    EXPECT_EQ(target.seen.back().at, QPoint(540, 400));
    clock.advanceSeconds(1); // the hold clock stopped with the drift
    EXPECT_FALSE(logged("begin"));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !monitor->isGestureActive(); }));
}

TEST_F(DesktopMonitor, APressNobodyDecidesIsGivenBackWithinTheDecisionLimit)
{
    place(QPoint(650, 120));
    startMonitor(std::chrono::milliseconds(80));
    // The handler cannot answer in time: the main thread is blocked from the press on. (This
    // window shares that thread; another program's window gets the press at once, see the
    // blocked-main-thread test beside the editor.)
    xte("mousedown 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    // The press was given back without the handler: it reaches the window, though the button is
    // still down and nothing would otherwise decide it...
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonPress) == 1; }));
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(650, 120));
    // ...and the monitor, told, never opens a wheel for it.
    EXPECT_TRUE(logged("press"));
    clock.advanceSeconds(1);
    EXPECT_FALSE(logged("begin"));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !monitor->isGestureActive(); }));
}

TEST_F(DesktopMonitor, ASecondMonitorIsRefusedWhileOneHoldsTheButtons)
{
    place(QPoint(220, 480));
    startMonitor();
    Platform::XInputEventMonitor second;
    EXPECT_FALSE(second.start([](const Platform::InputEvent&) { return Platform::EventDisposition::pass; }));
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(second.lastError(), QStringLiteral("Another program holds the mouse buttons."));

    // The first keeps working.
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));

    // Once it is gone, the second may start.
    monitor->stop();
    EXPECT_TRUE(second.start([](const Platform::InputEvent&) { return Platform::EventDisposition::pass; }));
    second.stop();
}

TEST_F(DesktopMonitor, AScrollWhileHoldingGivesThePressBackAndAnOpenWheelIgnoresIt)
{
    place(QPoint(420, 160));
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    xte("mouseclick 5");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonPress) == 1; }));
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(420, 160));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !monitor->isGestureActive(); }));

    // Watching the forward button, whose number sits next to the scroll buttons': scrolling
    // with the wheel open neither ends nor cancels it.
    monitor->setButtonNumber(4);
    xte("mousedown 9");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return std::count(log.begin(), log.end(), "press") == 2; }));
    clock.advanceSeconds(0.7);
    ASSERT_TRUE(logged("begin"));
    xte("mouseclick 4");
    xte("mousemove 440 170");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lastMove == QPointF(440, 170); }));
    EXPECT_FALSE(logged("end"));
    EXPECT_FALSE(logged("cancel"));
    xte("mouseup 9");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("end"); }));
}

TEST_F(DesktopMonitor, OtherButtonsReachTheWindowWhileTheWheelIsOpen)
{
    place(QPoint(260, 330));
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    clock.advanceSeconds(0.7);
    ASSERT_TRUE(logged("begin"));
    xte("mousemove 280 340");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lastMove == QPointF(280, 340); }));
    xte("mouseclick 3");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    ASSERT_EQ(target.count(QEvent::MouseButtonPress), 1);
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->button, Qt::RightButton);
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(280, 340));
    EXPECT_EQ(target.first(QEvent::MouseButtonRelease)->button, Qt::RightButton);
    // The wheel went on as if nothing happened, and its own button's events stayed ours.
    EXPECT_FALSE(logged("cancel"));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("end"); }));
    TestSupport::drainEvents();
    EXPECT_EQ(target.count(QEvent::MouseButtonPress), 1);
    EXPECT_EQ(target.count(QEvent::MouseButtonRelease), 1);
}

TEST_F(DesktopMonitor, EscapeBelongsToTheGestureOnlyWhileItLasts)
{
    place(QPoint(560, 260));
    target.activateWindow();
    target.setFocus();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        xte("key Escape");
        TestSupport::drainEvents();
        return target.escapes > 0;
    })) << "the window never got the keyboard";
    startMonitor();
    target.escapes = 0;

    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    xte("key Shift_L"); // a modifier is not a key press: the hold goes on
    // Nothing observable happens when all is well; give the key time to arrive.
    TestSupport::waitUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(target.count(QEvent::MouseButtonPress), 0);
    clock.advanceSeconds(0.7);
    ASSERT_TRUE(logged("begin"));
    xte("key Escape");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("cancel"); }));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !monitor->isGestureActive(); }));
    EXPECT_FALSE(logged("end"));
    EXPECT_EQ(target.escapes, 0) << "Escape reached the focused window during the gesture";

    // The gesture is over: Escape is the focused window's again.
    xte("key Escape");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.escapes == 1; }));

    monitor->stop();
    xte("mouseclick 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_EQ(target.count(QEvent::MouseButtonPress), 1); // only the click after the monitor stopped
}
