// The recall tab beside the pill: shown always, never, or while the pointer is near the pill or
// the tab, as the user chose; moved with the pill by a short fade (at once while the pill is
// dragged or with Reduce Motion); a click shows or hides the Thoughts panel.
#include "OverlayFixture.h"
#include "Quillvox/App/OverlayRecallTab.h"
#include "Quillvox/App/OverlayVisibility.h"
#include "Quillvox/Overlays/FlowRecallModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"

using namespace Quillvox;
using namespace QuillvoxAppTesting;

namespace {

class Recall : public OverlayFixture {
protected:
    Recall() { host.kinds.append({ OverlayPanelKind::handoff, OverlayPanelKind::recall }); }

    FakeOverlayPanel& tab() const { return *host.panel(OverlayPanelKind::recall); }
    void movePointer(QPointF to)
    {
        host.setPointer(to);
        emit host.pointerMoved();
        settle();
    }
    enum class Mode { smart, always, never };
    void setMode(Mode mode)
    {
        settings->setAlwaysShowThoughtsButton(mode == Mode::always);
        settings->setNeverShowThoughtsButton(mode == Mode::never);
    }
};

TEST_F(Recall, ItShowsAsTheUserChoseAndFollowsThePointerNearThePill)
{
    struct Row {
        const char* name;
        Mode mode;
        bool idleRecorder;
        bool hidden;
        bool recording;
        QPointF pointer; // from the pill's frame: x right of its right edge, y below its bottom edge
        bool shown;
    };
    const QPointF far(400, 300);
    const Row rows[] = {
        { "smart, away", Mode::smart, true, false, false, far, false },
        { "smart, over the pill", Mode::smart, true, false, false, QPointF(-20, -10), true },
        { "smart, 9 pt right of the pill", Mode::smart, true, false, false, QPointF(9, -10), true },
        { "smart, 11 pt right of the pill", Mode::smart, true, false, false, QPointF(11, -10), false },
        { "smart, 7 pt below the pill", Mode::smart, true, false, false, QPointF(-20, 7), true },
        { "smart, 9 pt below the pill", Mode::smart, true, false, false, QPointF(-20, 9), false },
        { "smart, pill switched off", Mode::smart, false, false, false, QPointF(-20, -10), false },
        { "smart, pill off but recording", Mode::smart, false, false, true, QPointF(-20, -10), true },
        { "always, away, pill off", Mode::always, false, false, false, far, true },
        { "always, hidden", Mode::always, true, true, false, QPointF(-20, -10), false },
        { "never, near and recording", Mode::never, true, false, true, QPointF(-20, -10), false },
        { "smart, hidden", Mode::smart, true, true, false, QPointF(-20, -10), false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setMode(row.mode);
        settings->setShowIdleRecorder(row.idleRecorder);
        model.setCaptureState(CaptureState::idle());
        defaults.remove(QString::fromLatin1(OverlayVisibility::kHiddenFromScreenKey));
        host.setPointer(far);
        launch();
        if (row.hidden)
            overlays().hideFromScreen();
        if (row.recording)
            setCapture(CaptureState::recording(clock.wallNow()));
        settle(1);
        const QRectF frame = pill().frame();
        movePointer(QPointF(frame.x() + frame.width() + row.pointer.x(), frame.y() - row.pointer.y()));
        EXPECT_EQ(tab().isOnScreen(), row.shown);
        EXPECT_EQ(tab().ignoresMouse(), !row.shown);
        EXPECT_EQ(overlays().recallTab().eligible(), row.shown);
        // Only the choice that follows the pointer watches it, and only while a pill is there.
        EXPECT_EQ(host.watchingPointer,
            row.mode == Mode::smart && !row.hidden && (row.idleRecorder || row.recording));
        if (row.shown) {
            EXPECT_EQ(tab().alpha(), 1);
        }
        // Moving away hides a tab that followed the pointer at once.
        movePointer(far);
        EXPECT_EQ(tab().isOnScreen(), row.shown && row.mode == Mode::always);
    }
}

TEST_F(Recall, ItMovesWithTheRecorderByAShortFade)
{
    launch();
    settle(1);
    ASSERT_TRUE(tab().isOnScreen());
    const QRectF idle = tab().frame();
    EXPECT_EQ(idle.size(), QSizeF(76, 29));

    // The recorder opens: out over 0.0704 s, across while hidden, back in by 0.32 s.
    model.setCaptureState(CaptureState::recording(clock.wallNow()));
    TestSupport::drainEvents();
    ASSERT_TRUE(overlays().recallTab().moving());
    EXPECT_TRUE(tab().ignoresMouse());
    ASSERT_FALSE(tab().fades.isEmpty());
    EXPECT_EQ(tab().fades.last().alpha, 0);
    EXPECT_NEAR(tab().fades.last().seconds, 0.0704, 1e-9);
    const QRectF target = *overlays().recallTab().target();
    EXPECT_NE(target, idle);
    EXPECT_EQ(tab().frame(), idle);
    clock.advanceSeconds(0.071);
    EXPECT_EQ(tab().frame(), target);
    EXPECT_EQ(tab().alpha(), 0);
    clock.advanceSeconds(0.148);
    EXPECT_EQ(tab().fades.last().alpha, 1);
    EXPECT_NEAR(tab().fades.last().seconds, 0.1024, 1e-9);
    clock.advanceSeconds(0.11);
    EXPECT_FALSE(overlays().recallTab().moving());
    EXPECT_FALSE(tab().ignoresMouse());

    // It closes: back within the closing time; the pointer leaving (smart) cuts the move short,
    // and the tab lies hidden where it was going.
    movePointer(pill().frame().center());
    setMode(Mode::smart);
    settle();
    ASSERT_TRUE(tab().isOnScreen());
    model.setCaptureState(CaptureState::idle());
    TestSupport::drainEvents();
    ASSERT_TRUE(overlays().recallTab().moving());
    clock.advanceSeconds(0.03);
    movePointer(QPointF(10, 10));
    EXPECT_FALSE(overlays().recallTab().moving());
    EXPECT_FALSE(tab().isOnScreen());
    EXPECT_EQ(tab().frame(), *overlays().recallTab().target());
    EXPECT_EQ(tab().frame(), idle);
}

TEST_F(Recall, ItJumpsWithReduceMotionAndWhileThePillIsDragged)
{
    launch();
    settle(1);
    host.setReduceMotion(true);
    setCapture(CaptureState::recording(clock.wallNow()));
    EXPECT_FALSE(overlays().recallTab().moving());
    EXPECT_EQ(tab().frame(), *overlays().recallTab().target());
    EXPECT_TRUE(tab().isOnScreen());
    setCapture(CaptureState::idle());
    settle(1);
    host.setReduceMotion(false);

    const int fades = int(tab().fades.size());
    dragPill(overlays().placement().pillPoint() + QPointF(-200, 250));
    EXPECT_EQ(tab().fades.size(), fades) << "no fade while dragged";
    EXPECT_EQ(tab().frame().center().x(), overlays().placement().pillPoint().x());
}

TEST_F(Recall, ATabMadeAfterThePillHasItsPlaceShowsThereAndNowhereElse)
{
    // On the desktop the panels come one per turn: the pill is placed, and with it the tab's
    // place, before the tab's own window exists. A pointer resting on the pill then shows the tab
    // beside the pill, never at its window's default frame.
    host.inTurns = true;
    host.setPointer(QPointF(640, 700));
    launch();
    settle(1);
    movePointer(pill().frame().center());
    ASSERT_TRUE(tab().isOnScreen());
    ASSERT_TRUE(overlays().recallTab().target());
    EXPECT_EQ(tab().frame(), *overlays().recallTab().target());
    EXPECT_TRUE(tab().frame().adjusted(-20, -20, 20, 20).intersects(pill().frame()))
        << "tab " << tab().frame().x() << "," << tab().frame().y();
}

TEST_F(Recall, AClickShowsOrHidesTheThoughtsPanel)
{
    launch();
    overlays().recallTab().model().toggle();
    settle();
    EXPECT_TRUE(model.isStackVisible());
    EXPECT_EQ(defaults.boolValue(QString::fromLatin1(OverlayCoordinator::kThoughtsVisibleKey)), true);
    overlays().recallTab().model().toggle();
    settle();
    EXPECT_FALSE(model.isStackVisible());
}

} // namespace
