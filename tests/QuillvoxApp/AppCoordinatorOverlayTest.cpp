// The program and its panels: the pill shows at start, opens before the microphone runs, and
// its menu item hides it and brings it back; the receipt panel reports how a dictation ended.
#include "AppCoordinatorFixture.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/OverlayVisibility.h"
#include "Quillvox/Overlays/RecorderPresentation.h"

#include <QAction>
#include <QMenu>

using namespace Quillvox;
using namespace QuillvoxAppTesting;
using namespace std::chrono_literals;

namespace {

class AppOverlays : public AppCoordinatorFixture {
protected:
    // Dereferences what the host returns, so the panel must exist: call this after launch().
    FakeOverlayPanel& pill() { return *overlayHost.panel(OverlayPanelKind::pill); }
    FakeOverlayPanel& receiptPanel() { return *overlayHost.panel(OverlayPanelKind::receipt); }
    // Taken by position, the second item, because its title switches between hiding and showing.
    QAction* pillItem() { return app().statusMenu().menu()->actions().at(1); }
    // Queued work runs first, so timers it sets begin before the clock moves. The second drain
    // delivers what those timers queued. Moving the clock first would leave such timers still
    // waiting.
    void settle(double seconds)
    {
        TestSupport::drainEvents();
        clock.advance(Platform::Clock::fromSeconds(seconds));
        TestSupport::drainEvents();
    }
};

TEST_F(AppOverlays, TheMenuItemHidesThePillAndBringsItBack)
{
    overlayHost.setScreens({ screenOf(1, QSizeF(1280, 800)) });
    launch();
    settle(0.2);
    ASSERT_TRUE(pill().isOnScreen());
    app().statusMenu().refresh();
    ASSERT_EQ(pillItem()->text(), QStringLiteral("Hide Dictation Pill"));
    pillItem()->trigger();
    settle(0.2);
    EXPECT_FALSE(pill().isOnScreen());
    app().statusMenu().refresh();
    EXPECT_EQ(pillItem()->text(), QStringLiteral("Show Dictation Pill"));
    pillItem()->trigger();
    settle(0.2);
    EXPECT_TRUE(pill().isOnScreen());
    // Bringing the pill back from the menu also marks an explicit session, beyond making it
    // visible.
    EXPECT_TRUE(app().overlays()->visibility().explicitPillSession());
}

TEST_F(AppOverlays, ThePillOpensBeforeTheMicrophoneRunsAndTheReceiptFollows)
{
    overlayHost.setScreens({ screenOf(1, QSizeF(1280, 800)) });
    // With the idle recorder off the pill stays hidden after the start, so its appearance below
    // can be tied to the recording.
    defaults->setValue(QStringLiteral("flow.showIdleRecorder"), false);
    launch();
    settle(0.2);
    ASSERT_FALSE(pill().isOnScreen());
    // Access still being asked: nothing shows yet.
    permissions.microphone = Platform::Permissions::MicrophoneStatus::notDetermined;
    app().recordingCommands().toggleRecording();
    EXPECT_FALSE(pill().isOnScreen());
    // Withdraws the start that still waits for access, so the next tap begins a new one instead of
    // cancelling.
    app().recordingCommands().stopRecording();
    permissions.microphone = Platform::Permissions::MicrophoneStatus::authorized;

    app().recordingCommands().toggleRecording();
    ASSERT_TRUE(is(CaptureState::Case::arming));
    EXPECT_TRUE(pill().isOnScreen()) << "shown as the recording is armed, before audio";
    EXPECT_EQ(pill().frame().size(), QSizeF(257, 180));
    ASSERT_TRUE(advanceUntil([this] { return is(CaptureState::Case::recording); }));
    EXPECT_TRUE(app().overlays()->presentation().expanded());
    speak();
    finish(QStringLiteral("hello there"));
    // A receipt counts down, so just 10 ms pass before its panel is checked.
    settle(0.01);
    EXPECT_TRUE(receiptPanel().isOnScreen()) << receipts.join(QLatin1Char(',')).toStdString();
}

} // namespace
