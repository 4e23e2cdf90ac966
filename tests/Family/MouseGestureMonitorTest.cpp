#include "Family/MouseGestureMonitor.h"

#include "Platform/Fake/FakeEventMonitor.h"
#include "Platform/Fake/ManualClock.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using Platform::EventDisposition;
using Platform::FakeEventMonitor;
using Platform::InputEvent;

namespace {

constexpr auto pass = EventDisposition::pass;
constexpr auto swallow = EventDisposition::swallow;
const QPointF at(400, 300);

// A monitor on a fake session and a manual clock, with every callback written to a log.
class MonitorFixture : public ::testing::Test {
protected:
    explicit MonitorFixture(bool schedulesTimers = true)
        : monitor(events, clock, schedulesTimers)
    {
        monitor.onPress = [this](QPointF p) { log.push_back("press " + point(p)); };
        monitor.onArm = [this](double progress) { arms.push_back(progress); };
        monitor.onBegin = [this] { log.push_back("begin"); };
        monitor.onMove = [this](QPointF p) { log.push_back("move " + point(p)); };
        monitor.onReleasePoint = [this](QPointF p) { log.push_back("releasePoint " + point(p)); };
        monitor.onEnd = [this] { log.push_back("end"); };
        monitor.onCancel = [this] { log.push_back("cancel"); };
        monitor.onDisarm = [this] { log.push_back("disarm"); };
        EXPECT_TRUE(monitor.start());
        log.clear();
    }

    static std::string point(QPointF p)
    {
        return std::to_string(int(p.x())) + "," + std::to_string(int(p.y()));
    }

    EventDisposition deliver(const InputEvent& e) { return events.deliver(e); }
    void hold(double seconds) { clock.advanceSeconds(seconds); }
    // Presses and holds until the wheel is open.
    void openWheel()
    {
        ASSERT_EQ(deliver(FakeEventMonitor::press(at)), swallow);
        hold(0.7);
        ASSERT_EQ(log.back(), "begin");
    }

    FakeEventMonitor events;
    Platform::ManualClock clock;
    MouseGestureMonitor monitor;
    std::vector<std::string> log;
    std::vector<double> arms;
};

using Log = std::vector<std::string>;

} // namespace

TEST_F(MonitorFixture, AShortClickIsReplayedWholeAtRelease)
{
    EXPECT_EQ(deliver(FakeEventMonitor::press(at)), swallow);
    EXPECT_TRUE(monitor.isGestureActive());
    EXPECT_TRUE(events.reposted.empty()); // withheld while the clock runs
    hold(0.1);
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), swallow);

    ASSERT_EQ(events.reposted.size(), 2u);
    EXPECT_EQ(events.reposted[0].type, InputEvent::Type::press);
    EXPECT_EQ(events.reposted[0].location, at);
    EXPECT_EQ(events.reposted[1].type, InputEvent::Type::release);
    EXPECT_TRUE(events.reposted[0].isReplay && events.reposted[1].isReplay);
    EXPECT_EQ(log, (Log { "press 400,300", "disarm" }));
    EXPECT_TRUE(arms.empty());
    EXPECT_FALSE(monitor.isGestureActive());
    // The replayed events come back through the session and pass untouched.
    EXPECT_EQ(deliver(events.reposted[0]), pass);
    EXPECT_EQ(deliver(events.reposted[1]), pass);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(MonitorFixture, PressesThatAreNotForTheWheelPass)
{
    for (std::uint64_t flag : { InputEvent::shiftFlag, InputEvent::controlFlag, InputEvent::optionFlag,
             InputEvent::commandFlag, InputEvent::commandFlag | InputEvent::shiftFlag }) {
        EXPECT_EQ(deliver(FakeEventMonitor::press(at, 0, flag)), pass) << flag;
        EXPECT_EQ(deliver(FakeEventMonitor::release(at)), pass);
    }
    // Caps Lock and other flags outside the four modifiers do not block it.
    EXPECT_EQ(deliver(FakeEventMonitor::press(at, 0, 0x10000)), swallow);
    deliver(FakeEventMonitor::release(at));
    log.clear();

    bool armable = false;
    monitor.canArm = [&] { return armable; };
    EXPECT_EQ(deliver(FakeEventMonitor::press(at)), pass);
    deliver(FakeEventMonitor::release(at));

    armable = true;
    QPointF asked;
    Platform::MonotonicTime askedTime;
    monitor.shouldYield = [&](QPointF p, Platform::MonotonicTime pressedAt) {
        asked = p;
        askedTime = pressedAt;
        return true;
    };
    auto press = FakeEventMonitor::press(QPointF(12, 34));
    press.time = Platform::MonotonicTime(std::chrono::milliseconds(1234));
    EXPECT_EQ(deliver(press), pass);
    EXPECT_EQ(asked, QPointF(12, 34));
    EXPECT_EQ(askedTime, press.time) << "budgets count from the press itself";
    EXPECT_EQ(deliver(FakeEventMonitor::release(QPointF(12, 34))), pass);
    EXPECT_TRUE(log.empty()); // a release whose press was never withheld passes without onDisarm
}

TEST_F(MonitorFixture, DriftBeyondTheToleranceGivesThePressBack)
{
    deliver(FakeEventMonitor::press(at));
    EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(8, 0))), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(0, -8))), swallow);
    EXPECT_TRUE(events.reposted.empty());

    EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(8.01, 0))), pass);
    EXPECT_EQ(events.claimCount, 0);
    ASSERT_EQ(events.reposted.size(), 1u);
    EXPECT_EQ(events.reposted[0].type, InputEvent::Type::press);
    EXPECT_EQ(events.reposted[0].location, at);
    EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(50, 0))), pass);
    hold(1); // the hold clock stopped: no ring, no wheel
    EXPECT_TRUE(arms.empty());
    EXPECT_EQ(deliver(FakeEventMonitor::release(at + QPointF(50, 0))), pass);
    EXPECT_EQ(log, (Log { "press 400,300", "disarm", "disarm" }));
    EXPECT_FALSE(monitor.isGestureActive());
}

TEST_F(MonitorFixture, ScrollOrAKeyWhileWaitingGivesThePressBack)
{
    for (const InputEvent& interruption : { FakeEventMonitor::scroll(at), FakeEventMonitor::key(0) }) {
        events.reposted.clear();
        log.clear();
        deliver(FakeEventMonitor::press(at));
        EXPECT_EQ(deliver(interruption), pass);
        ASSERT_EQ(events.reposted.size(), 1u);
        EXPECT_EQ(events.reposted[0].type, InputEvent::Type::press);
        EXPECT_EQ(deliver(FakeEventMonitor::release(at)), pass);
        EXPECT_EQ(log, (Log { "press 400,300", "disarm", "disarm" }));
    }
}

TEST_F(MonitorFixture, EscapeWhileWaitingDropsTheWholePress)
{
    deliver(FakeEventMonitor::press(at));
    EXPECT_EQ(deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode)), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(100, 0))), swallow);
    hold(1);
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), swallow);
    EXPECT_TRUE(events.reposted.empty());
    EXPECT_EQ(events.claimCount, 1); // kept, so the rest of the press can be swallowed
    EXPECT_TRUE(arms.empty());
    EXPECT_EQ(log, (Log { "press 400,300", "cancel", "disarm", "disarm" }));
}

TEST_F(MonitorFixture, EscapeWhileIdleGoesToTheRecordingEscape)
{
    EXPECT_EQ(deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode)), pass);
    monitor.onRecordingEscape = [] { return true; };
    EXPECT_EQ(deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode)), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::key(1)), pass);
    EXPECT_TRUE(log.empty());
}

TEST_F(MonitorFixture, HoldOpensTheWheelAndTheRestOfThePressIsTheOwners)
{
    deliver(FakeEventMonitor::press(at));
    hold(0.19);
    EXPECT_TRUE(arms.empty()); // the ring waits for the appear delay
    hold(0.5);
    ASSERT_FALSE(arms.empty());
    EXPECT_TRUE(std::is_sorted(arms.begin(), arms.end()));
    EXPECT_GE(arms.front(), 0.0);
    EXPECT_EQ(arms.back(), 1.0); // onArm(1) comes on the tick that opens the wheel
    EXPECT_EQ(log, (Log { "press 400,300", "begin" }));
    EXPECT_EQ(events.claimCount, 1); // the rest of the press is the owner's
    const size_t ticks = arms.size();
    hold(1);
    EXPECT_EQ(arms.size(), ticks); // no more ticks once open

    // Moves are the owner's; keys other than Escape, scrolls and other buttons pass and the
    // wheel stays open; replays pass.
    EXPECT_EQ(deliver(FakeEventMonitor::drag(QPointF(450, 250))), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::key(12)), pass);
    EXPECT_EQ(deliver(FakeEventMonitor::scroll(at)), pass);
    EXPECT_EQ(deliver(FakeEventMonitor::press(at, 1)), pass);
    EXPECT_EQ(deliver(FakeEventMonitor::release(at, 1)), pass);
    InputEvent replayed = FakeEventMonitor::drag(QPointF(1, 1));
    replayed.isReplay = true;
    EXPECT_EQ(deliver(replayed), pass);
    EXPECT_EQ(deliver(FakeEventMonitor::release(QPointF(460, 240))), swallow);
    EXPECT_EQ(
        log, (Log { "press 400,300", "begin", "move 450,250", "releasePoint 460,240", "end", "disarm" }));
    EXPECT_TRUE(events.reposted.empty());
    EXPECT_FALSE(monitor.isGestureActive());
}

TEST_F(MonitorFixture, OtherButtonsAreNeverTouched)
{
    for (int button : { 1, 2, 4 }) {
        EXPECT_EQ(deliver(FakeEventMonitor::press(at, button)), pass);
        EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(30, 0), button)), pass);
        EXPECT_EQ(deliver(FakeEventMonitor::release(at, button)), pass);
    }
    EXPECT_TRUE(log.empty());

    // The session monitor's thread holds presses by the same rules as the monitor.
    EXPECT_EQ(events.holdRules.buttonNumber, 0);
    EXPECT_EQ(events.holdRules.stillnessTolerance, 8.0);
    monitor.setButtonNumber(1);
    monitor.setStillnessTolerance(3.5);
    EXPECT_EQ(events.holdRules.buttonNumber, 1);
    EXPECT_EQ(events.holdRules.stillnessTolerance, 3.5);
    EXPECT_EQ(deliver(FakeEventMonitor::press(at, 0)), pass);
    EXPECT_EQ(deliver(FakeEventMonitor::press(at, 1)), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(3.6, 0), 1)), pass) << "drifted beyond 3.5";
}

// The session monitor gives a press back on its own when the main thread is late (the user let go,
// moved or typed first); the monitor then follows instead of opening a wheel nobody can use.
TEST_F(MonitorFixture, APressTheSessionGaveBackFirstNeverOpensTheWheel)
{
    ASSERT_EQ(deliver(FakeEventMonitor::press(at)), swallow);
    events.pressDecided = true;
    hold(0.7);
    EXPECT_FALSE(std::count(log.begin(), log.end(), "begin"));
    EXPECT_EQ(log, (Log { "press 400,300", "disarm" }));
    EXPECT_TRUE(monitor.isGestureActive()); // the rest of the press passes until its release
    EXPECT_EQ(deliver(FakeEventMonitor::drag(at)), pass);
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), pass);
    EXPECT_FALSE(monitor.isGestureActive());
}

TEST_F(MonitorFixture, EscapeWhileOpenCancelsAndSwallowsTheRest)
{
    openWheel();
    EXPECT_EQ(deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode)), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::drag(QPointF(500, 500))), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode)), pass); // cancelled: no longer ours
    EXPECT_EQ(deliver(FakeEventMonitor::release(QPointF(500, 500))), swallow);
    EXPECT_EQ(log, (Log { "press 400,300", "begin", "cancel", "disarm", "disarm" }));
}

TEST_F(MonitorFixture, CancelCurrentGesture)
{
    monitor.cancelCurrentGesture(); // idle: nothing
    EXPECT_TRUE(log.empty());

    deliver(FakeEventMonitor::press(at));
    monitor.cancelCurrentGesture();
    EXPECT_EQ(deliver(FakeEventMonitor::drag(at + QPointF(40, 0))), swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), swallow);
    EXPECT_TRUE(events.reposted.empty());
    EXPECT_EQ(log, (Log { "press 400,300", "cancel", "disarm", "disarm" }));

    log.clear();
    deliver(FakeEventMonitor::press(at));
    deliver(FakeEventMonitor::drag(at + QPointF(20, 0))); // passing now
    monitor.cancelCurrentGesture(); // passing: nothing
    EXPECT_EQ(log, (Log { "press 400,300", "disarm" }));
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), pass);

    log.clear();
    openWheel();
    monitor.cancelCurrentGesture();
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), swallow);
    EXPECT_EQ(log, (Log { "press 400,300", "begin", "cancel", "disarm", "disarm" }));
}

TEST_F(MonitorFixture, ADisabledMonitorGivesThePressBackOrCancelsTheWheel)
{
    deliver(FakeEventMonitor::press(at));
    EXPECT_EQ(deliver(FakeEventMonitor::disabled()), pass);
    EXPECT_EQ(events.reenableCount, 1);
    ASSERT_EQ(events.reposted.size(), 1u);
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), pass);
    EXPECT_EQ(log, (Log { "press 400,300", "disarm", "disarm" }));

    log.clear();
    openWheel();
    EXPECT_EQ(deliver(FakeEventMonitor::disabled()), pass);
    EXPECT_EQ(events.reenableCount, 2);
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), swallow);
    EXPECT_EQ(log, (Log { "press 400,300", "begin", "cancel", "disarm", "disarm" }));

    log.clear();
    EXPECT_EQ(deliver(FakeEventMonitor::disabled()), pass); // idle: only re-enabled
    EXPECT_EQ(events.reenableCount, 3);
    EXPECT_EQ(log, (Log { "disarm" }));
}

TEST_F(MonitorFixture, StartAndStop)
{
    EXPECT_TRUE(monitor.start());
    EXPECT_TRUE(events.isRunning());
    EXPECT_EQ(log, (Log { "disarm" })); // start() stops first

    log.clear();
    deliver(FakeEventMonitor::press(at));
    monitor.stop();
    ASSERT_EQ(events.reposted.size(), 1u); // the withheld press is given back
    EXPECT_FALSE(events.isRunning());
    EXPECT_FALSE(monitor.isGestureActive());
    EXPECT_EQ(log, (Log { "press 400,300", "disarm" }));
    EXPECT_EQ(deliver(FakeEventMonitor::press(at)), pass); // no monitor installed

    ASSERT_TRUE(monitor.start());
    log.clear();
    openWheel();
    monitor.stop();
    EXPECT_EQ(log, (Log { "press 400,300", "begin", "cancel", "disarm" }));
    EXPECT_EQ(events.reposted.size(), 1u);

    events.refuseStart = true;
    EXPECT_FALSE(monitor.start());
    EXPECT_FALSE(events.isRunning());
}

TEST_F(MonitorFixture, DestroyingTheMonitorNeverKeepsAPressWithheld)
{
    {
        MouseGestureMonitor second(events, clock);
        ASSERT_TRUE(second.start());
        deliver(FakeEventMonitor::press(at));
        EXPECT_TRUE(events.reposted.empty());
    }
    ASSERT_EQ(events.reposted.size(), 1u);
    EXPECT_EQ(events.reposted[0].type, InputEvent::Type::press);
    EXPECT_FALSE(events.isRunning());
    EXPECT_EQ(deliver(FakeEventMonitor::press(at)), pass);
}

namespace {

class OwnClockFixture : public MonitorFixture {
protected:
    OwnClockFixture()
        : MonitorFixture(false)
    {
    }
    void tickAfter(double seconds)
    {
        hold(seconds);
        monitor.advanceHoldClock();
    }
};

// A clock that the test sets, also backwards.
class SettableClock final : public Platform::Clock {
public:
    Platform::MonotonicTime monotonicNow() const override { return now; }
    QDateTime wallNow() const override { return {}; }
    std::unique_ptr<Platform::Timer> createTimer(std::function<void()>) override { return nullptr; }
    Platform::MonotonicTime now = Platform::MonotonicTime(std::chrono::seconds(100));
};

} // namespace

TEST_F(OwnClockFixture, ProgressFollowsTheClock)
{
    deliver(FakeEventMonitor::press(at));
    hold(1); // no timer of its own: nothing happens until the owner ticks
    EXPECT_TRUE(arms.empty());
    EXPECT_EQ(log, (Log { "press 400,300" }));
    deliver(FakeEventMonitor::release(at));
    log.clear();

    deliver(FakeEventMonitor::press(at));
    tickAfter(0.1);
    EXPECT_TRUE(arms.empty());
    tickAfter(0.3); // 0.4 s: halfway from 0.2 to 0.6
    ASSERT_EQ(arms.size(), 1u);
    EXPECT_DOUBLE_EQ(arms[0], 0.5);
    tickAfter(0.2);
    EXPECT_EQ(arms.back(), 1.0);
    EXPECT_EQ(log.back(), "begin");
    monitor.advanceHoldClock(); // ignored once open
    EXPECT_EQ(arms.size(), 2u);
    deliver(FakeEventMonitor::release(at));

    // A hold no longer than the delay divides by 0.05 and fills at once.
    arms.clear();
    monitor.appearDelay = 0.2;
    monitor.holdDuration = 0.2;
    deliver(FakeEventMonitor::press(at));
    tickAfter(0.19);
    EXPECT_TRUE(arms.empty());
    monitor.holdDuration = 0.3; // the owner may change the timings at any time
    tickAfter(0.02); // 0.21: 0.01 / max(0.1, 0.05)
    ASSERT_EQ(arms.size(), 1u);
    EXPECT_NEAR(arms[0], 0.1, 1e-9);
    monitor.holdDuration = 0.2;
    tickAfter(0.01); // 0.22: 0.02 / 0.05
    EXPECT_NEAR(arms[1], 0.4, 1e-9);
}

TEST(MouseGestureMonitor, AClockRunningBackwardsNeverGivesNegativeProgress)
{
    FakeEventMonitor events;
    SettableClock clock;
    MouseGestureMonitor monitor(events, clock, false);
    std::vector<double> arms;
    monitor.appearDelay = 0;
    monitor.onArm = [&](double p) { arms.push_back(p); };
    ASSERT_TRUE(monitor.start());
    events.deliver(FakeEventMonitor::press(at));
    clock.now -= std::chrono::seconds(5);
    monitor.advanceHoldClock();
    ASSERT_EQ(arms.size(), 1u);
    EXPECT_EQ(arms[0], 0.0);
}

// Given a press check, the monitor hands the session monitor's thread what it decides presses by
// and keeps it current; the press arrives decided, and the slow half of the check may give it
// back later.
TEST_F(MonitorFixture, TheSessionMonitorsThreadDecidesPressesByWhatTheMainThreadKeepsCurrent)
{
    bool armable = true;
    bool yields = false;
    std::function<void()> yieldLater;
    int shouldYieldAsked = 0;
    monitor.canArm = [&] { return armable; };
    monitor.shouldYield = [&](QPointF, Platform::MonotonicTime) { return ++shouldYieldAsked, true; };
    monitor.makePressCheck = [&] {
        const bool now = yields;
        return [now, &yieldLater](QPointF, std::function<void()> later) {
            yieldLater = std::move(later);
            return now;
        };
    };
    ASSERT_TRUE(monitor.start());
    log.clear();
    ASSERT_TRUE(events.pressDecision);
    EXPECT_TRUE(events.pressDecision->mayArm);

    // Held by the thread: the main thread's own (slow) checks are not asked again.
    EXPECT_EQ(events.deliverPress(FakeEventMonitor::press(at)), swallow);
    EXPECT_EQ(shouldYieldAsked, 0);
    hold(0.7);
    EXPECT_EQ(log, (Log { "press 400,300", "begin" }));
    deliver(FakeEventMonitor::release(at));
    log.clear();

    // The slow half of the check found a control under the press: the ring never completes.
    EXPECT_EQ(events.deliverPress(FakeEventMonitor::press(at)), swallow);
    ASSERT_TRUE(yieldLater);
    yieldLater();
    hold(1);
    EXPECT_EQ(log, (Log { "press 400,300", "disarm" }));
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), pass);
    events.pressDecided = false;
    log.clear();

    // A change of what the press is decided by reaches the thread when the owner hands it on.
    armable = false;
    yields = true;
    hold(0.3);
    monitor.refreshPressDecision();
    EXPECT_FALSE(events.pressDecision->mayArm);
    armable = true;
    monitor.refreshPressDecision();
    EXPECT_EQ(events.deliverPress(FakeEventMonitor::press(at)), pass) << "the thread left it to the system";
    EXPECT_EQ(deliver(FakeEventMonitor::release(at)), pass);

    // Held by the thread, but the main thread learnt meanwhile that no gesture may start: the
    // press is given back, late but whole.
    yields = false;
    monitor.refreshPressDecision();
    armable = false;
    EXPECT_EQ(events.deliverPress(FakeEventMonitor::press(at)), pass);
    EXPECT_TRUE(log.empty());
}

// The decision is handed on when what it depends on changes, never on a timer: a program at rest
// is not woken for it.
TEST_F(MonitorFixture, AtRestThePressDecisionIsNotMadeAgain)
{
    int made = 0;
    monitor.makePressCheck = [&] {
        ++made;
        return [](QPointF, std::function<void()>) { return false; };
    };
    ASSERT_TRUE(monitor.start());
    const int atStart = made;
    EXPECT_GE(atStart, 1);
    hold(60);
    EXPECT_EQ(made, atStart);
}
