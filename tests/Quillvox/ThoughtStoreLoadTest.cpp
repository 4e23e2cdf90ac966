/*
 * Checks what opening a thought store does with the files an earlier run left behind. A test puts
 * a list, journal entries, recordings or stray files on disk, opens the store, then compares its
 * thoughts, its load error and the bytes on disk. Loading repairs and sorts the list, archives
 * expired thoughts and turns journaled recordings into failed thoughts. If the list or journal
 * cannot be read, or a repair cannot be written, the store stays blocked and the list file keeps
 * its bytes. Switches on the shared files object make chosen operations fail, so they are set
 * after the seeding that needs them.
 */
#include "Platform/TypedSettings.h"
#include "StoreFixture.h"
#include "support/LogCapture.h"
#include "support/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <sys/stat.h>

using namespace Quillvox;
using namespace QuillvoxTesting;

namespace {

class ThoughtStoreLoadTest : public StoreFixture {
protected:
    // Replaces the whole list file, so it belongs before openStore(). These writes do not show up
    // in files->writes.
    void seed(const QList<Thought>& thoughts) { writeFile(database(), Thought::encodeList(thoughts)); }

    // Leaves the entry of a recording that was never stored as a thought. No audio is written, so
    // each test decides what the file holds. Without a duration the entry looks like a run killed
    // while recording; with one, like a recording that had stopped.
    CaptureJournal::Capture journalEntry(
        const QString& audioName, std::optional<double> duration = std::nullopt)
    {
        CaptureJournal journal(root(), files);
        auto capture = journal.prepare(audioFile(audioName), QLocale(QStringLiteral("fr_FR")),
            QDateTime(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC));
        EXPECT_TRUE(capture.ok());
        if (duration) {
            EXPECT_EQ(journal.complete(capture.value(), *duration), std::nullopt);
        }
        return capture.value();
    }

    // Hidden files are listed too, so a leftover temporary would show up in the counts.
    QStringList journalFiles() const { return QDir(journalFolder()).entryList(QDir::Files | QDir::Hidden); }

    // The pointer leads into the store's own list, so it must not be used after the store changes
    // or is reset. It is null for an unknown id.
    const Thought* find(const ThoughtStore& store, const QUuid& id)
    {
        for (const Thought& thought : store.thoughts()) {
            if (thought.id == id)
                return &thought;
        }
        return nullptr;
    }
};

} // namespace

TEST_F(ThoughtStoreLoadTest, FirstStartMakesPrivateFoldersAndAnEmptyList)
{
    auto store = openStore();
    EXPECT_FALSE(store->loadError());
    EXPECT_TRUE(store->thoughts().isEmpty());
    EXPECT_EQ(QJsonDocument::fromJson(readFile(database())).array(), QJsonArray());
    EXPECT_EQ(modeOf(root()), 0700);
    EXPECT_EQ(modeOf(root() + QStringLiteral("/Audio")), 0700);
    EXPECT_EQ(modeOf(database()), 0600);
    // The journal folder is not part of a first start; it appears once something is journaled.
    EXPECT_FALSE(QFile::exists(journalFolder()));
    EXPECT_EQ(store->audioDirectory(), root() + QStringLiteral("/Audio"));
}

TEST_F(ThoughtStoreLoadTest, AnUnreadableListBlocksTheStoreAndIsNeverOverwritten)
{
    // One good thought is followed by one with an unknown state. The whole list has to be refused:
    // loading just the good one would lose the other at the next write. The second kind of damage
    // is a file of no bytes, which must not pass for an empty list.
    QJsonArray oneBad;
    oneBad.append(storedThought(clock.wallNow(), ThoughtState::ready).toJson());
    QJsonObject bad = storedThought(clock.wallNow(), ThoughtState::ready).toJson();
    bad.insert("state", "archived");
    oneBad.append(bad);
    const std::vector<QByteArray> damaged = { QByteArray(), QJsonDocument(oneBad).toJson() };

    for (const QByteArray& bytes : damaged) {
        writeFile(database(), bytes);
        std::unique_ptr<ThoughtStore> store;
        {
            // The capture covers only the opening, so exactly one line is expected from it.
            TestSupport::LogCapture log;
            store = openStore();
            EXPECT_EQ(log.lines().filter(QStringLiteral("Quillvox store load failed: ")).size(), 1);
        }
        ASSERT_TRUE(store->loadError());
        EXPECT_TRUE(store->thoughts().isEmpty());
        // The refusal every dictation meets names the file and says it was kept.
        EXPECT_TRUE(store->loadError()->description.contains(database()));
        EXPECT_TRUE(store->loadError()->description.contains(QStringLiteral("left untouched")));

        // The list in memory is empty, so an unknown id gets the ordinary answer rather than the
        // load error.
        EXPECT_EQ(store->markUsed(QUuid::createUuid())->description,
            QStringLiteral("The thought could not be found."));
        // The recording exists, so the load error is the only reason left for beginThought to
        // refuse.
        writeRecording(audioFile(QStringLiteral("new.caf")), 100);
        auto begun = store->beginThought(audioFile(QStringLiteral("new.caf")), 1, QLocale());
        ASSERT_FALSE(begun.ok());
        EXPECT_EQ(begun.error(), *store->loadError());
        EXPECT_TRUE(store->thoughts().isEmpty());
        EXPECT_TRUE(store->archiveOutboxIDs({ QUuid::createUuid() }).has_value());
        // Pruning returns nothing to check here; the byte comparison below shows that it and the
        // calls above wrote nothing.
        store->pruneAudio(1, clock.wallNow());
        EXPECT_EQ(readFile(database()), bytes);
    }
}

TEST_F(ThoughtStoreLoadTest, RepairsWhatTheLastRunLeft)
{
    const QDateTime nine = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);
    Thought interrupted = storedThought(nine, ThoughtState::transcribing, QString());
    Thought noReadyAt = storedThought(nine.addSecs(-60), ThoughtState::ready);
    noReadyAt.readyAt.reset();
    noReadyAt.duration = 12.5;
    Thought negative = storedThought(nine.addSecs(-120), ThoughtState::ready);
    negative.readyAt.reset();
    negative.duration = -3;
    Thought future = storedThought(clock.wallNow().addDays(2), ThoughtState::ready);
    future.readyAt.reset();
    Thought blankUsed = storedThought(nine.addSecs(-180), ThoughtState::used, QStringLiteral(" \n "));
    Thought withText = storedThought(nine.addSecs(-240), ThoughtState::ready);
    // Seeded out of order on purpose: loading sorts by creation time, newest first, which puts
    // future, two days ahead of the clock, at the top.
    seed({ withText, interrupted, noReadyAt, negative, future, blankUsed });

    auto store = openStore(0); // nothing ages out here
    ASSERT_FALSE(store->loadError());
    const QList<QUuid> order
        = { future.id, interrupted.id, noReadyAt.id, negative.id, blankUsed.id, withText.id };
    QList<QUuid> ids;
    for (const Thought& t : store->thoughts())
        ids.append(t.id);
    EXPECT_EQ(ids, order);

    const Thought* recovered = find(*store, interrupted.id);
    EXPECT_EQ(recovered->state, ThoughtState::failed);
    EXPECT_EQ(recovered->errorMessage,
        QStringLiteral("Recording recovered after interruption. Retry transcription."));
    // The repair archives the thought but keeps its updatedAt, unlike archiving by age, which
    // stamps the current time.
    EXPECT_TRUE(recovered->archived());
    EXPECT_EQ(recovered->updatedAt, interrupted.updatedAt);

    // A missing readyAt becomes createdAt plus the duration, here 12.5 s or 12500 ms. A negative
    // duration counts as zero, and the result is never later than now, so the thought from two
    // days ahead gets the clock's time.
    EXPECT_EQ(find(*store, noReadyAt.id)->readyAt, noReadyAt.createdAt.addMSecs(12500));
    EXPECT_EQ(find(*store, negative.id)->readyAt, negative.createdAt);
    EXPECT_EQ(find(*store, future.id)->readyAt, clock.wallNow());
    EXPECT_TRUE(find(*store, blankUsed.id)->archived());
    // The flag stays unset, which is not the same as false: loading does not fill it in for a
    // thought that needs no repair.
    EXPECT_FALSE(find(*store, withText.id)->isArchived.has_value());

    // What is in memory is what is on disk.
    EXPECT_EQ(Thought::decodeList(readFile(database()))->size(), 6);
    // Index 1 is the interrupted thought, second in the sorted order, now failed on disk as well.
    EXPECT_EQ(Thought::decodeList(readFile(database()))->at(1).state, ThoughtState::failed);
}

TEST_F(ThoughtStoreLoadTest, ASettledListIsReadWithoutBeingWritten)
{
    // Three days is far beyond the 300 s limit, so the flag must already be set; otherwise the
    // start would have something to archive and write. The fresh thought, at 60 s, is still inside
    // the limit.
    Thought archived = storedThought(clock.wallNow().addDays(-3), ThoughtState::failed);
    archived.isArchived = true;
    const Thought fresh = storedThought(clock.wallNow().addSecs(-60), ThoughtState::ready);
    seed({ fresh, archived });
    const QByteArray before = readFile(database());

    auto store = openStore(300);
    ASSERT_FALSE(store->loadError());
    EXPECT_EQ(store->thoughts().size(), 2);
    EXPECT_EQ(files->writes, 0);
    EXPECT_EQ(readFile(database()), before);

    // Once there is something to repair, it is written.
    seed({ fresh, storedThought(clock.wallNow().addDays(-1), ThoughtState::transcribing) });
    store = openStore(300);
    // The count was 0 after the first start, so both writes belong to this second one.
    EXPECT_EQ(files->writes, 2);
    EXPECT_EQ(Thought::decodeList(readFile(database()))->at(1).state, ThoughtState::failed);
}

TEST_F(ThoughtStoreLoadTest, AFullOrReadOnlyDiskNeverCostsTheList)
{
    for (const bool full : { true, false }) {
        SCOPED_TRACE(full ? "full" : "read-only");
        TestSupport::TinyDisk disk;
        TOVREN_REQUIRE(disk.missing());
        // This local root hides the fixture's root(). The stores below are built directly on the
        // tiny disk, so the errors come from the disk itself and not from the fixture's switches.
        const QString root = disk.file(QStringLiteral("Quillvox"));
        QList<Thought> kept;
        for (int i = 0; i < 6; ++i) {
            Thought thought = storedThought(clock.wallNow().addSecs(-600 * (i + 1)), ThoughtState::used);
            // The thoughts are 600 to 3600 s old, all past the 300 s limit. Unless they are
            // already archived, the start would have to write, and a refused write during loading
            // blocks the store.
            thought.isArchived = true;
            kept.append(thought);
        }
        {
            // Makes the folders and the first list while the disk still takes writes. The scope
            // closes this store before its list is replaced from outside.
            ThoughtStore first({}, root, 300.0);
            ASSERT_FALSE(first.loadError());
        }
        writeFile(root + QStringLiteral("/thoughts.json"), Thought::encodeList(kept));
        const QByteArray before = readFile(root + QStringLiteral("/thoughts.json"));
        if (full)
            disk.fill();
        else
            ASSERT_TRUE(disk.makeReadOnly());

        // Starting only reads; the list stays whole and usable.
        ThoughtStore store({}, root, 300.0);
        ASSERT_FALSE(store.loadError()) << store.loadError()->description.toStdString();
        EXPECT_EQ(store.thoughts(), kept);
        EXPECT_EQ(readFile(root + QStringLiteral("/thoughts.json")), before);

        // The first write that cannot happen says why, and takes nothing away.
        const QString cause
            = full ? QStringLiteral("No space left on device") : QStringLiteral("Read-only file system");
        // The returned value is the error. The change must also be undone in memory, which the
        // comparison with kept below checks.
        const auto toggled = store.togglePinned(kept.at(0).id);
        ASSERT_TRUE(toggled.has_value());
        EXPECT_TRUE(toggled->description.contains(cause)) << toggled->description.toStdString();
        // The journal has to report the same cause, so a recording is not begun without an entry
        // to recover it from.
        const auto entry = store.captureJournal().prepare(
            store.audioDirectory() + QStringLiteral("/A.caf"), QLocale(), clock.wallNow());
        ASSERT_FALSE(entry.ok());
        EXPECT_TRUE(entry.error().description.contains(cause)) << entry.error().description.toStdString();
        EXPECT_EQ(store.thoughts(), kept);
        EXPECT_EQ(readFile(root + QStringLiteral("/thoughts.json")), before);
        // The failed writes left nothing behind that would stop another start on the same disk.
        EXPECT_FALSE(ThoughtStore({}, root, 300.0).loadError());
    }
}

TEST_F(ThoughtStoreLoadTest, ThoughtsWhoseTimeRanOutWhileClosedAreArchived)
{
    // With the limit of 300 s used below, 400 s has run out and 60 s has not.
    const Thought expired = storedThought(clock.wallNow().addSecs(-400), ThoughtState::ready);
    Thought fresh = storedThought(clock.wallNow().addSecs(-60), ThoughtState::ready);
    seed({ expired, fresh });
    // Equal creation times keep their stored order.
    Thought twin = fresh;
    // Only the id differs, so both have the same creation time and the sort has to be stable to
    // keep fresh before twin.
    twin.id = QUuid::createUuid();
    seed({ expired, fresh, twin });

    auto store = openStore(300);
    ASSERT_FALSE(store->loadError());
    EXPECT_TRUE(find(*store, expired.id)->archived());
    EXPECT_EQ(find(*store, expired.id)->updatedAt, clock.wallNow());
    EXPECT_FALSE(find(*store, fresh.id)->archived());
    EXPECT_EQ(store->thoughts().at(0).id, fresh.id);
    EXPECT_EQ(store->thoughts().at(1).id, twin.id);
}

TEST_F(ThoughtStoreLoadTest, RecoversJournaledRecordingsAsFailedThoughts)
{
    // The entry has no duration, so the length must come from the audio: 48000 frames give 1.0 s.
    const auto fromFrames = journalEntry(QStringLiteral("frames.caf"));
    writeRecording(audioFile(QStringLiteral("frames.caf")), 48000);
    // The file again holds 48000 frames, but the entry's own 3.2 s is used instead of the 1.0 s
    // they would give.
    const auto fromEntry = journalEntry(QStringLiteral("entry.caf"), 3.2);
    writeRecording(audioFile(QStringLiteral("entry.caf")), 48000);
    // This recording exists but has no frames, and the next has no file at all. Neither becomes a
    // thought, and both entries are kept.
    const auto silent = journalEntry(QStringLiteral("silent.caf"));
    writeRecording(audioFile(QStringLiteral("silent.caf")), 0);
    const auto missing = journalEntry(QStringLiteral("missing.caf"));
    // Saved before the crash, found once by id and once by file name.
    const auto savedById = journalEntry(QStringLiteral("saved1.caf"));
    const auto savedByName = journalEntry(QStringLiteral("saved2.caf"));
    Thought first = storedThought(clock.wallNow().addSecs(-30), ThoughtState::ready);
    first.id = savedById.id;
    Thought second = storedThought(clock.wallNow().addSecs(-20), ThoughtState::ready);
    // The id differs from the entry's, so only the file name can show that this recording is
    // already stored.
    second.audioRelativePath = QStringLiteral("saved2.caf");
    seed({ first, second });

    auto store = openStore();
    ASSERT_FALSE(store->loadError());
    // Two seeded thoughts plus the two recovered from frames.caf and entry.caf.
    ASSERT_EQ(store->thoughts().size(), 4);
    const Thought* recovered = find(*store, fromFrames.id);
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->state, ThoughtState::failed);
    EXPECT_TRUE(recovered->archived());
    EXPECT_DOUBLE_EQ(recovered->duration, 1.0);
    EXPECT_EQ(recovered->createdAt, fromFrames.startedAt);
    EXPECT_EQ(recovered->localeIdentifier, QStringLiteral("fr_FR"));
    EXPECT_EQ(recovered->audioRelativePath, QStringLiteral("frames.caf"));
    EXPECT_EQ(recovered->errorMessage,
        QStringLiteral("Recording recovered after interruption. Audio kept; retry transcription."));
    EXPECT_TRUE(recovered->transcript.isEmpty());
    ASSERT_TRUE(find(*store, fromEntry.id));
    EXPECT_DOUBLE_EQ(find(*store, fromEntry.id)->duration, 3.2);
    EXPECT_FALSE(find(*store, savedByName.id));

    // Entries whose recording holds no audio wait; all others are gone.
    const QStringList left
        = { CaptureJournal::entryFileName(silent.id), CaptureJournal::entryFileName(missing.id) };
    const QStringList remaining = journalFiles();
    EXPECT_EQ(QSet<QString>(remaining.cbegin(), remaining.cend()), QSet<QString>(left.cbegin(), left.cend()));
    // Closed before the next one opens. The second start must neither recover the same recordings
    // again nor drop the two waiting entries.
    store.reset();
    store = openStore();
    EXPECT_EQ(store->thoughts().size(), 4);
    EXPECT_EQ(journalFiles().size(), 2);
}

TEST_F(ThoughtStoreLoadTest, ACrashBetweenJournalAndStoreWriteLosesNoRecording)
{
    // Two ways a run can end before the thought is stored: killed while recording (the entry
    // has no length yet), and the store write refused after the recording stopped.
    for (bool stopped : { false, true }) {
        auto store = openStore();
        const QString path = audioFile(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".caf");
        auto entry = store->captureJournal().prepare(path, QLocale(QStringLiteral("en_GB")), clock.wallNow());
        ASSERT_TRUE(entry.ok());
        writeRecording(path, 24000);
        if (stopped) {
            // Only list writes are refused. The journal can still take the 7.0 s, so the next
            // start finds the length there.
            files->refuseListWrites = true;
            const auto before = store->thoughts();
            EXPECT_FALSE(store->beginThought(path, 7.0, QLocale()).ok());
            EXPECT_EQ(store->thoughts(), before);
            files->refuseListWrites = false;
        }
        // Ends the run with the recording in the journal but not in the list.
        store.reset();

        store = openStore();
        ASSERT_FALSE(store->loadError());
        const Thought* thought = find(*store, entry->id);
        ASSERT_TRUE(thought) << stopped;
        EXPECT_EQ(thought->state, ThoughtState::failed);
        // 7.0 comes from the completed entry. The killed recording is measured from its audio,
        // where 24000 frames give 0.5 s.
        EXPECT_DOUBLE_EQ(thought->duration, stopped ? 7.0 : 0.5);
        EXPECT_EQ(store->audioPath(*thought), path);
        EXPECT_TRUE(QFile::exists(path));
        // The entry goes once the thought is stored; from then on the list alone leads to the
        // audio.
        EXPECT_FALSE(
            QFile::exists(journalFolder() + QLatin1Char('/') + CaptureJournal::entryFileName(entry->id)));
    }
}

TEST_F(ThoughtStoreLoadTest, AnEntryThatCannotBeDeletedIsDeletedAtALaterStart)
{
    const auto entry = journalEntry(QStringLiteral("take.caf"));
    writeRecording(audioFile(QStringLiteral("take.caf")), 4800);
    // The recovered thought is stored first and its entry deleted after, so a failed deletion is
    // only logged and does not block the store.
    files->refuseRemovals = true;
    {
        TestSupport::LogCapture log;
        auto store = openStore();
        EXPECT_FALSE(store->loadError());
        EXPECT_EQ(store->thoughts().size(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Quillvox capture acknowledgement postponed: ")));
    }
    EXPECT_EQ(journalFiles().size(), 1);
    files->refuseRemovals = false;
    auto store = openStore();
    // The leftover entry now matches a stored thought, so this start deletes it without adding a
    // second one.
    EXPECT_EQ(store->thoughts().size(), 1);
    EXPECT_TRUE(journalFiles().isEmpty());
}

TEST_F(ThoughtStoreLoadTest, AWriteRefusedDuringTheLoadBlocksTheStore)
{
    // An interrupted thought forces a repair, so this load cannot finish without a write.
    const Thought interrupted = storedThought(clock.wallNow(), ThoughtState::transcribing);
    seed({ interrupted });
    const QByteArray before = readFile(database());
    files->refuseWrites = true;
    TestSupport::LogCapture log;
    auto store = openStore();
    ASSERT_TRUE(store->loadError());
    EXPECT_TRUE(log.contains(QStringLiteral("Quillvox store load failed: No space left on device")));
    ASSERT_EQ(store->thoughts().size(), 1);
    // Memory holds the thought as it was read, still transcribing, since the repair never reached
    // the disk.
    EXPECT_EQ(store->thoughts().at(0), interrupted);
    // Writing works again, but the load error stays for the life of this store, so the toggle is
    // still refused.
    files->refuseWrites = false;
    EXPECT_TRUE(store->togglePinned(interrupted.id).has_value());
    EXPECT_EQ(readFile(database()), before);
}

TEST_F(ThoughtStoreLoadTest, AJournalThatCannotBeListedBlocksTheStore)
{
    // Called only for the entry it leaves, so that there is a journal folder whose listing can be
    // refused.
    journalEntry(QStringLiteral("take.caf"));
    files->refuseListing = true;
    auto store = openStore();
    ASSERT_TRUE(store->loadError());
    EXPECT_EQ(store->loadError()->description, QStringLiteral("Permission denied"));
}

TEST_F(ThoughtStoreLoadTest, StoredRecordingNamesNeverLeaveTheAudioFolder)
{
    const QString outside = dir.file(QStringLiteral("outside.caf"));
    writeRecording(outside, 100);
    Thought escaping = storedThought(clock.wallNow().addDays(-90), ThoughtState::ready);
    // From the Audio folder this climbs past the store's root. The other thought names the same
    // file by its full path, so both ways out are tried.
    escaping.audioRelativePath = QStringLiteral("../../outside.caf");
    Thought absolute = storedThought(clock.wallNow().addDays(-91), ThoughtState::used);
    absolute.audioRelativePath = outside;
    seed({ escaping, absolute });

    auto store = openStore();
    ASSERT_FALSE(store->loadError());
    EXPECT_FALSE(store->audioPath(*find(*store, escaping.id)));
    EXPECT_FALSE(store->audioPath(*find(*store, absolute.id)));

    // At 90 and 91 days both thoughts are well past the 30 day limit, so age does not protect
    // them. A name that gives no path is left as it is.
    store->pruneAudio(30, clock.wallNow());
    EXPECT_EQ(find(*store, escaping.id)->audioRelativePath, escaping.audioRelativePath);
    // Deleting succeeds although there is no audio path to remove. The thought goes, and the file
    // outside stays.
    ASSERT_EQ(store->deleteThought(escaping.id), std::nullopt);
    ASSERT_EQ(store->deleteThought(absolute.id), std::nullopt);
    EXPECT_TRUE(QFile::exists(outside));
}

TEST(ThoughtStoreDefaults, UsesTheUsersDataFolderAndTheStoredOutboxTime)
{
    // The user folders all hang off HOME (the tests run with Qt's test locations); a private HOME
    // keeps this test away from every other test's files. Each test runs in its own process.
    TestSupport::TempDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const QString expectedRoot
        = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Quillvox");
    // Stops the test before it writes anything if the data folder did not follow the private HOME.
    ASSERT_TRUE(expectedRoot.startsWith(home.path()));

    // An unset value falls back to 300, and both a double and an integer are accepted. The text
    // "60" is not taken as a number, so it gives 300 too.
    const std::vector<std::pair<QVariant, double>> cases = { { QVariant(), 300 }, { QVariant(600.0), 600 },
        { QVariant(45), 45 }, { QVariant(QStringLiteral("60")), 300 } };
    for (const auto& [stored, expected] : cases) {
        Platform::TypedSettings defaults(QStringLiteral("com.larkwen.quillvox"));
        ASSERT_TRUE(defaults.fileName().startsWith(home.path()));
        if (stored.isValid())
            defaults.setValue(QStringLiteral("family.outboxArchiveAfter"), stored);
        else
            defaults.remove(QStringLiteral("family.outboxArchiveAfter"));
        // The store below is given no settings object, so the value has to be written out before
        // it looks it up.
        defaults.sync();
        ThoughtStore store;
        EXPECT_EQ(store.outboxArchiveAfter(), expected) << stored.toString().toStdString();
        EXPECT_EQ(store.rootDirectory(), expectedRoot);
        EXPECT_FALSE(store.loadError());
    }
    EXPECT_TRUE(QFile::exists(expectedRoot + QStringLiteral("/thoughts.json")));
    qputenv("HOME", oldHome);
}

TEST_F(ThoughtStoreLoadTest, OddOrLeftOverFilesNeitherHoldTheStartNorStay)
{
    // The temporaries a killed write leaves go at the next start; others' files stay.
    QDir().mkpath(journalFolder());
    // A temporary is named with a dot, the target's file name and a random ending. The list's and
    // the entry's match files this store writes; the third has another target and so belongs to
    // someone else.
    const QString listTemporary = root() + QStringLiteral("/.thoughts.json.Ab12Cd");
    const QString entryTemporary = journalFolder() + QStringLiteral("/.0B7E1C52.json.Xy34Zw");
    const QString other = root() + QStringLiteral("/.muted-streams.json.Qq11Rr");
    for (const QString& path : { listTemporary, entryTemporary, other })
        ASSERT_TRUE(TestSupport::writeFileBytes(path, "half"));
    ASSERT_FALSE(openStore()->loadError());
    EXPECT_FALSE(QFile::exists(listTemporary));
    EXPECT_FALSE(QFile::exists(entryTemporary));
    EXPECT_TRUE(QFile::exists(other));

    // A FIFO in the list's place blocks the store at once, named, and stays as it is.
    ASSERT_TRUE(QFile::remove(database()));
    // Opening a FIFO for reading normally waits for a writer, so the store has to notice the file
    // type first or the start would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(database()).constData(), 0600), 0);
    const auto store = openStore();
    ASSERT_TRUE(store->loadError());
    EXPECT_TRUE(store->loadError()->description.contains(database()))
        << store->loadError()->description.toStdString();
    // Still there and still not a regular file, so the store did not put a new list in its place.
    EXPECT_TRUE(QFileInfo(database()).exists());
    EXPECT_FALSE(QFileInfo(database()).isFile());
}
