// Which overlay panels are on screen, derived from the state every time: the pill with the
// idle-recorder setting, a recording, an explicit pill session and the user's hiding; the
// receipt after a recording; the recording layout around a dictation; fades that a newer
// request overrides.
#include "Quillvox/App/OverlayVisibility.h"

#include "OverlayFixture.h"
#include "Quillvox/Overlays/FlowResultModel.h"
#include "Quillvox/Overlays/FlowStudioRecorderModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"
#include "support/LogCapture.h"

using namespace Quillvox;
using namespace QuillvoxAppTesting;

namespace {

using Overlays = OverlayFixture;

// Changes settings, capture state and the user's hiding, then checks which fake panels are on
// screen, how they fade and when the recording layout ends. Time moves only as the tests settle,
// so many checks sit just before and just after a duration runs out. Hiding is stored in the
// defaults and survives a launch, while an explicit pill session ends with it. A panel on its way
// out stays on screen until its fade is over, which is why visibility and alpha are checked apart.
TEST_F(Overlays, VisibilityFollowsSettingsCaptureAndTheUsersChoice)
{
    struct Row {
        const char* name;
        bool idleRecorder;
        bool hidden; // the user hid the overlays
        bool explicitSession; // then asked for the pill from the menu
        CaptureState capture;
        bool receipt;
        bool finishing;
        bool pill; // expected
        bool receiptShown; // expected
    };
    // Hiding beats a recording for the pill, and an explicit session beats the idle-pill setting.
    // The receipt panel ignores hiding, shows for finishing even when there is no receipt yet, and
    // gives way to arming and recording.
    const Row rows[] = {
        { "resting with the idle pill", true, false, false, CaptureState::idle(), false, false, true, false },
        { "idle pill switched off", false, false, false, CaptureState::idle(), false, false, false, false },
        { "arming shows it anyway", false, false, false, CaptureState::arming(), false, false, true, false },
        { "recording shows it anyway", false, false, false, CaptureState::recording(QDateTime()), false,
            false, true, false },
        { "hidden by the user", true, true, false, CaptureState::idle(), false, false, false, false },
        { "hidden, recording", true, true, false, CaptureState::recording(QDateTime()), false, false, false,
            false },
        { "hidden, receipt still reports", true, true, false, CaptureState::idle(), true, false, false,
            true },
        { "brought back though switched off", false, true, true, CaptureState::idle(), false, false, true,
            false },
        { "receipt after the recording", true, false, false, CaptureState::idle(), true, false, true, true },
        { "finishing without a receipt", true, false, false, CaptureState::saving(), false, true, true,
            true },
        { "no receipt while recording", true, false, false, CaptureState::recording(QDateTime()), true, false,
            true, false },
        { "no receipt while arming", true, false, false, CaptureState::arming(), false, true, true, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        settings->setShowIdleRecorder(row.idleRecorder);
        // The model outlives a launch, so what the previous row left in it is cleared first.
        model.clearReceipt();
        model.setFinishing(false);
        model.setCaptureState(CaptureState::idle());
        launch();
        settle(1);
        if (row.hidden)
            overlays().hideFromScreen();
        // This has to come after the hiding: it is what lifts it.
        if (row.explicitSession)
            overlays().revealPill();
        if (row.receipt)
            model.showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
        model.setFinishing(row.finishing);
        setCapture(row.capture);
        // Past every fade and the closing of a recording layout; before the receipt's countdown.
        settle(0.5);
        EXPECT_EQ(pill().isOnScreen(), row.pill);
        EXPECT_EQ(receipt().isOnScreen(), row.receiptShown);
        // The hidden flag is stored, so it would otherwise hide the pill in the next row's launch.
        defaults.remove(QString::fromLatin1(OverlayVisibility::kHiddenFromScreenKey));
    }
}

TEST_F(Overlays, ArmingOpensTheRecorderAndItClosesAfterTheRecording)
{
    settings->setShowIdleRecorder(false);
    TestSupport::LogCapture log;
    CaptureStartupTrace trace(clock);
    // The old coordinator goes before the new one is made. Assigning over it would build the
    // second while the first was still alive, with both working on the same host and model.
    coordinator.reset();
    OverlayCoordinator::Environment environment { model, *store, *settings, defaults, clock, host, &sleep,
        &trace };
    coordinator
        = std::make_unique<OverlayCoordinator>(std::move(environment), OverlayCoordinator::Callbacks {});
    coordinator->show();
    settle(1);
    ASSERT_FALSE(pill().isOnScreen());

    trace.begin();
    model.setCaptureState(CaptureState::arming());
    // Calling show() directly applies the new state without waiting for a turn of the event loop,
    // so the checks below see what happens at once.
    overlays().show();
    // At once: on screen, fading in, in its recording frame; the bubble opens a turn later.
    EXPECT_TRUE(pill().isOnScreen());
    ASSERT_FALSE(pill().fades.isEmpty());
    EXPECT_EQ(pill().fades.last().alpha, 1);
    EXPECT_DOUBLE_EQ(pill().fades.last().seconds, 0.16);
    EXPECT_EQ(pill().frame().size(), QSizeF(257, 180));
    EXPECT_TRUE(overlays().visibility().recorderEnvelopeActive());
    EXPECT_FALSE(overlays().presentation().expanded());
    settle();
    EXPECT_TRUE(overlays().presentation().expanded());
    // The startup trace logs this stage once the pill has been shown for the arming that began()
    // started timing.
    EXPECT_TRUE(log.contains(QStringLiteral("stage=visualAcknowledged")));

    setCapture(CaptureState::recording(QDateTime()));
    setCapture(CaptureState::saving());
    // Closing: the bubble folds at once, the frame and the pill stay for the closing time.
    EXPECT_FALSE(overlays().presentation().expanded());
    EXPECT_FALSE(overlays().presentation().opening());
    // The closing takes 0.28 s: at 0.27 the large frame must still be there, and at 0.29 it has
    // shrunk and the fade-out has begun. Another 0.16 covers that fade, and only then does the
    // pill leave the screen.
    settle(0.27);
    EXPECT_TRUE(overlays().visibility().recorderEnvelopeActive());
    EXPECT_EQ(pill().frame().size(), QSizeF(257, 180));
    settle(0.02);
    EXPECT_FALSE(overlays().visibility().recorderEnvelopeActive());
    EXPECT_EQ(pill().frame().size(), QSizeF(104, 50));
    EXPECT_EQ(pill().fades.last().alpha, 0);
    EXPECT_TRUE(pill().isOnScreen()) << "fading out";
    settle(0.16);
    EXPECT_FALSE(pill().isOnScreen());
}

TEST_F(Overlays, CancelClosesFasterAndANewRecordingReopensAtOnce)
{
    launch();
    setCapture(CaptureState::recording(QDateTime()));
    ASSERT_TRUE(overlays().presentation().expanded());

    // Cancelling calls the program back and shortens the closing from 0.28 to 0.11 s, but the
    // capture state is the program's to change, so the test sets idle itself. The layout is still
    // there at 0.1 and gone at 0.111.
    overlays().recorder().cancel();
    EXPECT_EQ(cancelCalls, 1);
    EXPECT_DOUBLE_EQ(overlays().presentation().closingDuration(), 0.11);
    EXPECT_TRUE(overlays().presentation().cancelling());
    setCapture(CaptureState::idle());
    settle(0.1);
    EXPECT_TRUE(overlays().visibility().recorderEnvelopeActive());
    settle(0.011);
    EXPECT_FALSE(overlays().visibility().recorderEnvelopeActive());

    // Stopped, then armed again while still closing: the close is dropped.
    setCapture(CaptureState::recording(QDateTime()));
    setCapture(CaptureState::saving());
    settle(0.1);
    // Arming 0.1 s into the closing reopens the recorder and resets what the cancel left behind,
    // both the flag and the short duration.
    setCapture(CaptureState::arming());
    EXPECT_TRUE(overlays().presentation().expanded());
    EXPECT_FALSE(overlays().presentation().cancelling());
    EXPECT_DOUBLE_EQ(overlays().presentation().closingDuration(), 0.28);
    // The dropped close had 0.18 s to run. Waiting a full second proves that it does not fire late
    // and shrink the window under the new recording.
    settle(1);
    EXPECT_TRUE(overlays().visibility().recorderEnvelopeActive());
    EXPECT_EQ(pill().frame().size(), QSizeF(257, 180));
}

TEST_F(Overlays, ReduceMotionMakesFadesAndTheClosingInstant)
{
    host.setReduceMotion(true);
    settings->setShowIdleRecorder(false);
    launch();
    setCapture(CaptureState::arming());
    EXPECT_DOUBLE_EQ(pill().fades.last().seconds, 0);
    setCapture(CaptureState::idle());
    // No time passes here: with Reduce Motion the closing and the fade have zero length, so one
    // turn is enough to remove the pill.
    settle(0);
    EXPECT_FALSE(overlays().visibility().recorderEnvelopeActive());
    EXPECT_FALSE(pill().isOnScreen());
}

// The pill is switched on again while its fade-out is still running. The order-out that was
// waiting for that fade must be dropped, or it would take away a pill that is wanted again; 0.3 s
// is long enough for it to have fired.
TEST_F(Overlays, ANewerRequestCancelsAPendingOrderOut)
{
    launch();
    ASSERT_TRUE(pill().isOnScreen());
    settings->setShowIdleRecorder(false);
    settle(0.1);
    EXPECT_EQ(pill().alpha(), 0) << "fading out";
    settings->setShowIdleRecorder(true);
    settle(0.3);
    EXPECT_TRUE(pill().isOnScreen());
    EXPECT_EQ(pill().alpha(), 1);
}

TEST_F(Overlays, HidingIsRememberedAndTheMenuBringsThePillBack)
{
    // With the idle pill off, only the explicit session can account for the pill shown after
    // revealPill().
    settings->setShowIdleRecorder(false);
    launch();
    overlays().hideFromScreen();
    EXPECT_EQ(defaults.boolValue(QStringLiteral("hiddenFromScreen")), true);
    launch();
    EXPECT_TRUE(overlays().hiddenFromScreen());
    // A recording normally shows the pill even with the idle setting off, so its absence here
    // comes from the remembered hiding alone.
    setCapture(CaptureState::recording(QDateTime()));
    settle(0.5);
    EXPECT_FALSE(pill().isOnScreen()) << "hidden stays hidden while recording";
    setCapture(CaptureState::idle());

    overlays().revealPill();
    settle(0.5);
    EXPECT_TRUE(overlays().visibility().explicitPillSession());
    EXPECT_TRUE(pill().isOnScreen()) << "asked for, though the idle pill is off";
    EXPECT_EQ(defaults.boolValue(QStringLiteral("hiddenFromScreen")), false);

    // The session is not remembered: the next launch follows the idle-pill setting again.
    launch();
    settle(0.5);
    EXPECT_FALSE(overlays().hiddenFromScreen());
    EXPECT_FALSE(pill().isOnScreen());
}

TEST_F(Overlays, PillAndReceiptActionsReachTheProgram)
{
    launch();
    overlays().recorder().click();
    EXPECT_EQ(recordCalls, 1);
    setCapture(CaptureState::arming());
    // Arming: the pill finishes, the Finish button waits for the microphone.
    overlays().recorder().click();
    // stop() does nothing while arming, so the count of one comes from the click before it. Once
    // recording has begun the same call counts.
    overlays().recorder().stop();
    EXPECT_EQ(stopCalls, 1);
    setCapture(CaptureState::recording(QDateTime()));
    overlays().recorder().stop();
    EXPECT_EQ(stopCalls, 2);

    overlays().recorder().hide();
    EXPECT_TRUE(overlays().hiddenFromScreen());

    setCapture(CaptureState::idle());
    const QUuid note = QUuid::createUuid();
    model.showReceipt(QStringLiteral("Saved — couldn’t paste"), true, note, true);
    settle();
    EXPECT_FALSE(receipt().ignoresMouse()) << "a failure takes clicks";
    // Opening passes on the note's id and clears the receipt. The success below carries no note,
    // so the same action leaves the list at one entry.
    overlays().receipt().openThoughts();
    EXPECT_EQ(viewedNotes, QList<QUuid> { note });
    EXPECT_FALSE(model.receipt());
    model.showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
    settle();
    EXPECT_TRUE(receipt().ignoresMouse()) << "clicks pass through a success";
    overlays().receipt().openThoughts();
    EXPECT_EQ(viewedNotes.size(), 1) << "nothing to open";
}

// The drag is left without its final call, as when sleep cuts it off. Waking abandons it: the
// markers go and the pill returns to its saved place, because nothing from an unfinished drag has
// been stored.
TEST_F(Overlays, WakingDropsAHoverLeftFromBeforeSleepAndADragInProgress)
{
    launch();
    model.setStackHovered(true);
    host.setPointer(overlays().placement().pillPoint());
    overlays().placement().dragRecorder(QSizeF(0, 0), false);
    // This step matters for the check that follows: the marker must be showing before the wake, or
    // its absence afterwards would prove nothing.
    overlays().placement().dragRecorder(QSizeF(30, -40), false);
    ASSERT_TRUE(host.panel(OverlayPanelKind::snapMarker)->isOnScreen());
    sleep.wake();
    settle();
    EXPECT_FALSE(model.stackHovered());
    EXPECT_FALSE(host.panel(OverlayPanelKind::snapMarker)->isOnScreen());
    EXPECT_EQ(pill().frame().center(), overlays().placement().pillPoint()) << "back where it was saved";
}

} // namespace
