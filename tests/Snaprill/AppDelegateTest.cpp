// The screenshot program's life over fakes and a real family link in a folder of the test's own:
// the first launch, the run intent through pause, sleep and the session, the family's lease of
// the mouse hold, and the capture shortcut.
#include "Snaprill/AppDelegate.h"

#include "Family/TovrenFamilyRuntime.h"
#include "Snaprill/AppWindows.h"
#include "Snaprill/CaptureRoad.h"
#include "Snaprill/RecordingShortcutService.h"
#include "Snaprill/SelectionOverlay.h"
#include "SnaprillFixture.h"

#include <QGuiApplication>

using Platform::FakeEventMonitor;
using Snaprill::AppDelegate;
using Snaprill::RunIntent;

namespace {

// Counts the windows the delegate asks for.
struct CountingWindows final : Snaprill::AppWindows {
    void showSettings() override { ++settings; }
    void showDiagnostics() override { ++diagnostics; }
    int settings = 0;
    int diagnostics = 0;
};

class AppDelegateTest : public SnaprillFixture {
protected:
    AppDelegateTest()
        : peers(QStringLiteral("dev.larkwen.snaprill"))
    {
    }
    ~AppDelegateTest() override { delegate.reset(); }

    AppDelegate& launch()
    {
        delegate.reset();
        delegate = std::make_unique<AppDelegate>(
            Snaprill::AppServices { clock, defaults, familyDefaults, notifier, loginItems, permissions,
                accessibility, workspace, peers, pasteboard, hotKeys, sleep, sounds, panels, &display, events,
                input, screens, &dialogs },
            dir.file(QStringLiteral("family")));
        windows = CountingWindows();
        delegate->setWindows(&windows);
        delegate->applicationDidFinishLaunching();
        settle();
        return *delegate;
    }

    // Lets the family link and the main thread's queue run until nothing moves any more.
    void settle()
    {
        for (int round = 0; round < 4; ++round) {
            delegate->family().waitForTransport();
            TestSupport::drainEvents();
        }
    }

    bool capturing() const
    {
        return delegate->model().enabled() && delegate->familyOwnsInput() && events.isRunning();
    }
    // Waits until the family has handed the hold over and the engine runs.
    bool becomesCapturing()
    {
        return TestSupport::waitUntil([&] {
            settle();
            return capturing();
        });
    }

    Platform::FakePeerIdentity peers;
    std::unique_ptr<AppDelegate> delegate;
    CountingWindows windows;
};

TEST_F(AppDelegateTest, TheFirstLaunchCapturesAtOnceAndAsksForTheSettingsOnlyThen)
{
    AppDelegate& app = launch();
    EXPECT_TRUE(app.runIntent().requested);
    EXPECT_TRUE(becomesCapturing()) << "running alone, the program is granted the hold";
    EXPECT_EQ(windows.settings, 1);
    EXPECT_TRUE(defaults.boolValue(QLatin1String(AppDelegate::kSettingsIntroducedKey)).value_or(false));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return loginItems->registerCalls() == 1; }));
    EXPECT_FALSE(loginItems->calledOnMainThread());
    EXPECT_EQ(app.toggleItem()->text(), QStringLiteral("Pause Snaprill"));
    EXPECT_EQ(app.statusToolTip(), QStringLiteral("Snaprill — Ready"));
    QStringList shown;
    for (QAction* item : app.statusMenu()->actions()) {
        if (item->isVisible() && !item->isSeparator())
            shown.append(item->text());
    }
    EXPECT_EQ(shown,
        (QStringList { QStringLiteral("Pause Snaprill"), QStringLiteral("Settings…"),
            QStringLiteral("Beta diagnostics…"), QStringLiteral("Quit Snaprill") }));
    // The keys of a status menu never reach the program: no item promises one.
    for (QAction* item : app.statusMenu()->actions())
        EXPECT_TRUE(item->shortcut().isEmpty()) << item->text().toStdString();
    for (QAction* item : app.statusMenu()->actions()) {
        if (item->text() == QStringLiteral("Settings…")
            || item->text() == QStringLiteral("Beta diagnostics…"))
            item->trigger();
    }
    EXPECT_EQ(windows.settings, 2);
    EXPECT_EQ(windows.diagnostics, 1);

    launch();
    EXPECT_EQ(windows.settings, 0) << "later launches leave the settings closed";
}

TEST_F(AppDelegateTest, ALaunchWithCapturePausedStaysPausedUntilTheUserResumes)
{
    defaults.setValue(QLatin1String(AppDelegate::kCaptureRequestedKey), false);
    AppDelegate& app = launch();
    EXPECT_FALSE(app.model().enabled());
    EXPECT_EQ(app.toggleItem()->text(), QStringLiteral("Resume Snaprill"));
    EXPECT_EQ(app.statusToolTip(), QStringLiteral("Snaprill — Paused"));
    EXPECT_EQ(windows.settings, 0) << "an existing user gets no settings window";
    clock.advanceSeconds(2);
    settle();
    EXPECT_EQ(events.startCount, 0) << "a paused program is not given the hold";

    app.toggle();
    EXPECT_TRUE(defaults.boolValue(QLatin1String(AppDelegate::kCaptureRequestedKey)).value_or(false));
    EXPECT_TRUE(becomesCapturing());
    app.toggle();
    EXPECT_FALSE(app.model().enabled());
    EXPECT_FALSE(events.isRunning());
    EXPECT_FALSE(defaults.boolValue(QLatin1String(AppDelegate::kCaptureRequestedKey)).value_or(true));
}

TEST_F(AppDelegateTest, AccessibilityGrantedWhileRunningStartsCaptureAtOnceAndWithdrawnStopsIt)
{
    permissions.accessibilityTrusted = false;
    AppDelegate& app = launch();
    clock.advanceSeconds(1);
    settle();
    EXPECT_FALSE(app.model().accessibility());
    EXPECT_FALSE(app.model().enabled());
    EXPECT_EQ(events.startCount, 0) << "without access the family does not hand the hold over";

    // The program reads its permissions again whenever it becomes the active one: on the test
    // desktop, where no window has the focus, the X server hands it to the selection's windows
    // when they are mapped, once the program holds the mouse. Those reads are not the
    // announcement's.
    int activations = 0;
    QObject context;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, &context,
        [&](Qt::ApplicationState state) { activations += state == Qt::ApplicationActive ? 1 : 0; });
    const int reads = permissions.accessibilityReads;
    permissions.announceAccessibility(true);
    EXPECT_TRUE(app.model().accessibility());
    EXPECT_TRUE(becomesCapturing()) << "the family heard at once that the program is ready";
    EXPECT_EQ(app.toggleItem()->text(), QStringLiteral("Pause Snaprill"));
    EXPECT_EQ(permissions.accessibilityReads, reads + activations) << "the announcement says it all";
    EXPECT_EQ(permissions.accessibilityReason.left(8), QStringLiteral("Snaprill"))
        << "the instructions give this program's reason";

    permissions.announceAccessibility(false);
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        settle();
        return !app.familyOwnsInput() && !events.isRunning();
    })) << "not ready any more: the family takes the hold back";
}

TEST_F(AppDelegateTest, SleepAndAnotherSessionSuspendCaptureAndWakingResumesIt)
{
    AppDelegate& app = launch();
    ASSERT_TRUE(becomesCapturing());
    for (auto [suspend, resume] :
        { std::pair { &Platform::FakeSleepMonitor::sleep, &Platform::FakeSleepMonitor::wake },
            std::pair {
                &Platform::FakeSleepMonitor::switchAway, &Platform::FakeSleepMonitor::switchBack } }) {
        (sleep.*suspend)();
        EXPECT_FALSE(app.model().enabled());
        EXPECT_FALSE(events.isRunning());
        EXPECT_TRUE(app.runIntent().requested);
        (sleep.*resume)();
        EXPECT_TRUE(becomesCapturing());
    }
    // Asleep while paused: waking does not turn capture on.
    app.pause();
    sleep.sleep();
    sleep.wake();
    settle();
    EXPECT_FALSE(app.model().enabled());
}

TEST_F(AppDelegateTest, SleepDuringACaptureKeepsTheUsersWishAndCaptureRunsAgainAfterWaking)
{
    AppDelegate& app = launch();
    ASSERT_TRUE(becomesCapturing());
    events.deliver(FakeEventMonitor::press({ 100, 100 }));
    clock.advanceSeconds(0.6);
    events.deliver(FakeEventMonitor::release({ 300, 200 }));
    ASSERT_TRUE(app.engine().isBusy());
    sleep.sleep();
    // The capture still in flight ends while capture is suspended.
    clock.advance(std::chrono::milliseconds(Snaprill::CaptureRoad::kSettleDelayMs));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !app.engine().isBusy(); }));
    EXPECT_TRUE(pasteboard.items().empty());
    EXPECT_TRUE(app.runIntent().requested);
    sleep.wake();
    EXPECT_TRUE(becomesCapturing()) << "after waking, capture runs again as it did before sleep";
}

TEST_F(AppDelegateTest, AGrantTheEngineCannotTakeLeavesTheHoldUnownedAndTheProgramNotReady)
{
    events.refuseStart = true;
    AppDelegate& app = launch();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        settle();
        return events.startCount >= 1;
    }));
    EXPECT_FALSE(app.familyOwnsInput());
    EXPECT_FALSE(app.model().enabled());
    EXPECT_EQ(app.statusToolTip(), QStringLiteral("Snaprill — Paused"));
    // Not ready: the broker does not keep handing the hold over.
    clock.advanceSeconds(3);
    settle();
    EXPECT_EQ(events.startCount, 1);
    // A hold press meanwhile is left alone.
    EXPECT_EQ(app.engine().handle(FakeEventMonitor::press({ 10, 10 })), Platform::EventDisposition::pass);

    // The user turns capture off and on again once the mouse can be watched.
    events.refuseStart = false;
    app.toggle();
    app.toggle();
    EXPECT_TRUE(becomesCapturing());
}

TEST_F(AppDelegateTest, ARevokeDuringASelectionIsAnsweredOnceTheCaptureIsOver)
{
    AppDelegate& app = launch();
    ASSERT_TRUE(becomesCapturing());
    events.deliver(FakeEventMonitor::press({ 100, 100 }));
    clock.advanceSeconds(0.6);
    int released = 0;
    app.family().onRevoke([&] { ++released; });
    EXPECT_FALSE(app.familyOwnsInput());
    EXPECT_EQ(released, 0);
    EXPECT_TRUE(events.isRunning()) << "the selection goes on";
    events.deliver(FakeEventMonitor::release({ 300, 200 }));
    TestSupport::drainEvents();
    EXPECT_EQ(released, 0) << "the capture is still on its way";
    clock.advance(std::chrono::milliseconds(Snaprill::CaptureRoad::kSettleDelayMs));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return released == 1; }));
    EXPECT_FALSE(events.isRunning());
    EXPECT_FALSE(pasteboard.items().empty());
    TestSupport::drainEvents();
    EXPECT_EQ(released, 1);

    // While idle a revoke is answered at once.
    app.family().onRevoke([&] { ++released; });
    EXPECT_EQ(released, 2);
}

TEST_F(AppDelegateTest, TheShortcutStartsASelectionAtThePointerOnlyWhileCaptureIsIdle)
{
    defaults.setValue(QLatin1String(Snaprill::Model::kCaptureShortcutKey),
        RecordingShortcut { 21, RecordingShortcut::kCommand | RecordingShortcut::kShift, QStringLiteral("4") }
            .encoded());
    AppDelegate& app = launch();
    ASSERT_EQ(hotKeys.registered.size(), 1u);
    ASSERT_TRUE(becomesCapturing());
    input.pointer = QPointF(420, 240);
    hotKeys.press(Snaprill::RecordingShortcutService::kHotKeyId);
    hotKeys.release(Snaprill::RecordingShortcutService::kHotKeyId);
    ASSERT_TRUE(app.engine().hasExternalSelection());
    EXPECT_EQ(app.engine().overlay().views().front()->start, QPointF(420, 240));
    // Pressed again during the selection: nothing new starts.
    input.pointer = QPointF(10, 10);
    hotKeys.press(Snaprill::RecordingShortcutService::kHotKeyId);
    EXPECT_EQ(app.engine().overlay().views().front()->start, QPointF(420, 240));
    events.deliver(FakeEventMonitor::key(Platform::InputEvent::escapeKeyCode));
    EXPECT_FALSE(app.engine().hasExternalSelection());

    // While recording a new shortcut, none is live; a refused one is reported.
    app.model().setCapturingShortcut(true);
    EXPECT_TRUE(hotKeys.registered.empty());
    hotKeys.taken.insert({ 1, RecordingShortcut::kCommand });
    app.model().setCaptureShortcut(RecordingShortcut { 1, RecordingShortcut::kCommand, QStringLiteral("S") });
    app.model().setCapturingShortcut(false);
    EXPECT_EQ(app.model().shortcutError(), Snaprill::RecordingShortcutService::unavailableMessage());

    // A stored key without Ctrl, Alt or Super would take that key from all typing: it is not
    // grabbed, and the settings say why. A lone Alt is a shortcut of its own.
    app.model().setCaptureShortcut(RecordingShortcut { 0, RecordingShortcut::kShift, QStringLiteral("A") });
    EXPECT_TRUE(hotKeys.registered.empty());
    EXPECT_EQ(
        app.model().shortcutError(), QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough."));
    app.model().setCaptureShortcut(RecordingShortcut { 61, 0, QStringLiteral("Right Alt") });
    EXPECT_FALSE(app.model().shortcutError());
}

} // namespace

TEST_F(AppDelegateTest, ADamagedSettingsFileIsLeftAsItIsByWhatTheProgramWorksOutAtStart)
{
    // The settings file damaged before the program starts: the first launch's marker and the
    // login default are the program's own, and the file waits for the user's first change.
    const QString path = defaults.fileName();
    const QByteArray damaged = "{\"captureRequested\": tru";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    Platform::TypedSettings settings(QStringLiteral("dev.larkwen.snaprill"), dir.path());
    ASSERT_TRUE(settings.isDamaged());
    auto app = std::make_unique<AppDelegate>(
        Snaprill::AppServices { clock, settings, familyDefaults, notifier, loginItems, permissions,
            accessibility, workspace, peers, pasteboard, hotKeys, sleep, sounds, panels, &display, events,
            input, screens, &dialogs },
        dir.file(QStringLiteral("family")));
    CountingWindows shown;
    app->setWindows(&shown);
    app->applicationDidFinishLaunching();
    for (int round = 0; round < 4; ++round) {
        app->family().waitForTransport();
        TestSupport::drainEvents();
    }
    settings.sync();
    app.reset();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), damaged);
    EXPECT_EQ(QDir(dir.path()).entryList({ QStringLiteral("*.damaged-*") }, QDir::Files), QStringList());
    EXPECT_EQ(shown.settings, 1) << "the settings are introduced all the same";
}
