/*
 * Exercises the settings store through its getters, setters and change signals, and looks at the
 * same values in the storage beneath. Settings are spread over the program's defaults, a standard
 * domain and a family suite. Tests put raw values in before a store is opened, because opening
 * corrects some of them and writes them back; a later open stands for the next start. The last
 * test uses a small disk that can be filled, to follow a change from a refused save to a
 * successful one.
 */
#include "SettingsStoreFixture.h"
#include "support/LogCapture.h"
#include "support/TinyDisk.h"

#include <QFile>
#include <QSignalSpy>

using SettingsStoreTest = SettingsStoreFixture;

TEST_F(SettingsStoreTest, AFreshUserReadsEveryDefault)
{
    // Declared before the store so that it also catches what is logged while the store starts.
    TestSupport::LogCapture log;
    auto store = open();
    EXPECT_TRUE(store->muteWhileRecording());
    EXPECT_FALSE(store->isPaused());
    EXPECT_FALSE(store->showInDock());
    EXPECT_TRUE(store->showInMenuBar());
    EXPECT_EQ(store->recordingShortcut(), std::nullopt);
    EXPECT_EQ(store->triggerButton(), 0);
    EXPECT_EQ(store->retainAudioDays(), 30);
    EXPECT_TRUE(store->pasteOnStop());
    EXPECT_EQ(store->liveWords(), LiveWordsMode::expand);
    EXPECT_EQ(store->outboxArchiveAfter(), 300);
    EXPECT_EQ(store->visibleThoughts(), 3);
    EXPECT_FALSE(store->copyOnStop());
    EXPECT_TRUE(store->showIdleRecorder());
    EXPECT_FALSE(store->neverShowThoughtsButton());
    EXPECT_TRUE(store->alwaysShowThoughtsButton());
    EXPECT_EQ(store->thoughtsButtonVisibility(), QStringLiteral("always"));
    EXPECT_EQ(store->centerRelease(), CenterRelease::lastUsed);
    EXPECT_EQ(store->preferredAction(), HoldAction::voice);
    EXPECT_EQ(store->holdSpeed(), 1.0);
    EXPECT_EQ(store->ringDelay(), 0.2);
    EXPECT_EQ(store->ringFill(), 0.4);
    // In doubles 0.2 + 0.4 is 0.6000000000000001, so a literal 0.6 would fail this exact
    // comparison.
    EXPECT_EQ(store->holdDuration(), 0.2 + 0.4); // the sum exactly, not 0.6
    EXPECT_EQ(store->sound(), HoldSound::soft);
    EXPECT_EQ(store->wheelSize(), 210);
    EXPECT_EQ(store->glassBlur(), 35);
    EXPECT_EQ(store->stillnessTolerance(), 8);
    EXPECT_EQ(store->deadZone(), 20);
    EXPECT_EQ(store->reach(), HoldReach::limited);
    EXPECT_EQ(store->reachDistance(), 180);
    EXPECT_TRUE(store->yieldToSystemHolds());
    EXPECT_EQ(store->shortcutError(), std::nullopt);
    EXPECT_FALSE(store->isCapturingShortcut());

    // What the first start leaves behind.
    EXPECT_EQ(defaults.intValue(QStringLiteral("triggerButton")), 0);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("holdDuration")), 0.2 + 0.4);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("primaryFamilyDefaultV03")), true);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("family.outboxArchiveAfter")), 300);
    EXPECT_EQ(suite.doubleValue(QStringLiteral("family.holdSpeed")), 1.0);
    EXPECT_EQ(suite.intValue(QStringLiteral("schemaVersion")), 1);
    EXPECT_EQ(notifier.postCount, 0) << "starting announces nothing";
    EXPECT_FALSE(log.contains(QStringLiteral("Moved"))) << "a fresh install has nothing to move";
}

// Values of the wrong type or with an unknown raw value have to fall back to the setting's own
// default. Three entries are readable on purpose: 0 for pasteOnStop, 12 for glassBlur and crisp
// for sound. They differ from the defaults true, 35 and soft, so a store that ignored its storage
// would fail too.
TEST_F(SettingsStoreTest, AStoredValueOfTheWrongKindReadsAsTheDefault)
{
    const auto put = [](Platform::TypedSettings& s, const char* key, const QVariant& v) {
        s.setValue(QString::fromLatin1(key), v);
    };
    put(defaults, "muteWhileRecording", QStringLiteral("no")); // text is not a Bool here
    put(defaults, "showInMenuBar", 2); // nor a number other than 0 or 1
    put(defaults, "triggerButton", QStringLiteral("1"));
    // A fraction is not cut to 2 days; the setting reads 30.
    put(defaults, "retainAudioDays", 2.5);
    put(defaults, "family.pasteOnStop", 0); // but 0 is exactly false
    put(defaults, "family.liveWords", 3);
    put(defaults, "family.visibleThoughts", true);
    // This flag is strict: the text false does not turn it off, and it reads true.
    put(standard, "flow.showIdleRecorder", QStringLiteral("false"));
    put(suite, "family.wheelSize", QStringLiteral("300"));
    put(suite, "family.glassBlur", 12); // an integer reads as a double
    put(suite, "family.yieldToSystemHolds", QStringLiteral("no"));
    put(suite, "family.reach", QStringLiteral("Unlimited")); // raw values are case-sensitive
    put(suite, "family.preferredAction", QStringLiteral("Recents"));
    put(suite, "family.centerRelease", QStringLiteral("always"));
    put(suite, "family.sound", QStringLiteral("crisp"));
    put(suite, "family.deadZone", QVariantList { 1, 2 });

    auto store = open();
    EXPECT_TRUE(store->muteWhileRecording());
    EXPECT_TRUE(store->showInMenuBar());
    EXPECT_EQ(store->triggerButton(), 0);
    EXPECT_EQ(store->retainAudioDays(), 30);
    EXPECT_FALSE(store->pasteOnStop());
    EXPECT_EQ(store->liveWords(), LiveWordsMode::expand);
    EXPECT_EQ(store->visibleThoughts(), 3);
    EXPECT_TRUE(store->showIdleRecorder());
    EXPECT_EQ(store->wheelSize(), 210);
    EXPECT_EQ(store->glassBlur(), 12);
    EXPECT_TRUE(store->yieldToSystemHolds());
    EXPECT_EQ(store->reach(), HoldReach::limited);
    EXPECT_EQ(store->preferredAction(), HoldAction::voice);
    EXPECT_EQ(store->centerRelease(), CenterRelease::lastUsed);
    EXPECT_EQ(store->sound(), HoldSound::crisp);
    EXPECT_EQ(store->deadZone(), 20);
    // A value read as its default stays stored until it is next written.
    EXPECT_EQ(suite.stringValue(QStringLiteral("family.wheelSize")), QStringLiteral("300"));
}

TEST_F(SettingsStoreTest, FourOldFlagsAcceptTheLenientBooleans)
{
    struct Case {
        QVariant stored;
        bool reads;
    };
    // The text with a space, a plus sign and leading zeros still reads true, since 7 is not zero.
    // An invalid QVariant stands for a key that is absent, which reads false.
    const Case cases[] = {
        { QVariant(), false },
        { true, true },
        { QStringLiteral("YES"), true },
        { QStringLiteral("true"), true },
        { QStringLiteral(" +007"), true },
        { QStringLiteral("no"), false },
        { QStringLiteral("0"), false },
        { 2, true },
        { 0.0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Fresh files for each case, so that no flag stored by an earlier one is read.
        TestSupport::TempDir other;
        Platform::TypedSettings app(
            QStringLiteral("com.larkwen.quillvox"), other.file(QStringLiteral("app")));
        Platform::TypedSettings standardDomain(
            QStringLiteral("com.larkwen.quillvox"), other.file(QStringLiteral("std")));
        if (c.stored.isValid()) {
            app.setValue(QStringLiteral("isPaused"), c.stored);
            app.setValue(QStringLiteral("showInDock"), c.stored);
            standardDomain.setValue(QStringLiteral("flow.copyOnStop"), c.stored);
            standardDomain.setValue(QStringLiteral("flow.neverShowThoughtsButton"), c.stored);
        }
        SettingsStore store(
            { .defaults = app, .standardDefaults = standardDomain, .notifier = notifier, .clock = clock });
        EXPECT_EQ(store.isPaused(), c.reads);
        EXPECT_EQ(store.showInDock(), c.reads);
        EXPECT_EQ(store.copyOnStop(), c.reads);
        EXPECT_EQ(store.neverShowThoughtsButton(), c.reads);
    }
}

// The numbers 0, 60 and 600 are kept, while the others here become 300 rather than the nearest
// choice, so 90 does not turn into 60. The type counts too: the number 60.0 is kept but the text
// 60 becomes 300. The result replaces the stored value, so a wrong one is gone after one start.
TEST_F(SettingsStoreTest, TheOutboxTimeIsCorrectedAndWrittenBackAtStart)
{
    struct Case {
        QVariant stored;
        double reads;
    };
    const Case cases[] = {
        { 360, 300 },
        { 600, 600 },
        { 90, 300 },
        { QStringLiteral("60"), 300 },
        { 0, 0 },
        { QVariant(), 300 },
        { 60.0, 60 },
        { 180.5, 300 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // The cases share one settings object, and the case before the absent one leaves 0 behind.
        // Without the removal the absent case would read that 0 instead of 300.
        if (c.stored.isValid())
            defaults.setValue(QStringLiteral("family.outboxArchiveAfter"), c.stored);
        else
            defaults.remove(QStringLiteral("family.outboxArchiveAfter"));
        auto store = open();
        EXPECT_EQ(store->outboxArchiveAfter(), c.reads);
        EXPECT_EQ(defaults.doubleValue(QStringLiteral("family.outboxArchiveAfter")), c.reads);
    }
}

// With no ring times stored, both are the defaults multiplied by the hold speed: at 1.5 the delay
// is 0.2 * 1.5 = 0.3 and the fill 0.4 * 1.5 = 0.6. The hold duration is the sum of the two, and a
// copy of it is kept in the program's defaults.
TEST_F(SettingsStoreTest, MissingRingTimesFollowTheHoldSpeed)
{
    suite.setValue(QStringLiteral("family.holdSpeed"), 1.5);
    auto store = open();
    EXPECT_DOUBLE_EQ(store->ringDelay(), 0.3);
    EXPECT_DOUBLE_EQ(store->ringFill(), 0.6);
    EXPECT_EQ(store->holdDuration(), store->ringDelay() + store->ringFill());
    EXPECT_DOUBLE_EQ(store->holdDuration(), 0.9);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("holdDuration")), store->holdDuration());

    QSignalSpy duration(store.get(), &SettingsStore::holdDurationChanged);
    store->setHoldSpeed(2.0);
    // Both parts move with the speed: 0.2 * 2 + 0.4 * 2 = 1.2.
    EXPECT_DOUBLE_EQ(store->holdDuration(), 1.2);
    store->setRingFill(0.5);
    EXPECT_EQ(store->holdDuration(), store->ringDelay() + 0.5);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("holdDuration")), store->holdDuration());
    // One signal for each setter, although the change of speed moved two parts at once.
    EXPECT_EQ(duration.count(), 2);
}

TEST_F(SettingsStoreTest, TheShortcutIsStoredAsItsJsonAndUnreadableDataIsLeftInPlace)
{
    // This is well-formed JSON, but a key code alone is not a whole shortcut, so the getter
    // reports none. The bytes must survive that reading and stay until a new shortcut is set.
    defaults.setValue(QStringLiteral("recordingShortcut"), QByteArray("{\"keyCode\":49}"));
    {
        auto store = open();
        EXPECT_EQ(store->recordingShortcut(), std::nullopt);
        EXPECT_EQ(defaults.dataValue(QStringLiteral("recordingShortcut")), QByteArray("{\"keyCode\":49}"));

        QSignalSpy spy(store.get(), &SettingsStore::recordingShortcutChanged);
        store->setRecordingShortcut(RecordingShortcut { 49, 0x300, QStringLiteral("Space") });
        EXPECT_EQ(spy.count(), 1);
    }
    auto reopened = open();
    EXPECT_EQ(reopened->recordingShortcut(), (RecordingShortcut { 49, 0x300, QStringLiteral("Space") }));
    reopened->setRecordingShortcut(std::nullopt);
    // Clearing removes the key instead of storing an empty value, so the next start finds nothing
    // to decode.
    EXPECT_FALSE(defaults.contains(QStringLiteral("recordingShortcut")));
}

TEST_F(SettingsStoreTest, ThoughtsButtonVisibilityFollowsItsTwoFlags)
{
    // With the welcome marked as seen the always flag starts out false, where a fresh user gets
    // true, so the visibility begins at smart.
    standard.setValue(QStringLiteral("hasSeenWelcomeV02"), true);
    auto store = open();
    EXPECT_FALSE(store->alwaysShowThoughtsButton());
    EXPECT_EQ(store->thoughtsButtonVisibility(), QStringLiteral("smart"));

    QSignalSpy visibility(store.get(), &SettingsStore::thoughtsButtonVisibilityChanged);
    store->setAlwaysShowThoughtsButton(true);
    EXPECT_EQ(store->thoughtsButtonVisibility(), QStringLiteral("always"));
    store->setNeverShowThoughtsButton(true);
    EXPECT_EQ(store->thoughtsButtonVisibility(), QStringLiteral("never"));
    store->setAlwaysShowThoughtsButton(false); // "never" wins whatever the other flag says
    EXPECT_EQ(store->thoughtsButtonVisibility(), QStringLiteral("never"));
    // Smart to always and always to never make two signals; the third setter leaves the visibility
    // as it was, so it stays silent.
    EXPECT_EQ(visibility.count(), 2);
}

TEST_F(SettingsStoreTest, EachSettingWritesThroughToItsOwnPlace)
{
    auto store = open();
    // The values set here differ from their defaults, so a write that got lost would show up as
    // the default after reopening.
    store->setCopyOnStop(true);
    store->setShowIdleRecorder(false);
    store->setMuteWhileRecording(false);
    store->setLiveWords(LiveWordsMode::line);
    store->setVisibleThoughts(5);
    store->setCenterRelease(CenterRelease::preferred);
    store->setReach(HoldReach::icons);
    store->setYieldToSystemHolds(false);

    // The "flow." keys live in the standard domain even when the store runs over another one.
    EXPECT_EQ(standard.boolValue(QStringLiteral("flow.copyOnStop")), true);
    EXPECT_EQ(standard.boolValue(QStringLiteral("flow.showIdleRecorder")), false);
    EXPECT_FALSE(defaults.contains(QStringLiteral("flow.copyOnStop")));
    EXPECT_EQ(defaults.boolValue(QStringLiteral("muteWhileRecording")), false);
    // Program "family." keys stay in the program's defaults, with enumerations as raw values.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("family.liveWords")), QStringLiteral("line"));
    EXPECT_EQ(defaults.intValue(QStringLiteral("family.visibleThoughts")), 5);
    EXPECT_FALSE(suite.contains(QStringLiteral("family.liveWords")));
    // Shared ones go to the suite.
    EXPECT_EQ(suite.stringValue(QStringLiteral("family.centerRelease")), QStringLiteral("preferred"));
    EXPECT_EQ(suite.stringValue(QStringLiteral("family.reach")), QStringLiteral("icons"));
    EXPECT_EQ(suite.boolValue(QStringLiteral("family.yieldToSystemHolds")), false);
    EXPECT_FALSE(defaults.contains(QStringLiteral("family.centerRelease")));

    // And all of it is what the next start reads.
    store.reset();
    auto reopened = open();
    EXPECT_TRUE(reopened->copyOnStop());
    EXPECT_FALSE(reopened->showIdleRecorder());
    EXPECT_FALSE(reopened->muteWhileRecording());
    EXPECT_EQ(reopened->liveWords(), LiveWordsMode::line);
    EXPECT_EQ(reopened->visibleThoughts(), 5);
    EXPECT_EQ(reopened->centerRelease(), CenterRelease::preferred);
    EXPECT_EQ(reopened->reach(), HoldReach::icons);
    EXPECT_FALSE(reopened->yieldToSystemHolds());
}

TEST(SettingsStoreSaving, AChangeThatCannotBeSavedIsSaidInTheSettingsUntilItsFileSavesAgain)
{
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    Platform::TypedSettings defaults(QStringLiteral("com.larkwen.quillvox"), disk.path());
    Platform::TypedSettings suite(QString::fromLatin1(Platform::TypedSettings::kFamilySuite), disk.path());
    Platform::FakeNotifier notifier;
    Platform::ManualClock clock;
    auto loginItems = std::make_shared<Platform::FakeLoginItems>();
    TestSupport::LogCapture log;
    // The program and standard domains are one object here, which leaves two files that can fail:
    // the program's and the family's.
    SettingsStore store({ .defaults = defaults,
        .standardDefaults = defaults,
        .familyDefaults = &suite,
        .notifier = notifier,
        .clock = clock,
        .loginBackend = LoginItemBackend::system(loginItems) });
    TestSupport::drainEvents();
    // Attached after the start-up events have run, so that the count holds only what the refused
    // saves cause.
    QSignalSpy said(&store, &SettingsStore::settingsStatusChanged);

    // The disk is full: the program's own change and a family one are both refused, and said.
    disk.fill();
    store.setMuteWhileRecording(false);
    store.setRingDelay(0.45);
    TestSupport::drainEvents();
    // The family change is given a second on the manual clock before its outcome is checked; the
    // program's own changes further down get only a run of the events.
    clock.advance(std::chrono::seconds(1));
    TestSupport::drainEvents();
    const QString unsaved = QStringLiteral(
        "Your change could not be saved to the settings file. It holds until Quillvox quits.");
    EXPECT_EQ(store.settingsStatus(), unsaved);
    EXPECT_FALSE(store.muteWhileRecording()) << "the change holds";
    // Two files failed but the status text is the same for both, so it changes once.
    EXPECT_EQ(said.count(), 1);
    // Another refused change to a file already known to fail adds no log line, so the count stays
    // at two.
    store.setPasteOnStop(false);
    TestSupport::drainEvents();
    EXPECT_EQ(log.lines().filter(QStringLiteral("could not be saved")).size(), 2)
        << "once for each file: " << log.lines().join('\n').toStdString();

    // Room again: the line goes once each file has saved a change.
    ASSERT_TRUE(QFile::remove(disk.file(QStringLiteral("filler"))));
    store.setPasteOnStop(true);
    TestSupport::drainEvents();
    EXPECT_EQ(store.settingsStatus(), unsaved) << "the family's change is still unsaved";
    store.setRingDelay(0.5);
    clock.advance(std::chrono::seconds(1));
    TestSupport::drainEvents();
    EXPECT_EQ(store.settingsStatus(), QString());
    // A new object reads the file itself. Muting was changed while the disk was full and not
    // touched again, so finding it here shows that a later save carried the held change with it.
    Platform::TypedSettings reread(QStringLiteral("com.larkwen.quillvox"), disk.path());
    EXPECT_EQ(reread.boolValue(QStringLiteral("muteWhileRecording")), false);
}
