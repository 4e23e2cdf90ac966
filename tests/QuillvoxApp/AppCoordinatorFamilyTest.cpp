// The dictation program in its family over a real family link in a folder of the test's own: a
// still hold opens the ring and then the wheel, the chosen petal acts (a recording, the screenshot
// program handed the press point), a revoke during a held wheel waits for the release, and an
// older screenshot program keeps the hold off and says so once.
#include "AppCoordinatorFixture.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Family/Wheel/FamilyWheelPanel.h"
#include "Quillvox/App/FamilyLink.h"
#include "Quillvox/App/GestureOverlayController.h"
#include "Quillvox/App/HoldWheel.h"

#include <QQuickView>

using namespace Quillvox;
using namespace QuillvoxAppTesting;
using namespace std::chrono_literals;
using Platform::EventDisposition;
using Platform::FakeEventMonitor;
using Platform::InputEvent;

namespace {

class AppFamilyTest : public AppCoordinatorFixture {
protected:
    AppFamilyTest()
    {
        for (const char* name : { "wheel-arm", "wheel-move", "wheel-center", "wheel-cancel" })
            cueSounds.available.insert(QString::fromLatin1(name), 0.1);
    }
    ~AppFamilyTest() override
    {
        if (screenshotProgram)
            screenshotProgram->stop();
        if (clipboardProgram)
            clipboardProgram->stop();
    }

    // Lets the family link and the main thread run until `done` holds.
    bool settleUntil(const std::function<bool()>& done)
    {
        return advanceUntil([&] {
            app().familyLink().runtime().waitForTransport();
            if (screenshotProgram)
                screenshotProgram->waitForTransport();
            if (clipboardProgram)
                clipboardProgram->waitForTransport();
            return done();
        });
    }
    bool owning() { return app().familyLink().ownsInput() && events.isRunning(); }

    // Presses at `at` and holds still until the wheel is open.
    void holdUntilTheWheelOpens(QPointF at)
    {
        ASSERT_EQ(events.deliver(FakeEventMonitor::press(at)), EventDisposition::swallow);
        ASSERT_TRUE(advanceUntil([this] { return app().wheel().overlay().didArm(); }));
    }
    GestureOverlayController& overlay() { return app().wheel().overlay(); }

    // A screenshot program of the same family, ready for the hold; what it was granted.
    void startScreenshotProgram()
    {
        screenshotProgram
            = std::make_unique<Family::TovrenFamilyRuntime>(Family::TovrenFamilyRuntime::Role::shot,
                dir.file(QStringLiteral("family")), clock, screenshotIdentity);
        screenshotProgram->onGrant = [this](std::optional<QPointF> anchor) {
            screenshotGrants.push_back(anchor);
            return true;
        };
        screenshotProgram->setReady(true);
        screenshotProgram->start();
    }

    // A clipboard program of the same family, ready for its chooser.
    void startClipboardProgram()
    {
        clipboardProgram
            = std::make_unique<Family::TovrenFamilyRuntime>(Family::TovrenFamilyRuntime::Role::clip,
                dir.file(QStringLiteral("family")), clock, clipboardIdentity);
        clipboardProgram->onGrant = [](std::optional<QPointF>) { return true; };
        clipboardProgram->setReady(true);
        clipboardProgram->start();
    }

    Platform::FakePeerIdentity clipboardIdentity { QStringLiteral("dev.larkwen.stashwell") };
    std::unique_ptr<Family::TovrenFamilyRuntime> clipboardProgram;
    Platform::FakePeerIdentity screenshotIdentity { QStringLiteral("dev.larkwen.snaprill") };
    std::unique_ptr<Family::TovrenFamilyRuntime> screenshotProgram;
    std::vector<std::optional<QPointF>> screenshotGrants;
};

TEST_F(AppFamilyTest, AStillHoldShowsTheRingThenTheWheelAndTheHubRecords)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    launch();
    ASSERT_TRUE(settleUntil([this] { return owning(); })) << "a lone program is granted the hold";
    EXPECT_TRUE(settleUntil([this] { return overlay().panel().hasPreparedWheel(); }))
        << "handed the hold, it builds its wheel before the first press";

    // A quick click reaches the program under the pointer unchanged, with no ring.
    EXPECT_EQ(events.deliver(FakeEventMonitor::press(QPointF(300, 300))), EventDisposition::swallow);
    EXPECT_EQ(events.deliver(FakeEventMonitor::release(QPointF(300, 300))), EventDisposition::swallow);
    ASSERT_EQ(events.reposted.size(), 2u) << "the press and the release are replayed";
    EXPECT_FALSE(overlay().panel().isOnScreen());
    TestSupport::drainEvents();

    ASSERT_EQ(events.deliver(FakeEventMonitor::press(QPointF(500, 400))), EventDisposition::swallow);
    ASSERT_TRUE(advanceUntil([this] { return overlay().panel().isOnScreen(); }));
    EXPECT_TRUE(overlay().panel().showsRing());
    EXPECT_FALSE(overlay().didArm());
    EXPECT_TRUE(app().statusMenuCommands().isBusy()) << "no update interrupts a hold";
    ASSERT_TRUE(advanceUntil([this] { return overlay().didArm(); }));
    EXPECT_TRUE(overlay().panel().showsWheel());
    ASSERT_TRUE(overlay().policy());
    EXPECT_EQ(overlay().policy()->availableActions, FamilyWheelActionSet { FamilyWheelAction::voice })
        << "no sibling is ready and no thought is kept";
    EXPECT_EQ(cueSounds.events().filter(QStringLiteral("play wheel-arm")).size(), 1);

    EXPECT_EQ(events.deliver(FakeEventMonitor::release(QPointF(500, 400))), EventDisposition::swallow);
    EXPECT_FALSE(overlay().panel().isOnScreen());
    EXPECT_TRUE(advanceUntil([this] { return is(CaptureState::Case::recording); }))
        << "the hub's voice records";
    EXPECT_EQ(app().wheel().lastGestureAction(), FamilyWheelAction::voice);
}

TEST_F(AppFamilyTest, TheClipboardPetalIsOfferedOnlyWithAProgramInFrontToPasteInto)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    launch();
    startClipboardProgram();
    ASSERT_TRUE(settleUntil([this] { return owning() && app().familyLink().clipReady(); }));

    // A window that names no process is in front: the chooser would have nowhere to paste.
    workspace.frontmost = std::nullopt;
    holdUntilTheWheelOpens(QPointF(500, 400));
    ASSERT_TRUE(overlay().policy());
    EXPECT_FALSE(overlay().policy()->availableActions.contains(FamilyWheelAction::clipboard));
    events.deliver(FakeEventMonitor::drag(QPointF(570, 400)));
    EXPECT_NE(overlay().selection().action, FamilyWheelAction::clipboard) << "the east petal is blank";
    events.deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode));
    events.deliver(FakeEventMonitor::release(QPointF(570, 400)));
    TestSupport::drainEvents();

    workspace.frontmost = kEditor;
    holdUntilTheWheelOpens(QPointF(500, 400));
    ASSERT_TRUE(overlay().policy());
    EXPECT_TRUE(overlay().policy()->availableActions.contains(FamilyWheelAction::clipboard));
    events.deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode));
    events.deliver(FakeEventMonitor::release(QPointF(500, 400)));
}

TEST_F(AppFamilyTest, TheScreenshotPetalHandsTheHoldToTheScreenshotProgramAtThePressPoint)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    launch();
    startScreenshotProgram();
    ASSERT_TRUE(settleUntil([this] { return owning() && app().familyLink().shotReady(); }));
    EXPECT_TRUE(model().familyScreenshotAvailable());
    EXPECT_TRUE(screenshotGrants.empty()) << "the dictation program holds the input while both are ready";

    holdUntilTheWheelOpens(QPointF(500, 400));
    ASSERT_TRUE(overlay().policy());
    EXPECT_TRUE(overlay().policy()->availableActions.contains(FamilyWheelAction::screenshot));
    events.deliver(FakeEventMonitor::drag(QPointF(500, 330)));
    EXPECT_EQ(overlay().selection().action, FamilyWheelAction::screenshot);
    events.deliver(FakeEventMonitor::release(QPointF(503, 328)));

    ASSERT_TRUE(settleUntil([this] { return !screenshotGrants.empty() && !app().familyLink().ownsInput(); }));
    ASSERT_EQ(screenshotGrants.size(), 1u);
    EXPECT_EQ(screenshotGrants.front(), std::optional<QPointF>(QPointF(500, 400)))
        << "the press, not the release";
    EXPECT_TRUE(settleUntil([this] { return !events.isRunning(); }))
        << "the dictation program let go of the hold";
    EXPECT_EQ(app().wheel().lastGestureAction(), FamilyWheelAction::screenshot);
    EXPECT_FALSE(is(CaptureState::Case::recording));
}

TEST_F(AppFamilyTest, ARevokeDuringAHeldWheelHidesItAndLetsGoOnlyAfterTheRelease)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    launch();
    ASSERT_TRUE(settleUntil([this] { return owning(); }));
    holdUntilTheWheelOpens(QPointF(500, 400));

    // Pausing makes the program unready: the broker takes the hold back mid-gesture.
    settings().setIsPaused(true);
    ASSERT_TRUE(settleUntil([this] { return !app().familyLink().ownsInput(); }));
    EXPECT_FALSE(overlay().panel().isOnScreen()) << "the wheel goes at once";
    EXPECT_TRUE(events.isRunning()) << "the rest of the press still belongs to the gesture";
    EXPECT_EQ(events.deliver(FakeEventMonitor::drag(QPointF(520, 400))), EventDisposition::swallow);

    EXPECT_EQ(events.deliver(FakeEventMonitor::release(QPointF(500, 400))), EventDisposition::swallow);
    EXPECT_TRUE(settleUntil([this] { return !events.isRunning(); })) << "let go once the button is up";
    EXPECT_TRUE(events.reposted.empty());
    TestSupport::drainEvents();
    EXPECT_TRUE(is(CaptureState::Case::idle)) << "the release performed nothing";

    // Resuming makes it ready again and the broker grants the hold back.
    settings().setIsPaused(false);
    EXPECT_TRUE(settleUntil([this] { return owning(); }));
}

TEST_F(AppFamilyTest, AnOlderScreenshotProgramKeepsTheHoldOffAndOpensSettingsOnce)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    launch();
    ASSERT_TRUE(settleUntil([this] { return owning(); }));

    workspace.programs = { { 77, QStringLiteral("dev.larkwen.snaprill") } };
    screenshotPresence.setRunning(true);
    ASSERT_TRUE(model().familyCompatibilityIssue());
    EXPECT_TRUE(
        model().familyCompatibilityIssue()->startsWith(QStringLiteral("An older Snaprill is running.")));
    ASSERT_TRUE(app().windows().settingsWindow());
    EXPECT_TRUE(app().windows().settingsWindow()->isVisible());
    EXPECT_EQ(events.deliver(FakeEventMonitor::press(QPointF(500, 400))), EventDisposition::pass)
        << "presses pass untouched";
    EXPECT_EQ(events.deliver(FakeEventMonitor::release(QPointF(500, 400))), EventDisposition::pass);

    // Looked at again while the same older program runs: the text stays and the window does not
    // open again.
    app().windows().settingsWindow()->close();
    TestSupport::drainEvents();
    screenshotPresence.setRunning(false);
    screenshotPresence.setRunning(true);
    EXPECT_TRUE(model().familyCompatibilityIssue());
    EXPECT_FALSE(app().windows().settingsWindow() && app().windows().settingsWindow()->isVisible());

    // The current one speaks the family's protocol: the text goes and the hold works again.
    workspace.programInfo[77] = { { QStringLiteral("X-Tovren-Family-Protocol"), QStringLiteral("1") } };
    screenshotPresence.setRunning(false);
    screenshotPresence.setRunning(true);
    EXPECT_FALSE(model().familyCompatibilityIssue());
    EXPECT_EQ(events.deliver(FakeEventMonitor::press(QPointF(500, 400))), EventDisposition::swallow);
    EXPECT_EQ(events.deliver(FakeEventMonitor::release(QPointF(500, 400))), EventDisposition::swallow);
}

} // namespace
