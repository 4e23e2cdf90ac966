/*
 * Checks how SettingsStore divides its values between the program's own defaults and a suite
 * shared with other programs, and how changes to the shared ones travel. A setter stores its value
 * at once and, for a shared setting, starts a delay on the clock; when that runs out, one
 * announcement is posted. An announcement from elsewhere makes the store reload from the suite
 * without announcing anything itself. The clock is advanced by hand, while remote posts are waited
 * for through the event loop; the last test uses the session bus, the system clock and a second
 * process.
 */
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/Linux/SystemClock.h"
#include "SettingsStoreFixture.h"
#include "support/LogCapture.h"

#include <QProcess>
#include <QSignalSpy>

using FamilySettingsTest = SettingsStoreFixture;

namespace {
constexpr auto k50ms = std::chrono::milliseconds(50);
constexpr auto k10ms = std::chrono::milliseconds(10);
} // namespace

TEST_F(FamilySettingsTest, ABurstOfSharedChangesIsAnnouncedOnceAfterTheLastWithTheSuiteOnDisk)
{
    auto store = open();
    double seenOnDisk = 0;
    // Reads the suite from disk at the moment of the announcement. Other programs reload when they
    // hear it, so the value has to be saved before the post.
    QObject::connect(&notifier, &Platform::Notifier::familyChanged,
        [&] { seenOnDisk = suiteOnDisk()->doubleValue(QStringLiteral("family.wheelSize")).value_or(0); });

    store->setWheelSize(230);
    clock.advance(k50ms);
    store->setWheelSize(250);
    clock.advance(k50ms);
    // Each change restarts the delay. This last one comes at 100 ms, nothing is posted up to 210
    // ms, and the post follows by 220 ms. A delay counted from the first change would already have
    // ended at 120 ms.
    store->setWheelSize(270);
    // The value is in the suite at once; only the announcement waits.
    EXPECT_EQ(suite.doubleValue(QStringLiteral("family.wheelSize")), 270);
    clock.advance(std::chrono::milliseconds(110));
    EXPECT_EQ(notifier.postCount, 0);
    clock.advance(k10ms);
    EXPECT_EQ(notifier.postCount, 1);
    EXPECT_EQ(seenOnDisk, 270);
    clock.advanceSeconds(1);
    EXPECT_EQ(notifier.postCount, 1);

    // Choosing the centre action writes two shared settings: one announcement.
    store->setPreferredAction(HoldAction::screenshot);
    store->setCenterRelease(CenterRelease::preferred);
    clock.advanceSeconds(1);
    EXPECT_EQ(notifier.postCount, 2);
}

TEST_F(FamilySettingsTest, ProgramSettingsUnderTheFamilyPrefixAreNeverAnnounced)
{
    auto store = open();
    // These keys carry the family prefix but belong to this program, so the prefix alone does not
    // make a setting shared.
    store->setPasteOnStop(false);
    store->setOutboxArchiveAfter(600);
    store->setLiveWords(LiveWordsMode::off);
    store->setVisibleThoughts(7);
    clock.advanceSeconds(1);
    EXPECT_EQ(notifier.postCount, 0);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("family.pasteOnStop")), false);
    EXPECT_FALSE(suite.contains(QStringLiteral("family.pasteOnStop")));
}

TEST_F(FamilySettingsTest, AStoreGoneBeforeItsAnnouncementAnnouncesNothing)
{
    auto store = open();
    store->setDeadZone(30);
    // Destroying the store also drops its pending announcement, although the clock then runs well
    // past the delay.
    store.reset();
    clock.advanceSeconds(1);
    EXPECT_EQ(notifier.postCount, 0);
}

TEST_F(FamilySettingsTest, AnotherProgramsHoldSpeedIsReloadedWithItsEffectsButNotWrittenBack)
{
    auto store = open();
    // A separate view of the same suite file, synced to disk, stands for the other program.
    auto other = suiteOnDisk();
    other->setValue(QStringLiteral("family.holdSpeed"), 1.5);
    ASSERT_TRUE(other->sync());

    QSignalSpy speed(store.get(), &SettingsStore::holdSpeedChanged);
    notifier.simulateRemotePost();
    ASSERT_TRUE(TestSupport::waitForSignals(speed));
    EXPECT_EQ(store->holdSpeed(), 1.5);
    // The ring times scale with the speed: a delay of 0.2 at speed 1 becomes 0.2 * 1.5 = 0.3. The
    // hold duration is their sum and goes into the program's own defaults.
    EXPECT_DOUBLE_EQ(store->ringDelay(), 0.3);
    EXPECT_DOUBLE_EQ(store->ringFill(), 0.6);
    EXPECT_EQ(store->holdDuration(), store->ringDelay() + store->ringFill());
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("holdDuration")), store->holdDuration());
    // The reloaded ring times are not written into the suite, and nothing is announced.
    EXPECT_FALSE(suite.contains(QStringLiteral("family.ringDelay")));
    // No timer is running, so no announcement is waiting to be posted.
    EXPECT_EQ(clock.activeTimerCount(), 0);
    clock.advanceSeconds(1);
    EXPECT_EQ(notifier.postCount, 0);
}

TEST_F(FamilySettingsTest, AnAnnouncementThatBringsNothingNewChangesNothing)
{
    auto store = open();
    store->setWheelSize(260);
    store->setSound(HoldSound::off);
    clock.advanceSeconds(1);
    ASSERT_EQ(notifier.postCount, 1);
    TestSupport::drainEvents(); // our own announcement comes back to us

    // Created after our own announcement has come back, so it counts only what the remote post
    // causes.
    QSignalSpy changed(store.get(), &SettingsStore::changed);
    notifier.simulateRemotePost();
    TestSupport::drainEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(clock.activeTimerCount(), 0);
    // Answering an announcement with another would let two programs keep each other posting
    // without end.
    EXPECT_EQ(notifier.postCount, 1);
}

TEST_F(FamilySettingsTest, TheOldProgramCopyOfTheSoundServesOnlyTheStart)
{
    defaults.setValue(QStringLiteral("family.sound"), QStringLiteral("off"));
    // With the version set, the old value stays in the program's defaults and the suite has none.
    suite.setValue(QStringLiteral("schemaVersion"), 1); // so the migration does not copy it
    auto store = open();
    EXPECT_EQ(store->sound(), HoldSound::off);
    notifier.simulateRemotePost();
    // A reload looks at the suite alone. It holds no sound, so the store falls back to the
    // default, soft.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->sound() == HoldSound::soft; }));
}

TEST_F(FamilySettingsTest, TheSuiteMigrationCopiesOldSharedValuesOnceAndNeverRemovesThem)
{
    // Three old values, but the blur already exists in the suite and is left alone, so the log
    // reports two moved.
    defaults.setValue(QStringLiteral("family.wheelSize"), 270);
    defaults.setValue(QStringLiteral("family.ringDelay"), 0.3);
    defaults.setValue(QStringLiteral("family.glassBlur"), 10);
    suite.setValue(QStringLiteral("family.glassBlur"), 20); // the suite's own value wins
    {
        TestSupport::LogCapture log;
        auto store = open();
        EXPECT_TRUE(log.contains(QStringLiteral("Moved 2 shared settings into the family suite")));
        EXPECT_EQ(suite.doubleValue(QStringLiteral("family.wheelSize")), 270);
        EXPECT_EQ(store->wheelSize(), 270);
        EXPECT_EQ(suite.doubleValue(QStringLiteral("family.ringDelay")), 0.3);
        EXPECT_EQ(store->ringDelay(), 0.2) << "ring times were read before the migration";
        EXPECT_EQ(store->glassBlur(), 20);
        EXPECT_EQ(suite.intValue(QStringLiteral("schemaVersion")), 1);
        // The old values are copied, not moved away, whatever the log line says.
        EXPECT_TRUE(defaults.contains(QStringLiteral("family.wheelSize")));
        EXPECT_EQ(notifier.postCount, 0);
    }
    // It runs once: a value that turns up in the program's defaults later stays there.
    defaults.setValue(QStringLiteral("family.deadZone"), 44);
    auto again = open();
    // The copied delay takes effect at the second opening, while the late dead zone of 44 is
    // ignored because the suite's version already says 1.
    EXPECT_EQ(again->ringDelay(), 0.3);
    EXPECT_EQ(again->deadZone(), 20);
    EXPECT_FALSE(suite.contains(QStringLiteral("family.deadZone")));
}

TEST_F(FamilySettingsTest, ThePrimaryDefaultMigrationRunsOnceAndKeepsASpeedSetByAnother)
{
    defaults.setValue(QStringLiteral("triggerButton"), 2);
    defaults.setValue(QStringLiteral("holdDuration"), 1.4);
    suite.setValue(QStringLiteral("family.holdSpeed"), 1.25);
    {
        auto store = open();
        // The old button 2 is replaced by 0 the first time, and the flag checked below records
        // that this was done.
        EXPECT_EQ(store->triggerButton(), 0);
        EXPECT_EQ(store->holdSpeed(), 1.25);
        EXPECT_EQ(defaults.boolValue(QStringLiteral("primaryFamilyDefaultV03")), true);
        // Chosen after the migration, so the next opening must keep it. Without the flag it would
        // be reset to 0 again.
        store->setTriggerButton(2);
    }
    auto again = open();
    EXPECT_EQ(again->triggerButton(), 2);
}

TEST_F(FamilySettingsTest, WithoutASuiteTheSharedKeysLiveInTheProgramsDefaultsAndAreStillAnnounced)
{
    auto store = open(/*withSuite=*/false);
    // The version that marks the migration as done also goes into the program's defaults when
    // there is no suite.
    EXPECT_EQ(defaults.intValue(QStringLiteral("schemaVersion")), 1);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("family.holdSpeed")), 1.0);
    store->setReachDistance(240);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("family.reachDistance")), 240);
    // The fixture still has a suite, but the store was not given it, so it must stay untouched.
    EXPECT_FALSE(suite.contains(QStringLiteral("family.reachDistance")));
    clock.advanceSeconds(1);
    EXPECT_EQ(notifier.postCount, 1);
}

TEST_F(FamilySettingsTest, OpenAtLoginRecordsTheChoiceAndIsIgnoredWhileBusy)
{
    auto store = open();
    // The store reads the login item's state once it is running.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store->loginItem()->hasStatus(); }));
    EXPECT_FALSE(store->loginItem()->enabled());

    QSignalSpy forwarded(store.get(), &SettingsStore::loginItemChanged);
    bool finished = false;
    store->setLaunchAtLogin(true, [&] { finished = true; });
    // The choice is recorded as soon as it is made, before the login item has finished changing.
    EXPECT_EQ(defaults.boolValue(QStringLiteral("loginExplicitChoice")), true);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished; }));
    EXPECT_TRUE(store->loginItem()->enabled());
    EXPECT_GT(forwarded.count(), 0);

    // Holding the backend keeps the refresh from finishing, so the login item stays busy for the
    // next call.
    loginItems->hold();
    store->loginItem()->perform(LoginItemBackend::Operation::refresh());
    finished = false;
    store->setLaunchAtLogin(false, [&] { finished = true; });
    // A call made while busy finishes before it returns, so a caller waiting for its completion is
    // not stuck.
    EXPECT_TRUE(finished);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("loginExplicitChoice")), true) << "busy: nothing written";
    loginItems->release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->loginItem()->busy(); }));
    // The ignored request was dropped, not queued: nothing is unregistered once the backend is
    // free.
    EXPECT_EQ(loginItems->unregisterCalls(), 0);
}

TEST_F(FamilySettingsTest, AChangeInOneProcessReachesAnotherAfterTheAnnouncement)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    Platform::DBusNotifier bus;
    ASSERT_TRUE(bus.isConnected());
    Platform::SystemClock systemClock;
    SettingsStore store({ .defaults = defaults,
        .standardDefaults = standard,
        .familyDefaults = &suite,
        .notifier = bus,
        .clock = systemClock });
    // The starting value differs from the one the peer sets, so seeing 275 proves that the change
    // arrived.
    ASSERT_EQ(store.wheelSize(), 210);

    QProcess peer;
    // The peer gets the same settings folder, so both processes work on the same files and the bus
    // merely tells this one to reload.
    peer.start(TestSupport::siblingProgram(QStringLiteral("quillvox_test_peer")),
        { QStringLiteral("set-wheel-size"), dir.file(QStringLiteral("app")), QStringLiteral("275") });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return store.wheelSize() == 275; }, std::chrono::seconds(10)))
        << peer.readAllStandardError().toStdString();
    ASSERT_TRUE(peer.waitForFinished(10000));
    EXPECT_EQ(peer.exitCode(), 0);
    // Received, not re-announced: the value came from the suite.
    EXPECT_EQ(store.wheelSize(), 275);
}
