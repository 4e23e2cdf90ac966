#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/SystemClock.h"
#include "support/TestSupport.h"

#include <vector>

using namespace std::chrono_literals;
using Platform::ManualClock;

TEST(ManualClock, TimersFireOnlyWhenTimeIsAdvancedAndInDeadlineOrder)
{
    ManualClock clock;
    std::vector<QString> fired;
    auto late = clock.singleShot(300ms, [&] { fired.push_back("late"); });
    auto early = clock.singleShot(100ms, [&] { fired.push_back("early"); });
    auto tick = clock.repeating(250ms, [&] { fired.push_back("tick"); });

    EXPECT_TRUE(fired.empty());
    clock.advance(99ms);
    EXPECT_TRUE(fired.empty());
    clock.advance(1ms);
    EXPECT_EQ(fired, (std::vector<QString>{"early"}));
    clock.advance(500ms);
    EXPECT_EQ(fired, (std::vector<QString>{"early", "tick", "late", "tick"}));
    EXPECT_FALSE(early->isActive());
    EXPECT_TRUE(tick->isActive());
}

TEST(ManualClock, StoppedOrDestroyedTimersNeverFireAndCallbacksMayRestartThemselves)
{
    ManualClock clock;
    int stoppedFires = 0;
    int destroyedFires = 0;
    auto stopped = clock.singleShot(10ms, [&] { ++stoppedFires; });
    auto destroyed = clock.singleShot(10ms, [&] { ++destroyedFires; });
    stopped->stop();
    destroyed.reset();

    // A callback that restarts its own timer (a retry loop) sees the clock at its deadline.
    std::vector<Platform::MonotonicTime> seen;
    std::unique_ptr<Platform::Timer> retry;
    retry = clock.createTimer([&] {
        seen.push_back(clock.monotonicNow());
        if (seen.size() < 3)
            retry->start(1s);
    });
    const auto start = clock.monotonicNow();
    retry->start(1s);
    clock.advance(10s);

    EXPECT_EQ(stoppedFires, 0);
    EXPECT_EQ(destroyedFires, 0);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2] - start, 3s);
    EXPECT_EQ(clock.monotonicNow() - start, 10s);
}

TEST(ManualClock, WallTimeFollowsMonotonicTimeAndCanBeSet)
{
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC));
    clock.advanceSeconds(90);
    EXPECT_EQ(clock.wallNow(), QDateTime(QDate(2026, 3, 1), QTime(12, 1, 30), Qt::UTC));
    const auto mono = clock.monotonicNow();
    clock.setWallNow(QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC));
    EXPECT_EQ(clock.monotonicNow(), mono);
    clock.advanceSeconds(1);
    EXPECT_EQ(clock.wallNow(), QDateTime(QDate(2025, 1, 1), QTime(0, 0, 1), Qt::UTC));
}

TEST(SystemClock, SingleShotFiresThroughTheEventLoop)
{
    Platform::SystemClock clock;
    bool fired = false;
    const auto before = clock.monotonicNow();
    auto timer = clock.singleShot(20ms, [&] { fired = true; });
    EXPECT_FALSE(fired);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return fired; }));
    EXPECT_GE(clock.monotonicNow() - before, 20ms);
}
