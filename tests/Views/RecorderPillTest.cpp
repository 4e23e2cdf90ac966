// The recorder pill on screen: its resting, arming and recording looks, a click told from a drag
// at four points, its context menu, the bubble's hinge and the round buttons' hints, with a
// screenshot of each state.
#include "RecorderFixture.h"
#include "ViewsFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTest>

using namespace Quillvox;
using namespace std::chrono_literals;

namespace {

// QString::arg replaces every occurrence of the lowest numbered marker, so one arg call per
// dimension fills both the background and the recorder inside it. The recorder property is
// required, so it has to be handed over when the scene is loaded. The object name is the one
// open() asks the harness for.
const QString kPill = QStringLiteral(R"(
import QtQuick
import Quillvox.Overlays
Rectangle {
    id: root
    required property QtObject recorder
    property alias view: view
    width: %1; height: %2
    color: "#5d7c8c"
    FlowStudioRecorder { id: view; objectName: "view"; width: %1; height: %2; recorder: root.recorder }
}
)");

// The fixture's base builds the model, settings and view model before these members, and
// destruction runs the other way round. The harness and its scene therefore go first, while the
// recorder they point at still exists.
class RecorderPill : public ::testing::Test, protected RecorderParts {
protected:
    RecorderPill()
    {
        // The four callbacks just count. They leave the capture state as the test set it, so one
        // test can press several controls in a row without the first press changing what the next
        // one meets.
        recorder.onRecord = [this] { ++records; };
        recorder.onStop = [this] { ++stops; };
        recorder.onCancel = [this] { ++cancels; };
        recorder.onHide = [this] { ++hides; };
        // Reports are kept in order with both their values, so a test can check how many came,
        // what the first one carried and how the drag ended.
        recorder.onDrag = [this](QSizeF t, bool ended) { drags.append({ t, ended }); };
    }

    // The recorder in its resting or its recording frame.
    QQuickItem* open(bool expandedFrame)
    {
        // The coordinates in the tests rest on these two frames. The middle of 104 by 50 is (52,
        // 25), where the resting tests press, and half of 257 is the 128.5 expected of the open
        // pill.
        const QSize size = expandedFrame ? QSize(257, 180) : QSize(104, 50);
        QQuickItem* root = view.load(kPill.arg(size.width()).arg(size.height()), size,
            { { QStringLiteral("recorder"), QVariant::fromValue<QObject*>(&recorder) } });
        // A scene that failed to load leaves a null pill, which is also the result. Tests assert
        // on it before they call part(), which dereferences the pill.
        pill = root ? view.item("view") : nullptr;
        // The pointer starts away from the pill, so that nothing begins hovered.
        if (pill) {
            // Sixty points past both edges: (164, 110) for the resting frame of 104 by 50.
            pointerTo(QPointF(size.width() + 60, size.height() + 60));
            TestSupport::waitUntil([&] { return !pill->property("hovered").toBool(); }, 1s);
        }
        return pill;
    }
    // The view exposes its inner items as properties, so tests reach them by property name. A
    // misspelt name gives a null item, and the pill must have been opened first.
    QQuickItem* part(const char* name) const { return qvariant_cast<QQuickItem*>(pill->property(name)); }
    // Puts the real pointer where a synthetic event goes: the pill measures drags on it.
    void pointerTo(QPointF windowPoint)
    {
        // The global position takes whole points, so 128.5 becomes 129 for the real pointer, while
        // the synthetic event is given the unrounded point.
        QCursor::setPos(view.window().mapToGlobal(windowPoint.toPoint()));
        // The window system may move the pointer some time after the request, so this polls until
        // the position reads back, for at most a second.
        TestSupport::waitUntil(
            [&] { return QCursor::pos() == view.window().mapToGlobal(windowPoint.toPoint()); }, 1s);
    }
    void press(QPointF p)
    {
        // The pointer has to arrive before the event is sent. In the other order the handler would
        // measure from wherever the pointer stood before. The same holds for move and release.
        pointerTo(p);
        view.press(p);
    }
    void move(QPointF p)
    {
        pointerTo(p);
        view.move(p);
    }
    void release(QPointF p)
    {
        pointerTo(p);
        view.release(p);
    }
    void record(const QString& words)
    {
        // The start time is left null, because the time on screen is set by setElapsed in the test
        // that reads it.
        model.setCaptureState(CaptureState::recording(QDateTime()));
        presentation.setExpanded(true);
        model.setLiveTranscript(words);
    }

    int records = 0, stops = 0, cancels = 0, hides = 0;
    // The size is the distance covered since the press, the flag is true for the report that ends
    // the drag.
    QList<std::pair<QSizeF, bool>> drags;
    ViewHarness view;
    QQuickItem* pill = nullptr;
};

// The order matters: the still look is checked while the pointer is away, then hovering brings the
// sheen, the growth and the rolling wave, and the click comes last.
TEST_F(RecorderPill, RestingItShowsTheStillWaveAndAClickStartsADictation)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(open(false)) << view.errors().toStdString();
    QQuickItem* capsule = part("pill");
    // QSizeF compares with a small tolerance, so 22.4 need not be stored exactly.
    EXPECT_EQ(capsule->size(), QSizeF(76, 22.4));
    EXPECT_EQ(view.centreOf(capsule), QPointF(52, 25));
    EXPECT_TRUE(part("idleWave")->isVisible());
    EXPECT_FALSE(part("levelWave")->isVisible());
    EXPECT_FALSE(part("bubble")->isVisible()) << "no bubble in the resting frame";
    EXPECT_EQ(part("pillInteraction")->property("label").toString(), QStringLiteral("Start dictation"));
    EXPECT_EQ(part("pillInteraction")->property("help").toString(),
        QStringLiteral("Click to dictate. Drag to move the recorder."));
    view.saveScreenshot(QStringLiteral("FlowStudioRecorder-idle"));

    move(QPointF(52, 25));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pill->property("hovered").toBool(); }));
    EXPECT_TRUE(qvariant_cast<QQuickItem*>(pill->property("sheen"))->property("active").toBool());
    // The match is exact, so a value on the way there, such as 1.01, keeps the wait going until
    // the growth has ended.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return capsule->scale() == qreal(1.02); }, 1s))
        << capsule->scale();
    // Into the hint the wave rolls; it settles again within 1.2 s.
    TestSupport::waitUntil([&] { return part("idleWave")->property("phase").toDouble() > 0.5; }, 1s);
    // A phase above 0.5 shows that the roll is under way. The screenshot follows at once, before
    // the phase is back at 0.
    EXPECT_GT(part("idleWave")->property("phase").toDouble(), 0.5);
    view.saveScreenshot(QStringLiteral("FlowStudioRecorder-hovered"));
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return part("idleWave")->property("phase").toDouble() == 0; }, 2s));

    // Both events fall on one point, so the distance is zero and the release counts as a click.
    press(QPointF(52, 25));
    release(QPointF(52, 25));
    EXPECT_EQ(records, 1);
    EXPECT_EQ(stops, 0);
}

// The distance is measured in a straight line from the press. A move of (3, 2) is the root of 13,
// about 3.6, and stays a click; (4, 0) is exactly 4 and already a drag.
TEST_F(RecorderPill, AMoveOfFourPointsIsADragAndLessIsStillAClick)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(open(false)) << view.errors().toStdString();
    const QPointF centre(52, 25);
    press(centre);
    move(centre + QPointF(3, 2));
    EXPECT_TRUE(drags.isEmpty()) << "3.6 points is not a drag yet";
    release(centre + QPointF(3, 2));
    EXPECT_EQ(records, 1) << "released inside: a click";

    press(centre);
    move(centre + QPointF(4, 0));
    ASSERT_EQ(drags.size(), 1);
    // The first report carries the whole way from the press, not just what goes beyond the
    // threshold.
    EXPECT_EQ(drags[0].first, QSizeF(4, 0));
    EXPECT_FALSE(drags[0].second);
    // This step is (1, 1) from the last point, about 1.4, far below the threshold. It is reported
    // all the same, since the threshold applies to the start of a drag.
    move(centre + QPointF(5, 1));
    EXPECT_EQ(drags.size(), 2) << "once dragging, every movement counts";
    move(centre + QPointF(10, 12));
    release(centre + QPointF(10, 12));
    // The closing report still counts from the press: (10, 12), not the (5, 11) since the report
    // before last.
    EXPECT_EQ(drags.last().first, QSizeF(10, 12)) << "downward is a positive height";
    EXPECT_TRUE(drags.last().second);
    // The one record is the click from the first half of the test.
    EXPECT_EQ(records, 1) << "a drag is no click";
}

TEST_F(RecorderPill, OnlyThePillOffersHidePill)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(open(true)) << view.errors().toStdString();
    // Recording in the open frame puts the bubble and the pill on screen together, so both can be
    // right-clicked in one scene.
    record(QStringLiteral("hello"));
    TestSupport::drainEvents();
    auto rightClick = [&](QPointF p) {
        pointerTo(p);
        QTest::mouseClick(&view.window(), Qt::RightButton, Qt::NoModifier, p.toPoint());
        TestSupport::drainEvents();
    };
    // The bubble goes first, while no popup from the pill can be open and be mistaken for its own.
    rightClick(view.centreOf(part("bubble")));
    EXPECT_FALSE(QApplication::activePopupWidget()) << "the bubble has no menu";

    rightClick(view.centreOf(part("pill")));
    QWidget* popup = nullptr;
    // The condition also stores the popup it finds, so the checks below look at the very widget
    // that ended the wait.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return (popup = QApplication::activePopupWidget()); }));
    auto* menu = qobject_cast<QMenu*>(popup);
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Hide Pill"));
    // Triggering an action from code does not close its menu, so the menu is closed by hand and no
    // popup is left open for the tests that follow.
    menu->actions()[0]->trigger();
    menu->close();
    EXPECT_EQ(hides, 1);
}

TEST_F(RecorderPill, ArmingShowsThePreparingWordsAndFinishWaitsForTheMicrophone)
{
    VIEWS_REQUIRE_DISPLAY();
    // This comes before the scene is loaded. With the hinge jumping, the bubble can be measured
    // after a single drain of events, with no wait for it to open.
    view.display().setReduceMotion(true);
    ASSERT_TRUE(open(true)) << view.errors().toStdString();
    // Words left from an earlier dictation are put in on purpose: the text expected below shows
    // that arming covers them.
    model.setLiveTranscript(QStringLiteral("last time's words"));
    model.setCaptureState(CaptureState::arming());
    presentation.setExpanded(true);
    TestSupport::drainEvents();
    // The pill's centre lies 28 above the bottom of the 180 high frame: 180 - 28 = 152.
    EXPECT_EQ(view.centreOf(part("pill")), QPointF(128.5, 152));
    EXPECT_NEAR(view.centreOf(part("bubble")).y(), 85.2, 1e-4);
    EXPECT_EQ(part("words")->property("text").toString(), QStringLiteral("Preparing microphone…"));
    EXPECT_EQ(part("bubble")->property("progress").toDouble(), 1) << "under Reduce Motion the hinge jumps";
    EXPECT_TRUE(part("levelWave")->isVisible());
    EXPECT_FALSE(part("finishButton")->isEnabled());
    view.saveScreenshot(QStringLiteral("FlowStudioRecorder-arming"));

    // The button is disabled, so the click must not count as a stop, nor reach the pill as one.
    // Cancel, next to it, already works while arming.
    view.click(view.centreOf(part("finishButton")));
    EXPECT_EQ(stops, 0);
    view.click(view.centreOf(part("cancelButton")));
    EXPECT_EQ(cancels, 1);
    press(view.centreOf(part("pill")));
    release(view.centreOf(part("pill")));
    EXPECT_EQ(stops, 1) << "the pill finishes even while arming";
}

TEST_F(RecorderPill, RecordingShowsTheLastLinesOfTheWordsTheLevelAndTheTime)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(open(true)) << view.errors().toStdString();
    // The text has to be longer than three lines, or hasOverflow would stay false below.
    record(
        QStringLiteral("The quick brown fox jumps over the lazy dog while the dictation keeps running on and "
                       "on, so that only the last three lines of these words remain in sight"));
    // Seconds are cut, not rounded: 75.9 reads as 1:15, where rounding would give 1:16.
    model.setElapsed(75.9);
    model.setAudioLevel(0.8);
    QQuickItem* words = part("words");
    // New words and seconds are drawn with the wave's next frame.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return part("elapsed")->property("text").toString() == QStringLiteral("1:15"); }, 1s));
    EXPECT_EQ(words->property("text").toString(), model.liveTranscript());
    EXPECT_TRUE(words->property("hasOverflow").toBool());
    // Three lines of 18 make 54. The one-line mode further down gives the single 18.
    EXPECT_EQ(words->height(), 54);
    EXPECT_FALSE(words->property("fades").toBool()) << "wrapped words never fade";
    // The hinge opens over 0.32 s; the level wave rises with the voice.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return part("bubble")->property("progress").toDouble() == 1; }, 2s));
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            // The wave keeps its energy on a separate driver object. It has to climb towards the
            // level of 0.8, and 0.7 is near enough to show that it followed.
            return part("levelWave")->property("driver").value<QObject*>()->property("energy").toDouble()
                > 0.7;
        },
        2s));
    EXPECT_TRUE(part("finishButton")->isEnabled());
    view.saveScreenshot(QStringLiteral("FlowStudioRecorder-recording-live-words"));

    // The mode is changed while the scene is open, so this also checks that the view follows the
    // settings without being loaded again.
    settings.setLiveWords(LiveWordsMode::line);
    TestSupport::drainEvents();
    EXPECT_EQ(words->height(), 18);
    EXPECT_TRUE(words->property("fades").toBool()) << "one cut line fades at its start";
    view.saveScreenshot(QStringLiteral("FlowStudioRecorder-recording-one-line"));
    settings.setLiveWords(LiveWordsMode::off);
    TestSupport::drainEvents();
    // The words are hidden by their opacity, so that is what is read here, not their visibility.
    EXPECT_EQ(words->opacity(), 0);
    EXPECT_TRUE(part("elapsed")->isVisible()) << "the time stays without the words";

    // Opening downward: the pill near the top edge of the frame, the bubble below it.
    presentation.setOpensUp(false);
    settings.setLiveWords(LiveWordsMode::expand);
    TestSupport::drainEvents();
    // The layout is mirrored top to bottom: the pill's 152 becomes 180 - 152 = 28, and the
    // bubble's 85.2 becomes 180 - 85.2 = 94.8.
    EXPECT_EQ(view.centreOf(part("pill")).y(), 28);
    EXPECT_NEAR(view.centreOf(part("bubble")).y(), 94.8, 1e-4);
    view.saveScreenshot(QStringLiteral("FlowStudioRecorder-recording-opens-down"));
}

// Without a compositor the window is cut to the drawn shapes: the bubble's shape follows it as it
// swings on its hinge, not the rectangle it stands in once open.
TEST_F(RecorderPill, TheBubblesShapeFollowsItsHinge)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(open(true)) << view.errors().toStdString();
    record(QStringLiteral("words"));
    QQuickItem* bubble = part("bubble");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return bubble->property("progress").toDouble() == 1; }, 2s));
    // The bubble is the second entry in the list of shapes. It is read afresh on each call, and a
    // list too short for it gives an empty map whose numbers are 0, so the comparisons fail
    // instead of crashing.
    const auto bubbleShape = [&] { return pill->property("shapes").toList().value(1).toMap(); };
    EXPECT_EQ(bubbleShape().value(QStringLiteral("height")).toDouble(), bubble->height());
    EXPECT_EQ(bubbleShape().value(QStringLiteral("y")).toDouble(), bubble->y());

    // Progress is written directly once the opening has ended, which holds the hinge halfway with
    // no animation to race against.
    bubble->setProperty("progress", 0.5);
    TestSupport::drainEvents();
    const QVariantMap halfway = bubbleShape();
    // The bounds are wide on purpose: the shape must lose more than a tenth of the item's height
    // and keep more than 40 % of it.
    EXPECT_LT(halfway.value(QStringLiteral("height")).toDouble(), bubble->height() * 0.9)
        << "turned away by half its swing, the bubble stands shorter";
    EXPECT_GT(halfway.value(QStringLiteral("height")).toDouble(), bubble->height() * 0.4);
    // Opening upward it hinges on its lower edge, which stays where it was.
    EXPECT_NEAR(halfway.value(QStringLiteral("y")).toDouble() + halfway.value(QStringLiteral("height")).toDouble(),
        bubble->y() + bubble->height(), 0.5);
}

TEST_F(RecorderPill, CancellingFoldsNothingAndOnlyFades)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(open(true)) << view.errors().toStdString();
    record(QStringLiteral("words"));
    // The bubble must be fully open first, so that the fade starts from 1.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return part("bubble")->property("progress").toDouble() == 1; }, 2s));
    // The cancel and its duration are set before expanded turns false, so they are in place by the
    // time the bubble starts to close.
    presentation.setCancelling(true);
    // Longer than a cancel's 0.11 s, so the fade can be caught halfway.
    presentation.setClosingDuration(0.8);
    presentation.setOpening(false);
    presentation.setExpanded(false);
    QQuickItem* bubble = part("bubble");
    TestSupport::waitUntil([&] { return bubble->property("progress").toDouble() < 0.8; }, 1s);
    const double p = bubble->property("progress").toDouble();
    // At 0 the opacity would match trivially, so this makes sure the fade was caught on its way.
    // At 0.75, for example, the opacity may lie between 0.70 and 0.80.
    EXPECT_GT(p, 0);
    EXPECT_NEAR(bubble->opacity(), p, 0.05) << "a plain fade";
    EXPECT_TRUE(bubble->property("cancelling").toBool());
    EXPECT_TRUE(TestSupport::waitUntil([&] { return bubble->property("progress").toDouble() == 0; }, 1s));
}

TEST_F(RecorderPill, TheButtonsNameThemselvesOnlyWhileRecording)
{
    VIEWS_REQUIRE_DISPLAY();
    ASSERT_TRUE(open(true)) << view.errors().toStdString();
    record(QStringLiteral("words"));
    QQuickItem* cancel = part("cancelButton");
    move(view.centreOf(cancel));
    // Read straight after the pointer arrives, so the delay has barely begun. The wait below
    // allows 3 s for it.
    EXPECT_FALSE(cancel->property("tooltip").toBool()) << "not before 1.7 s";
    ASSERT_TRUE(TestSupport::waitUntil([&] { return cancel->property("tooltip").toBool(); }, 3s));
    QQuickItem* hint = qvariant_cast<QQuickItem*>(cancel->property("hint"));
    EXPECT_LT(hint->y(), 0) << "above the button while the bubble opens upward";
    view.saveScreenshot(QStringLiteral("FlowStudioRecorder-cancel-hint"));
    // One click serves two checks: it hides the hint and still cancels.
    view.click(view.centreOf(cancel));
    EXPECT_FALSE(cancel->property("tooltip").toBool()) << "a press hides it";
    EXPECT_EQ(cancels, 1);

    model.setCaptureState(CaptureState::idle());
    // The pointer leaves and comes back so that a new hover starts in the idle state.
    move(QPointF(5, 5));
    move(view.centreOf(cancel));
    // The condition is never true, so this runs the event loop for the full 2 s, longer than the
    // 1.7 s after which a hint would have shown.
    TestSupport::waitUntil([] { return false; }, 2s);
    EXPECT_FALSE(cancel->property("tooltip").toBool()) << "never while nothing records";
}

} // namespace
