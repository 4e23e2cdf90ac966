// Where the overlay panels go and how the user moves them: the pill's first place, its snapping
// to the four edges and its free places, both remembered across launches and kept as fractions
// of the screen; screens that come and go; stored values that cannot place anything; and the
// Thoughts panel's attached, dragged and resized frames.
#include "OverlayFixture.h"
#include "Quillvox/App/OverlayRecallTab.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/RecorderSnapState.h"

#include <cmath>
#include <limits>

using namespace Quillvox;
using namespace QuillvoxAppTesting;

namespace {

using Placement = OverlayFixture;

// Launches the overlays against a host with fake panels, feeds them drags, screen changes or
// stored values, and compares the resulting frames and saved defaults. Stored values that a test
// wants honoured go in before launch(), and a second launch() in the same test stands for a
// restart, since the defaults outlive it. Rectangles have y growing upward, so QRectF's bottom()
// is the upper edge on screen, while drag translations grow downward and change sign on the way. A
// drag is a run of calls whose translation is the total since the grab; the last call passes true,
// which ends the drag and saves.
QString key(const char* name)
{
    return QString::fromLatin1(name);
}

TEST_F(Placement, FirstLaunchPutsThePillAtTheBottomCentreWithItsReceiptAbove)
{
    launch();
    const QRectF b = bounds();
    // The resting point is 54 above the lower edge of the inset screen. The idle window is centred
    // on it, so its origin lies half of 104 to the left and half of 50 below.
    EXPECT_EQ(overlays().placement().pillPoint(), QPointF(b.center().x(), b.y() + 54));
    EXPECT_EQ(pill().frame(), QRectF(b.center().x() - 52, b.y() + 54 - 25, 104, 50));
    EXPECT_TRUE(overlays().presentation().opensUp());
    // The recall tab 25.7 above the pill, the receipt 15 beyond the tab's centre.
    ASSERT_TRUE(overlays().recallTab().target());
    EXPECT_DOUBLE_EQ(overlays().recallTab().target()->center().y(), b.y() + 54 + 25.7);
    EXPECT_DOUBLE_EQ(receipt().frame().y(), b.y() + 54 + 25.7 + 15);
    EXPECT_EQ(receipt().frame().size(), QSizeF(300, 100));
    model.showReceipt(QStringLiteral("Saved — couldn’t paste"), true, std::nullopt, true);
    settle();
    EXPECT_EQ(receipt().frame().width(), 440) << "a failure has room for its words";
}

TEST_F(Placement, APillDroppedNearAnEdgeSnapsGlidesAndStaysThereAfterARelaunch)
{
    launch();
    const QRectF b = bounds();
    // The left snap point is half the recording window's width from the edge: 257 / 2 = 128.5. A
    // recorder that opens there reaches the edge exactly and does not cross it.
    const QPointF left(b.x() + 128.5, b.center().y());
    // Dragging: the four markers show, the one within reach lights up, the pill is pulled toward it.
    const QPointF from = overlays().placement().pillPoint();
    host.setPointer(from);
    // A call with no translation starts the drag without moving the pill, so the next call is
    // measured from the resting point.
    overlays().placement().dragRecorder(QSizeF(0, 0), false);
    host.setPointer(left + QPointF(30, 10));
    // The pointer stands 30 right of the snap point and 10 above it. The translation says the same
    // from the start of the drag, with its height negated because it counts downward.
    overlays().placement().dragRecorder(QSizeF(left.x() + 30 - from.x(), from.y() - left.y() - 10), false);
    EXPECT_EQ(overlays().placement().activeSnap(), QStringLiteral("left"));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(host.panel(OverlayPanelKind::snapMarker, i)->isOnScreen());
        // Marker 2 is the left one, and no other marker may light up with it.
        EXPECT_EQ(overlays().placement().snapState(i).active(), i == 2) << i;
    }
    // Within reach of a snap point the pill keeps 0.82 of its distance: 30 away becomes 24.6. It
    // leans toward the edge but can still be pulled off.
    EXPECT_NEAR(overlays().placement().pillPoint().x(), left.x() + 30 * 0.82, 1e-9);
    EXPECT_EQ(
        host.panel(OverlayPanelKind::snapMarker, 2)->frame(), QRectF(left.x() - 56, left.y() - 30, 112, 60));

    // The same translation again, now as the end of the drag: the pill goes all the way to the
    // snap point, and the anchor and display are saved.
    overlays().placement().dragRecorder(QSizeF(left.x() + 30 - from.x(), from.y() - left.y() - 10), true);
    EXPECT_EQ(defaults.stringValue(key(OverlayPlacement::kRecorderAnchorKey)), QStringLiteral("left"));
    EXPECT_EQ(defaults.intValue(key(OverlayPlacement::kRecorderDisplayKey)), 7);
    EXPECT_FALSE(host.panel(OverlayPanelKind::snapMarker, 2)->isOnScreen());
    // The logical point is at the snap place at once; the window catches up with one glide of 0.14
    // s. Code that reads pillPoint() during the glide gets the final place.
    EXPECT_EQ(overlays().placement().pillPoint(), left);
    ASSERT_EQ(pill().glides.size(), 1);
    EXPECT_DOUBLE_EQ(pill().glides[0].seconds, 0.14);
    EXPECT_EQ(pill().glides[0].to.center(), left);

    launch();
    EXPECT_EQ(overlays().placement().pillPoint(), left);
    EXPECT_EQ(pill().frame().center(), left);
}

// The first step reports a move of 10 right and 60 up while the pointer is already at 30 and 180.
// Taking that pointer position as the grab point would leave the pill at (20, 120) from its start
// instead of (50, 300), so the translation has to decide.
TEST_F(Placement, ThePillFollowsTheDragsTranslationWhenThePointerHasGoneOn)
{
    launch();
    const QPointF from = overlays().placement().pillPoint();
    // A busy program handles the first step of the drag when the pointer is already further on.
    host.setPointer(from + QPointF(30, 180));
    overlays().placement().dragRecorder(QSizeF(10, -60), false);
    host.setPointer(from + QPointF(50, 300));
    overlays().placement().dragRecorder(QSizeF(50, -300), true);
    EXPECT_EQ(defaults.stringValue(key(OverlayPlacement::kRecorderAnchorKey)), QStringLiteral("free"));
    EXPECT_EQ(overlays().placement().pillPoint(), from + QPointF(50, 300));
}

TEST_F(Placement, UnderReduceMotionASnappedPillJumps)
{
    host.setReduceMotion(true);
    launch();
    // The drop is 6 below the top snap point, which lies 54 under the upper edge, so it is well
    // within reach.
    dragPill(QPointF(bounds().center().x(), bounds().bottom() - 60));
    EXPECT_EQ(defaults.stringValue(key(OverlayPlacement::kRecorderAnchorKey)), QStringLiteral("top"));
    EXPECT_TRUE(pill().glides.isEmpty());
    EXPECT_FALSE(overlays().presentation().opensUp()) << "a pill at the top opens downward";
}

// A free place is saved as fractions of the inset screen, with y counted from its lower edge. The
// point is worked out anew from 0.3 and 0.6 when the same display changes size, so the pill keeps
// its proportion and not its distance in points.
TEST_F(Placement, AFreePillKeepsItsRelativePlaceAcrossResolutionsAndRelaunches)
{
    launch();
    const QRectF b = bounds();
    const QPointF drop(b.x() + 0.3 * b.width(), b.y() + 0.6 * b.height());
    dragPill(drop);
    EXPECT_EQ(defaults.stringValue(key(OverlayPlacement::kRecorderAnchorKey)), QStringLiteral("free"));
    EXPECT_NEAR(*defaults.doubleValue(key(OverlayPlacement::kRecorderXKey)), 0.3, 1e-9);
    EXPECT_NEAR(*defaults.doubleValue(key(OverlayPlacement::kRecorderYKey)), 0.6, 1e-9);
    EXPECT_TRUE(pill().glides.isEmpty()) << "dropped, not snapped";
    EXPECT_NEAR(overlays().placement().pillPoint().x(), drop.x(), 1e-9);

    host.setScreens({ screenOf(7, QSizeF(1920, 1080)) });
    settle();
    const QRectF wider = bounds();
    EXPECT_NEAR(overlays().placement().pillPoint().x(), wider.x() + 0.3 * wider.width(), 1e-9);
    EXPECT_NEAR(overlays().placement().pillPoint().y(), wider.y() + 0.6 * wider.height(), 1e-9);
    launch();
    EXPECT_NEAR(overlays().placement().pillPoint().y(), wider.y() + 0.6 * wider.height(), 1e-9);
}

// Falling back to another screen must not overwrite the saved display. The pill returns to display
// 9 at the end only because that number was still stored while the screen was away.
TEST_F(Placement, ThePillFollowsItsScreenAndFallsBackToTheFirstWhenItGoes)
{
    const OverlayScreen main = screenOf(7, QSizeF(1470, 900));
    // The second screen begins at x 1470, where the first one ends, so the pill can be dragged
    // straight across.
    const OverlayScreen side = screenOf(9, QSizeF(1000, 800), QPointF(1470, 0), 40);
    host.setScreens({ main, side });
    launch();
    // Dragged across to the second screen and dropped at its top.
    const QRectF sideBounds = OverlayPlacement::insetVisibleFrame(side);
    dragPill(QPointF(sideBounds.center().x(), sideBounds.bottom() - 54), 8);
    EXPECT_EQ(defaults.intValue(key(OverlayPlacement::kRecorderDisplayKey)), 9);
    EXPECT_EQ(overlays().placement().pillPoint(), QPointF(sideBounds.center().x(), sideBounds.bottom() - 54));

    // The second screen is unplugged: the pill comes to the first, at the same edge.
    host.setScreens({ main });
    settle();
    EXPECT_EQ(overlays().placement().pillPoint(), QPointF(bounds().center().x(), bounds().bottom() - 54));
    // Plugged in again, the pill goes back.
    host.setScreens({ main, side });
    settle();
    EXPECT_EQ(overlays().placement().pillPoint(), QPointF(sideBounds.center().x(), sideBounds.bottom() - 54));
}

TEST_F(Placement, StoredValuesThatCannotPlaceAnythingGiveTheDefaultPlaceAndAreNotWrittenBack)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char* name;
        double x, y;
    };
    const Row rows[] = {
        { "not a number", nan, 0.5 },
        { "infinite", 0.5, inf },
        { "zero", 0, 0.5 },
        { "negative infinity", -inf, -inf },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The free anchor makes the two fractions matter. It also shows that launching leaves the
        // stored values alone, since it must still read free afterwards.
        defaults.setValue(key(OverlayPlacement::kRecorderAnchorKey), QStringLiteral("free"));
        defaults.setValue(key(OverlayPlacement::kRecorderXKey), row.x);
        defaults.setValue(key(OverlayPlacement::kRecorderYKey), row.y);
        launch();
        EXPECT_EQ(overlays().placement().pillPoint(), QPointF(bounds().center().x(), bounds().y() + 54));
        EXPECT_TRUE(std::isfinite(pill().frame().x()) && std::isfinite(pill().frame().y()));
        EXPECT_EQ(defaults.stringValue(key(OverlayPlacement::kRecorderAnchorKey)), QStringLiteral("free"))
            << "launching writes nothing";
    }
}

// An inset of 10 on each side of a 20-point screen leaves a width and height of 0, and a fraction
// of zero is not a finite number. A drop there must therefore save none of the four keys, or the
// bad place would follow the user to the next real screen.
TEST_F(Placement, AScreenWithoutRoomNeverBecomesAStoredPosition)
{
    // A screen whose visible frame is no larger than the 10-point inset on each side.
    host.setScreens({ screenOf(3, QSizeF(20, 20)) });
    launch();
    EXPECT_TRUE(std::isfinite(overlays().placement().pillPoint().x())
        && std::isfinite(overlays().placement().pillPoint().y()));
    dragPill(overlays().placement().pillPoint() + QPointF(5, 5));
    for (const char* name : { OverlayPlacement::kRecorderAnchorKey, OverlayPlacement::kRecorderXKey,
             OverlayPlacement::kRecorderYKey, OverlayPlacement::kRecorderDisplayKey })
        EXPECT_FALSE(defaults.contains(key(name))) << name;

    // A real screen again: the pill takes its default place.
    host.setScreens({ screenOf(7, QSizeF(1470, 900)) });
    settle();
    EXPECT_EQ(overlays().placement().pillPoint(), QPointF(bounds().center().x(), bounds().y() + 54));
}

// At 0.9 of the height there is no room above, so the recording window hangs below the pill: 152
// of its 180 points lie under the pill's point and 28 over it.
TEST_F(Placement, ARecordingNearTheTopOpensDownwardWithTheTabAndReceiptBelow)
{
    defaults.setValue(key(OverlayPlacement::kRecorderAnchorKey), QStringLiteral("free"));
    defaults.setValue(key(OverlayPlacement::kRecorderXKey), 0.5);
    defaults.setValue(key(OverlayPlacement::kRecorderYKey), 0.9);
    launch();
    setCapture(CaptureState::recording(QDateTime()));
    // The point is read once and used after the recording too, because opening and closing the
    // recorder do not move it. The local name hides the fixture's pill(), hence this->pill()
    // below.
    const QPointF pill = overlays().placement().pillPoint();
    EXPECT_FALSE(overlays().presentation().opensUp());
    EXPECT_EQ(this->pill().frame(), QRectF(pill.x() - 128.5, pill.y() - 152, 257, 180));
    EXPECT_DOUBLE_EQ(overlays().recallTab().target()->center().y(), pill.y() - 123.3);
    // The receipt's upper edge 15 below the tab's centre line.
    EXPECT_DOUBLE_EQ(receipt().frame().bottom(), pill.y() - 123.3 - 15);
    setCapture(CaptureState::idle());
    // Idle again, the tab comes back from 123.3 to 25.7 below the pill, the same distance it keeps
    // above a pill that opens upward.
    EXPECT_DOUBLE_EQ(overlays().recallTab().target()->center().y(), pill.y() - 25.7);
}

// --- the Thoughts panel, with a host that has one ---

class ThoughtsPlacement : public OverlayFixture {
protected:
    // The panel kind is added in the constructor, so the host has it before a test body calls
    // launch().
    ThoughtsPlacement() { host.kinds.append(OverlayPanelKind::thoughts); }
    FakeOverlayPanel& thoughts() const { return *host.panel(OverlayPanelKind::thoughts); }
};

// With no saved position the panel attaches: its lower edge sits 10 above the tab's upper edge,
// centred on the pill. The launch also records that the placement has been migrated.
TEST_F(ThoughtsPlacement, NeverPlacedItStartsAttachedAboveTheRecorder)
{
    launch();
    EXPECT_TRUE(overlays().placement().trayAttached());
    EXPECT_EQ(defaults.boolValue(key(OverlayPlacement::kPlacementMigrationKey)), true);
    // No thoughts: one row's height.
    EXPECT_EQ(overlays().placement().compactSize(), QSizeF(302, 221));
    const QRectF recall = *overlays().recallTab().target();
    EXPECT_DOUBLE_EQ(thoughts().frame().y(), recall.bottom() + 10);
    EXPECT_DOUBLE_EQ(thoughts().frame().center().x(), pill().frame().center().x());
}

// A saved position without an attached flag means the user placed the panel, so the launch leaves
// it detached. The stored y is the fraction for the panel's upper edge, not its lower one.
TEST_F(ThoughtsPlacement, APanelPlacedBeforeAttachingExistedStaysWhereItWas)
{
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeXKey), 0.1);
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeYKey), 0.9);
    launch();
    EXPECT_FALSE(overlays().placement().trayAttached());
    const QRectF b = bounds();
    EXPECT_DOUBLE_EQ(thoughts().frame().x(), b.x() + 0.1 * b.width());
    EXPECT_DOUBLE_EQ(thoughts().frame().bottom(), b.y() + 0.9 * b.height());
}

// A size is taken as a pair or not at all: 400 by NaN gives 660 by 450, not 400 by 450. A valid
// size smaller than the default, such as 500 by 320, is kept.
TEST_F(ThoughtsPlacement, SavedSizesThatCannotBeSizesAreIgnored)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [width, height] :
        { std::pair { 0.0, 300.0 }, std::pair { -5.0, 300.0 }, std::pair { 400.0, nan } }) {
        defaults.setValue(QStringLiteral("thoughts.expanded.width"), width);
        defaults.setValue(QStringLiteral("thoughts.expanded.height"), height);
        launch();
        EXPECT_EQ(overlays().placement().expandedSize(), QSizeF(660, 450)) << width << " × " << height;
    }
    defaults.setValue(QStringLiteral("thoughts.expanded.width"), 500.0);
    defaults.setValue(QStringLiteral("thoughts.expanded.height"), 320.0);
    launch();
    EXPECT_EQ(overlays().placement().expandedSize(), QSizeF(500, 320));
}

TEST_F(ThoughtsPlacement, ResizingKeepsTheOppositeEdgesAndAMinimumAndIsRemembered)
{
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeXKey), 0.2);
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeYKey), 0.8);
    launch();
    const QRectF before = thoughts().frame();
    host.setPointer(QPointF(before.right(), before.y()));
    // Dragging the corner 500 to the left would make the width negative, so it stops at the
    // minimum of 260. The left edge stays put.
    overlays().placement().resizeThoughts(QSizeF(-500, 0), false, QStringLiteral("bottomRight"));
    EXPECT_EQ(thoughts().frame().width(), 260);
    EXPECT_EQ(thoughts().frame().x(), before.x());
    // A re-layout during the resize leaves the panel alone.
    overlays().positionPanels(false);
    EXPECT_EQ(thoughts().frame().width(), 260);
    // The translation counts from the start of the resize, so the width is the original plus 40,
    // not 260 plus 40. Moving 60 down lowers y by 60 and adds 60 to the height, which keeps the
    // upper edge in place.
    overlays().placement().resizeThoughts(QSizeF(40, 60), true, QStringLiteral("bottomRight"));
    EXPECT_EQ(
        thoughts().frame(), QRectF(before.x(), before.y() - 60, before.width() + 40, before.height() + 60));
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("thoughts.compact.width")), before.width() + 40);
    launch();
    EXPECT_EQ(overlays().placement().compactSize(), QSizeF(before.width() + 40, before.height() + 60));
}

// The outline appears while the drag is within reach of the attached place, and the panel attaches
// only on the final call. The drop is 20 right and 15 low; the exact y at the end shows that the
// offset was dropped.
TEST_F(ThoughtsPlacement, DroppedNearTheRecorderItAttaches)
{
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeXKey), 0.05);
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeYKey), 0.95);
    launch();
    ASSERT_FALSE(overlays().placement().trayAttached());
    const QRectF start = thoughts().frame();
    const QRectF recall = *overlays().recallTab().target();
    // Aim the panel's top-left corner at the attached place, a little off.
    const QPointF target(
        pill().frame().center().x() - start.width() / 2 + 20, recall.bottom() + 10 + start.height() - 15);
    const QPointF grip(start.x() + 100, start.bottom() - 10);
    host.setPointer(grip);
    overlays().placement().dragCluster(QSizeF(0, 0), false);
    // The grip moves by the same amount as the panel's top-left corner must, since the panel keeps
    // its place under the pointer.
    const QPointF to = grip + (target - QPointF(start.x(), start.bottom()));
    host.setPointer(to);
    overlays().placement().dragCluster(QSizeF(to.x() - grip.x(), grip.y() - to.y()), false);
    ASSERT_TRUE(overlays().placement().thoughtsSnapPanel());
    EXPECT_TRUE(overlays().placement().thoughtsSnapPanel()->isOnScreen())
        << "the outline shows where it would go";
    overlays().placement().dragCluster(QSizeF(to.x() - grip.x(), grip.y() - to.y()), true);
    EXPECT_FALSE(overlays().placement().thoughtsSnapPanel()->isOnScreen());
    EXPECT_TRUE(overlays().placement().trayAttached());
    EXPECT_EQ(defaults.boolValue(key(OverlayPlacement::kThoughtsAttachedKey)), true);
    EXPECT_DOUBLE_EQ(thoughts().frame().y(), recall.bottom() + 10);
}

// The pill's rule holds for the panel too. Counting from the pointer at the first step would lose
// the (60, -30) already travelled, and the panel would end halfway.
TEST_F(ThoughtsPlacement, ADragFollowsItsTranslationWhenThePointerHasGoneOn)
{
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeXKey), 0.1);
    defaults.setValue(key(OverlayPlacement::kOutboxRelativeYKey), 0.9);
    launch();
    const QRectF start = thoughts().frame();
    const QPointF grip(start.x() + 100, start.bottom() - 10);
    // The first step is handled when the pointer is three steps on.
    host.setPointer(grip + QPointF(60, -30));
    overlays().placement().dragCluster(QSizeF(20, 10), false);
    host.setPointer(grip + QPointF(120, -60));
    overlays().placement().dragCluster(QSizeF(120, 60), true);
    EXPECT_FALSE(overlays().placement().trayAttached());
    EXPECT_EQ(thoughts().frame(), start.translated(120, -60));
}

} // namespace
