// The update-menu wrapper over a scripted updater: the busy rule for checks, the titles of the
// update items, and a relaunch held back while the program is busy.
#include "Family/FamilyUpdater.h"

#include "Platform/Fake/FakeUpdater.h"
#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

namespace {

// The lambda reads `busy` through `this` each time the wrapper asks, so a test changes the answer
// just by setting the field. The wrapper is declared last, so it is built after the fake updater
// and clock it is given and destroyed before them.
class FamilyUpdaterTest : public ::testing::Test {
protected:
    Platform::FakeUpdater framework;
    Platform::ManualClock clock;
    bool busy = false;
    std::unique_ptr<FamilyUpdater> updater
        = std::make_unique<FamilyUpdater>([this] { return busy; }, framework, clock);
};

TEST_F(FamilyUpdaterTest, ACheckDuringAGestureIsRefusedWithTheReason)
{
    updater->controller().checkForUpdates();
    EXPECT_EQ(framework.delegate, updater.get()) << "the controller answers to the wrapper";
    busy = true;
    framework.check();
    busy = false;
    framework.check();
    ASSERT_EQ(framework.refusals.size(), 1);
    EXPECT_EQ(framework.refusals.first().domain, QStringLiteral("TovrenFamily.Update"));
    EXPECT_EQ(framework.refusals.first().code, 1);
    EXPECT_EQ(framework.refusals.first().message,
        QStringLiteral("Finish your current action, then check for updates."));
    // One run comes from `checkForUpdates()` while free and one from the second `check()`. The
    // check made while busy adds a refusal but no run.
    EXPECT_EQ(framework.checksRun, 2);
    EXPECT_TRUE(updater->supportsGentleScheduledUpdateReminders());
}

TEST_F(FamilyUpdaterTest, ItemsSayAnUpdateIsAvailableWhileOneIsOffered)
{
    QAction item(FamilyUpdater::checkTitle());
    updater->updateMenuItems.append(&item);
    updater->controller();
    framework.offer(QStringLiteral("2.0"));
    EXPECT_EQ(item.text(), QStringLiteral("Check for Updates\u2026")) << "retitled later, on the main thread";
    TestSupport::drainEvents();
    EXPECT_EQ(item.text(), QStringLiteral("Update available\u2026"));

    // An item added during the offer keeps its title until the next notice.
    QAction late(QStringLiteral("Check for Updates\u2026"));
    updater->updateMenuItems.append(&late);
    TestSupport::drainEvents();
    EXPECT_EQ(late.text(), QStringLiteral("Check for Updates\u2026"));

    framework.finishSession();
    TestSupport::drainEvents();
    EXPECT_EQ(item.text(), QStringLiteral("Check for Updates\u2026"));

    // A notice whose wrapper is gone before it runs changes nothing.
    framework.offer(QStringLiteral("2.1"));
    // The fake must drop its delegate before the wrapper is destroyed, or it would keep a dangling
    // pointer. The offer of 2.1 was made just before, so its retitling is still queued when the
    // wrapper goes.
    framework.setDelegate(nullptr);
    updater.reset();
    TestSupport::drainEvents();
    EXPECT_EQ(item.text(), QStringLiteral("Check for Updates\u2026"));
}

TEST_F(FamilyUpdaterTest, ARelaunchWaitsUntilTheProgramIsFreeAndHappensOnce)
{
    updater->controller();
    EXPECT_FALSE(framework.installed()) << "not busy: relaunch at once";
    EXPECT_EQ(framework.relaunches, 1);

    busy = true;
    // `installed()` returns true when the relaunch is held back and false when it is not, as in
    // the call above.
    EXPECT_TRUE(framework.installed());
    clock.advanceSeconds(10);
    EXPECT_EQ(framework.relaunches, 1) << "held back for as long as the program is busy";
    busy = false;
    // Clearing `busy` relaunches nothing by itself; the clock has to move. After 0.24 s the count
    // is still 1, and the next 0.01 s completes the 250 ms.
    clock.advanceSeconds(0.24);
    EXPECT_EQ(framework.relaunches, 1);
    clock.advanceSeconds(0.01);
    EXPECT_EQ(framework.relaunches, 2) << "within 250 ms of the program becoming free";
    clock.advanceSeconds(5);
    EXPECT_EQ(framework.relaunches, 2) << "exactly once";
}

TEST_F(FamilyUpdaterTest, AHeldRelaunchStillHappensOnceWhenTheWrapperGoes)
{
    updater->controller();
    busy = true;
    EXPECT_TRUE(framework.installed());
    framework.setDelegate(nullptr);
    updater.reset();
    // Destroying the wrapper does not relaunch on the spot: the held relaunch arrives through the
    // event loop. Advancing the clock afterwards shows that no timer delivers it a second time.
    EXPECT_EQ(framework.relaunches, 0);
    TestSupport::drainEvents();
    EXPECT_EQ(framework.relaunches, 1);
    clock.advanceSeconds(1);
    EXPECT_EQ(framework.relaunches, 1);
}

} // namespace
