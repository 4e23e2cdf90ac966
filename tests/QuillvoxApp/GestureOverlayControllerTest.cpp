// The wheel overlay over a scripted desktop: where the ring and the wheel are placed, what each
// pointer step selects and sounds, the clipboard program's chooser sessions, and what a release
// commits.
#include "Quillvox/App/GestureOverlayController.h"

#include "Family/Wheel/FamilyWheelPanel.h"
#include "Family/Wheel/WheelPresentation.h"
#include "Family/Wheel/WheelRingState.h"
#include "Platform/Fake/FakeCueSounds.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/ScreenSpace.h"
#include "Platform/TypedSettings.h"
#include "support/TestSupport.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

using Quillvox::GestureOverlayController;
using Policy = FamilyWheelPolicy;
using Region = Policy::Region;
using Selection = Policy::Selection;

Policy wheelWith(FamilyWheelActionSet actions)
{
    return Policy { actions, false, std::nullopt,
        Policy::Preferences(210, 20, 35, Policy::Reach::limited(180),
            Policy::CenterChoice::lastUsed(FamilyWheelAction::voice)),
        QPointF() };
}

class GestureOverlayTest : public ::testing::Test {
protected:
    GestureOverlayTest()
    {
        sounds.available = { { QStringLiteral("wheel-arm"), 0.1 }, { QStringLiteral("wheel-move"), 0.04 },
            { QStringLiteral("wheel-center"), 0.07 }, { QStringLiteral("wheel-cancel"), 0.1 } };
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        overlay = std::make_unique<GestureOverlayController>(panels, engine, sounds, family, clock);
        // A primary screen 900 points high with a 25-point panel strip at its top.
        overlay->screens = [] {
            return QList<GestureOverlayController::Screen> { { QRectF(0, 0, 1440, 900),
                                                                 QRectF(0, 0, 1440, 875) },
                { QRectF(1440, 0, 1280, 800), QRectF(1440, 0, 1280, 800) } };
        };
        overlay->firstScreenHeight = [] { return 900.0; };
        overlay->onClipBegin = [this](QPointF centre, QPointF pointer, bool reactions) {
            calls.append(QStringLiteral("begin %1,%2 %3,%4 %5")
                             .arg(centre.x())
                             .arg(centre.y())
                             .arg(pointer.x())
                             .arg(pointer.y())
                             .arg(reactions));
            return chooserOpens;
        };
        overlay->onClipMove
            = [this](QPointF p) { calls.append(QStringLiteral("move %1,%2").arg(p.x()).arg(p.y())); };
        overlay->onClipEnd
            = [this](QPointF p) { calls.append(QStringLiteral("end %1,%2").arg(p.x()).arg(p.y())); };
        overlay->onClipCancel = [this] { calls.append(QStringLiteral("cancel")); };
        overlay->onCommit = [this](FamilyWheelAction action, QPointF p) {
            calls.append(QStringLiteral("commit %1 %2,%3").arg(toString(action)).arg(p.x()).arg(p.y()));
        };
    }

    // A press held at `at` until the wheel opens.
    void open(QPointF at, const Policy& policy)
    {
        overlay->begin(at, policy);
        overlay->showRing(0.5);
        overlay->showRing(1);
        overlay->arm();
        sounds.shared->events.clear();
    }
    QStringList played() const { return sounds.events().filter(QStringLiteral("play")); }
    Selection selection() const { return overlay->selection(); }

    TestSupport::TempDir dir;
    Platform::FakePanelWindows panels;
    QQmlEngine engine;
    Platform::FakeCueSounds sounds;
    Platform::TypedSettings family { QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path() };
    Platform::ManualClock clock;
    std::unique_ptr<GestureOverlayController> overlay;
    QStringList calls;
    bool chooserOpens = true;
};

TEST_F(GestureOverlayTest, TheRingStaysOnTheScreenAndTheWheelIsPushedInside)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    // Top-left (100, 10) is (100, 890) from the bottom: the ring sits under the panel strip.
    overlay->begin(QPointF(100, 10), wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::screenshot }));
    EXPECT_FALSE(overlay->panel().isOnScreen()) << "nothing shows until the ring's delay has passed";
    overlay->showRing(0.25);
    EXPECT_TRUE(overlay->panel().isOnScreen());
    EXPECT_EQ(overlay->panel().frame(), QRectF(65, 805, 70, 70));
    EXPECT_DOUBLE_EQ(overlay->ringState().progress(), 0.25);
    EXPECT_TRUE(overlay->panel().showsRing());
    // From the first press on the window is the wheel's square, the ring in its middle: opening
    // the wheel, and every later hold, only moves it.
    const auto ringCentre = [&] {
        const QQuickItem* ring = overlay->panel().ringView();
        return overlay->panel().geometry().topLeft()
            + ring->mapToScene(QPointF(ring->width() / 2, ring->height() / 2));
    };
    // (The panel flips frames with the real screen's height.)
    const double height = Platform::ScreenSpace::firstScreenHeight();
    EXPECT_EQ(overlay->panel().geometry().size(), QSize(410, 410));
    EXPECT_EQ(ringCentre(), QPointF(100, height - 840));

    // The wheel keeps its disc and cog 124.6 inside the visible frame and hit-tests from there.
    overlay->arm();
    const double side = overlay->panel().frame().width();
    EXPECT_DOUBLE_EQ(side, 410);
    EXPECT_EQ(overlay->panel().geometry(), QRect(-80, int(std::lround(height - 955.4)), 410, 410));
    EXPECT_EQ(overlay->panel().frame().center(), QPointF(124.6, 875 - 124.6));
    EXPECT_TRUE(overlay->panel().showsWheel());
    ASSERT_TRUE(overlay->policy());
    EXPECT_EQ(overlay->policy()->visualCenterOffset, QPointF(24.6, (900 - 750.4) - 10));
    EXPECT_EQ(sounds.events().filter(QStringLiteral("play")),
        QStringList { QStringLiteral("play wheel-arm 0.65") });
    ASSERT_TRUE(overlay->presentation());
    EXPECT_EQ(overlay->presentation()->policy(), *overlay->policy()) << "the view draws the placed wheel";
    // The pointer at the drawn centre chooses the hub, whatever the press point was.
    overlay->move(QPointF(124.6, 10 + 139.6));
    EXPECT_EQ(selection().region, Region::center);
    overlay->move(QPointF(124.6, 10 + 139.6 - 70));
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::screenshot, Region::north }));

    // A press on the second screen stays on that screen.
    overlay->cancel();
    EXPECT_FALSE(overlay->panel().isOnScreen());
    overlay->begin(QPointF(2700, 400), wheelWith({ FamilyWheelAction::voice }));
    overlay->showRing(0.5);
    EXPECT_EQ(overlay->panel().frame(), QRectF(2720 - 35 - 35, 500 - 35, 70, 70));
    EXPECT_EQ(overlay->panel().geometry().size(), QSize(410, 410));
    EXPECT_EQ(ringCentre(), QPointF(2685, height - 500));
}

TEST_F(GestureOverlayTest, EachRegionChangeSoundsOnceAndTheReleaseCommitsAtThePress)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    open(QPointF(700, 400), wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::screenshot }));
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::voice, Region::center }));
    overlay->move(QPointF(700, 330)); // north
    overlay->move(QPointF(702, 325)); // still north
    overlay->move(QPointF(700, 400)); // hub
    overlay->move(QPointF(700, 800)); // beyond reach
    overlay->move(QPointF(703, 700)); // still beyond
    EXPECT_EQ(played(),
        (QStringList { QStringLiteral("play wheel-move 0.65"), QStringLiteral("play wheel-center 0.65"),
            QStringLiteral("play wheel-cancel 0.65") }));

    overlay->move(QPointF(700, 330));
    overlay->release(QPointF(701, 331));
    overlay->commit();
    EXPECT_EQ(calls, QStringList { QStringLiteral("commit screenshot 700,400") })
        << "the press point, not the release";
    EXPECT_FALSE(overlay->panel().isOnScreen());
    EXPECT_FALSE(overlay->policy());

    // A release where the press was keeps the last move's choice: at first the hub.
    calls.clear();
    open(QPointF(700, 400), wheelWith({ FamilyWheelAction::voice }));
    overlay->release(QPointF(700.5, 400.5));
    overlay->commit();
    EXPECT_EQ(calls, QStringList { QStringLiteral("commit voice 700,400") });

    // A press let go before the hold completed commits nothing.
    calls.clear();
    overlay->begin(QPointF(700, 400), wheelWith({ FamilyWheelAction::voice }));
    overlay->showRing(0.3);
    overlay->commit();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_FALSE(overlay->panel().isOnScreen());
}

TEST_F(GestureOverlayTest, TheNextHoldShowsItsOwnWheelInTheViewKeptFromTheLast)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    open(QPointF(700, 400), wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::clipboard }));
    overlay->move(QPointF(770, 400)); // east: the chooser stands beside the wheel
    ASSERT_TRUE(overlay->presentation());
    ASSERT_TRUE(overlay->presentation()->chooserVisible());
    QPointer<QQuickItem> view = overlay->panel().wheelView();
    ASSERT_TRUE(view);
    overlay->cancel();

    // The next press finds the view ready at once, with nothing of the last wheel left in it.
    const Policy next = wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::screenshot });
    overlay->begin(QPointF(300, 500), next);
    EXPECT_EQ(overlay->panel().wheelView(), view.data()) << "no view is made at the press";
    EXPECT_FALSE(overlay->presentation()->chooserVisible());
    EXPECT_EQ(overlay->presentation()->selectedRegion(), QStringLiteral("center"));
    EXPECT_EQ(overlay->presentation()->petalActions().value(0), QStringLiteral("screenshot"));
    EXPECT_FALSE(overlay->presentation()->petalActions().contains(QStringLiteral("clipboard")));
    overlay->showRing(1);
    EXPECT_FALSE(view->isVisible()) << "the ring shows, not the kept wheel";
    overlay->arm();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(overlay->presentation()->policy(), *overlay->policy());
    EXPECT_TRUE(overlay->presentation()->isShown());
}

TEST_F(GestureOverlayTest, TheWheelBuiltOnceTheProgramStartedIsTheOneTheFirstHoldShows)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    int framesDrawnUnseen = 0;
    QObject::connect(&overlay->panel(), &QQuickWindow::afterFrameEnd, &overlay->panel(), [&] {
        if (!overlay->panel().isVisible())
            ++framesDrawnUnseen;
    });
    overlay->prepareAhead(wheelWith({ FamilyWheelAction::voice }));
    EXPECT_FALSE(overlay->panel().hasPreparedWheel()) << "built in a later turn, not in the caller's";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return overlay->panel().hasPreparedWheel(); }));
    const QPointer<QQuickItem> view = overlay->panel().wheelView();
    // Once its shadows are made, the wheel is drawn once where nobody sees it, at the size its
    // holds give the window: the first hold draws into the images made then.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return framesDrawnUnseen > 0; }));
    EXPECT_FALSE(overlay->panel().isVisible());
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(overlay->panel().ringView() && !overlay->panel().ringView()->isVisible());
    EXPECT_GE(overlay->panel().width(), view->width());
    EXPECT_EQ(overlay->panel().width(), overlay->panel().height());
    overlay->prepareAhead(wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::recents }));
    TestSupport::drainEvents();
    EXPECT_EQ(overlay->panel().wheelView(), view.data()) << "a built wheel is kept";

    // The first press tells that view its own wheel.
    const Policy first = wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::screenshot });
    open(QPointF(700, 400), first);
    EXPECT_EQ(overlay->panel().wheelView(), view.data()) << "no view is made at the press";
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(overlay->presentation()->policy(), *overlay->policy());
    EXPECT_TRUE(overlay->presentation()->petalActions().contains(QStringLiteral("screenshot")));
}

TEST_F(GestureOverlayTest, OneReadyActionNeedsNoWheel)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    overlay->begin(QPointF(700, 400), wheelWith({}));
    overlay->showRing(1);
    overlay->arm();
    EXPECT_FALSE(overlay->panel().isOnScreen());
    EXPECT_EQ(played(), QStringList { QStringLiteral("play wheel-arm 0.65") }) << "the arm sound still plays";
    sounds.shared->events.clear();
    overlay->move(QPointF(900, 400));
    overlay->move(QPointF(500, 200));
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::settings, Region::center }));
    EXPECT_TRUE(played().isEmpty());
    overlay->release(QPointF(500, 200));
    overlay->commit();
    EXPECT_EQ(calls, QStringList { QStringLiteral("commit settings 700,400") });
}

TEST_F(GestureOverlayTest, TheClipboardPetalHandsThePointerToTheChooser)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    open(QPointF(700, 400), wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::clipboard }));
    overlay->move(QPointF(770, 400)); // east petal, inside the disc
    EXPECT_TRUE(overlay->choosingClipboard());
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::clipboard, Region::east }));
    ASSERT_TRUE(overlay->presentation());
    EXPECT_TRUE(overlay->presentation()->chooserVisible());

    // Beyond the disc before the chooser's frame is known: the session holds, nothing chosen.
    overlay->move(QPointF(850, 400));
    EXPECT_TRUE(overlay->choosingClipboard());
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::cancel, Region::outside }));
    // The frame arrives: the pointer over it is judged at once.
    overlay->updateChooserBounds(QRectF(840, 250, 300, 380));
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::clipboard, Region::east }));
    EXPECT_EQ(calls,
        (QStringList { QStringLiteral("begin 700,400 770,400 0"), QStringLiteral("move 850,400"),
            QStringLiteral("move 850,400") }));

    // Released over the chooser: the chooser picks; nothing is committed.
    calls.clear();
    overlay->release(QPointF(900, 420));
    overlay->commit();
    EXPECT_EQ(calls, QStringList { QStringLiteral("end 900,420") });
    EXPECT_FALSE(overlay->choosingClipboard());
}

TEST_F(GestureOverlayTest, LeavingTheChooserOrTurningElsewhereEndsTheSession)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    const Policy policy = wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::clipboard });

    // Beyond both the wheel and the chooser.
    open(QPointF(700, 400), policy);
    overlay->move(QPointF(770, 400));
    overlay->updateChooserBounds(QRectF(840, 250, 300, 380));
    sounds.shared->events.clear();
    calls.clear();
    overlay->move(QPointF(700, 700));
    EXPECT_EQ(calls, QStringList { QStringLiteral("cancel") });
    EXPECT_FALSE(overlay->choosingClipboard());
    EXPECT_EQ(played(), QStringList { QStringLiteral("play wheel-cancel 0.65") });

    // Onto the settings cog.
    overlay->cancel();
    open(QPointF(700, 400), policy);
    overlay->move(QPointF(770, 400));
    sounds.shared->events.clear();
    calls.clear();
    overlay->move(QPointF(700 - 96.6, 400 + 96.6));
    EXPECT_EQ(calls, QStringList { QStringLiteral("cancel") });
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::settings, Region::settingsCog }));
    EXPECT_EQ(played(), QStringList { QStringLiteral("play wheel-move 0.65") });

    // Released on another petal inside the wheel: the session is given up, the petal acts.
    overlay->cancel();
    open(QPointF(700, 400), policy);
    overlay->move(QPointF(770, 400));
    calls.clear();
    overlay->release(QPointF(700, 460));
    overlay->commit();
    EXPECT_EQ(calls, (QStringList { QStringLiteral("cancel"), QStringLiteral("commit voice 700,400") }));

    // The clipboard program closed its chooser: nothing chosen, nothing said, no sound.
    open(QPointF(700, 400), policy);
    overlay->move(QPointF(770, 400));
    sounds.shared->events.clear();
    calls.clear();
    overlay->chooserClosed();
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::cancel, Region::outside }));
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(played().isEmpty());
}

TEST_F(GestureOverlayTest, AChooserThatDoesNotOpenLeavesAPlainPetal)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    chooserOpens = false;
    open(QPointF(700, 400), wheelWith({ FamilyWheelAction::voice, FamilyWheelAction::reactions }));
    overlay->move(QPointF(630, 400)); // west: reactions
    overlay->move(QPointF(632, 401));
    overlay->move(QPointF(628, 399));
    EXPECT_EQ(calls.size(), 3) << "asked again at every move";
    EXPECT_TRUE(calls.first().endsWith(QStringLiteral(" 1"))) << "the reactions petal asks for a preview";
    EXPECT_EQ(selection(), (Selection { FamilyWheelAction::cancel, Region::outside }));
    EXPECT_EQ(played(), QStringList { QStringLiteral("play wheel-cancel 0.65") })
        << "one sound, not one per move";
    // The petal beyond the disc is not entered at all.
    calls.clear();
    overlay->move(QPointF(560, 400));
    EXPECT_TRUE(calls.isEmpty());
}

} // namespace
