#include "Platform/Linux/XInputEventMonitor.h"

#include "Family/MouseGestureMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

#include <QMouseEvent>
#include <QProcess>
#include <QWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A plain window under the pointer that records the mouse events it receives, in global
// coordinates.
class Target : public QWidget {
public:
    Target()
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(0, 0, 800, 600);
        setMouseTracking(false);
    }
    struct Seen {
        QEvent::Type type;
        QPoint at;
    };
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
    void mousePressEvent(QMouseEvent* e) override
    {
        seen.push_back({ e->type(), e->globalPosition().toPoint() });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        seen.push_back({ e->type(), e->globalPosition().toPoint() });
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        seen.push_back({ e->type(), e->globalPosition().toPoint() });
    }
};

// Drives the pointer through the XTEST device, as a physical mouse would (absolute moves
// produce device motion, unlike a pointer warp).
void xte(const QString& command)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xte"), { command }), 0) << command.toStdString();
}

class DesktopMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        target.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
        xte("mousemove 300 250");
        TestSupport::drainEvents();
    }

    // The watchdog is far beyond every wait here unless a test is about it, so that it can
    // never be what makes a test pass.
    void startMonitor(std::chrono::milliseconds watchdog = std::chrono::seconds(60))
    {
        events = std::make_unique<Platform::XInputEventMonitor>(watchdog);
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
        QProcess::execute(QStringLiteral("xte"), { QStringLiteral("mouseup 1") });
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
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    TestSupport::drainEvents();
    EXPECT_EQ(target.count(QEvent::MouseButtonPress), 0); // withheld while the clock runs
    clock.advanceSeconds(0.1);
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    ASSERT_EQ(target.count(QEvent::MouseButtonPress), 1);
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(300, 250));
    EXPECT_EQ(target.first(QEvent::MouseButtonRelease)->at, QPoint(300, 250));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return disarms == 1; }));
    EXPECT_FALSE(monitor->isGestureActive());
}

TEST_F(DesktopMonitor, ADragBeforeTheHoldIsReplayedToTheWindow)
{
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    xte("mousemove 340 250");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonPress) == 1; }));
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(300, 250));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseMove) >= 1; }));
    EXPECT_EQ(target.seen.back().at, QPoint(340, 250));
    clock.advanceSeconds(1); // the hold clock stopped with the drift
    EXPECT_FALSE(logged("begin"));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !monitor->isGestureActive(); }));
}

TEST_F(DesktopMonitor, APressNobodyDecidesIsGivenBackByTheWatchdog)
{
    startMonitor(std::chrono::milliseconds(300));
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    // The clock never moves: the hold is never decided. The pointer must not stay frozen.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonPress) == 1; }));
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(300, 250));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !monitor->isGestureActive(); }));
    EXPECT_FALSE(logged("begin"));
}

TEST_F(DesktopMonitor, ASecondMonitorIsRefusedWhileOneHoldsTheButtons)
{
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
    startMonitor();
    xte("mousedown 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("press"); }));
    xte("mouseclick 5");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonPress) == 1; }));
    EXPECT_EQ(target.first(QEvent::MouseButtonPress)->at, QPoint(300, 250));
    xte("mouseup 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !monitor->isGestureActive(); }));

    // Watching the forward button, whose number sits next to the scroll buttons': scrolling
    // with the wheel open neither ends nor cancels it.
    monitor->buttonNumber = 4;
    xte("mousedown 9");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return std::count(log.begin(), log.end(), "press") == 2; }));
    clock.advanceSeconds(0.7);
    ASSERT_TRUE(logged("begin"));
    xte("mouseclick 4");
    xte("mousemove 320 260");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return lastMove == QPointF(320, 260); }));
    EXPECT_FALSE(logged("end"));
    EXPECT_FALSE(logged("cancel"));
    xte("mouseup 9");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return logged("end"); }));
}

TEST_F(DesktopMonitor, EscapeCancelsAnOpenWheelAndTheRestOfThePressIsSwallowed)
{
    startMonitor();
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

    monitor->stop();
    xte("mouseclick 1");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return target.count(QEvent::MouseButtonRelease) == 1; }));
    EXPECT_EQ(target.count(QEvent::MouseButtonPress), 1); // only the click after the monitor stopped
}
