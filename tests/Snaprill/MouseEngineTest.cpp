// The mouse engine over a scripted event monitor: what becomes of each press, and the capture
// road from a settled rectangle to the clipboard, the receipt, the sound and the file.
#include "Snaprill/CaptureFeedback.h"
#include "Snaprill/CaptureRoad.h"
#include "Snaprill/SelectionOverlay.h"
#include "SnaprillFixture.h"

#include <QDir>
#include <QFileInfo>

using Platform::EventDisposition;
using Platform::FakeEventMonitor;
using Platform::InputEvent;
using Snaprill::CaptureFeedback;
using Snaprill::DiagnosticLog;
using Snaprill::MouseEngine;
using Phase = HoldGesture::Phase;

namespace {

// Builds a running engine on the fixture's fake monitor, screens, clipboard, sounds and clock.
// Tests send events with deliver(), let time pass through the clock, and then look at three
// things: the disposition of each event, what the fakes received, and the counters raised by the
// engine's callbacks.
class MouseEngineTest : public SnaprillFixture {
protected:
    void SetUp() override
    {
        model().setEnabled(true);
        model().diagnostics().setEnabled(true);
        // The trust arrives from the permissions' own queue; presses are judged by it.
        ASSERT_TRUE(TestSupport::waitUntil([this] { return model().accessibility(); }));
        // Built only now, when the model is enabled and trusted; an engine judging presses earlier
        // would let them pass.
        engine = std::make_unique<MouseEngine>(engineServices(), model());
        // Without this answer the engine's own rule for its windows would apply. Tests that need
        // the other answer replace it.
        engine->overOwnWindow = [](QPointF) { return false; };
        engine->onInputIdle = [this] { ++inputIdles; };
        engine->onExternalSelectionFinished = [this] { ++externalFinished; };
        engine->onStatus = [this] { ++statuses; };
        ASSERT_TRUE(engine->start());
    }

    // Sends the event through the monitor, as in real use, and drains the queue, so that whatever
    // the engine posted has happened before the test goes on. The disposition is the one given at
    // the time of the event.
    EventDisposition deliver(const InputEvent& event)
    {
        const EventDisposition disposition = events.deliver(event);
        TestSupport::drainEvents();
        return disposition;
    }

    // Press, hold still until the selection begins.
    void holdAt(QPointF at)
    {
        // An ASSERT in a helper returns from the helper only. The calling test continues, so its
        // later checks can fail as well.
        ASSERT_EQ(deliver(FakeEventMonitor::press(at)), EventDisposition::swallow);
        // The default ring delay of 0.2 and fill of 0.4 add up to 0.6, the time a press must be
        // held.
        clock.advanceSeconds(0.6);
        ASSERT_EQ(engine->phase(), Phase::selecting);
    }

    // Lets the capture road's wait pass and its worker deliver.
    bool finishCapture()
    {
        // The settle delay runs on the test's clock, but the worker runs in real time, so the test
        // has to advance the one and wait for the other. The result is false if the engine is
        // still busy when the wait gives up, and true at once if no capture is running.
        clock.advance(std::chrono::milliseconds(Snaprill::CaptureRoad::kSettleDelayMs));
        return TestSupport::waitUntil([&] { return !engine->isBusy(); });
    }

    // Copies the events in the order they were recorded, without their seconds. The cast lets a
    // const helper call model().
    std::vector<DiagnosticLog::Event> recorded() const
    {
        std::vector<DiagnosticLog::Event> list;
        for (const auto& entry : const_cast<MouseEngineTest*>(this)->model().diagnostics().entries())
            list.push_back(entry.event);
        return list;
    }
    // Looks through the whole log, so an event left by an earlier part of the same test counts
    // too.
    bool recordedAny(DiagnosticLog::Event event) const
    {
        const auto list = recorded();
        return std::find(list.begin(), list.end(), event) != list.end();
    }

    // As a member of the derived class it is destroyed before the base fixture's members, which
    // its services come from.
    std::unique_ptr<MouseEngine> engine;
    int inputIdles = 0;
    int externalFinished = 0;
    int statuses = 0;
};

// Follows one hold from press to receipt and checks each stage in order: held press, selection,
// settling, clipboard, receipt, sound and log.
TEST_F(MouseEngineTest, AStillHoldBecomesASelectionAndItsRectangleGoesOnTheClipboard)
{
    // The press is kept from the program below while the engine waits. The drag that follows goes
    // 4 right and 3 down, a distance of 5, inside the default tolerance of 8.
    ASSERT_EQ(deliver(FakeEventMonitor::press({ 100, 80 })), EventDisposition::swallow);
    EXPECT_EQ(engine->phase(), Phase::waiting);
    // Within the tolerance the drag is swallowed and the press stays held.
    EXPECT_EQ(deliver(FakeEventMonitor::drag({ 104, 83 })), EventDisposition::swallow);
    clock.advanceSeconds(0.6);
    EXPECT_EQ(engine->phase(), Phase::selecting);
    EXPECT_TRUE(engine->overlay().isShown());
    EXPECT_EQ(events.claimCount, 1) << "the held press became the selection's";
    // Claimed and not given back: the program below must never see a press that became a
    // selection.
    EXPECT_TRUE(events.reposted.empty());

    EXPECT_EQ(deliver(FakeEventMonitor::drag({ 250, 150 })), EventDisposition::swallow);
    EXPECT_EQ(engine->overlay().views().front()->end, QPointF(250, 150));
    // The release sets the final corner; the last drag stopped at (250, 150).
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 300.4, 180.6 })), EventDisposition::swallow);
    EXPECT_FALSE(engine->overlay().isShown());
    EXPECT_TRUE(engine->isBusy());
    // Nothing is read before the screen has had time to lose the overlay.
    EXPECT_TRUE(screens.grabbed.isEmpty());
    ASSERT_TRUE(finishCapture());

    // The rectangle made whole: (100, 80) to (301, 181).
    const QImage copied = clipboardImage();
    ASSERT_FALSE(copied.isNull());
    // The far corner (300.4, 180.6) is rounded outward to (301, 181), so the size is 301 - 100 =
    // 201 by 181 - 80 = 101. Rounding down would cut off the pixels the selection only touched.
    EXPECT_EQ(copied.size(), QSize(201, 101));
    // Both sides use one pixel format, since images can compare unequal over the format alone.
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), desktopPart(QRect(100, 80, 201, 101)));
    ASSERT_TRUE(engine->feedback().receipt());
    EXPECT_EQ(engine->feedback().receipt()->label(), CaptureFeedback::copiedText());
    EXPECT_EQ(sounds.events(), QStringList { QStringLiteral("play capture 0.65") });
    EXPECT_EQ(statuses, 1);
    EXPECT_GE(inputIdles, 2) << "after the release, and after the capture";
    // Compares the full list, so an extra or misplaced event fails too.
    EXPECT_EQ(recorded(),
        (std::vector<DiagnosticLog::Event> {
            DiagnosticLog::Event::holdStarted, DiagnosticLog::Event::ready, DiagnosticLog::Event::copied }));
}

TEST_F(MouseEngineTest, APressThatMovesOrIsInterruptedGoesBackToTheProgramBelow)
{
    struct Case {
        const char* what;
        InputEvent interruption;
        EventDisposition disposition;
        DiagnosticLog::Event recorded;
    };
    // The drag moves 20 points, well over the tolerance. The other events interrupt by their kind
    // alone, without any movement.
    const QList<Case> cases = {
        { "moved beyond the tolerance", FakeEventMonitor::drag({ 120, 100 }), EventDisposition::pass,
            DiagnosticLog::Event::moved },
        { "a right press", FakeEventMonitor::press({ 100, 100 }, 1), EventDisposition::pass,
            DiagnosticLog::Event::otherInput },
        { "a scroll", FakeEventMonitor::scroll({ 100, 100 }), EventDisposition::pass,
            DiagnosticLog::Event::otherInput },
        { "a key", FakeEventMonitor::key(0), EventDisposition::pass, DiagnosticLog::Event::otherInput },
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the single reposted press below is this case's own.
        events.reposted.clear();
        model().diagnostics().setEnabled(true);
        deliver(FakeEventMonitor::press({ 100, 100 }));
        EXPECT_EQ(deliver(c.interruption), c.disposition) << c.what;
        ASSERT_EQ(events.reposted.size(), 1u) << c.what;
        // What goes back is the original press at its original place, not the event that
        // interrupted it. That event passes by itself.
        EXPECT_EQ(events.reposted.front().type, InputEvent::Type::press) << c.what;
        EXPECT_EQ(events.reposted.front().location, QPointF(100, 100)) << c.what;
        EXPECT_EQ(engine->phase(), Phase::dragging) << c.what;
        EXPECT_TRUE(recordedAny(c.recorded)) << c.what;
        // The rest of the press belongs to the program below, and the hold never completes.
        EXPECT_EQ(deliver(FakeEventMonitor::drag({ 300, 300 })), EventDisposition::pass) << c.what;
        // Long past the 0.6 seconds of a hold, so a timer left running would have opened the
        // overlay.
        clock.advanceSeconds(1);
        EXPECT_FALSE(engine->overlay().isShown()) << c.what;
        EXPECT_EQ(deliver(FakeEventMonitor::release({ 300, 300 })), EventDisposition::pass) << c.what;
        // The release has to bring the engine back to idle, or the next case's press would pass
        // without being held.
        EXPECT_EQ(engine->phase(), Phase::idle) << c.what;
    }
}

TEST_F(MouseEngineTest, AModifierKeyHandsAWaitingPressBackAndChangesNothingDuringTheSelection)
{
    EXPECT_TRUE(events.holdRules.modifierGivesBack) << "the monitor's thread decides the same way";
    deliver(FakeEventMonitor::press({ 100, 100 }));
    EXPECT_EQ(deliver(FakeEventMonitor::modifiers(InputEvent::shiftFlag)), EventDisposition::pass);
    ASSERT_EQ(events.reposted.size(), 1u);
    EXPECT_EQ(events.reposted.front().location, QPointF(100, 100));
    EXPECT_EQ(engine->phase(), Phase::dragging);
    EXPECT_TRUE(recordedAny(DiagnosticLog::Event::otherInput));
    clock.advanceSeconds(1);
    EXPECT_FALSE(engine->overlay().isShown());
    EXPECT_EQ(events.crosshairCount, 0);
    // Ends the handed-back press. Without it the engine would stay in dragging and the press in
    // holdAt() would not be held.
    deliver(FakeEventMonitor::release({ 100, 100 }));

    // The selection shows the crosshair from its start; Shift then changes nothing.
    holdAt({ 200, 200 });
    // The first press added nothing to this count, so the one crosshair is the selection's.
    EXPECT_EQ(events.crosshairCount, 1);
    EXPECT_EQ(deliver(FakeEventMonitor::modifiers(InputEvent::shiftFlag)), EventDisposition::pass);
    EXPECT_EQ(engine->phase(), Phase::selecting);
    EXPECT_TRUE(engine->overlay().isShown());
    // Still the one from the first half: a selecting press is no longer handed back.
    EXPECT_EQ(events.reposted.size(), 1u);
}

TEST_F(MouseEngineTest, AHoldWhosePressTheMonitorAlreadyGaveBackStartsNoSelection)
{
    deliver(FakeEventMonitor::press({ 100, 100 }));
    // The monitor's thread saw the press end before the main thread's timer ran.
    events.pressDecided = true;
    // The hold timer fires here and finds the press already decided. Selecting now would use a
    // press that the program below also has, so the engine drops to idle.
    clock.advanceSeconds(0.6);
    EXPECT_FALSE(engine->overlay().isShown());
    EXPECT_EQ(engine->phase(), Phase::idle);
    // Makes the fake accept a claim again for the next press.
    events.pressDecided = false;
    holdAt({ 200, 200 });
    EXPECT_TRUE(engine->overlay().isShown()) << "the next hold works as before";
}

TEST_F(MouseEngineTest, AShortClickIsGivenBackWhole)
{
    deliver(FakeEventMonitor::press({ 100, 100 }));
    // Past the ring delay of 0.2 but short of the full 0.6, so this is a click during which the
    // ring may already show.
    clock.advanceSeconds(0.3);
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 100, 100 })), EventDisposition::pass);
    // The held press is reposted and the release passes, so the program below gets both halves of
    // the click.
    ASSERT_EQ(events.reposted.size(), 1u);
    EXPECT_TRUE(recordedAny(DiagnosticLog::Event::shortClick));
    // Gives a forgotten timer the chance to bring the ring back.
    clock.advanceSeconds(1);
    EXPECT_FALSE(engine->feedback().ring()) << "a click shows no ring once released";
    EXPECT_FALSE(engine->isInputActive());
}

TEST_F(MouseEngineTest, PressesThatAreNotHoldsPassUntouched)
{
    struct Case {
        const char* what;
        InputEvent press;
        // Runs after the loop has restored the defaults and changes only what this case is about.
        std::function<void()> arrange;
    };
    InputEvent modified = FakeEventMonitor::press({ 100, 100 });
    modified.modifierFlags = InputEvent::commandFlag;
    const QList<Case> cases = {
        { "a Ctrl-click", modified, [] {} },
        { "a press over our own controls", FakeEventMonitor::press({ 100, 100 }),
            [this] { engine->overOwnWindow = [](QPointF) { return true; }; } },
        { "a press while the family has the hold elsewhere", FakeEventMonitor::press({ 100, 100 }),
            [this] { engine->canArm = [] { return false; }; } },
        { "a press over a panel strip", FakeEventMonitor::press({ 100, 100 }),
            [this] {
                // The window covers (0, 0) to (800, 200), so the press at (100, 100) falls on it.
                workspace.windows.append(
                    { QRectF(0, 0, 800, 200), Platform::WindowInfo { 7, 99, true, QRectF(0, 0, 800, 200) } });
            } },
    };
    for (const Case& c : cases) {
        // Undoes the previous case; otherwise its reason for passing could hide a failure in the
        // next one.
        engine->overOwnWindow = [](QPointF) { return false; };
        engine->canArm = [] { return true; };
        workspace.windows.clear();
        c.arrange();
        EXPECT_EQ(deliver(c.press), EventDisposition::pass) << c.what;
        EXPECT_EQ(engine->phase(), Phase::idle) << c.what;
        // A press that passed has already reached its program. Reposting it would deliver it
        // twice.
        EXPECT_TRUE(events.reposted.empty()) << c.what;
    }
}

TEST_F(MouseEngineTest, TheMonitorsPressDecisionFollowsWhetherAHoldMayStartAtOnce)
{
    // The monitor's thread decides presses by what it was last told; no clock advances here, so
    // nothing but the change itself can have told it.
    bool ours = false;
    engine->canArm = [&ours] { return ours; };
    // The callback's answer can change without the engine noticing, so whoever changes it has to
    // call armingChanged(). The model's own switch, further down, needs no such call.
    engine->armingChanged();
    ASSERT_TRUE(events.pressDecision);
    EXPECT_FALSE(events.pressDecision->mayArm) << "the hold is not ours";
    ours = true;
    engine->armingChanged();
    EXPECT_TRUE(events.pressDecision->mayArm) << "the hold became ours";
    model().setEnabled(false);
    EXPECT_FALSE(events.pressDecision->mayArm) << "capture turned off";
    model().setEnabled(true);
    EXPECT_TRUE(events.pressDecision->mayArm) << "capture turned on";
    // The earlier callback holds a reference to the local variable, which ends with this test
    // while the engine lives on until the fixture is destroyed.
    engine->canArm = [] { return true; };
}

TEST_F(MouseEngineTest, EscapeOrATimeoutCancelsAndTheRestOfThePressIsSwallowed)
{
    deliver(FakeEventMonitor::press({ 100, 100 }));
    // Escape is swallowed because it was meant for the held press, not for the focused program.
    EXPECT_EQ(deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode)), EventDisposition::swallow);
    EXPECT_EQ(engine->phase(), Phase::cancelled);
    EXPECT_TRUE(events.reposted.empty()) << "a cancelled press is not given back";
    // The button is still down after the cancel. Letting the drag or release through would give
    // the program below the end of a press it never saw begin.
    EXPECT_EQ(deliver(FakeEventMonitor::drag({ 200, 200 })), EventDisposition::swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 200, 200 })), EventDisposition::swallow);
    EXPECT_EQ(engine->phase(), Phase::idle);

    holdAt({ 100, 100 });
    deliver(FakeEventMonitor::drag({ 300, 300 }));
    // A selection has a time limit, so a release that never arrives cannot leave the overlay up
    // for good.
    clock.advanceSeconds(MouseEngine::kSelectionLimitSeconds);
    EXPECT_EQ(engine->phase(), Phase::cancelled);
    EXPECT_FALSE(engine->overlay().isShown());
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 300, 300 })), EventDisposition::swallow);
    // Leaves time for a capture that must not come; the screens and the clipboard then show that
    // none was started.
    clock.advanceSeconds(1);
    EXPECT_TRUE(screens.grabbed.isEmpty());
    EXPECT_TRUE(pasteboard.items().empty());
    // Escape while nothing is held is the focused program's.
    EXPECT_EQ(deliver(FakeEventMonitor::key(InputEvent::escapeKeyCode)), EventDisposition::pass);
}

TEST_F(MouseEngineTest, ATinySelectionCapturesNothing)
{
    holdAt({ 100, 100 });
    // Only 2 points wide but 50 high: one side that is too short is enough. The release is still
    // swallowed, since its press was.
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 102, 150 })), EventDisposition::swallow);
    EXPECT_FALSE(engine->isBusy());
    clock.advanceSeconds(1);
    EXPECT_TRUE(screens.grabbed.isEmpty());
}

TEST_F(MouseEngineTest, PressesDuringACapturePassAndACancelledCaptureTouchesNothing)
{
    holdAt({ 100, 100 });
    deliver(FakeEventMonitor::release({ 200, 200 }));
    ASSERT_TRUE(engine->isBusy());
    // While a capture runs no second hold can begin, so the press passes whole and the log tells
    // why.
    EXPECT_EQ(deliver(FakeEventMonitor::press({ 50, 50 })), EventDisposition::pass);
    EXPECT_TRUE(recordedAny(DiagnosticLog::Event::captureBusy));
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 50, 50 })), EventDisposition::pass);
    // Cancelled while the screen settles (a screen change): nothing reaches the clipboard.
    engine->cancel();
    // Cancelling does not have to clear the busy state at once, so the test still lets the delay
    // pass and waits.
    ASSERT_TRUE(finishCapture());
    EXPECT_TRUE(pasteboard.items().empty());
    // A cancelled capture is not a failed one: no receipt, no sound.
    EXPECT_FALSE(engine->feedback().receipt());
    EXPECT_TRUE(sounds.events().isEmpty());

    // Stopped while the pixels travel: the same.
    holdAt({ 100, 100 });
    deliver(FakeEventMonitor::release({ 200, 200 }));
    // invokeMethod runs the stop in the engine's own thread, whichever thread calls the hook, so
    // it reaches the engine while this grab is under way.
    screens.beforeGrab = [this] { QMetaObject::invokeMethod(engine.get(), [this] { engine->stop(false); }); };
    ASSERT_TRUE(finishCapture());
    EXPECT_TRUE(pasteboard.items().empty());
    EXPECT_FALSE(recordedAny(DiagnosticLog::Event::copied));
}

TEST_F(MouseEngineTest, AFailedCaptureSaysSoAndTheClipboardKeepsWhatItHad)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    // The three ways to fail lie at different points: reading the screen, writing to the
    // clipboard, and finding a screen under the rectangle at all.
    const QList<Case> cases = {
        { "the screen refuses", [this] { screens.refuseGrab = true; } },
        { "the clipboard refuses", [this] { pasteboard.acceptsWrites = false; } },
        { "no screen under the selection",
            [this] {
                // The only screen lies at (2000, 2000), far from the selection between (100, 100)
                // and (200, 200).
                screens.screens = { { QRectF(2000, 2000, 100, 100), 1, QRect(2000, 2000, 100, 100) } };
            } },
    };
    for (const Case& c : cases) {
        // Brings back working screens and a willing clipboard, so each case fails for its own
        // reason only.
        screens.refuseGrab = false;
        pasteboard.acceptsWrites = true;
        screens.screens = { { QRectF(0, 0, 1440, 900), 1, QRect(0, 0, 1440, 900) } };
        c.arrange();
        holdAt({ 100, 100 });
        deliver(FakeEventMonitor::release({ 200, 200 }));
        ASSERT_TRUE(finishCapture()) << c.what;
        EXPECT_TRUE(pasteboard.items().empty()) << c.what;
        ASSERT_TRUE(engine->feedback().receipt()) << c.what;
        EXPECT_EQ(engine->feedback().receipt()->label(), CaptureFeedback::failedText()) << c.what;
        EXPECT_TRUE(recordedAny(DiagnosticLog::Event::captureFailed)) << c.what;
        // The sound stands for success, so a failure is told by the receipt alone.
        EXPECT_TRUE(sounds.events().isEmpty()) << c.what;
    }
}

TEST_F(MouseEngineTest, WithFolderSavingTheSamePngIsWrittenAndAFailedSaveIsToldWhileTheClipboardKeepsIt)
{
    const QString folder = dir.file(QStringLiteral("Shots"));
    QDir().mkpath(folder);
    // Stores the path directly and flips the switch with setSaveToFolder(), which avoids the
    // folder question and its dialogs.
    defaults.setValue(QLatin1String(Snaprill::Model::kFolderBookmarkKey), folder.toUtf8());
    model().setSaveToFolder(true);
    // Replaces the 0.65 heard in the first test; the sound check below expects this level.
    familyDefaults.setValue(QStringLiteral("family.soundVolume"), 1.0);
    holdAt({ 10, 20 });
    deliver(FakeEventMonitor::release({ 60, 50 }));
    ASSERT_TRUE(finishCapture());
    const QStringList files = QDir(folder).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile saved(QDir(folder).filePath(files.first()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // Compared byte for byte: the file holds the same data that the clipboard offers first.
    EXPECT_EQ(saved.readAll(), pasteboard.items().front().representations.front().second);
    EXPECT_EQ(engine->feedback().receipt()->label(), CaptureFeedback::copiedText());
    EXPECT_EQ(sounds.events(), QStringList { QStringLiteral("play capture 1") });

    // The folder went away: the picture is on the clipboard all the same, and the receipt says
    // the file was not written.
    QDir(folder).removeRecursively();
    // Emptied so that the picture found below can only come from the second capture.
    pasteboard.clearContents();
    holdAt({ 10, 20 });
    deliver(FakeEventMonitor::release({ 60, 50 }));
    ASSERT_TRUE(finishCapture());
    EXPECT_FALSE(clipboardImage().isNull());
    ASSERT_TRUE(engine->feedback().receipt());
    EXPECT_EQ(engine->feedback().receipt()->label(), CaptureFeedback::notSavedText());
    // Saving must not quietly make the folder anew after the user has removed it.
    EXPECT_FALSE(QFileInfo::exists(folder));
}

TEST_F(MouseEngineTest, AnExternalSelectionSpansFromItsAnchorAsThePointerMovesAndTheNextClickCapturesIt)
{
    // The pointer starts 400 points away from the anchor on both axes, so using its position in
    // place of its movement would show at once.
    input.pointer = QPointF(500, 500);
    engine->beginExternalSelection({ 100, 100 });
    EXPECT_TRUE(engine->overlay().isShown());
    // However quick the click, the monitor keeps it for the selection.
    EXPECT_TRUE(events.holdRules.claimPresses);
    // The corner follows the pointer's movement, not its position.
    input.pointer = QPointF(620, 560);
    clock.advance(std::chrono::milliseconds(MouseEngine::kPointerIntervalMs));
    // The pointer went 120 right and 60 down, so the corner is (100 + 120, 100 + 60) = (220, 160).
    EXPECT_EQ(engine->overlay().views().front()->end, QPointF(220, 160));
    EXPECT_EQ(deliver(FakeEventMonitor::press({ 620, 560 })), EventDisposition::swallow);
    // The click that ends the selection is claimed, so it never reaches the program below.
    EXPECT_EQ(events.claimCount, 1);
    EXPECT_EQ(deliver(FakeEventMonitor::drag({ 640, 580 })), EventDisposition::swallow);
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 640, 580 })), EventDisposition::swallow);
    EXPECT_FALSE(engine->hasExternalSelection());
    EXPECT_FALSE(events.holdRules.claimPresses) << "ordinary presses are held, not taken, again";
    EXPECT_EQ(externalFinished, 0) << "the family hears of the end once the capture is over";
    ASSERT_TRUE(finishCapture());
    EXPECT_EQ(externalFinished, 1);
    // The release at (640, 580) is 140 and 80 from the pointer's start, which gives a rectangle of
    // 140 by 80 at the anchor.
    EXPECT_EQ(clipboardImage().convertToFormat(QImage::Format_RGB32), desktopPart(QRect(100, 100, 140, 80)));
}

TEST_F(MouseEngineTest, AClickWithoutMovementPicksTheWindowUnderTheAnchor)
{
    // Windows 11, 12 and 13 all contain the anchor. The first that is not our own wins, so the
    // order of the list decides between 12 and 13.
    screens.windows = {
        { 11, workspace.ownPid, QRectF(0, 0, 400, 400), true }, // our own: skipped
        { 12, 77, QRectF(50, 60, 300, 200), true },
        { 13, 78, QRectF(0, 0, 1440, 900), true },
    };
    input.pointer = QPointF(100, 100);
    engine->beginExternalSelection({ 100, 100 });
    deliver(FakeEventMonitor::press({ 100, 100 }));
    // Three right and two down is still a click, so the window is taken and not a tiny rectangle.
    deliver(FakeEventMonitor::release({ 103, 102 }));
    ASSERT_TRUE(finishCapture());
    EXPECT_EQ(clipboardImage().convertToFormat(QImage::Format_RGB32), desktopPart(QRect(50, 60, 300, 200)))
        << "without the window's own picture, its part of the screen";

    // Where the desktop keeps the window's own picture, that is the capture, whatever covers it.
    pasteboard.clearContents();
    // One flat color, so the window's own picture cannot be confused with the part of the screen
    // at the same place.
    QImage own(300, 200, QImage::Format_RGB32);
    own.fill(QColor(12, 200, 40));
    screens.windowImages[12] = own;
    engine->beginExternalSelection({ 100, 100 });
    deliver(FakeEventMonitor::press({ 100, 100 }));
    deliver(FakeEventMonitor::release({ 100, 100 }));
    ASSERT_TRUE(finishCapture());
    EXPECT_EQ(clipboardImage().convertToFormat(QImage::Format_RGB32), own);
    screens.windowImages.clear();

    // Over no window of another program nothing is captured, and the selection still ends.
    pasteboard.clearContents();
    screens.windows = { { 11, workspace.ownPid, QRectF(0, 0, 400, 400), true } };
    engine->beginExternalSelection({ 100, 100 });
    deliver(FakeEventMonitor::press({ 100, 100 }));
    deliver(FakeEventMonitor::release({ 100, 100 }));
    // Two captures and this empty one. With nothing to capture the end is announced on the
    // release, without the settle delay.
    EXPECT_EQ(externalFinished, 3);
    clock.advanceSeconds(1);
    EXPECT_TRUE(pasteboard.items().empty());

    // A window that closes between the click and the capture ends it silently.
    screens.windows = { { 12, 77, QRectF(50, 60, 300, 200), true } };
    engine->beginExternalSelection({ 100, 100 });
    deliver(FakeEventMonitor::press({ 100, 100 }));
    deliver(FakeEventMonitor::release({ 100, 100 }));
    // The window was chosen at the release but is gone before the delay has passed, so its bounds
    // must not be captured as if it were still there.
    screens.windows.clear();
    ASSERT_TRUE(finishCapture());
    EXPECT_TRUE(pasteboard.items().empty());
    // Even a capture that comes to nothing reports its end; otherwise the family would go on
    // waiting for this selection.
    EXPECT_EQ(externalFinished, 4);
}

TEST_F(MouseEngineTest, StoppedWithTheButtonDownTheMonitorStaysUntilTheReleaseWhichItSwallows)
{
    engine->beginExternalSelection({ 100, 100 });
    deliver(FakeEventMonitor::press({ 100, 100 }));
    // The engine has taken the press, so the monitor must outlive the stop by one release. Ending
    // it now would send a lone release to the program below.
    engine->stop(true);
    EXPECT_TRUE(events.isRunning());
    EXPECT_EQ(deliver(FakeEventMonitor::drag({ 150, 150 })), EventDisposition::swallow);
    const int idles = inputIdles;
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 150, 150 })), EventDisposition::swallow);
    EXPECT_FALSE(events.isRunning());
    // Going idle is announced when the release arrives, which is when the input is really free.
    EXPECT_GT(inputIdles, idles);
    EXPECT_FALSE(engine->isInputActive());
    clock.advanceSeconds(1);
    EXPECT_TRUE(pasteboard.items().empty());
    // Replayed events always pass.
    InputEvent replay = FakeEventMonitor::press({ 1, 1 });
    replay.isReplay = true;
    // Calls the engine directly, since the monitor is no longer running. A reposted press that was
    // held again would never reach its program.
    EXPECT_EQ(engine->handle(replay), EventDisposition::pass);
}

TEST_F(MouseEngineTest, StoppingWhileAPressIsHeldGivesItBackAndAPressTheMonitorGaveBackIsLeftAlone)
{
    deliver(FakeEventMonitor::press({ 100, 100 }));
    // The press is only waiting and not claimed, so it can be given back and the monitor can end
    // at once, with no release to wait for.
    engine->stop(false);
    ASSERT_EQ(events.reposted.size(), 1u);
    EXPECT_FALSE(events.isRunning());

    // The monitor gave the held press back itself (the program was too slow to decide): the
    // rest of the press is the program's below, and capture goes on.
    ASSERT_TRUE(engine->start());
    events.reposted.clear();
    deliver(FakeEventMonitor::press({ 100, 100 }));
    // Reports that the monitor let the press go by itself. The engine must follow without
    // reposting, or the program below would get the press twice.
    EXPECT_EQ(deliver(FakeEventMonitor::disabled()), EventDisposition::pass);
    EXPECT_EQ(events.holdRules.stillnessTolerance, model().stillnessTolerance())
        << "the monitor's thread judges a drift as the gesture does";
    EXPECT_TRUE(events.reposted.empty()) << "given back once, by the monitor";
    EXPECT_EQ(engine->phase(), Phase::dragging);
    // The hold timer must have ended with the interruption, although the button is still down.
    clock.advanceSeconds(1);
    EXPECT_FALSE(engine->overlay().isShown());
    EXPECT_EQ(deliver(FakeEventMonitor::release({ 100, 100 })), EventDisposition::pass);
    EXPECT_TRUE(model().enabled());
    EXPECT_TRUE(events.isRunning());
    EXPECT_TRUE(recordedAny(DiagnosticLog::Event::interrupted));
    // After the release a new hold works as usual, so the interruption cost only the one press.
    holdAt({ 200, 200 });
}

} // namespace
