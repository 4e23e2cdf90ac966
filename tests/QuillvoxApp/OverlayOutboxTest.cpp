// The outbox archive and the thought bubble over a manual clock: expired cards fade for a
// moment and are archived, never while the user handles the Thoughts panel or before an
// automatic placement; a disk that refuses the write says so once per run of failures and is
// tried again every second; a thought turning ready sends a bead from the pill to where it shows.
#include "OverlayFixture.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/App/OutboxArchive.h"
#include "Quillvox/App/ThoughtBubbleFlight.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/StudyBubbleEmissionModel.h"
#include "Quillvox/Overlays/ThoughtsPanelController.h"
#include "Quillvox/Store/StoreFileManager.h"
#include "Quillvox/Views/OutboxMotion.h"

#include <cmath>
#include <future>
#include <numbers>

using namespace Quillvox;
using namespace QuillvoxAppTesting;

namespace {

// A disk that can refuse to take the thoughts list.
class RefusingFiles final : public StoreFileManager {
public:
    bool refuse = false;
    int writes = 0;
    std::optional<StoreError> writeAtomically(const QString& path, const QByteArray& data) override
    {
        ++writes;
        if (refuse)
            return StoreError::file(QStringLiteral("The disk is full."));
        return StoreFileManager::writeAtomically(path, data);
    }
};

class Outbox : public OverlayFixture {
protected:
    Outbox()
    {
        freshStore();
        settings->setOutboxArchiveAfter(60);
        host.kinds.append({ OverlayPanelKind::handoff, OverlayPanelKind::recall });
    }

    // An empty store in a folder of its own, whose dates and uptime follow the test's clock.
    void freshStore()
    {
        coordinator.reset();
        store = std::make_unique<ThoughtStore>(
            files, dir.file(QStringLiteral("Quillvox-%1").arg(++m_stores)), std::nullopt,
            [this] { return clock.wallNow(); },
            [this] { return Platform::Clock::seconds(clock.monotonicNow().time_since_epoch()); });
    }

    QUuid readyThought(const QString& text = QStringLiteral("Buy oat milk"))
    {
        const auto begun = store->beginThought(
            QStringLiteral("/nowhere/Audio/%1.caf").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)),
            2, QLocale(QStringLiteral("en_US")));
        EXPECT_TRUE(begun.ok());
        EXPECT_FALSE(store->finishTranscription(begun->id, text).has_value());
        return begun->id;
    }
    bool archived(const QUuid& id) const
    {
        for (const Thought& thought : store->thoughts())
            if (thought.id == id)
                return thought.archived();
        return false;
    }
    QSet<QUuid> fading() const { return coordinator->outboxMotion().fadingIDs(); }
    FakeOverlayPanel& bubblePanel() const { return *host.panel(OverlayPanelKind::handoff); }
    FakeOverlayPanel& tab() const { return *host.panel(OverlayPanelKind::recall); }

    std::shared_ptr<RefusingFiles> files = std::make_shared<RefusingFiles>();

private:
    int m_stores = 0;
};

// --- the archive ---

TEST_F(Outbox, ExpiredCardsFadeWithinATickAndAreArchivedAfterTheFade)
{
    // Ticks come every second after the launch; the first thought expires between two ticks,
    // the second while the first one's cards fade.
    launch();
    const auto launched = clock.monotonicNow();
    const auto at = [&](double seconds) {
        settle(Platform::Clock::seconds(
            Platform::Clock::fromSeconds(seconds) - (clock.monotonicNow() - launched)));
    };
    at(0.05);
    const QUuid first = readyThought();
    at(1.1);
    const QUuid second = readyThought(QStringLiteral("Call the plumber"));

    at(60.95);
    EXPECT_TRUE(fading().isEmpty());
    at(61.05);
    EXPECT_EQ(fading(), QSet<QUuid> { first });
    at(61.2);
    EXPECT_EQ(fading(), QSet<QUuid> { first }) << "the second waits for the first fade";
    EXPECT_FALSE(archived(first));
    at(61.3);
    EXPECT_TRUE(archived(first));
    EXPECT_FALSE(archived(second));
    EXPECT_EQ(fading(), QSet<QUuid> { second });
    at(61.6);
    EXPECT_TRUE(archived(second));
    EXPECT_TRUE(fading().isEmpty());
    EXPECT_FALSE(overlays().archiveFading());
}

TEST_F(Outbox, NoTimerWaitsWhileNoCardCanExpire)
{
    launch();
    // Whatever the launch set moving (the pill's first showing) has ended by now.
    settle(2);
    EXPECT_EQ(clock.activeTimerCount(), 0) << "an empty outbox needs no tick";
    const QUuid id = readyThought();
    settle();
    EXPECT_GT(clock.activeTimerCount(), 0);
    settle(61);
    settle(1);
    ASSERT_TRUE(archived(id));
    EXPECT_EQ(clock.activeTimerCount(), 0) << "once the outbox is empty again, nothing waits";
    // A pinned card never expires, so it needs no tick either.
    const QUuid pinned = readyThought(QStringLiteral("Keep this"));
    ASSERT_FALSE(store->togglePinned(pinned).has_value());
    settle(1);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(Outbox, WhatExpiredBeforeLaunchLeavesAtOnceWithoutAFade)
{
    const QUuid id = readyThought();
    clock.advanceSeconds(120);
    launch();
    EXPECT_TRUE(archived(id));
    EXPECT_TRUE(fading().isEmpty());
}

TEST_F(Outbox, NothingLeavesWhileTheUserHandlesThePanelOrBeforeItIsPlaced)
{
    settings->setShowIdleRecorder(true);
    host.kinds.append(OverlayPanelKind::thoughts);
    bool handled = false;
    struct Row {
        const char* name;
        std::function<void()> hold;
        std::function<void()> release;
        // The panel's own view answers, rather than a stand-in.
        bool realPanel = false;
    };
    QUuid id;
    const Row rows[] = {
        { "the panel is dragged", [&] { overlays().placement().dragCluster(QSizeF(30, 0), false); },
            [&] { overlays().placement().dragCluster(QSizeF(40, 0), true); } },
        { "the panel is resized",
            [&] {
                overlays().placement().resizeThoughts(QSizeF(20, 20), false, QStringLiteral("bottomRight"));
            },
            [&] {
                overlays().placement().resizeThoughts(QSizeF(20, 20), true, QStringLiteral("bottomRight"));
            } },
        { "the user works in the panel", [&] { handled = true; }, [&] { handled = false; } },
        { "the text is about to be placed", [&] { model.setAutoPlacingThoughtIDs({ id }); },
            [&] { model.setAutoPlacingThoughtIDs({}); } },
        { "the panel's own title is dragged", [&] { overlays().thoughtsPanel().drag(10, 0, false); },
            [&] { overlays().thoughtsPanel().drag(10, 0, true); }, true },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        launch();
        if (!row.realPanel)
            overlays().setThoughtsPanelLink(
                { .isOpen = [] { return true; }, .frame = {}, .isHandled = [&] { return handled; } });
        overlays().revealForActivity();
        settle(1);
        id = readyThought();
        settle(59.9);
        for (int step = 0; step < 40 && fading().isEmpty(); ++step)
            settle(0.05);
        // A fade that has begun stops when the user takes hold, and the card comes back.
        ASSERT_EQ(fading(), QSet<QUuid> { id });
        row.hold();
        settle(0.1);
        settle(5);
        EXPECT_FALSE(archived(id));
        EXPECT_TRUE(fading().isEmpty());
        // Once let go, archiving resumes.
        row.release();
        settle(1);
        settle(0.25);
        EXPECT_TRUE(archived(id));
    }
}

// The panel pointed at, or showing the library, does not keep recent thoughts in the outbox:
// only a card under the pointer keeps its own thought.
TEST_F(Outbox, RecentThoughtsLeaveOnTimeWhileThePanelIsPointedAtOrShowsTheLibrary)
{
    settings->setShowIdleRecorder(true);
    host.kinds.append(OverlayPanelKind::thoughts);
    launch();
    overlays().revealForActivity();
    settle(1);
    const QUuid kept = readyThought();
    const QUuid leaving = readyThought();
    overlays().thoughtsPanel().setPanelHovered(true);
    overlays().presentation().setThoughtsVisible(true);
    overlays().presentation().setLibraryExpanded(true);
    overlays().thoughtsPanel().hoverRow(kept.toString(QUuid::WithoutBraces), true);
    settle(60);
    settle(1);
    settle(0.25);
    EXPECT_TRUE(archived(leaving)) << "the open library kept a recent thought in the outbox";
    EXPECT_FALSE(archived(kept)) << "the card under the pointer left";
    overlays().thoughtsPanel().hoverRow(kept.toString(QUuid::WithoutBraces), false);
    settle(1);
    settle(0.25);
    EXPECT_TRUE(archived(kept));
}

TEST_F(Outbox, ReduceMotionAndWakeArchiveAtOnceAndSilently)
{
    bool handled = false;
    for (const bool wake : { false, true }) {
        SCOPED_TRACE(wake ? "after a wake" : "reduce motion");
        launch();
        overlays().setThoughtsPanelLink({ .isOpen = {}, .frame = {}, .isHandled = [&] { return handled; } });
        QStringList messages;
        QObject::connect(&model, &AppModel::transientMessageChanged, coordinator.get(), [&] {
            if (model.transientMessage())
                messages.append(*model.transientMessage());
        });
        host.setReduceMotion(!wake);
        // The wake is what archives here: the ticks are held off until then.
        handled = wake;
        const QUuid id = readyThought();
        files->refuse = true;
        settle(61);
        handled = false;
        if (wake)
            emit sleep.didWake();
        settle();
        // A refused write is not reported on these roads, and is tried again.
        EXPECT_FALSE(archived(id));
        EXPECT_TRUE(fading().isEmpty());
        EXPECT_TRUE(messages.isEmpty());
        files->refuse = false;
        if (wake)
            emit sleep.didWake();
        else
            settle(1);
        EXPECT_TRUE(archived(id));
        EXPECT_TRUE(fading().isEmpty());
        host.setReduceMotion(false);
    }
}

TEST_F(Outbox, ARefusingDiskSaysSoOncePerRunOfFailuresAndIsTriedEverySecond)
{
    launch();
    // Each message the user is shown (the model clears it again after a moment).
    QStringList messages;
    QObject::connect(&model, &AppModel::transientMessageChanged, coordinator.get(), [&] {
        if (model.transientMessage())
            messages.append(*model.transientMessage());
    });
    const QUuid first = readyThought();
    files->refuse = true;
    settle(60.5);
    const int writesBefore = files->writes;
    // Ten seconds of a full disk: one try a second, one message.
    for (int i = 0; i < 10; ++i)
        settle(1);
    EXPECT_FALSE(archived(first));
    EXPECT_GE(files->writes - writesBefore, 9);
    EXPECT_LE(files->writes - writesBefore, 11);
    EXPECT_EQ(messages, QStringList { QString::fromUtf8(OutboxArchive::kFailedMessage) });

    // Room again: the card leaves; a later failure is news again.
    files->refuse = false;
    settle(1);
    settle(0.25);
    EXPECT_TRUE(archived(first));
    const QUuid second = readyThought();
    files->refuse = true;
    settle(61);
    settle(1);
    settle(1);
    EXPECT_FALSE(archived(second));
    EXPECT_EQ(messages.size(), 2);
}

// --- the bubble's flight ---

TEST(StudyBubbleEmission, KeyframesAreReachedExactlyAndTheEndsHold)
{
    StudyBubbleEmissionModel::Emission up { QPointF(100, 50), QPointF(20, 10), true, {} };
    StudyBubbleEmissionModel::Emission down = up;
    down.up = false;
    struct Row {
        const char* name;
        const StudyBubbleEmissionModel::Emission& emission;
        double u;
        QPointF bead;
        QSizeF scale;
        QSizeF tailScale;
        double tailOpacity;
    };
    const double s5 = 0.45 * std::sin(std::numbers::pi * 0.34 / 0.7);
    // The eased progress of the last stretch at 0.7.
    const double e70 = [] {
        const double s = (0.7 - 0.67) / 0.33;
        return s * s * (3 - 2 * s);
    }();
    const Row rows[] = {
        { "before the start", up, -0.5, QPointF(100, 50), QSizeF(0.38, 0.22), QSizeF(1, 0), 0 },
        { "the start", up, 0, QPointF(100, 50), QSizeF(0.38, 0.22), QSizeF(1, 0), 0 },
        { "risen 5", up, 0.34, QPointF(100, 45), QSizeF(0.92, 0.82), QSizeF(1, 0.34 / 0.36), s5 },
        { "dropped 5", down, 0.34, QPointF(100, 55), QSizeF(0.92, 0.82), QSizeF(1, 0.34 / 0.36), s5 },
        { "risen 7", up, 0.5, QPointF(100, 43), QSizeF(1.0, 1.08), QSizeF(1, 1),
            0.45 * std::sin(std::numbers::pi * 0.5 / 0.7) },
        { "holding", up, 0.67, QPointF(100, 43), QSizeF(1.02, 1.0), QSizeF(1 - 0.09 / 0.12, 1),
            0.45 * std::sin(std::numbers::pi * 0.67 / 0.7) },
        { "the streak is gone", up, 0.7, QPointF(100 - 80 * e70, 43 - 33 * e70), QSizeF(1.02 - 0.02 * e70, 1),
            QSizeF(0, 1), 0 },
        { "arrived", up, 1, QPointF(20, 10), QSizeF(1, 1), QSizeF(0, 1), 0 },
        { "after the end", up, 3, QPointF(20, 10), QSizeF(1, 1), QSizeF(0, 1), 0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto pose = StudyBubbleEmissionModel::poseAt(row.emission, row.u);
        EXPECT_NEAR(pose.bead.x(), row.bead.x(), 0.01);
        EXPECT_NEAR(pose.bead.y(), row.bead.y(), 0.01);
        EXPECT_NEAR(pose.beadScale.width(), row.scale.width(), 1e-3);
        EXPECT_NEAR(pose.beadScale.height(), row.scale.height(), 1e-3);
        EXPECT_NEAR(pose.tailScale.width(), row.tailScale.width(), 1e-6);
        EXPECT_NEAR(pose.tailScale.height(), row.tailScale.height(), 1e-6);
        EXPECT_NEAR(pose.tailOpacity, row.tailOpacity, 1e-6);
        // The streak sits on the side away from the first movement.
        EXPECT_EQ(pose.tail, QPointF(100, row.emission.up ? 55 : 45));
    }
}

TEST_F(Outbox, AThoughtTurningReadyFliesFromThePillToWhereItShows)
{
    struct Row {
        const char* name;
        int before; // ready thoughts already there
        bool thoughtsOpen;
        bool reduceMotion;
        bool neverShowTab;
        bool armAgain; // a new recording starts before the bead leaves
        bool flies;
        double tabOffset; // from the tab's centre, when it flies to the tab
    };
    const Row rows[] = {
        { "the only thought", 0, false, false, false, false, true, 0 },
        { "four beads", 3, false, false, false, false, true, 16.8 },
        { "six thoughts, five beads", 5, false, false, false, false, true, 22.4 },
        { "into the open panel", 1, true, false, false, false, true, 0 },
        { "reduce motion", 0, false, true, false, false, false, 0 },
        { "the tab is never shown", 0, false, false, true, false, false, 0 },
        { "a new recording is armed", 0, false, false, false, true, false, 0 },
    };
    const QRectF thoughts(900, 300, 302, 340);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        host.setReduceMotion(row.reduceMotion);
        settings->setNeverShowThoughtsButton(row.neverShowTab);
        freshStore();
        for (int i = 0; i < row.before; ++i)
            readyThought();
        launch();
        overlays().setThoughtsPanelLink({ .isOpen = [&] { return row.thoughtsOpen; },
            .frame = [&] { return std::optional(thoughts); },
            .isHandled = {} });
        settle(1);
        EXPECT_FALSE(bubblePanel().isOnScreen()) << "the thoughts of a launch never fly";

        // A dictation: recording, then saving while its text is made, then ready.
        setCapture(CaptureState::recording(clock.wallNow()));
        settle(0.5);
        setCapture(CaptureState::saving());
        readyThought(QStringLiteral("Fresh words"));
        settle();
        if (row.armAgain)
            setCapture(CaptureState::arming());
        // After the pill's closing.
        settle(0.3);
        ASSERT_EQ(bubblePanel().isOnScreen(), row.flies);
        if (row.flies) {
            const QRectF frame = bubblePanel().frame();
            const auto& emission = *overlays().bubbleFlight().model().emission();
            const QPointF source(
                frame.x() + emission.source.x(), frame.y() + frame.height() - emission.source.y());
            const QPointF target(
                frame.x() + emission.target.x(), frame.y() + frame.height() - emission.target.y());
            const QPointF pill = overlays().placement().pillPoint();
            EXPECT_EQ(source, QPointF(pill.x(), pill.y() + (overlays().presentation().opensUp() ? 9 : -9)));
            const QPointF expected = row.thoughtsOpen
                ? QPointF(thoughts.center().x(), thoughts.y() + thoughts.height() - 48)
                : tab().frame().center() + QPointF(row.tabOffset, 0);
            EXPECT_NEAR(target.x(), expected.x(), 1e-9);
            EXPECT_NEAR(target.y(), expected.y(), 1e-9);
            EXPECT_EQ(frame.width(), std::abs(target.x() - source.x()) + 40);
            EXPECT_TRUE(bubblePanel().ignoresMouse());
            // It flies for 0.7 s and then goes.
            settle(0.6);
            EXPECT_TRUE(bubblePanel().isOnScreen());
            EXPECT_TRUE(overlays().bubbleFlight().model().flying());
            settle(0.15);
            EXPECT_FALSE(bubblePanel().isOnScreen());
            EXPECT_FALSE(overlays().bubbleFlight().model().flying());
        }
        setCapture(CaptureState::idle());
        settle(1);
        host.setReduceMotion(false);
        settings->setNeverShowThoughtsButton(false);
    }
}

TEST_F(Outbox, ThoughtsReadAfterTheOverlaysAreMadeNeverFly)
{
    // A ready thought of an earlier run, read on a reader held until the overlays show.
    readyThought();
    const QString folder = store->rootDirectory();
    coordinator.reset();
    Platform::SerialQueue reader(QStringLiteral("test.thoughts"));
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    reader.post([opened] { opened.wait(); });
    store = std::make_unique<ThoughtStore>(
        files, folder, std::nullopt, [this] { return clock.wallNow(); },
        [this] { return Platform::Clock::seconds(clock.monotonicNow().time_since_epoch()); }, nullptr,
        &reader);
    launch();
    settle(1);
    gate.set_value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->isLoading(); }));
    EXPECT_EQ(store->activeThoughts().size(), 1);
    settle(0.3);
    EXPECT_FALSE(bubblePanel().isOnScreen()) << "the thoughts of a launch never fly";
}

TEST_F(Outbox, TheBeadIsSteppedOnTheClockAndAPillDragDropsIt)
{
    launch();
    readyThought();
    settle();
    ASSERT_TRUE(bubblePanel().isOnScreen());
    StudyBubbleEmissionModel& bubble = overlays().bubbleFlight().model();
    const QPointF start = bubble.pose().bead;
    clock.advanceSeconds(0.35);
    EXPECT_NE(bubble.pose().bead, start) << "frames follow the clock";
    // Dragging the pill drops the flight at once.
    overlays().placement().dragRecorder(QSizeF(5, 0), false);
    EXPECT_FALSE(bubblePanel().isOnScreen());
    EXPECT_FALSE(bubble.flying());
    overlays().placement().dragRecorder(QSizeF(5, 0), true);
    settle(1);
    EXPECT_FALSE(bubblePanel().isOnScreen());
}

} // namespace

TEST_F(Outbox, TheThoughtsPanelsCopyGoesToTheProgram)
{
    // The program writes it through its own clipboard port, at the X server's present time.
    ThoughtsPanelController& panel = launch().thoughtsPanel();
    panel.setSelectedText(QStringLiteral("picked words"));
    panel.copySelection();
    EXPECT_EQ(copied, QStringList({ QStringLiteral("picked words") }));
}
