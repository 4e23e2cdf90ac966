// The Thoughts panel's view over its controller: the library's two forms either side of a
// 500-point panel, the footer's toggle in each mode, and the hinge with and without Reduce Motion,
// with a screenshot of each form.
#include "Platform/Fake/ManualClock.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/ThoughtsPanelController.h"
#include "Quillvox/Store/ThoughtStore.h"
#include "Quillvox/Views/OutboxMotion.h"
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>

using namespace Quillvox;
using namespace std::chrono_literals;

namespace {

// The scene has no size of its own. open() sets it on the root, and the view follows because it
// fills its parent.
const QString kPanel = QStringLiteral(R"(
import QtQuick
import Quillvox.Overlays
Rectangle {
    id: root
    required property QtObject panel
    property alias view: view
    color: "#6f8fa0"
    UnifiedThoughtsView { id: view; objectName: "view"; anchors.fill: parent; panel: root.panel }
}
)");

// The order of the members matters for teardown, which runs from the last to the first: the
// harness with its view goes before the panel, the panel before the store, and both before the
// model, presentation and motion that the panel was given.
class ThoughtsPanelView : public ::testing::Test {
protected:
    ThoughtsPanelView()
    {
        const QString root = dir.file(QStringLiteral("Quillvox"));
        // The folder has to exist before the file can be written into it.
        QDir().mkpath(root);
        QList<Thought> thoughts;
        for (int i = 0; i < 6; ++i) {
            Thought thought;
            thought.id = QUuid::createUuid();
            // The thoughts are a minute apart, from 5 to 305 seconds old, so Thought 1 is the
            // newest. The fixed 5 seconds keep even that one in the past.
            thought.createdAt = QDateTime::currentDateTimeUtc().addSecs(-60 * i - 5);
            thought.updatedAt = thought.createdAt;
            thought.transcript
                = QStringLiteral("Thought %1 about the long walk home along the river").arg(i + 1);
            thought.state = ThoughtState::ready;
            thought.readyAt = thought.createdAt;
            thought.localeIdentifier = QStringLiteral("en_US");
            // Thoughts 1 to 3 stay in the list, 4 to 6 are archived.
            thought.isArchived = i >= 3;
            thoughts.append(thought);
        }
        // The file is in place before the store is made over the same folder, so the store has
        // these six to start from.
        TestSupport::writeFileBytes(root + QStringLiteral("/thoughts.json"), Thought::encodeList(thoughts));
        store = std::make_unique<ThoughtStore>(nullptr, root);
        panel = std::make_unique<ThoughtsPanelController>(
            ThoughtsPanelController::Sources { model, *store, presentation, motion, nullptr });
    }

    QQuickItem* open(QSize size)
    {
        QQuickItem* root = harness.load(
            kPanel, size, { { QStringLiteral("panel"), QVariant::fromValue<QObject*>(panel.get()) } });
        if (!root)
            return nullptr;
        // The size is set on the root itself and events are drained after it, so the bindings that
        // depend on the width have settled before a test measures anything.
        root->setSize(size);
        TestSupport::drainEvents();
        return harness.item("view");
    }
    static QQuickItem* part(QQuickItem* view, const char* name)
    {
        // A name the view does not have gives a null item.
        return qvariant_cast<QQuickItem*>(view->property(name));
    }

    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    AppModel model { clock };
    RecorderPresentation presentation;
    OutboxMotion motion;
    std::unique_ptr<ThoughtStore> store;
    std::unique_ptr<ThoughtsPanelController> panel;
    ViewHarness harness;
};

TEST_F(ThoughtsPanelView, TheLibraryStacksBelowAFiveHundredPointPanelAndSitsSideBySideFromIt)
{
    VIEWS_REQUIRE_DISPLAY();
    // Both flags are set before the first load, so the panel comes up as an open library.
    presentation.setLibraryExpanded(true);
    presentation.setThoughtsVisible(true);
    struct Form {
        int width;
        bool narrow;
        const char* screenshot;
    };
    // The two widths are one point apart, which pins the limit: 499 still stacks, 500 is already
    // side by side.
    for (const Form& form : { Form { 499, true, "UnifiedThoughtsView-library-stacked" },
             Form { 500, false, "UnifiedThoughtsView-library-side-by-side" } }) {
        SCOPED_TRACE(form.width);
        // Each pass loads a new scene, so the parts are fetched again below. Items from the pass
        // before must not be reused.
        QQuickItem* view = open(QSize(form.width, 520));
        ASSERT_TRUE(view) << harness.errors().toStdString();
        EXPECT_EQ(view->property("narrow").toBool(), form.narrow);
        QQuickItem* list = part(view, "list");
        QQuickItem* body = part(view, "body");
        QQuickItem* reader = part(view, "reader");
        if (form.narrow) {
            // The list takes 35 % of the body above the reader, the whole width less its margins.
            EXPECT_NEAR(list->height(), body->height() * 0.35, 0.5);
            // At a width of 499 a full-width body leaves the list 499 - 18 = 481.
            EXPECT_NEAR(list->width(), body->width() - 18, 0.5);
            EXPECT_EQ(reader->property("fontSize").toDouble(), 13);
            EXPECT_DOUBLE_EQ(reader->property("lineHeightMultiple").toDouble(), 1.55);
        } else {
            // Side by side the list's column is fixed, so its width no longer follows the panel:
            // 225 - 18 = 207.
            EXPECT_NEAR(list->width(), 225 - 18, 0.5);
            EXPECT_NEAR(list->height(), body->height(), 0.5);
            EXPECT_EQ(reader->property("fontSize").toDouble(), 14);
            EXPECT_DOUBLE_EQ(reader->property("lineHeightMultiple").toDouble(), 1.75);
        }
        // Nothing has been selected by the test, so the reader falls to the newest thought by
        // itself.
        EXPECT_EQ(reader->property("text").toString(),
            QStringLiteral("Thought 1 about the long walk home along the river"));
        // The picture is taken once the hinge is fully open, not in the middle of its swing.
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return part(view, "card")->property("progress").toDouble() == 1; }, 2s));
        harness.saveScreenshot(QString::fromLatin1(form.screenshot));
    }
}

TEST_F(ThoughtsPanelView, TheFooterTogglesTheModeItNames)
{
    VIEWS_REQUIRE_DISPLAY();
    int toggles = 0;
    // The callback changes the presentation the way a real owner would. The new label then has to
    // come from that change, and the counter shows that one click gave one call.
    panel->onExpand = [&] {
        ++toggles;
        presentation.setLibraryExpanded(!presentation.libraryExpanded());
    };
    QQuickItem* view = open(QSize(302, 340));
    ASSERT_TRUE(view) << harness.errors().toStdString();
    // The same item serves both modes, so the pointer stays good after the click and its text is
    // simply read again.
    QQuickItem* toggle = part(view, "footerToggle");
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("All thoughts"));
    EXPECT_TRUE(toggle->property("historyMark").toBool());
    EXPECT_FALSE(part(view, "search")->isVisible());

    harness.click(harness.centreOf(toggle));
    TestSupport::drainEvents();
    EXPECT_EQ(toggles, 1);
    EXPECT_EQ(toggle->property("text").toString(), QStringLiteral("Compact"));
    EXPECT_FALSE(toggle->property("historyMark").toBool());
    EXPECT_TRUE(part(view, "search")->isVisible());
}

TEST_F(ThoughtsPanelView, TheHingeSwingsOpenUnlessMotionIsReduced)
{
    VIEWS_REQUIRE_DISPLAY();
    for (const bool reduced : { true, false }) {
        SCOPED_TRACE(reduced ? "Reduce Motion" : "motion");
        harness.display().setReduceMotion(reduced);
        // The first pass leaves the thoughts visible, so they are hidden before each load.
        // Otherwise the second pass would have no opening to watch.
        presentation.setThoughtsVisible(false);
        QQuickItem* view = open(QSize(302, 340));
        ASSERT_TRUE(view) << harness.errors().toStdString();
        QQuickItem* card = part(view, "card");
        // The card must be fully closed before it is told to open, or a value below 1 could be
        // left from the closing.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return card->property("progress").toDouble() == 0; }, 2s));
        presentation.setThoughtsVisible(true);
        TestSupport::drainEvents();
        // One drain of events separates the two kinds of motion: a jump has reached 1 by now,
        // while a swing is still on its way.
        if (reduced)
            EXPECT_EQ(card->property("progress").toDouble(), 1) << "at once";
        else
            EXPECT_LT(card->property("progress").toDouble(), 1) << "still swinging";
        // Both passes have to end fully open, however they got there.
        EXPECT_TRUE(TestSupport::waitUntil([&] { return card->property("progress").toDouble() == 1; }, 2s));
        EXPECT_EQ(card->opacity(), 1);
    }
}

// An open panel that nothing changes puts no frame on screen, also while the outbox's check asks
// again and again whether a card fades; a real change still draws.
TEST_F(ThoughtsPanelView, AStillPanelDrawsNothingUntilAThoughtChanges)
{
    VIEWS_REQUIRE_DISPLAY();
    presentation.setThoughtsVisible(true);
    QQuickItem* view = open(QSize(360, 560));
    ASSERT_TRUE(view) << harness.errors().toStdString();
    // The opening swing draws frames of its own, so counting starts after it.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return part(view, "card")->property("progress").toDouble() == 1; }, 2s));
    int frames = 0;
    QElapsedTimer sinceFrame;
    // The timer starts before any frame is seen, so the elapsed time is valid even if no frame
    // ever comes.
    sinceFrame.start();
    // Frames can be announced from the render thread. With the window as context the lambda runs
    // in the window's own thread, the same one that reads the counters.
    QObject::connect(&harness.window(), &QQuickWindow::frameSwapped, &harness.window(), [&] {
        ++frames;
        sinceFrame.restart();
    });
    // Whatever the opening left to draw, the panel then rests: half a second without a frame.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            // An empty set is given again on every poll. If setting an unchanged value caused a
            // redraw, each frame would restart the timer, the half second would not be reached and
            // the wait would run out after 10 s.
            motion.setFadingIDs({});
            return sinceFrame.elapsed() >= 500;
        },
        10s))
        << frames << " frames, the last " << sinceFrame.elapsed() << " ms ago";

    // The count is taken once the panel rests, so a later frame can be put down to the change
    // below.
    const int before = frames;
    QUuid listed;
    // An archived thought keeps the id found so far, so the loop ends with the last thought in the
    // store's order that is not archived.
    for (const Thought& thought : store->thoughts())
        listed = thought.archived() ? listed : thought.id;
    ASSERT_FALSE(store->finishTranscription(listed, QStringLiteral("A changed thought")));
    // One frame beyond the count is enough; how many the change takes is left open.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return frames > before; }, 5s));
}

} // namespace
