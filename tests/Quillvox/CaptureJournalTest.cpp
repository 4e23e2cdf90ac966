/*
 * Exercises a journal that keeps one small JSON file per recording, so that audio whose entry is
 * still pending can be found and saved later. An entry is created by prepare, given its length by
 * complete, listed by pending and removed by acknowledge or discard, while recoverableAudio
 * decides whether the file it names holds usable sound. The tests also read and write entry files
 * directly, both to pin down the stored form and to plant entries that the journal itself would
 * refuse to make. A shared file manager can be told to refuse operations, which shows how failures
 * reach the caller.
 */
#include "Quillvox/Store/CaptureJournal.h"

#include "Quillvox/Store/AudioFileLength.h"
#include "StoreFixture.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Quillvox;
using namespace QuillvoxTesting;

namespace {

class CaptureJournalTest : public ::testing::Test {
protected:
    TestSupport::TempDir dir;
    // Shared with the journal, so a flag set here in the middle of a test takes effect on the
    // journal's next file operation. It has to be declared before the journal that is built from
    // it.
    std::shared_ptr<RefusingFileManager> files = std::make_shared<RefusingFileManager>();
    CaptureJournal journal { dir.path(), files };
    // Whole seconds in UTC, so the value compares equal after a round trip through the stored
    // text.
    const QDateTime startedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30, 5), Qt::UTC);

    QString audio(const QString& name) const { return journal.audioDirectory() + QLatin1Char('/') + name; }

    // Uses EXPECT because a gtest ASSERT cannot return from a function that has a result. After a
    // failure the caller goes on with an empty capture.
    CaptureJournal::Capture prepared(const QString& name)
    {
        auto capture = journal.prepare(audio(name), QLocale(QStringLiteral("en_US")), startedAt);
        EXPECT_TRUE(capture.ok()) << (capture.ok() ? "" : capture.error().description.toStdString());
        return capture.ok() ? capture.value() : CaptureJournal::Capture {};
    }

    // Reads the file without going through the journal, so the tests see what is really stored.
    // Text that does not parse gives an empty object.
    QJsonObject entryObject(const QUuid& id) const
    {
        return QJsonDocument::fromJson(
            readFile(journal.directory() + QLatin1Char('/') + CaptureJournal::entryFileName(id)))
            .object();
    }
};

} // namespace

TEST_F(CaptureJournalTest, ListsNothingAndCreatesNothingWithoutAFolder)
{
    auto entries = journal.pending();
    // A folder that does not exist yet counts as an empty journal, not as an error, and listing
    // must not create it.
    ASSERT_TRUE(entries.ok());
    EXPECT_TRUE(entries->isEmpty());
    EXPECT_FALSE(QFile::exists(journal.directory()));
}

TEST_F(CaptureJournalTest, PreparesAnEntryInTheStoredForm)
{
    // The stored start keeps whole seconds only.
    auto result = journal.prepare(
        audio(QStringLiteral("take.CAF")), QLocale(QStringLiteral("en_US")), startedAt.addMSecs(400));
    ASSERT_TRUE(result.ok());
    const CaptureJournal::Capture capture = result.value();
    // The upper-case suffix is accepted and the name is kept as given, since it has to match the
    // file on disk.
    EXPECT_EQ(capture.audioFileName, QStringLiteral("take.CAF"));
    EXPECT_EQ(capture.localeIdentifier, QStringLiteral("en_US"));
    EXPECT_FALSE(capture.duration);

    const QJsonObject entry = entryObject(capture.id);
    // QJsonObject returns its keys sorted. An unknown duration leaves its key out altogether.
    EXPECT_EQ(entry.keys(), QStringList({ "audioFileName", "id", "localeIdentifier", "startedAt" }));
    EXPECT_EQ(entry.value("id").toString(), capture.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(entry.value("startedAt").toString(), QStringLiteral("2025-03-01T09:30:05Z"));

    auto entries = journal.pending();
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries->size(), 1);
    EXPECT_EQ(entries->at(0).id, capture.id);
    // Prepared with 09:30:05.400 and read back as 09:30:05.
    EXPECT_EQ(entries->at(0).startedAt, startedAt);
}

TEST_F(CaptureJournalTest, ReadsStartTimesWithAnOffset)
{
    // Unlike the thoughts' list, the journal takes the other internet date forms too: an entry
    // is a recording waiting to be saved, and refusing it over a date would lose it.
    for (const QString& text :
        { QStringLiteral("2025-03-01T10:30:05+01:00"), QStringLiteral("2025-03-01t09:30:05z") }) {
        // Both texts name the same instant as startedAt: 10:30:05 at +01:00 is 09:30:05 UTC, and
        // the second merely has a lower-case t and z.
        const QUuid id = QUuid::createUuid();
        QJsonObject entry { { "id", id.toString(QUuid::WithoutBraces).toUpper() },
            { "audioFileName", "take.caf" }, { "startedAt", text }, { "localeIdentifier", "en_US" } };
        writeFile(journal.directory() + QLatin1Char('/') + CaptureJournal::entryFileName(id),
            QJsonDocument(entry).toJson());
        auto entries = journal.pending();
        ASSERT_TRUE(entries.ok());
        ASSERT_EQ(entries->size(), 1) << text.toStdString();
        EXPECT_EQ(entries->at(0).startedAt, startedAt);
        // Clears the entry so that the next round again finds exactly one.
        ASSERT_EQ(journal.acknowledge(id), std::nullopt);
    }
}

TEST_F(CaptureJournalTest, RefusesRecordingsOutsideTheAudioFolder)
{
    // The file must lie directly in the audio folder, end in .caf and have a name before that
    // suffix. The cases break one rule each: a subfolder, another folder, a step up to the parent,
    // another kind of file, and a suffix with nothing in front of it.
    const QStringList outside = {
        journal.audioDirectory() + QStringLiteral("/sub/take.caf"),
        dir.file(QStringLiteral("take.caf")),
        journal.audioDirectory() + QStringLiteral("/.."),
        audio(QStringLiteral("take.wav")),
        audio(QStringLiteral(".caf")),
    };
    for (const QString& path : outside) {
        auto result = journal.prepare(path, QLocale(QStringLiteral("en_US")), startedAt);
        ASSERT_FALSE(result.ok()) << path.toStdString();
        EXPECT_EQ(
            result.error().description, QStringLiteral("The recording is outside Quillvox’s audio folder."));
    }
    // The path is checked before anything is written, so a refusal does not even create the
    // journal's folder.
    EXPECT_FALSE(QFile::exists(journal.directory()));
}

TEST_F(CaptureJournalTest, RefusesASecondEntryForOneRecording)
{
    const auto first = prepared(QStringLiteral("take.caf"));
    auto second
        = journal.prepare(audio(QStringLiteral("take.caf")), QLocale(QStringLiteral("de_DE")), startedAt);
    // Entries are unique by audio file, not only by id. The second attempt uses another locale, so
    // the last check would notice if it had overwritten the first entry.
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().description, QStringLiteral("This recording is already awaiting recovery."));
    EXPECT_EQ(journal.pending()->size(), 1);
    EXPECT_EQ(entryObject(first.id).value("localeIdentifier").toString(), QStringLiteral("en_US"));
}

TEST_F(CaptureJournalTest, SkipsDamagedAndForeignEntriesAndLeavesThemOnDisk)
{
    const auto good = prepared(QStringLiteral("good.caf"));
    const QString folder = journal.directory();
    const QString damaged = folder + QStringLiteral("/") + CaptureJournal::entryFileName(QUuid::createUuid());
    writeFile(damaged, "{ not json");

    // A valid entry stored under another id's name, a link to a valid entry, a folder, an entry
    // whose audio name escapes the folder, and a file of another kind.
    const QByteArray goodBytes = readFile(folder + QLatin1Char('/') + CaptureJournal::entryFileName(good.id));
    // The name of an entry file must match the id inside it. Otherwise this copy would list the
    // same recording twice.
    writeFile(folder + QLatin1Char('/') + CaptureJournal::entryFileName(QUuid::createUuid()), goodBytes);
    ASSERT_TRUE(QFile::link(folder + QLatin1Char('/') + CaptureJournal::entryFileName(good.id),
        folder + QLatin1Char('/') + CaptureJournal::entryFileName(QUuid::createUuid())));
    QDir().mkpath(folder + QLatin1Char('/') + CaptureJournal::entryFileName(QUuid::createUuid()));
    // Complete and well formed apart from its audio name, so that name alone is the reason for
    // skipping it. Joined to the audio folder it would lead one level up.
    CaptureJournal::Capture escaping { QUuid::createUuid(), QStringLiteral("../x.caf"), startedAt, "en_US",
        1.0 };
    writeFile(folder + QLatin1Char('/') + CaptureJournal::entryFileName(escaping.id),
        QJsonDocument(escaping.toJson()).toJson());
    writeFile(folder + QStringLiteral("/notes.txt"), "hello");

    // Listing twice shows that skipping has no side effect: the second pass finds the same good
    // entry and the same damage.
    for (int listing = 1; listing <= 2; ++listing) {
        TestSupport::LogCapture log;
        auto entries = journal.pending();
        ASSERT_TRUE(entries.ok());
        ASSERT_EQ(entries->size(), 1);
        EXPECT_EQ(entries->at(0), good);
        // Several items are skipped, yet each listing logs a single line of this kind.
        EXPECT_EQ(log.lines().filter(QStringLiteral("Quillvox capture journal entry retained: ")).size(), 1);
    }
    EXPECT_EQ(readFile(damaged), QByteArray("{ not json"));
}

TEST_F(CaptureJournalTest, CompleteStoresAUsableDuration)
{
    const auto capture = prepared(QStringLiteral("take.caf"));
    // Pairs of the duration given and the one stored. A negative length becomes zero, while NaN
    // and infinity, which JSON cannot hold as numbers, are stored as no duration.
    const std::vector<std::pair<double, std::optional<double>>> cases = {
        { 2.5, 2.5 },
        { std::nan(""), std::nullopt },
        { -1, 0.0 },
        { std::numeric_limits<double>::infinity(), std::nullopt },
    };
    for (const auto& [given, stored] : cases) {
        // The cases share one entry, so the order matters: NaN following 2.5 has to remove the
        // stored key, not leave the old length behind.
        ASSERT_EQ(journal.complete(capture, given), std::nullopt);
        const QJsonObject entry = entryObject(capture.id);
        EXPECT_EQ(entry.contains("duration"), stored.has_value()) << given;
        if (stored) {
            EXPECT_DOUBLE_EQ(entry.value("duration").toDouble(), *stored) << given;
        }
        EXPECT_EQ(journal.pending()->at(0).duration, stored) << given;
    }
}

TEST_F(CaptureJournalTest, RecoverableAudioNeedsAtLeastOneFrame)
{
    // Each entry is valid, so the answers depend on the audio alone: no file, no bytes, bytes that
    // are not audio, a proper file with zero frames, and one with a single frame.
    const auto missing = prepared(QStringLiteral("missing.caf"));
    const auto empty = prepared(QStringLiteral("empty.caf"));
    const auto garbage = prepared(QStringLiteral("garbage.caf"));
    const auto silent = prepared(QStringLiteral("silent.caf"));
    const auto sound = prepared(QStringLiteral("sound.caf"));
    writeFile(audio(QStringLiteral("empty.caf")), QByteArray());
    writeFile(audio(QStringLiteral("garbage.caf")), QByteArray(4096, 'x'));
    writeRecording(audio(QStringLiteral("silent.caf")), 0);
    writeRecording(audio(QStringLiteral("sound.caf")), 1);

    EXPECT_FALSE(journal.recoverableAudio(missing));
    EXPECT_FALSE(journal.recoverableAudio(empty));
    EXPECT_FALSE(journal.recoverableAudio(garbage));
    EXPECT_FALSE(journal.recoverableAudio(silent));
    EXPECT_EQ(journal.recoverableAudio(sound), audio(QStringLiteral("sound.caf")));

    // A link in the audio folder is not taken for a recording.
    const auto linked = prepared(QStringLiteral("linked.caf"));
    // The link leads to a file that was accepted just above, so it is refused for being a link and
    // not for its content.
    ASSERT_TRUE(QFile::link(audio(QStringLiteral("sound.caf")), audio(QStringLiteral("linked.caf"))));
    EXPECT_FALSE(journal.recoverableAudio(linked));
}

TEST_F(CaptureJournalTest, AnUnfinishedRecordingIsRecoveredByItsAudio)
{
    // What a recorder killed mid-recording left, from a writer that had not yet updated its
    // header: the audio is on disk, the header says there is none. A torn last frame is dropped.
    for (const int torn : { 0, 1 }) {
        const auto entry = prepared(QStringLiteral("cut%1.caf").arg(torn));
        const QString path = audio(entry.audioFileName);
        writeUnfinishedRecording(path, 4800);
        if (torn) {
            // The file object goes out of scope with this block and closes, so the added byte is
            // on disk before the length is read.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            file.write(QByteArray(torn, '\x7f'));
        }
        ASSERT_EQ(AudioFileLength::read(path)->frames, 0) << "the header is behind";

        // This call also repairs the file: the header gave 0 frames before it and gives 4800 after
        // it. Code that needs the length has to ask for the recoverable audio first.
        EXPECT_EQ(journal.recoverableAudio(entry), path);
        const auto length = AudioFileLength::read(path);
        ASSERT_TRUE(length);
        // The same count in both rounds: the extra byte is less than a frame and adds nothing.
        EXPECT_EQ(length->frames, 4800);
        EXPECT_EQ(length->sampleRate, 48000);
    }
}

TEST_F(CaptureJournalTest, AcknowledgeAndDiscardRemoveEntriesOnly)
{
    // Removing an entry that does not exist is a success, so acknowledging can be repeated.
    EXPECT_EQ(journal.acknowledge(QUuid::createUuid()), std::nullopt);

    const auto a = prepared(QStringLiteral("a.caf"));
    const auto b = prepared(QStringLiteral("b.caf"));
    // A second entry for a.caf, as an older build might have left.
    CaptureJournal::Capture twin { QUuid::createUuid(), QStringLiteral("a.caf"), startedAt, "en_US",
        std::nullopt };
    writeFile(journal.directory() + QLatin1Char('/') + CaptureJournal::entryFileName(twin.id),
        QJsonDocument(twin.toJson()).toJson());
    writeRecording(audio(QStringLiteral("a.caf")), 10);

    // The id matches nothing, so the file name does the work: both entries for a.caf go, b stays,
    // and the audio itself is left in place.
    ASSERT_EQ(journal.discard(QUuid::createUuid(), QStringLiteral("a.caf")), std::nullopt);
    auto left = journal.pending();
    ASSERT_EQ(left->size(), 1);
    EXPECT_EQ(left->at(0), b);
    EXPECT_TRUE(QFile::exists(audio(QStringLiteral("a.caf"))));

    // Without a file name, the id alone selects the entry.
    ASSERT_EQ(journal.discard(b.id, std::nullopt), std::nullopt);
    EXPECT_TRUE(journal.pending()->isEmpty());
    Q_UNUSED(a);
}

TEST_F(CaptureJournalTest, FileErrorsReachTheCaller)
{
    const auto capture = prepared(QStringLiteral("take.caf"));
    // The refusals add up from here on: writing stops complete and prepare, removing stops
    // acknowledge, and listing stops pending and discard.
    files->refuseWrites = true;
    EXPECT_TRUE(journal.complete(capture, 1.0).has_value());
    EXPECT_FALSE(journal.prepare(audio(QStringLiteral("other.caf")), QLocale(), startedAt).ok());
    files->refuseRemovals = true;
    EXPECT_TRUE(journal.acknowledge(capture.id).has_value());
    files->refuseListing = true;
    EXPECT_FALSE(journal.pending().ok());
    EXPECT_TRUE(journal.discard(capture.id, std::nullopt).has_value());
    files->refuseWrites = files->refuseRemovals = files->refuseListing = false;
    // The first entry outlived every failed call, and the refused prepare left nothing behind.
    EXPECT_EQ(journal.pending()->size(), 1);
}
