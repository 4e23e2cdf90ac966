/*
 * Runs a ThoughtStore through its public operations and checks the outcome in up to three places:
 * the list in memory, the file at database() and the capture journal. SetUp opens a store for each
 * test, saved() takes a recording through journal and list, and current() reads the thought back,
 * because most operations hand back just an optional error. Tests move time through the fixture's
 * clock and make storage fail through the refuse flags on files. A flag stays set until the test
 * clears it, so the order of flag, call and check matters.
 */
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Quillvox;
using namespace QuillvoxTesting;

namespace {

// Compared word for word with StoreError::description, so a new wording in the store has to be
// repeated here.
const QString kNotFound = QStringLiteral("The thought could not be found.");

class ThoughtStoreOperationsTest : public StoreFixture {
protected:
    // A test that needs its own file contents has to reset this store, write the file and call
    // openStore() again, as the pruning test does.
    void SetUp() override { store = openStore(); }

    // A recording that went through the whole road: journaled, recorded, saved.
    Thought saved(const QString& name, const QString& transcript = QString())
    {
        const QString path = audioFile(name);
        // EXPECT and not ASSERT, here and below: a fatal assertion returns without a value, which
        // does not compile in a function that returns a Thought.
        EXPECT_TRUE(
            store->captureJournal().prepare(path, QLocale(QStringLiteral("en_US")), clock.wallNow()).ok());
        writeRecording(path, 480);
        // The locale given here loses to the en_US in the journal entry prepared above; the first
        // test checks that rule.
        auto thought = store->beginThought(path, 0.01, QLocale());
        EXPECT_TRUE(thought.ok());
        // Without a transcript the thought stays in transcribing; with one it comes back as ready.
        if (!transcript.isEmpty()) {
            EXPECT_EQ(store->finishTranscription(thought->id, transcript), std::nullopt);
        }
        // Read again because finishTranscription changed the stored thought after beginThought had
        // returned its copy.
        return current(thought->id);
    }

    // Returns a copy, so a thought fetched before an operation can still be compared with the one
    // fetched after it. An unknown id marks the test as failed but does not stop it; the caller
    // goes on with a default Thought.
    Thought current(const QUuid& id) const
    {
        for (const Thought& thought : store->thoughts()) {
            if (thought.id == id)
                return thought;
        }
        ADD_FAILURE() << "no thought " << id.toString().toStdString();
        return {};
    }

    // Tells whether the thought is in the outbox. Unlike current(), a miss is a normal answer here
    // and fails nothing.
    bool active(const QUuid& id) const
    {
        for (const Thought& thought : store->activeThoughts()) {
            if (thought.id == id)
                return true;
        }
        return false;
    }

    // Held by pointer so that a test can close the store and open another one on the same file.
    std::unique_ptr<ThoughtStore> store;
};

} // namespace

TEST_F(ThoughtStoreOperationsTest, BeginThoughtTakesOverTheJournalEntry)
{
    const QString path = audioFile(QStringLiteral("take.caf"));
    // Nine seconds before the start of the entry that saved() makes below, so a createdAt taken
    // from the clock, or a list sorted by creation, would fail the checks.
    const QDateTime started = clock.wallNow().addSecs(-9);
    auto entry = store->captureJournal().prepare(path, QLocale(QStringLiteral("en_GB")), started);
    ASSERT_TRUE(entry.ok());
    const Thought older = saved(QStringLiteral("older.caf"));

    // Deliberately not the en_GB of the entry: the journal's locale has to win, while the duration
    // comes from this call.
    auto thought = store->beginThought(path, 2.5, QLocale(QStringLiteral("de_DE")));
    ASSERT_TRUE(thought.ok());
    EXPECT_EQ(thought->id, entry->id);
    EXPECT_EQ(thought->createdAt, started);
    EXPECT_EQ(thought->localeIdentifier, QStringLiteral("en_GB"));
    EXPECT_EQ(thought->state, ThoughtState::transcribing);
    EXPECT_EQ(thought->audioRelativePath, QStringLiteral("take.caf"));
    EXPECT_DOUBLE_EQ(thought->duration, 2.5);
    // At the front although older by creation: a new thought is not sorted in.
    EXPECT_EQ(store->thoughts().first().id, entry->id);
    EXPECT_EQ(store->thoughts().at(1).id, older.id);
    // The entry is used up once the thought is in the list; left behind, it would still count as a
    // pending capture.
    EXPECT_TRUE(store->captureJournal().pending()->isEmpty());
    EXPECT_EQ(Thought::decodeList(readFile(database()))->first().id, thought->id);

    // Without an entry there is no recorded start, so the bound is taken from the system time. The
    // second of slack leaves room for a creation time cut to whole seconds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    auto unjournaled
        = store->beginThought(audioFile(QStringLiteral("loose.caf")), 1, QLocale(QStringLiteral("de_DE")));
    ASSERT_TRUE(unjournaled.ok());
    EXPECT_FALSE(unjournaled->id.isNull());
    EXPECT_NE(unjournaled->id, entry->id);
    EXPECT_GE(unjournaled->createdAt, before);
    EXPECT_EQ(unjournaled->localeIdentifier, QStringLiteral("de_DE"));
}

TEST_F(ThoughtStoreOperationsTest, ASecondSaveOfOneRecordingAnswersTheSameThought)
{
    const QString path = audioFile(QStringLiteral("take.caf"));
    ASSERT_TRUE(store->captureJournal().prepare(path, QLocale(), clock.wallNow()).ok());
    // The thought can be written but its journal entry cannot be removed. That must not fail the
    // save: it is only logged, and the entry stays behind for the second call to meet.
    files->refuseRemovals = true;
    TestSupport::LogCapture log;
    auto first = store->beginThought(path, 1, QLocale());
    ASSERT_TRUE(first.ok());
    EXPECT_TRUE(log.contains(QStringLiteral("Quillvox capture acknowledgement postponed: ")));
    auto second = store->beginThought(path, 1, QLocale());
    ASSERT_TRUE(second.ok());
    // Compares whole thoughts, so the repeated call may not change a stamp or any other field
    // either.
    EXPECT_EQ(second.value(), first.value());
    EXPECT_EQ(store->thoughts().size(), 1);
}

TEST_F(ThoughtStoreOperationsTest, ANegativeLengthIsStoredAsZeroInTheJournalOnly)
{
    const QString path = audioFile(QStringLiteral("take.caf"));
    auto entry = store->captureJournal().prepare(path, QLocale(), clock.wallNow());
    ASSERT_TRUE(entry.ok());
    // Blocks the thought list but not the journal. The call therefore fails after the length has
    // reached the entry, where -1 can be read back as 0.
    files->refuseListWrites = true;
    EXPECT_FALSE(store->beginThought(path, -1, QLocale()).ok());
    EXPECT_EQ(store->captureJournal().pending()->first().duration, std::optional<double>(0));
    files->refuseListWrites = false;
    // The retry finds the same recording still journaled and succeeds; the thought keeps the -1
    // exactly as passed.
    auto thought = store->beginThought(path, -1, QLocale());
    ASSERT_TRUE(thought.ok());
    EXPECT_DOUBLE_EQ(thought->duration, -1);
}

TEST_F(ThoughtStoreOperationsTest, TranscriptionMovesAThoughtThroughItsStates)
{
    const Thought thought = saved(QStringLiteral("a.caf"));
    EXPECT_FALSE(active(thought.id));
    // A preview is trimmed, and having text is enough to bring the thought into the outbox before
    // its transcription is finished.
    ASSERT_EQ(store->preservePreview(thought.id, QStringLiteral("  hello\n")), std::nullopt);
    EXPECT_EQ(current(thought.id).transcript, QStringLiteral("hello"));
    EXPECT_TRUE(active(thought.id));

    // Moves the clock off the creation time, so the two stamps below can only match if
    // finishTranscription set them.
    clock.advanceSeconds(3);
    ASSERT_EQ(store->finishTranscription(thought.id, QStringLiteral(" Hello there. ")), std::nullopt);
    Thought ready = current(thought.id);
    EXPECT_EQ(ready.state, ThoughtState::ready);
    EXPECT_EQ(ready.transcript, QStringLiteral("Hello there."));
    EXPECT_EQ(ready.readyAt, clock.wallNow());
    EXPECT_EQ(ready.updatedAt, clock.wallNow());

    // Placed: it leaves the outbox unless pinned, and stays used through a new transcription.
    ASSERT_EQ(store->markUsed(thought.id), std::nullopt);
    EXPECT_EQ(current(thought.id).state, ThoughtState::used);
    EXPECT_TRUE(current(thought.id).usedAt);
    EXPECT_FALSE(active(thought.id));
    ASSERT_EQ(store->togglePinned(thought.id), std::nullopt);
    EXPECT_TRUE(active(thought.id));
    // Without this step the second readyAt would equal the first, and the check could not tell
    // whether it was renewed.
    clock.advanceSeconds(5);
    ASSERT_EQ(store->markTranscribing(thought.id), std::nullopt);
    EXPECT_EQ(current(thought.id).state, ThoughtState::used);
    ASSERT_EQ(store->finishTranscription(thought.id, QStringLiteral("Again")), std::nullopt);
    EXPECT_EQ(current(thought.id).state, ThoughtState::used);
    EXPECT_EQ(current(thought.id).readyAt, clock.wallNow());
    // Used outranks failed as well: a failed new transcription does not take the thought back out
    // of that state.
    ASSERT_EQ(store->markFailed(thought.id, QStringLiteral("boom")), std::nullopt);
    EXPECT_EQ(current(thought.id).state, ThoughtState::used);

    // Restored: ready again, unplaced, with a new outbox start.
    clock.advanceSeconds(5);
    ASSERT_EQ(store->restore(thought.id), std::nullopt);
    const Thought restored = current(thought.id);
    EXPECT_EQ(restored.state, ThoughtState::ready);
    EXPECT_FALSE(restored.usedAt);
    EXPECT_EQ(restored.isArchived, std::optional<bool>(false));
    EXPECT_EQ(restored.outboxEnteredAt, clock.wallNow());
    // Dates are written without fractions, so this equality needs a test clock that stands on a
    // whole second.
    EXPECT_EQ(Thought::decodeList(readFile(database()))->first().outboxEnteredAt, clock.wallNow());
}

TEST_F(ThoughtStoreOperationsTest, AFailureArchivesAndARetryClearsTheMessage)
{
    const Thought thought = saved(QStringLiteral("a.caf"), QStringLiteral("kept words"));
    // The last argument is a partial transcript. Blank text trims to nothing and leaves "kept
    // words" alone, while " partial " in the next call replaces it with "partial".
    ASSERT_EQ(store->markFailed(thought.id, QStringLiteral("engine"), QStringLiteral("  \n ")), std::nullopt);
    Thought failed = current(thought.id);
    EXPECT_EQ(failed.state, ThoughtState::failed);
    EXPECT_EQ(failed.transcript, QStringLiteral("kept words"));
    EXPECT_EQ(failed.errorMessage, QStringLiteral("engine"));
    EXPECT_TRUE(failed.archived());
    ASSERT_EQ(
        store->markFailed(thought.id, QStringLiteral("engine"), QStringLiteral(" partial ")), std::nullopt);
    EXPECT_EQ(current(thought.id).transcript, QStringLiteral("partial"));

    ASSERT_EQ(store->markTranscribing(thought.id), std::nullopt);
    EXPECT_EQ(current(thought.id).state, ThoughtState::transcribing);
    EXPECT_FALSE(current(thought.id).errorMessage);
    // Puts a message back, so that finishTranscription has one to clear when it goes straight from
    // failed to ready.
    ASSERT_EQ(store->markFailed(thought.id, QStringLiteral("again")), std::nullopt);
    ASSERT_EQ(store->finishTranscription(thought.id, QStringLiteral("done")), std::nullopt);
    EXPECT_EQ(current(thought.id).state, ThoughtState::ready);
    EXPECT_FALSE(current(thought.id).errorMessage);
    EXPECT_FALSE(active(thought.id)); // still archived until restored

    // Failed and archived are separate: restore lifts the archive flag, yet the state still
    // decides against the outbox.
    ASSERT_EQ(store->markFailed(thought.id, QStringLiteral("x")), std::nullopt);
    ASSERT_EQ(store->restore(thought.id), std::nullopt);
    EXPECT_FALSE(current(thought.id).archived());
    EXPECT_FALSE(active(thought.id)); // failed thoughts stay out of the outbox
}

TEST_F(ThoughtStoreOperationsTest, PinningTwiceReturnsWithANewerStamp)
{
    const Thought thought = saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    clock.advanceSeconds(1);
    ASSERT_EQ(store->togglePinned(thought.id), std::nullopt);
    clock.advanceSeconds(1);
    // The second toggle undoes the flag but is a change of its own, so updatedAt moves on instead
    // of returning to its old value.
    ASSERT_EQ(store->togglePinned(thought.id), std::nullopt);
    EXPECT_FALSE(current(thought.id).isPinned);
    EXPECT_GT(current(thought.id).updatedAt, thought.updatedAt);
}

TEST_F(ThoughtStoreOperationsTest, UnknownIdsAreReportedAndChangeNothing)
{
    saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    // The raw bytes are compared, so even a rewrite that altered just a stamp would show.
    const QByteArray before = readFile(database());
    const QUuid unknown = QUuid::createUuid();
    // Wrapping each call in the same signature lets one loop check them all. archive() is left out
    // because an unknown id there can still change other thoughts, which has its own test.
    const std::vector<std::function<std::optional<StoreError>()>> operations = {
        [&] { return store->preservePreview(unknown, "t"); },
        [&] { return store->markTranscribing(unknown); },
        [&] { return store->finishTranscription(unknown, "t"); },
        [&] { return store->markFailed(unknown, "m"); },
        [&] { return store->markUsed(unknown); },
        [&] { return store->restore(unknown); },
        [&] { return store->togglePinned(unknown); },
        [&] { return store->deleteThought(unknown); },
    };
    for (const auto& operation : operations) {
        const auto error = operation();
        // Has to be fatal, since the next line dereferences the error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->description, kNotFound);
    }
    EXPECT_EQ(readFile(database()), before);
}

TEST_F(ThoughtStoreOperationsTest, ArchivingSetsWritesEvenForVanishedIds)
{
    const Thought thought = saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    const int writes = files->writes;
    // An empty set returns before any write. A set with only an unknown id succeeds too, but costs
    // exactly one write, hence writes + 1 below.
    ASSERT_EQ(store->archiveOutboxIDs({}), std::nullopt);
    EXPECT_EQ(files->writes, writes);
    ASSERT_EQ(store->archiveOutboxIDs({ QUuid::createUuid() }), std::nullopt);
    EXPECT_EQ(files->writes, writes + 1);
    clock.advanceSeconds(2);
    ASSERT_EQ(store->archiveOutboxIDs({ thought.id }), std::nullopt);
    EXPECT_TRUE(current(thought.id).archived());
    EXPECT_EQ(current(thought.id).updatedAt, clock.wallNow());
}

TEST_F(ThoughtStoreOperationsTest, ArchivingAnUnknownIdStillArchivesExpiredThoughts)
{
    const Thought expiring = saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    const Thought visible = saved(QStringLiteral("b.caf"), QStringLiteral("y"));
    const Thought chosen = saved(QStringLiteral("c.caf"), QStringLiteral("z"));
    // 300 seconds is the age at which a thought expires here, so all three are due and only the
    // set passed to archive() can hold one back.
    clock.advanceSeconds(300);
    // The error speaks for the unknown id alone: the expired thought is archived in the same call,
    // and visible is spared because it is in the second argument.
    const auto error = store->archive(QUuid::createUuid(), { visible.id });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, kNotFound);
    EXPECT_TRUE(current(expiring.id).archived());
    EXPECT_FALSE(current(visible.id).archived());
    ASSERT_EQ(store->archive(chosen.id, { visible.id }), std::nullopt);
    EXPECT_TRUE(current(chosen.id).archived());
    EXPECT_FALSE(current(visible.id).archived());
}

TEST_F(ThoughtStoreOperationsTest, ThoughtsAgeOutOfTheOutboxOnTheClock)
{
    const Thought thought = saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    // The outbox asks every second; its first question starts the thought's observation.
    EXPECT_TRUE(store->expiredOutboxIDs().isEmpty());
    // One second short of the limit. With the wall clock then set back an hour, an age taken from
    // it would be about -3300 seconds; the single second added below must still complete the 300.
    clock.advanceSeconds(299);
    clock.setWallNow(clock.wallNow().addSecs(-3600)); // the user sets the clock back
    EXPECT_TRUE(store->expiredOutboxIDs().isEmpty());
    clock.advanceSeconds(1);
    EXPECT_EQ(store->expiredOutboxIDs(), QSet<QUuid>({ thought.id }));
    // Ids passed in are left out of the answer even when they are due.
    EXPECT_TRUE(store->expiredOutboxIDs({ thought.id }).isEmpty());

    // A card under the pointer does not expire; every begin needs its end.
    store->beginOutboxInteraction(thought.id);
    // Interactions are counted: two begins and one end leave one open, so the thought is still
    // held. The second end frees it at once, without a new waiting time.
    store->beginOutboxInteraction(thought.id);
    store->endOutboxInteraction(thought.id);
    EXPECT_TRUE(store->expiredOutboxIDs().isEmpty());
    store->endOutboxInteraction(thought.id);
    store->endOutboxInteraction(thought.id); // an end too many changes nothing
    EXPECT_EQ(store->expiredOutboxIDs(), QSet<QUuid>({ thought.id }));

    // Zero switches ageing off; it does not mean that thoughts expire immediately.
    store->setOutboxArchiveAfter(0);
    EXPECT_TRUE(store->expiredOutboxIDs().isEmpty());
}

TEST_F(ThoughtStoreOperationsTest, PruningDropsOldFinishedRecordingsOnly)
{
    const QDateTime now = clock.wallNow();
    // Differs from the clock's time, so the updatedAt check below proves that the stamp is the
    // time passed to pruneAudio.
    const QDateTime pruneTime = now.addSecs(42);
    QList<Thought> seeded;
    auto add = [&](ThoughtState state, const QDateTime& created, const QString& name) {
        Thought thought = storedThought(created, state);
        thought.audioRelativePath = name;
        thought.isArchived = true;
        writeRecording(audioFile(name), 10);
        seeded.append(thought);
        return thought;
    };
    // Thirty calendar days in local time, not 30 times 24 hours: across a daylight saving change
    // the two differ by the size of the shift. The boundary cases below need the same arithmetic
    // as the store.
    const QDateTime cutoff = pruneTime.toLocalTime().addDays(-30).toUTC();
    const Thought oldReady = add(ThoughtState::ready, cutoff.addSecs(-1), "ready.caf");
    const Thought oldUsed = add(ThoughtState::used, cutoff.addDays(-10), "used.caf");
    const Thought oldFailed = add(ThoughtState::failed, cutoff.addDays(-10), "failed.caf");
    const Thought oldTranscribing = add(ThoughtState::transcribing, cutoff.addDays(-10), "transcribing.caf");
    // The limit is strict: a recording one second older than the cutoff goes, one exactly at it
    // stays.
    const Thought atCutoff = add(ThoughtState::ready, cutoff, "cutoff.caf");
    // The old store is closed before its file is replaced, and the new one reads the seeded list
    // when it opens.
    store.reset();
    writeFile(database(), Thought::encodeList(seeded));
    store = openStore();
    ASSERT_FALSE(store->loadError());

    const QByteArray before = readFile(database());
    // Zero days turns pruning off, although several seeded recordings are far past any cutoff.
    store->pruneAudio(0, now);
    EXPECT_EQ(readFile(database()), before);

    // A refused write postpones everything to the next start.
    files->refuseWrites = true;
    {
        TestSupport::LogCapture log;
        store->pruneAudio(30, now);
        EXPECT_TRUE(log.contains(QStringLiteral("Quillvox audio retention postponed: ")));
    }
    EXPECT_TRUE(current(oldReady.id).audioRelativePath);
    EXPECT_TRUE(QFile::exists(audioFile("ready.caf")));
    files->refuseWrites = false;

    store->pruneAudio(30, pruneTime);
    // Only the audio goes. The thought stays in the list without a file name, so the path to check
    // comes from the copy made when seeding.
    for (const Thought& gone : { oldReady, oldUsed }) {
        EXPECT_FALSE(current(gone.id).audioRelativePath);
        EXPECT_EQ(current(gone.id).updatedAt, pruneTime);
        EXPECT_FALSE(QFile::exists(audioFile(*gone.audioRelativePath)));
    }
    // Failed and transcribing thoughts keep their audio at any age; both are ten days past the
    // cutoff here.
    for (const Thought& kept : { oldFailed, oldTranscribing, atCutoff }) {
        EXPECT_EQ(current(kept.id).audioRelativePath, kept.audioRelativePath);
        EXPECT_TRUE(QFile::exists(audioFile(*kept.audioRelativePath)));
    }
}

TEST_F(ThoughtStoreOperationsTest, DeletingRemovesTheThoughtItsRecordingAndItsJournalEntries)
{
    const Thought thought = saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    const Thought other = saved(QStringLiteral("b.caf"), QStringLiteral("y"));
    // A stale entry for the same recording.
    ASSERT_TRUE(store->captureJournal().prepare(audioFile("a.caf"), QLocale(), clock.wallNow()).ok());

    // When listing fails, deleteThought has to give up before it removes the thought; both are
    // still there afterwards.
    files->refuseListing = true;
    EXPECT_TRUE(store->deleteThought(thought.id).has_value());
    EXPECT_EQ(store->thoughts().size(), 2);
    files->refuseListing = false;

    ASSERT_EQ(store->deleteThought(thought.id), std::nullopt);
    EXPECT_EQ(store->thoughts().size(), 1);
    EXPECT_FALSE(QFile::exists(audioFile("a.caf")));
    EXPECT_TRUE(QFile::exists(audioFile("b.caf")));
    EXPECT_TRUE(store->captureJournal().pending()->isEmpty());

    // A recording that is already gone is no error, otherwise such a thought could never be
    // deleted.
    QFile::remove(audioFile("b.caf"));
    EXPECT_EQ(store->deleteThought(other.id), std::nullopt);
    EXPECT_TRUE(store->thoughts().isEmpty());
    EXPECT_EQ(Thought::decodeList(readFile(database()))->size(), 0);
}

TEST_F(ThoughtStoreOperationsTest, DiscardingAPendingCaptureTouchesOnlyTheJournal)
{
    const Thought thought = saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    const QByteArray before = readFile(database());
    // Discarding a path that has no entry counts as success.
    EXPECT_EQ(store->discardPendingCapture(audioFile("none.caf")), std::nullopt);
    ASSERT_TRUE(store->captureJournal().prepare(audioFile("b.caf"), QLocale(), clock.wallNow()).ok());
    writeRecording(audioFile("b.caf"), 10);
    EXPECT_EQ(store->discardPendingCapture(audioFile("b.caf")), std::nullopt);
    EXPECT_TRUE(store->captureJournal().pending()->isEmpty());
    EXPECT_EQ(readFile(database()), before);
    EXPECT_EQ(store->thoughts().size(), 1);
    Q_UNUSED(thought);
}

TEST_F(ThoughtStoreOperationsTest, ARefusedWriteKeepsTheLastWrittenStateInMemoryAndOnDisk)
{
    const Thought thought = saved(QStringLiteral("a.caf"), QStringLiteral("x"));
    const Thought other = saved(QStringLiteral("b.caf"), QStringLiteral("y"));
    // beginThought gets a journaled recording, so what stops it in the table below is the refused
    // list write.
    ASSERT_TRUE(store->captureJournal().prepare(audioFile("c.caf"), QLocale(), clock.wallNow()).ok());
    // Any stamp an operation sets from the clock now differs from the stored one, so a change that
    // was not rolled back shows up in the comparison.
    clock.advanceSeconds(400);
    const QList<Thought> before = store->thoughts();
    const QByteArray onDisk = readFile(database());
    files->refuseListWrites = true;

    const std::vector<std::pair<const char*, std::function<std::optional<StoreError>()>>> operations = {
        { "beginThought", [&] { return store->beginThought(audioFile("c.caf"), 1, QLocale()).failure(); } },
        { "preservePreview", [&] { return store->preservePreview(thought.id, "t"); } },
        { "markTranscribing", [&] { return store->markTranscribing(thought.id); } },
        { "finishTranscription", [&] { return store->finishTranscription(thought.id, "t"); } },
        { "markFailed", [&] { return store->markFailed(thought.id, "m"); } },
        { "markUsed", [&] { return store->markUsed(thought.id); } },
        { "restore", [&] { return store->restore(thought.id); } },
        { "togglePinned", [&] { return store->togglePinned(thought.id); } },
        { "archive", [&] { return store->archive(other.id); } },
        { "archiveOutboxIDs", [&] { return store->archiveOutboxIDs({ thought.id }); } },
        { "deleteThought", [&] { return store->deleteThought(other.id); } },
    };
    for (const auto& [name, operation] : operations) {
        // A new spy for each operation, created before the call, so signals of earlier operations
        // are not counted.
        QSignalSpy changes(store.get(), &ThoughtStore::thoughtsChanged);
        const auto error = operation();
        ASSERT_TRUE(error) << name;
        EXPECT_EQ(error->description, QStringLiteral("No space left on device")) << name;
        EXPECT_EQ(store->thoughts(), before) << name;
        EXPECT_EQ(readFile(database()), onDisk) << name;
        EXPECT_GE(changes.count(), 1) << name; // observers see the roll-back too
    }
    // The recording may go only after the list without its thought has been written; the other way
    // round, a refused write would leave a thought whose audio is lost.
    EXPECT_TRUE(QFile::exists(audioFile("b.caf")));
}
