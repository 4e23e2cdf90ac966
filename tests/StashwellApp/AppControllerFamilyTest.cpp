// The clipboard program in its family over a real family link in a folder of the test's own, with
// the session's mouse and the wheel's panel faked: the hold granted once the program is trusted,
// a still hold showing the ring and then the wheel, the petals acting, the held chooser pasting
// the row under the release, forwarded chooser sessions, a revoke during a hold, and a broker
// that goes away.
#include "ControllerFixture.h"
#include "FakeClipWheelPanel.h"
#include "Family/FamilyChooserGeometry.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Fake/FakeEventMonitor.h"
#include "Platform/Fake/FakePeerIdentity.h"
#include "StashwellApp/ChooserRoot.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/ReactionController.h"

namespace {

using Family::ClipboardEvent;
using Family::ClipboardPhase;
using Family::TovrenFamilyRuntime;
using Platform::EventDisposition;
using Platform::FakeEventMonitor;

constexpr qint64 kGone = 4242;

ClipSnapshot text(const QString& value)
{
    return ClipSnapshot { { ClipItem { { { QStringLiteral("public.utf8-plain-text"), value.toUtf8() } } } },
        {}, {} };
}

class FamilyLink : public ControllerFixture {
protected:
    FamilyLink()
    {
        moreServices = [this](Stashwell::AppServices& services) {
            services.peers = &identity;
            services.familyFolder = dir.file(QStringLiteral("family"));
            services.events = &events;
            services.makeWheelPanel = [this]() -> std::unique_ptr<ClipWheelPanel> {
                auto made = std::make_unique<FakeClipWheelPanel>();
                wheel = made.get();
                return made;
            };
        };
    }
    ~FamilyLink() override
    {
        controller.reset();
        if (sibling)
            sibling->stop();
    }

    // Runs the main thread, the clock and both links until `done` holds.
    bool settleFamily(const std::function<bool()>& done)
    {
        return settle([&] {
            if (app().familyLink().family())
                app().familyLink().family()->waitForTransport();
            if (sibling)
                sibling->waitForTransport();
            return done();
        });
    }
    bool owning() { return app().familyLink().ownsInput() && events.isRunning(); }
    void launchOwning()
    {
        launch();
        ASSERT_TRUE(settleFamily([this] { return owning(); }))
            << "a lone trusted program is granted the hold";
    }
    // Presses at `at` and holds still until the wheel is open.
    void holdUntilTheWheelOpens(QPointF at)
    {
        ASSERT_EQ(events.deliver(FakeEventMonitor::press(at)), EventDisposition::swallow);
        ASSERT_TRUE(settle([this] { return wheel->showsWheel(); }));
    }
    void drag(QPointF to)
    {
        events.deliver(FakeEventMonitor::drag(to));
        TestSupport::drainEvents();
    }
    void letGo(QPointF at)
    {
        events.deliver(FakeEventMonitor::release(at));
        TestSupport::drainEvents();
    }
    // The held chooser's view reports three rows; answers their ids and frames on screen.
    QList<QPair<QString, QRectF>> reportRows()
    {
        QList<QPair<QString, QRectF>> rows;
        QVariantMap frames;
        for (int i = 0; i < model().items().size(); ++i) {
            const QRectF local(17, 88 + i * 89, 346, 82);
            frames.insert(model().items()[i].id, local);
            rows.append({ model().items()[i].id, local.translated(panel->frame().topLeft()) });
        }
        app().chooserSession().chooserRoot().reportFrames(frames);
        return rows;
    }
    bool pasteDone() { return !app().paste().isBusy() && !model().status().isEmpty(); }
    // Another program of the family, started before this one so that it is the broker.
    void startSibling(TovrenFamilyRuntime::Role role, const QString& identifier)
    {
        siblingIdentity = std::make_unique<Platform::FakePeerIdentity>(identifier);
        sibling = std::make_unique<TovrenFamilyRuntime>(
            role, dir.file(QStringLiteral("family")), clock, *siblingIdentity);
        sibling->onGrant = [this](std::optional<QPointF> anchor) {
            siblingGrants.push_back(anchor);
            return true;
        };
        sibling->start();
        sibling->waitForTransport();
    }

    Platform::FakePeerIdentity identity { QStringLiteral("dev.larkwen.stashwell") };
    Platform::FakeEventMonitor events;
    FakeClipWheelPanel* wheel = nullptr;
    std::unique_ptr<Platform::FakePeerIdentity> siblingIdentity;
    std::unique_ptr<TovrenFamilyRuntime> sibling;
    std::vector<std::optional<QPointF>> siblingGrants;
};

TEST_F(FamilyLink, AStillHoldShowsTheRingThenTheWheelAndAReleaseOverAHeldRowPastesIt)
{
    launchOwning();
    stored(text(QStringLiteral("older clip")));
    stored(text(QStringLiteral("newest clip")));
    const QPointF press(700, 450);

    ASSERT_EQ(events.deliver(FakeEventMonitor::press(press)), EventDisposition::swallow);
    ASSERT_TRUE(wheel->prepared) << "the wheel's view is built at the press";
    ASSERT_TRUE(settle([this] { return wheel->showsRing(); }));
    EXPECT_EQ(wheel->frameShown, QRectF(665, 415, 70, 70));
    ASSERT_TRUE(settle([this] { return wheel->showsWheel(); }));
    // The wheel's square around the press point, the hub chosen, the arming sound.
    EXPECT_EQ(wheel->frameShown, QRectF(495, 245, 410, 410));
    EXPECT_EQ(wheel->shown.action, FamilyWheelAction::recents);
    EXPECT_EQ(wheel->sounds, QStringList { QStringLiteral("arm") });

    // The east petal opens the held chooser beside the wheel; the wheel shows it is there.
    drag(press + QPointF(60, 0));
    ASSERT_TRUE(panel->visible);
    EXPECT_TRUE(panel->held);
    EXPECT_TRUE(wheel->chooserVisible);
    EXPECT_EQ(wheel->sounds, (QStringList { QStringLiteral("arm"), QStringLiteral("move") }));
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 2);
    const QPointF overNewest = rows[0].second.center();
    drag(overNewest);
    EXPECT_EQ(model().selectedID(), rows[0].first);
    EXPECT_EQ(wheel->shown.action, FamilyWheelAction::recents) << "the pointer is on its way to the chooser";

    letGo(overNewest);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(field->value, QStringLiteral("newest clip"));
    EXPECT_TRUE(workspace.activations.isEmpty()) << "the program in front stays in front";
    EXPECT_FALSE(wheel->visible);
    EXPECT_FALSE(panel->visible);
}

TEST_F(FamilyLink, EachPetalActsOnReleaseAndAQuickClickOrAMoveLeavesNoRing)
{
    startSibling(TovrenFamilyRuntime::Role::shot, QStringLiteral("dev.larkwen.snaprill"));
    sibling->setReady(true);
    launchOwning();
    ASSERT_TRUE(settleFamily([this] { return app().familyLink().shotReady(); }));
    // The clipboard program goes before the screenshot program, which had the hold until now.
    siblingGrants.clear();

    // The hub and the east petal inside the disc latch the chooser.
    holdUntilTheWheelOpens(QPointF(700, 450));
    letGo(QPointF(700, 450));
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(panel->held);
    EXPECT_TRUE(panel->key);
    app().chooserSession().dismiss();

    // West without reactions stands for the settings.
    holdUntilTheWheelOpens(QPointF(700, 450));
    drag(QPointF(630, 450));
    EXPECT_EQ(wheel->shown.action, FamilyWheelAction::settings);
    letGo(QPointF(630, 450));
    ASSERT_FALSE(windowRequests.isEmpty());
    EXPECT_EQ(windowRequests.last().view, QStringLiteral("ClipSettingsView"));

    // South is nothing here; going back to the hub sounds "center".
    holdUntilTheWheelOpens(QPointF(700, 450));
    wheel->sounds.clear();
    drag(QPointF(700, 520));
    drag(QPointF(700, 452));
    EXPECT_EQ(wheel->sounds, (QStringList { QStringLiteral("cancel"), QStringLiteral("center") }));
    drag(QPointF(700, 520));
    letGo(QPointF(700, 520));
    EXPECT_FALSE(wheel->visible);
    EXPECT_FALSE(panel->visible);

    // North hands the screenshot program the press point, not the release point.
    holdUntilTheWheelOpens(QPointF(700, 450));
    drag(QPointF(700, 380));
    EXPECT_EQ(wheel->shown.action, FamilyWheelAction::screenshot);
    letGo(QPointF(702, 372));
    ASSERT_TRUE(settleFamily([this] { return !siblingGrants.empty(); }));
    EXPECT_EQ(siblingGrants.back(), QPointF(700, 450));
    EXPECT_TRUE(settleFamily([this] { return !app().familyLink().ownsInput() && !events.isRunning(); }))
        << "the input went to the screenshot program";
    sibling->finishScreenshot();
    ASSERT_TRUE(settleFamily([this] { return owning(); })) << "and came back when it finished";

    // A quick click and a press that moves give the press back, and no ring stays.
    ASSERT_EQ(events.deliver(FakeEventMonitor::press(QPointF(300, 300))), EventDisposition::swallow);
    events.deliver(FakeEventMonitor::release(QPointF(300, 300)));
    TestSupport::drainEvents();
    EXPECT_EQ(events.reposted.size(), 2u);
    ASSERT_EQ(events.deliver(FakeEventMonitor::press(QPointF(300, 300))), EventDisposition::swallow);
    ASSERT_TRUE(settle([this] { return wheel->showsRing(); }));
    events.deliver(FakeEventMonitor::drag(QPointF(360, 300)));
    events.deliver(FakeEventMonitor::release(QPointF(360, 300)));
    TestSupport::drainEvents();
    EXPECT_FALSE(wheel->visible);
    EXPECT_FALSE(app().chooserSession().isHeld());
}

TEST_F(FamilyLink, AWheelPushedInsideTheScreenCountsFromWhereItIsDrawnAndTakesTheSharedSize)
{
    familyDefaults.setValue(QStringLiteral("family.wheelSize"), 300.0);
    launchOwning();
    stored(text(QStringLiteral("clip")));
    // Near the right edge: the wheel and its cog are pushed left, inside the screen.
    const QPointF press(1420, 450);
    holdUntilTheWheelOpens(press);
    EXPECT_EQ(wheel->frameShown.size(), QSizeF(500, 500));
    const QPointF centre = wheel->frameShown.center();
    EXPECT_LT(centre.x(), press.x());
    EXPECT_EQ(app().holdWheel().visualCenterOffset, centre - press);
    // East of the drawn centre is the east petal, though it is left of the press point.
    drag(centre + QPointF(80, 0));
    EXPECT_EQ(wheel->shown.region, FamilyWheelPolicy::Region::east);
    letGo(centre + QPointF(80, 0));
    app().chooserSession().dismiss();
    // Beyond the disc without entering the petal first: nothing.
    holdUntilTheWheelOpens(press);
    const QPointF far = wheel->frameShown.center() + QPointF(200, 0);
    drag(far);
    EXPECT_EQ(wheel->shown.action, FamilyWheelAction::cancel);
    EXPECT_FALSE(panel->visible);
}

TEST_F(FamilyLink, ARevokeDuringAHoldIsAnsweredWhenTheGestureEndsAndOnlyTheLatest)
{
    launchOwning();
    holdUntilTheWheelOpens(QPointF(700, 450));
    int first = 0;
    int second = 0;
    app().familyLink().family()->onRevoke([&] { ++first; });
    app().familyLink().family()->onRevoke([&] { ++second; });
    TestSupport::drainEvents();
    EXPECT_TRUE(app().familyLink().revokeParked());
    EXPECT_TRUE(events.isRunning()) << "the hold runs on until the release";
    EXPECT_EQ(first + second, 0);

    letGo(QPointF(700, 450));
    ASSERT_TRUE(settle([&] { return second == 1; }));
    EXPECT_EQ(first, 0);
    EXPECT_FALSE(app().familyLink().ownsInput());
    EXPECT_FALSE(events.isRunning());
    EXPECT_FALSE(panel->visible) << "the latched chooser of the release goes with the input";

    // With nothing held a revoke is answered at once; a press then passes untouched.
    int idle = 0;
    app().familyLink().family()->onRevoke([&] { ++idle; });
    EXPECT_EQ(idle, 1);
    EXPECT_EQ(events.deliver(FakeEventMonitor::press(QPointF(10, 10))), EventDisposition::pass);
}

TEST_F(FamilyLink, WithoutAccessibilityTheGrantIsRefusedAndTheMonitorStaysStopped)
{
    accessibility.trusted = false;
    launch();
    settleCapture();
    settleCapture();
    ASSERT_FALSE(model().accessReady());
    EXPECT_FALSE(app().familyLink().family()->onGrant(std::nullopt));
    EXPECT_FALSE(app().familyLink().ownsInput());
    EXPECT_FALSE(events.isRunning());
}

TEST_F(FamilyLink, SleepLockAndASwitchedSessionGiveTheHoldBackUntilTheyEnd)
{
    launchOwning();
    const std::vector<std::pair<std::function<void()>, std::function<void()>>> cases {
        { [this] { sleep.sleep(); }, [this] { sleep.wake(); } },
        { [this] { sleep.lock(); }, [this] { sleep.unlock(); } },
        { [this] { sleep.switchAway(); }, [this] { sleep.switchBack(); } },
    };
    for (const auto& [leave, back] : cases) {
        app().chooserSession().openChooser();
        leave();
        EXPECT_FALSE(panel->visible);
        EXPECT_TRUE(settleFamily([this] { return !app().familyLink().ownsInput() && !events.isRunning(); }));
        back();
        EXPECT_TRUE(settleFamily([this] { return owning(); }));
    }
}

TEST_F(FamilyLink, ForwardedChooserSessionsFollowOnlyTheirOwnSteps)
{
    familyDefaults.setValue(QStringLiteral("family.wheelSize"), 260.0);
    launch();
    stored(text(QStringLiteral("forwarded clip")));
    QList<QPair<QUuid, QRectF>> reported;
    app().familyLink().clipboardPrepared = [&](const QUuid& session, const QRectF& bounds) {
        reported.append({ session, bounds });
    };
    // A latched chooser is open; the forwarded session closes it first.
    app().chooserSession().openChooser();
    ASSERT_TRUE(panel->key);
    const QUuid session = QUuid::createUuid();
    const QPointF centre(500, 450);
    app().holdWheel().receive(ClipboardEvent(ClipboardPhase::prepare, session, centre, std::int32_t(kEditor)));
    ASSERT_TRUE(panel->visible);
    EXPECT_TRUE(panel->held);
    EXPECT_FALSE(panel->key);
    EXPECT_EQ(app().holdWheel().wheelDiameter, 260);
    EXPECT_EQ(panel->frame().left(), centre.x() + 130 + 16) << "beside a wheel of the shared size";
    const auto rows = reportRows();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().first, session);
    EXPECT_TRUE(wheel->sounds.isEmpty()) << "no own wheel, no sounds";

    // Steps of another session change nothing.
    const QUuid other = QUuid::createUuid();
    app().holdWheel().receive(
        ClipboardEvent(ClipboardPhase::move, other, rows[0].second.center(), std::int32_t(kEditor)));
    EXPECT_FALSE(model().selectedID());
    app().holdWheel().receive(
        ClipboardEvent(ClipboardPhase::release, other, rows[0].second.center(), std::int32_t(kEditor)));
    app().holdWheel().receive(ClipboardEvent(ClipboardPhase::cancel, other, centre, std::int32_t(kEditor)));
    EXPECT_TRUE(panel->visible);

    app().holdWheel().receive(
        ClipboardEvent(ClipboardPhase::move, session, rows[0].second.center(), std::int32_t(kEditor)));
    EXPECT_EQ(model().selectedID(), rows[0].first);
    app().holdWheel().receive(
        ClipboardEvent(ClipboardPhase::release, session, rows[0].second.center(), std::int32_t(kEditor)));
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(field->value, QStringLiteral("forwarded clip"));

    // The pointer leaving both the sender's wheel and the chooser ends the session here.
    const QUuid next = QUuid::createUuid();
    app().holdWheel().receive(ClipboardEvent(ClipboardPhase::prepare, next, centre, std::int32_t(kEditor)));
    reportRows();
    app().holdWheel().receive(ClipboardEvent(ClipboardPhase::move, next, QPointF(100, 800), std::int32_t(kEditor)));
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(app().chooserSession().sessionID());
}

TEST_F(FamilyLink, AForwardedSessionForAProgramThatIsGonePastesNothingAndKeepsTheClip)
{
    launch();
    const ClipRecord clip = stored(text(QStringLiteral("kept clip")));
    const QUuid session = QUuid::createUuid();
    app().holdWheel().receive(ClipboardEvent(ClipboardPhase::prepare, session, QPointF(500, 450), std::int32_t(kGone)));
    EXPECT_FALSE(app().target());
    const auto rows = reportRows();
    app().holdWheel().receive(
        ClipboardEvent(ClipboardPhase::move, session, rows[0].second.center(), std::int32_t(kGone)));
    app().holdWheel().receive(
        ClipboardEvent(ClipboardPhase::release, session, rows[0].second.center(), std::int32_t(kGone)));
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(model().status(), QStringLiteral("Choose a destination, then try again. Your clip is kept."));
    EXPECT_EQ(keys.pastes, 0);
    EXPECT_EQ(historyTexts(), QStringList { clip.preview });
}

TEST_F(FamilyLink, ALostBrokerClosesTheForwardedChooserAndTheSurvivorTakesTheHoldAgain)
{
    // The dictation program is the broker and not ready, so the hold comes here.
    startSibling(TovrenFamilyRuntime::Role::flow, QStringLiteral("com.larkwen.quillvox"));
    sibling->setReady(false);
    launchOwning();
    ASSERT_TRUE(sibling->isBroker());
    stored(text(QStringLiteral("clip")));
    app().holdWheel().receive(ClipboardEvent(
        ClipboardPhase::prepare, QUuid::createUuid(), QPointF(500, 450), std::int32_t(kEditor)));
    ASSERT_TRUE(panel->visible);

    sibling->stop();
    sibling.reset();
    ASSERT_TRUE(settleFamily([this] { return !panel->visible; })) << "the link's loss dismisses";
    EXPECT_FALSE(app().chooserSession().sessionID());
    ASSERT_TRUE(settleFamily([this] { return owning() && app().familyLink().family()->isBroker(); }))
        << "the survivor becomes the broker and takes the hold";
}

TEST_F(FamilyLink, AVisibleChooserOrATransientReactionsPanelKeepsAPressFromArming)
{
    launchOwning();
    app().chooserSession().openChooser();
    EXPECT_EQ(events.deliver(FakeEventMonitor::press(QPointF(200, 200))), EventDisposition::pass);
    events.deliver(FakeEventMonitor::release(QPointF(200, 200)));
    app().chooserSession().dismiss();
    model().setReactionsEnabled(true);
    app().reactions().show(QPointF(700, 450), std::nullopt, false);
    ASSERT_TRUE(reactionsPanel->visible);
    EXPECT_EQ(events.deliver(FakeEventMonitor::press(QPointF(200, 200))), EventDisposition::pass);
    events.deliver(FakeEventMonitor::release(QPointF(200, 200)));
    app().reactions().dismiss();
    EXPECT_EQ(events.deliver(FakeEventMonitor::press(QPointF(200, 200))), EventDisposition::swallow);
}

TEST_F(FamilyLink, APressOutsideATransientReactionsPanelClosesItWhileAnotherProgramHoldsTheMouse)
{
    // The dictation program, ready, takes the family's hold: this program's own monitor never
    // runs and sees no press.
    startSibling(TovrenFamilyRuntime::Role::flow, QStringLiteral("com.larkwen.quillvox"));
    sibling->setReady(true);
    launch();
    ASSERT_TRUE(settleFamily([this] { return !siblingGrants.empty(); }));
    ASSERT_FALSE(events.isRunning());
    model().setReactionsEnabled(true);
    app().reactions().show(QPointF(700, 450), std::nullopt, false);
    ASSERT_TRUE(reactionsPanel->visible);
    // Inside the panel the press is the panel's own.
    input.pointer = reactionsPanel->frame().center();
    presses.press();
    TestSupport::drainEvents();
    EXPECT_TRUE(reactionsPanel->visible);
    input.pointer = QPointF(20, 20);
    presses.press();
    TestSupport::drainEvents();
    EXPECT_FALSE(reactionsPanel->visible);
    EXPECT_FALSE(presses.isWatching());
}

TEST_F(FamilyLink, ReactionsTurnedOnDuringAHoldEndTheWheelDrawnWithoutThem)
{
    launchOwning();
    holdUntilTheWheelOpens(QPointF(700, 450));
    model().setReactionsEnabled(true);
    TestSupport::drainEvents();
    EXPECT_FALSE(wheel->visible);
    // The rest of the press is the cancelled gesture's: its release chooses nothing.
    letGo(QPointF(700, 450));
    EXPECT_FALSE(app().holdWheel().holdMonitor()->isGestureActive());
    EXPECT_FALSE(wheel->visible);
    EXPECT_EQ(field->value, QString());
}

TEST_F(FamilyLink, TheWestPetalPreviewsTheReactionsAndAReleaseOnAnEmojiPastesIt)
{
    launchOwning();
    model().setReactionsEnabled(true);
    const QPointF press(700, 450);
    holdUntilTheWheelOpens(press);
    drag(QPointF(630, 450));
    EXPECT_EQ(wheel->shown.action, FamilyWheelAction::reactions);
    ASSERT_TRUE(reactionsPanel->visible) << "the preview stands beside the wheel";
    EXPECT_TRUE(reactionsPanel->held);
    EXPECT_FALSE(reactionsPanel->key);
    ASSERT_TRUE(app().holdWheel().localReactionSession);

    const QString thumbs = QStringLiteral("emoji:👍");
    app().reactions().controller()->onFrames({ { thumbs, QRectF(20, 100, 40, 40) } });
    const QPointF onThumbs = reactionsPanel->frame().topLeft() + QPointF(40, 120);
    drag(onThumbs);
    EXPECT_EQ(app().reactions().controller()->selectedID(), thumbs);
    letGo(onThumbs);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(field->value, QStringLiteral("👍"));
    EXPECT_FALSE(wheel->visible);
    EXPECT_FALSE(app().holdWheel().localReactionSession);
}

TEST_F(FamilyLink, LeavingThePetalAndThePreviewClosesIt)
{
    launchOwning();
    model().setReactionsEnabled(true);
    holdUntilTheWheelOpens(QPointF(700, 450));
    drag(QPointF(630, 450));
    ASSERT_TRUE(reactionsPanel->visible);
    // Back to the south petal, inside the disc: the preview goes.
    drag(QPointF(700, 520));
    EXPECT_FALSE(reactionsPanel->visible);
    EXPECT_FALSE(app().holdWheel().localReactionSession);
    letGo(QPointF(700, 520));
    EXPECT_EQ(field->value, QString());
}

} // namespace

// The monitor starts before the hold is the program's: its thread, which decides each press by
// what it was last told, must hear at once that a wheel may open: nothing refreshes it later.
TEST_F(FamilyLink, TheVeryFirstPressAfterTheGrantMayOpenTheWheel)
{
    launchOwning();
    ASSERT_TRUE(events.pressDecision);
    EXPECT_TRUE(events.pressDecision->mayArm);
}

// Another program's settings window writes the shared suite and announces it: the next hold takes
// the new ring times, stillness, yield flag and wheel size, which the program's own cached
// settings would otherwise hide.
TEST_F(FamilyLink, SharedValuesAnotherProgramAnnouncesAreWhatTheNextHoldUses)
{
    launchOwning();
    stored(text(QStringLiteral("clip")));
    ASSERT_TRUE(events.pressDecision);
    {
        Platform::TypedSettings other(QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
            folder.filePath(QStringLiteral("config")));
        other.setValue(QStringLiteral("family.wheelSize"), 300.0);
        other.setValue(QStringLiteral("family.stillnessTolerance"), 20.0);
        other.setValue(QStringLiteral("family.ringDelay"), 0.35);
        other.sync();
    }
    notifier.simulateRemotePost();
    TestSupport::drainEvents();
    EXPECT_EQ(events.holdRules.stillnessTolerance, 20.0);

    const QPointF press(400, 450);
    ASSERT_EQ(events.deliverPress(FakeEventMonitor::press(press)), EventDisposition::swallow);
    clock.advance(std::chrono::milliseconds(300));
    TestSupport::drainEvents();
    EXPECT_FALSE(wheel->showsRing()) << "the ring showed before the new delay";
    ASSERT_TRUE(settle([this] { return wheel->showsWheel(); }));
    EXPECT_EQ(wheel->frameShown.size(), QSizeF(500, 500));
    letGo(press);
}
