// The receipt, the recall capsule and a snap marker on screen, with a screenshot of each state:
// what each shows, what a click on it does, and what it writes back to the program's model.
#include "Platform/Fake/ManualClock.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/FlowResultModel.h"
#include "Quillvox/Overlays/RecorderSnapState.h"
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QCursor>

using namespace Quillvox;
using namespace std::chrono_literals;

namespace {

// Shows three overlay views in inline QML scenes backed by real C++ objects, and checks both
// directions between them. Changes to the model or snap state must reach the visible parts, sizes,
// opacities and accessible names, while clicks and hovering must come back as model changes,
// callbacks or signals. After most changes the tests drain the event queue before reading the view
// or saving a screenshot. Effects that take time, such as hovering and fading, are polled for up
// to two seconds instead.
const QString kReceipt = QStringLiteral(R"(
import QtQuick
import Quillvox.Overlays
Rectangle {
    id: root
    required property QtObject receipt
    property alias view: view
    width: %1; height: 100
    color: "#8a9aa2"
    FlowResultView { id: view; objectName: "view"; anchors.fill: parent; receipt: root.receipt }
}
)");

// Holds one receipt view together with the model behind it. Each test gets a fresh set and calls
// `open` itself, after the display check, because loading the scene needs a window.
class Receipt : public ::testing::Test {
protected:
    // Fills the scene's `%1` with the width and hands over the receipt as an initial property,
    // which QML insists on for a `required` one. The pointer is parked below and to the right of
    // the 100-high scene, at (380, 160) for the default width, so no hover is left from an earlier
    // test. Returns null when the scene fails to load, so callers assert on the result first.
    QQuickItem* open(int width = 300)
    {
        QQuickItem* root = view.load(kReceipt.arg(width), QSize(width, 100),
            { { QStringLiteral("receipt"), QVariant::fromValue<QObject*>(&receipt) } });
        // The pointer starts away from the receipt.
        QCursor::setPos(view.window().mapToGlobal(QPoint(width + 80, 160)));
        TestSupport::drainEvents();
        return root ? view.item("view") : nullptr;
    }
    // The view exposes its inner items as properties. A name it doesn't have, or one that holds no
    // item, gives null here, and callers use the result unchecked.
    QQuickItem* part(QQuickItem* v, const char* name) const
    {
        return qvariant_cast<QQuickItem*>(v->property(name));
    }

    // The order of these members matters: the model is built on the clock and the receipt on the
    // model. The view is declared last and so destroyed first, while the objects its scene is
    // bound to still exist.
    Platform::ManualClock clock;
    AppModel model { clock };
    FlowResultModel receipt { model };
    int opened = 0;
    ViewHarness view;
};

TEST_F(Receipt, SuccessFailureAndFinishingEachLookTheirPart)
{
    VIEWS_REQUIRE_DISPLAY();
    receipt.onOpenThoughts = [this] { ++opened; };
    QQuickItem* v = open();
    ASSERT_TRUE(v) << view.errors().toStdString();
    EXPECT_FALSE(part(v, "capsule")->isVisible());
    EXPECT_FALSE(part(v, "spinner")->isVisible()) << "nothing at all without a receipt";
    EXPECT_TRUE(v->property("shapes").toList().isEmpty());

    // Finishing without a receipt is the one state here in which the spinner shows.
    model.setFinishing(true);
    TestSupport::drainEvents();
    EXPECT_TRUE(part(v, "spinner")->isVisible());
    EXPECT_EQ(part(v, "spinner")->property("running"), true);
    view.saveScreenshot(QStringLiteral("FlowResultView-finishing"));

    // Finishing is set again after the receipt so that both conditions hold at once and the test
    // can tell which of them wins.
    model.showReceipt(QStringLiteral("Paste sent"), false, std::nullopt, false);
    model.setFinishing(true);
    TestSupport::drainEvents();
    EXPECT_FALSE(part(v, "spinner")->isVisible()) << "the receipt wins over the spinner";
    QQuickItem* label = part(v, "label");
    EXPECT_EQ(label->property("text").toString(), QStringLiteral("Pasted"));
    // A success is set in 10 pixel type with 11 of trailing space. The failure in the next test
    // uses 12 pixel type and a trailing space of 6, where the dismiss button sits.
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 10);
    EXPECT_FALSE(part(v, "dismiss")->isVisible());
    EXPECT_FALSE(part(v, "viewNote")->isVisible());
    EXPECT_EQ(part(v, "capsule")->property("trailing").toDouble(), 11);
    view.saveScreenshot(QStringLiteral("FlowResultView-pasted"));

    model.showReceipt(QStringLiteral("Copied"), false, std::nullopt, false);
    TestSupport::drainEvents();
    view.saveScreenshot(QStringLiteral("FlowResultView-copied"));
}

TEST_F(Receipt, AFailureOffersItsNoteAndADismissAndHoldsUnderThePointer)
{
    VIEWS_REQUIRE_DISPLAY();
    receipt.onOpenThoughts = [this] { ++opened; };
    QQuickItem* v = open(440);
    ASSERT_TRUE(v) << view.errors().toStdString();
    // The note's id is what separates this failure from the later one, which passes `std::nullopt`
    // and gets no button for viewing a note.
    model.showReceipt(QStringLiteral("Saved — couldn’t paste"), true, QUuid::createUuid(), true);
    TestSupport::drainEvents();
    QQuickItem* label = part(v, "label");
    EXPECT_EQ(label->property("font").value<QFont>().pixelSize(), 12);
    EXPECT_TRUE(part(v, "dismiss")->isVisible());
    EXPECT_TRUE(part(v, "viewNote")->isVisible());
    EXPECT_EQ(part(v, "capsule")->property("trailing").toDouble(), 6);
    view.saveScreenshot(QStringLiteral("FlowResultView-failure-with-note"));

    // The pointer over it holds its countdown.
    QCursor::setPos(view.window().mapToGlobal(view.centreOf(part(v, "capsule")).toPoint()));
    // The real cursor and a move event are both put on the capsule. The hover reaches the model
    // through the window system in its own time, hence the wait.
    view.move(view.centreOf(part(v, "capsule")));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model.receiptHovered(); }, 2s));

    // The view only reports this click through `onOpenThoughts`, which the test has pointed at its
    // counter.
    view.click(view.centreOf(part(v, "viewNote")));
    EXPECT_EQ(opened, 1);
    view.click(view.centreOf(part(v, "dismiss")));
    // Dismissing clears the receipt in the model itself and doesn't merely hide it in the view.
    EXPECT_FALSE(model.receipt());

    model.showReceipt(QStringLiteral("Couldn’t finish. Open thoughts to retry."), true, std::nullopt, false);
    TestSupport::drainEvents();
    EXPECT_FALSE(part(v, "viewNote")->isVisible()) << "no note to view";
    view.saveScreenshot(QStringLiteral("FlowResultView-failure"));
}

TEST(RecallCapsule, OneBeadPerRecentDictationUpToFive)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    QQuickItem* root = view.load(QStringLiteral(R"(
import QtQuick
import Quillvox.Overlays
Rectangle {
    width: 200; height: 60
    color: "#2c3338"
    property alias capsule: capsule
    property int toggles: 0
    FlowRecallView { id: capsule; x: 20; y: 15; onToggled: toggles++ }
}
)"),
        QSize(200, 60));
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* capsule = view.item("capsule");
    QQuickItem* beads = qvariant_cast<QQuickItem*>(capsule->property("beads"));
    EXPECT_EQ(capsule->size(), QSizeF(76, 29));
    // No thoughts: the empty ring alone.
    auto visibleChildren = [&] {
        // Counts afresh on each call, so the same lambda serves before and after the count
        // changes. Children without width draw nothing and are left out, as a Repeater among them
        // would be.
        int n = 0;
        for (QQuickItem* child : beads->childItems())
            n += child->isVisible() && child->width() > 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(visibleChildren(), 1);
    view.saveScreenshot(QStringLiteral("FlowRecallView-empty"));
    // Seven is above the limit on purpose: the beads stop at five, while the accessible name below
    // still gives the full number.
    capsule->setProperty("count", 7);
    TestSupport::drainEvents();
    EXPECT_EQ(visibleChildren(), 5) << "five beads, no ring";
    // Each bead fades in.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            // Only beads are 8 wide, so this picks them out. One that is still partly transparent
            // keeps the wait going, and the later screenshot therefore shows them all at full
            // strength.
            for (QQuickItem* child : beads->childItems())
                if (child->isVisible() && child->width() == 8 && child->opacity() < 1)
                    return false;
            return true;
        },
        2s));

    EXPECT_EQ(QAccessible::queryAccessibleInterface(capsule)->text(QAccessible::Name),
        QStringLiteral("Thoughts, 7 recent dictations"));
    view.saveScreenshot(QStringLiteral("FlowRecallView-seven"));
    QCursor::setPos(view.window().mapToGlobal(view.centreOf(capsule).toPoint()));
    // The click comes back as the view's `toggled` signal, which the scene's handler counts.
    view.click(view.centreOf(capsule));
    EXPECT_EQ(root->property("toggles").toInt(), 1);
}

TEST(SnapMarker, TheTargetThePillWouldTakeIsBrighter)
{
    VIEWS_REQUIRE_DISPLAY();
    ViewHarness view;
    // Both markers share one scene and differ only in their state: `quiet` keeps its default and
    // `lit` is made active.
    RecorderSnapState quiet, lit;
    lit.setActive(true);
    QQuickItem* root = view.load(QStringLiteral(R"(
import QtQuick
import Quillvox.Overlays
Rectangle {
    id: root
    required property QtObject quiet
    required property QtObject lit
    width: 240; height: 60
    color: "#3b4a52"
    property alias a: a
    property alias b: b
    RecorderSnapTarget { id: a; width: 112; height: 60; snapState: root.quiet }
    RecorderSnapTarget { id: b; x: 120; width: 112; height: 60; snapState: root.lit }
}
)"),
        QSize(240, 60),
        { { QStringLiteral("quiet"), QVariant::fromValue<QObject*>(&quiet) },
            { QStringLiteral("lit"), QVariant::fromValue<QObject*>(&lit) } });
    ASSERT_TRUE(root) << view.errors().toStdString();
    QQuickItem* a = view.item("a");
    QQuickItem* b = view.item("b");
    // The inactive marker's whole capsule is dimmed to 0.65, and the active one is drawn at full
    // opacity.
    EXPECT_EQ(qvariant_cast<QQuickItem*>(a->property("capsule"))->opacity(), 0.65);
    EXPECT_EQ(qvariant_cast<QQuickItem*>(b->property("capsule"))->opacity(), 1);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(b)->text(QAccessible::Name),
        QStringLiteral("Selected snap destination"));
    view.saveScreenshot(QStringLiteral("RecorderSnapTarget"));
    const QImage image = view.grab();
    // Opacity alone doesn't prove what reaches the screen, so the same spot is sampled in both
    // markers, 30 right of centre: x = 86 in the first and x = 206 in the second. The background
    // is one flat colour, so a difference in lightness comes from the markers.
    EXPECT_GT(view.pixelAt(image, view.centreOf(b) + QPointF(30, 0)).lightness(),
        view.pixelAt(image, view.centreOf(a) + QPointF(30, 0)).lightness());
}

} // namespace
