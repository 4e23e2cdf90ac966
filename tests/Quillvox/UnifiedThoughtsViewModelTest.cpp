/*
 * Drives a thoughts panel over a real store and checks what it lists, selects, offers and reports.
 * A test adds thoughts to a list, may still edit the last one there, and then opens the panel,
 * which writes the list to the database file and loads the store from it. From then on the store
 * holds the truth, and the copies a test kept go stale. Callbacks for inserting, retrying, reading
 * and copying only record what they receive. The last test checks the age text on its own.
 */
#include "Quillvox/Views/UnifiedThoughtsViewModel.h"

#include "Platform/Linux/SndfileAudioFiles.h"
#include "Platform/Linux/SystemClock.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Views/OutboxMotion.h"
#include "Quillvox/Views/StudyAge.h"
#include "StoreFixture.h"

using namespace Quillvox;
using namespace QuillvoxTesting;

namespace {

// Keeps the order of the thoughts, so comparing two id lists checks the sorting as well as the
// content.
QList<QUuid> idsOf(const QList<Thought>& thoughts)
{
    QList<QUuid> ids;
    for (const Thought& thought : thoughts)
        ids.append(thought.id);
    return ids;
}

// A panel over a store seeded with thoughts that an earlier run left.
class UnifiedThoughtsViewModelTest : public StoreFixture {
protected:
    // Returns a copy: a later change to seeded.last() reaches the store but not the value the test
    // holds. It has effect only before open().
    Thought add(const QString& transcript, int minutesAgo, ThoughtState state = ThoughtState::ready)
    {
        Thought thought = storedThought(clock.wallNow().addSecs(-60 * minutesAgo), state, transcript);
        // One second ago whatever minutesAgo says, so the age in the list and the time of becoming
        // ready are independent.
        thought.readyAt = clock.wallNow().addSecs(-1);
        seeded.append(thought);
        return thought;
    }

    // Returns void because the ASSERT macros need that. Call it once the seeding is complete,
    // since thoughts added later never reach the file.
    void open()
    {
        // Must come before openStore, which reads this file.
        writeFile(database(), Thought::encodeList(seeded));
        store = openStore(0);
        ASSERT_FALSE(store->loadError());
        panel = std::make_unique<UnifiedThoughtsViewModel>(store.get(), &motion, &player);
        panel->onInsert = [this](const Thought& t) { inserted.append(t); };
        panel->onRetry = [this](const Thought& t) { retried.append(t.id); };
        panel->onRead = [this](const Thought& t) { read.append(t.id); };
        // Stands in for the desktop clipboard, so a copy action leaves the text here.
        panel->copyToPasteboard = [this](const QString& text) { copied.append(text); };
    }

    // Looks the thought up afresh, for checks after the store has changed it. An unknown id gives
    // a default Thought, not a failure.
    Thought current(const QUuid& id) const
    {
        for (const Thought& thought : store->thoughts()) {
            if (thought.id == id)
                return thought;
        }
        return {};
    }

    // Gives nothing when the thought does not offer the action. Tests that dereference the result
    // directly rely on it being offered.
    std::optional<ThoughtAction> action(const Thought& thought, ThoughtAction::Kind kind) const
    {
        for (const ThoughtAction& item : panel->actions(thought)) {
            if (item.kind == kind)
                return item;
        }
        return std::nullopt;
    }

    QList<Thought> seeded;
    Platform::SystemClock systemClock;
    Platform::SndfileAudioFiles audioFiles;
    // Runs on the system clock, not on the fixture's clock that tests advance by hand. It is
    // declared after the clock and the audio files it uses.
    HistoryPlaybackController player { systemClock, audioFiles };
    OutboxMotion motion;
    std::unique_ptr<ThoughtStore> store;
    // Declared after the store, the motion and the player it points to, so it is destroyed before
    // them.
    std::unique_ptr<UnifiedThoughtsViewModel> panel;
    QList<Thought> inserted;
    QList<QUuid> retried;
    QList<QUuid> read;
    QStringList copied;
};

} // namespace

TEST_F(UnifiedThoughtsViewModelTest, ListsTheOutboxOrTheFilteredLibraryNewestFirst)
{
    const Thought oat = add(QStringLiteral("Buy Oat milk"), 5);
    // White space alone is no text to show: this thought is missing from both lists below.
    const Thought blank = add(QStringLiteral(" \n "), 1);
    // Both twins get the same age, so their expected order is simply the order in which they were
    // added.
    const Thought twinA = add(QStringLiteral("call mom"), 10);
    Thought twinB = add(QStringLiteral("call the bank"), 10);
    const Thought archived = add(QStringLiteral("old oats"), 60);
    seeded.last().isArchived = true;
    const Thought used = add(QStringLiteral("sent OAT"), 2, ThoughtState::used);
    open();

    // The outbox leaves out the archived and the used thought, though the used one is only two
    // minutes old.
    EXPECT_EQ(idsOf(panel->entries()), QList<QUuid>({ oat.id, twinA.id, twinB.id }));
    panel->setLibraryExpanded(true);
    // The library takes those two in as well, by age: 2, 5, 10, 10 and 60 minutes.
    EXPECT_EQ(idsOf(panel->entries()), QList<QUuid>({ used.id, oat.id, twinA.id, twinB.id, archived.id }));
    // Matches without regard to case and inside words: "OAT", "Oat" and "oats" are all found.
    panel->setQuery(QStringLiteral("oat"));
    EXPECT_EQ(idsOf(panel->entries()), QList<QUuid>({ used.id, oat.id, archived.id }));
    panel->setQuery(QStringLiteral("milk "));
    EXPECT_TRUE(panel->entries().isEmpty()); // the query is not trimmed: "milk" ends its text
    panel->setQuery(QStringLiteral("oat"));
    panel->setLibraryExpanded(false); // a query left over from the library filters nothing here
    EXPECT_EQ(idsOf(panel->entries()), QList<QUuid>({ oat.id, twinA.id, twinB.id }));
    Q_UNUSED(blank);
}

TEST_F(UnifiedThoughtsViewModelTest, TheReaderFollowsQueriesRequestsAndTheList)
{
    const Thought newest = add(QStringLiteral("alpha"), 1);
    const Thought middle = add(QStringLiteral("beta"), 2);
    const Thought oldest = add(QStringLiteral("gamma alpha"), 3);
    open();
    panel->setLibraryExpanded(true);

    // Nothing picked: the first entry is shown and drawn as selected.
    EXPECT_EQ(panel->selected()->id, newest.id);
    EXPECT_TRUE(panel->isRowSelected(newest.id));

    // In the expanded library a click selects. In the outbox the same call inserts the thought, as
    // the end of this test shows.
    panel->rowClicked(middle.id);
    panel->setSelectedText(QStringLiteral("et"));
    // The query drops "beta", the selected thought, so the first remaining entry takes over. The
    // marked text "et" belonged to the old one and is cleared with it.
    panel->setQuery(QStringLiteral("ALPHA"));
    EXPECT_EQ(panel->selectedID(), newest.id);
    EXPECT_TRUE(panel->selectedText().isEmpty());
    // With no entry left there is no fallback, so both the id and the thought are empty.
    panel->setQuery(QStringLiteral("zeta"));
    EXPECT_FALSE(panel->selectedID());
    EXPECT_FALSE(panel->selected());
    panel->setQuery(QString());

    // The reader request selects again, also for the same thought after another was picked.
    panel->historySelectedThoughtIDChanged(oldest.id);
    panel->historyReadRequestIDChanged(QUuid::createUuid());
    EXPECT_EQ(panel->selectedID(), oldest.id);
    panel->rowClicked(middle.id);
    panel->historySelectedThoughtIDChanged(oldest.id); // unchanged value: ignored
    EXPECT_EQ(panel->selectedID(), middle.id);
    panel->historyReadRequestIDChanged(QUuid::createUuid());
    EXPECT_EQ(panel->selectedID(), oldest.id);

    // The selected thought leaves the list: the first remaining entry is selected.
    ASSERT_EQ(store->deleteThought(oldest.id), std::nullopt);
    EXPECT_EQ(panel->selectedID(), newest.id);
    panel->setLibraryExpanded(false);
    panel->rowClicked(newest.id);
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted.first().id, newest.id);
}

TEST_F(UnifiedThoughtsViewModelTest, PasteAtCursorInsertsTheSelectionOrTheWholeText)
{
    const Thought thought = add(QStringLiteral("Dear Sam, see you at noon"), 1);
    open();
    panel->setLibraryExpanded(true);
    panel->pasteAtCursor();
    // The spaces around the marked text must survive, as they do in the second insertion.
    panel->setSelectedText(QStringLiteral(" see you "));
    panel->pasteAtCursor();
    ASSERT_EQ(inserted.size(), 2);
    // The callback gets a whole thought. For a partial paste only that copy's transcript is
    // replaced, and the stored one stays as it was.
    EXPECT_EQ(inserted.at(0).transcript, thought.transcript);
    EXPECT_EQ(inserted.at(1).transcript, QStringLiteral(" see you "));
    EXPECT_EQ(current(thought.id).transcript, thought.transcript);
}

TEST_F(UnifiedThoughtsViewModelTest, EachThoughtOffersItsActions)
{
    using Kind = ThoughtAction::Kind;
    const Thought plain = add(QStringLiteral("plain"), 1);
    // Having a path is enough to be offered playback. No such file is written here, which the end
    // of this test uses.
    seeded.last().audioRelativePath = QStringLiteral("plain.caf");
    const Thought failed = add(QStringLiteral("failed"), 2, ThoughtState::failed);
    const Thought used = add(QStringLiteral("used"), 3, ThoughtState::used);
    seeded.last().isPinned = true;
    const Thought escaping = add(QStringLiteral("escaping"), 4);
    // The path climbs out of its folder with "..", so no playback is offered for it.
    seeded.last().audioRelativePath = QStringLiteral("../x.caf");
    open();

    // Asks with the stored thought, because the local copies lack the paths and the pin set after
    // add().
    auto labels = [&](const Thought& t) {
        QStringList out;
        for (const ThoughtAction& item : panel->actions(current(t.id)))
            out.append(item.label);
        return out;
    };
    EXPECT_EQ(labels(plain),
        QStringList({ "Copy", "Pin", "Read", "Play recording", "Archive thought", "Delete…" }));
    EXPECT_EQ(labels(failed),
        QStringList({ "Copy", "Pin", "Read", "Retry transcription", "Restore thought", "Delete…" }));
    EXPECT_EQ(labels(used), QStringList({ "Copy", "Unpin", "Read", "Restore thought", "Delete…" }));
    EXPECT_EQ(labels(escaping), QStringList({ "Copy", "Pin", "Read", "Archive thought", "Delete…" }));
    EXPECT_TRUE(action(current(plain.id), Kind::remove)->destructive);

    // During a capture the action stays in the list but is disabled, and it recovers when the
    // capture ends.
    panel->captureStateChanged(true);
    EXPECT_FALSE(action(current(plain.id), Kind::togglePlayback)->enabled);
    panel->captureStateChanged(false);
    EXPECT_TRUE(action(current(plain.id), Kind::togglePlayback)->enabled);

    panel->perform(*action(current(plain.id), Kind::copy), plain);
    EXPECT_EQ(copied, QStringList({ "plain" }));
    panel->perform(*action(current(plain.id), Kind::togglePin), current(plain.id));
    EXPECT_TRUE(current(plain.id).isPinned);
    panel->perform(*action(current(plain.id), Kind::read), plain);
    EXPECT_EQ(read, QList<QUuid>({ plain.id }));
    panel->perform(*action(failed, Kind::retry), failed);
    EXPECT_EQ(retried, QList<QUuid>({ failed.id }));
    panel->perform(*action(current(plain.id), Kind::archive), plain);
    EXPECT_TRUE(current(plain.id).archived());
    // Restoring covers used thoughts as well as archived ones: the state goes from used back to
    // ready.
    panel->perform(*action(used, Kind::restore), current(used.id));
    EXPECT_EQ(current(used.id).state, ThoughtState::ready);
    EXPECT_FALSE(panel->error());

    // A recording that is gone cannot be played; the error says so.
    panel->perform(*action(current(plain.id), Kind::togglePlayback), current(plain.id));
    EXPECT_EQ(panel->error(), QStringLiteral("The recording could not be played."));
    panel->dismissError();
    EXPECT_FALSE(panel->error());
}

TEST_F(UnifiedThoughtsViewModelTest, DeletingAsksFirstAndReportsAFailure)
{
    using Kind = ThoughtAction::Kind;
    const Thought keep = add(QStringLiteral("keep"), 1);
    const Thought drop = add(QStringLiteral("drop"), 2);
    open();

    // Performing the action only notes the id. The thought goes when confirmDelete() is called.
    panel->perform(*action(drop, Kind::remove), drop);
    EXPECT_EQ(panel->pendingDelete(), drop.id);
    panel->cancelDelete();
    EXPECT_FALSE(panel->pendingDelete());
    EXPECT_EQ(store->thoughts().size(), 2);

    panel->perform(*action(drop, Kind::remove), drop);
    // The store must save its list to delete. When that write is refused, both thoughts stay and
    // the reason becomes the panel's error.
    files->refuseListWrites = true;
    panel->confirmDelete();
    EXPECT_FALSE(panel->pendingDelete());
    EXPECT_EQ(panel->error(), QStringLiteral("No space left on device"));
    EXPECT_EQ(store->thoughts().size(), 2);
    panel->dismissError();
    files->refuseListWrites = false;

    // The failed attempt cleared the pending id, so the deletion has to be asked for again.
    panel->perform(*action(drop, Kind::remove), drop);
    panel->confirmDelete();
    EXPECT_EQ(idsOf(store->thoughts()), QList<QUuid>({ keep.id }));

    // An id that vanished in between.
    panel->perform(*action(drop, Kind::togglePin), drop);
    EXPECT_EQ(panel->error(), QStringLiteral("The thought could not be found."));
}

TEST_F(UnifiedThoughtsViewModelTest, RowsShowPlacementAndFading)
{
    const Thought thought = add(QStringLiteral("x"), 1);
    open();
    panel->autoPlacingThoughtIDsChanged({ thought.id });
    EXPECT_TRUE(panel->isRowDisabled(thought.id));
    panel->autoPlacingThoughtIDsChanged({});
    EXPECT_FALSE(panel->isRowDisabled(thought.id));
    motion.setFadingIDs({ thought.id });
    EXPECT_TRUE(panel->isRowFading(thought.id));
    EXPECT_FALSE(panel->isRowSelected(thought.id)); // only the library draws a selection
    // Set before expanding, to show that opening the library drops the search focus.
    panel->setSearchFocused(true);
    panel->setLibraryExpanded(true);
    EXPECT_FALSE(panel->searchFocused());
    EXPECT_TRUE(panel->isRowSelected(thought.id));
}

TEST_F(UnifiedThoughtsViewModelTest, AHoveredRowReleasesItsThoughtWhenItCannotBeLeft)
{
    const Thought hidden = add(QStringLiteral("under the pointer"), 1);
    const Thought filtered = add(QStringLiteral("filtered away"), 2);
    open();
    // Thoughts expire after 300 seconds in the outbox. None has waited that long yet, but after
    // the 400 seconds below both have.
    store->setOutboxArchiveAfter(300);
    EXPECT_TRUE(store->expiredOutboxIDs().isEmpty());
    clock.advanceSeconds(400);
    const QSet<QUuid> both = { hidden.id, filtered.id };
    ASSERT_EQ(store->expiredOutboxIDs(), both);

    panel->setLibraryExpanded(true);
    // A hovered row holds its thought back from expiring, so it does not vanish under the pointer.
    panel->rowHoverChanged(hidden.id, true);
    panel->rowHoverChanged(filtered.id, true);
    EXPECT_TRUE(store->expiredOutboxIDs().isEmpty());

    // The row leaves the list without a leave report.
    panel->setQuery(QStringLiteral("pointer"));
    EXPECT_EQ(store->expiredOutboxIDs(), QSet<QUuid>({ filtered.id }));
    // The panel is hidden under the pointer.
    panel->viewHidden();
    EXPECT_EQ(store->expiredOutboxIDs(), both);
    panel->rowHoverChanged(hidden.id, false); // a late leave report ends nothing more
    // This hold is begun on the store directly, not by a hover. The leave report after it must not
    // end it, so the thought stays unexpired.
    store->beginOutboxInteraction(hidden.id);
    panel->rowHoverChanged(hidden.id, false);
    EXPECT_EQ(store->expiredOutboxIDs(), QSet<QUuid>({ filtered.id }));
}

TEST_F(UnifiedThoughtsViewModelTest, ACaptureOrANewSelectionStopsPlayback)
{
    TOVREN_REQUIRE(QuillvoxTesting::missingPlayback());
    const Thought first = add(QStringLiteral("first"), 1);
    seeded.last().audioRelativePath = QStringLiteral("first.caf");
    const Thought second = add(QStringLiteral("second"), 2);
    writeRecording(audioFile(QStringLiteral("first.caf")), 48000 * 3);
    open();
    panel->setLibraryExpanded(true);

    // The action toggles, so each call starts playback only if the step before really stopped it.
    // Otherwise it would pause and the isPlaying check would fail.
    auto play = [&] {
        panel->perform(*action(current(first.id), ThoughtAction::Kind::togglePlayback), current(first.id));
        ASSERT_FALSE(panel->error()) << panel->error()->toStdString();
        ASSERT_TRUE(player.isPlaying());
        EXPECT_EQ(action(current(first.id), ThoughtAction::Kind::togglePlayback)->label,
            QStringLiteral("Pause recording"));
    };
    play();
    panel->captureStateChanged(true);
    // No thought id means the player has let go of the recording, not merely paused it.
    EXPECT_FALSE(player.thoughtID());
    // Needed before playing again, as the action is disabled during a capture.
    panel->captureStateChanged(false);
    play();
    panel->rowClicked(second.id);
    EXPECT_FALSE(player.thoughtID());
    play();
    panel->viewHidden();
    EXPECT_FALSE(player.thoughtID());
}

TEST(StudyAge, CountsMinutesHoursAndDays)
{
    const QDateTime now(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    // Units are rounded down: 3599 seconds are 59 minutes, 1439 minutes are 23 hours. A time in
    // the future counts as just now, and days run on without a larger unit.
    const std::vector<std::pair<qint64, const char*>> cases = {
        { 59, "Just now" },
        { -600, "Just now" },
        { 60, "1m ago" },
        { 3599, "59m ago" },
        { 3600, "1h ago" },
        { 1439 * 60, "23h ago" },
        { 1440 * 60, "1d ago" },
        { 45 * 86400, "45d ago" },
    };
    for (const auto& [secondsAgo, text] : cases)
        EXPECT_EQ(studyAge(now.addSecs(-secondsAgo), now), QString::fromUtf8(text)) << secondsAgo;
}
