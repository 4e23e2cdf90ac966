/*
 * Drives a ClipAppModel through captures, refreshes, searches, saves and settings changes, and
 * checks the rows, selection, thumbnails and status texts that come out. Most tests build a
 * ClipModelWorld, put clips in with capture() and then refresh, because the store and the rows are
 * separate: a change made straight to the store shows in items() only after a refresh. Thumbnails
 * are made on a worker queue, so tests hold it with a QueueGate to look at waiting jobs and call
 * settle() before they look at the cache. Time comes from the world's manual clock, so feedback
 * and expiry move only when a test advances it.
 */
#include "ClipModelFixture.h"
#include "StashwellApp/ClipThumbnail.h"
#include "StashwellCore/ClipStoreError.h"
#include "support/LogCapture.h"
#include "support/TinyDisk.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtEndian>
#include <thread>

using namespace ClipFixtures;
using namespace std::chrono_literals;

namespace {

// The CRC-32 that PNG chunks carry, one bit at a time: the register starts as all ones, takes each
// byte into its low end and is inverted at the end. The nine ASCII digits "123456789" give
// 0xCBF43926.
quint32 crc32(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        // char may be signed: without the cast a byte such as 0x89 would be sign-extended and flip
        // the upper 24 bits as well.
        crc ^= quint8(byte);
        // The subtraction gives all ones when the low bit is set and zero when it is not, so the
        // polynomial is applied without a branch: 2 becomes 1, and 1 becomes 0xEDB88320.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Lays out one PNG chunk: big-endian length, four-letter type, body, checksum. The length counts
// the body alone, while the checksum covers type and body. An empty body, as for IEND, still gives
// 12 bytes.
QByteArray chunk(const char* type, const QByteArray& body)
{
    QByteArray length(4, 0);
    qToBigEndian<quint32>(quint32(body.size()), length.data());
    const QByteArray typed = QByteArray(type) + body;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(crc32(typed), crc.data());
    return length + typed + crc;
}

// A PNG whose header claims the given size over a few bytes of pixels: what a hostile clipboard
// owner can offer to make a decoder allocate gigabytes.
QByteArray pngDeclaring(quint32 width, quint32 height)
{
    // The last three bytes stay zero: the standard compression and filter methods, and no
    // interlacing.
    QByteArray header(13, 0);
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    // The checksums are real, so a decoder that verifies them still gets as far as the declared
    // size. At four bytes a pixel, 100,000 by 100,000 would need 40 GB.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header)
        + chunk("IDAT", QByteArray::fromHex("789c030000000001")) + chunk("IEND", {});
}

// Waits until no thumbnail job is pending; false means the wait ran out. It returns at once when
// nothing is pending, so the refresh that starts the jobs must come first. An empty set does not
// mean each job made an image, as a failed decode leaves it too.
bool settle(ClipModelWorld& world)
{
    return TestSupport::waitUntil([&] { return world.model->thumbnailPending().isEmpty(); });
}

} // namespace

// A refresh keeps the selection while its row is still listed and clears it once the row is gone,
// whether through the row limit, a deletion or the search.
TEST(ClipAppModel, RowLimitsAndSelectionFollowTheMode)
{
    ClipModelWorld world;
    std::vector<ClipRecord> records;
    for (int i = 0; i < 7; ++i)
        records.push_back(world.capture(text(QStringLiteral("clip %1").arg(i))));
    world.model->refresh();
    ASSERT_EQ(world.model->items().size(), 7);
    EXPECT_EQ(world.model->items().front().text, QStringLiteral("clip 6")); // newest first

    // Newest first, the seven clips are 6 down to 0, and a held chooser lists 6 to 2. Clip 5
    // therefore stays selected, while clip 0, chosen next, does not.
    world.model->setSelectedID(ClipAppModel::rowID(records[5].id));
    world.model->setMode(ClipChooserMode::held);
    world.model->refresh();
    EXPECT_EQ(world.model->items().size(), ClipAppModel::heldRowLimit);
    EXPECT_EQ(world.model->selectedID(), ClipAppModel::rowID(records[5].id)) << "still listed";

    // The oldest clip is beyond the five rows of a held chooser.
    world.model->setSelectedID(ClipAppModel::rowID(records[0].id));
    // Made after the selection is set, so the one signal counted is the refresh clearing it.
    QSignalSpy selection(world.model.get(), &ClipAppModel::selectedIDChanged);
    world.model->refresh();
    EXPECT_FALSE(world.model->selectedID().has_value());
    EXPECT_EQ(selection.count(), 1);

    // Deleted and filtered-out rows lose the selection too.
    world.model->setMode(ClipChooserMode::latched);
    world.model->refresh();
    world.model->setSelectedID(ClipAppModel::rowID(records[3].id));
    world.model->store()->deleteRecord(records[3].id);
    world.model->refresh();
    EXPECT_FALSE(world.model->selectedID().has_value());
    world.model->setSelectedID(ClipAppModel::rowID(records[2].id));
    // While latched, setting the query refreshes the rows by itself, and "clip 2" does not match.
    world.model->setQuery(QStringLiteral("clip 4"));
    EXPECT_EQ(world.model->items().size(), 1);
    EXPECT_FALSE(world.model->selectedID().has_value());
}

// The same setters act differently by mode: held, they only store the new value until someone
// calls refresh(); latched, they refresh at once.
TEST(ClipAppModel, SearchAndFilterRefreshOnlyWhileLatched)
{
    ClipModelWorld world;
    world.capture(text(QStringLiteral("apple pie")));
    const ClipRecord saved = world.capture(text(QStringLiteral("banana bread")));
    world.model->store()->setSaved(true, saved.id);
    world.model->refresh();
    ASSERT_EQ(world.model->items().size(), 2);

    world.model->setMode(ClipChooserMode::held);
    world.model->setQuery(QStringLiteral("APPLE"));
    world.model->setShowSaved(true);
    EXPECT_EQ(world.model->items().size(), 2) << "a held chooser is refreshed by its owner";
    world.model->refresh();
    // Query and saved filter apply together: banana bread is saved but does not match, and apple
    // pie is not saved, so no row passes both.
    EXPECT_EQ(world.model->items().size(), 0);

    world.model->setMode(ClipChooserMode::latched);
    world.model->setQuery(QStringLiteral("bread"));
    ASSERT_EQ(world.model->items().size(), 1);
    EXPECT_EQ(world.model->items().front().text, QStringLiteral("banana bread"));
    world.model->setShowSaved(false);
    world.model->setQuery(QString());
    EXPECT_EQ(world.model->items().size(), 2);
}

// The limit of twenty counts results, not visible rows: a held chooser shows five, yet thumbnails
// are prepared further down, ready for when it is latched.
TEST(ClipAppModel, ThumbnailsAreMadeOffTheMainThreadForTheFirstTwentyImageResults)
{
    ClipModelWorld world;
    std::vector<ClipRecord> images;
    for (int i = 0; i < 30; ++i)
        images.push_back(world.capture(image(png(400 + i, 200, QColor(i * 8, 0, 0)))));
    world.capture(text(QStringLiteral("newest is text")));

    world.model->setMode(ClipChooserMode::held);
    {
        // The gate must enter the queue before the refresh, so that the thumbnail jobs line up
        // behind it and stay pending until the scope ends.
        QueueGate gate(world.model->previews());
        world.model->refresh();
        EXPECT_EQ(world.model->items().size(), 5);
        // The text clip counts among the first twenty results but needs no thumbnail.
        EXPECT_EQ(world.model->thumbnailPending().size(), 19);
        // The text clip is result 1 and images 29 down to 11 are results 2 to 20, which makes 19
        // jobs.
        for (int i = 29; i >= 11; --i)
            EXPECT_TRUE(world.model->thumbnailPending().contains(images[size_t(i)].id)) << i;
        // A refresh while jobs wait starts no second job for the same record.
        world.model->refresh();
        EXPECT_EQ(world.model->thumbnailPending().size(), 19);
    }
    ASSERT_TRUE(settle(world));
    EXPECT_EQ(world.model->thumbnailCache().size(), 19);
    const QImage thumbnail = world.model->thumbnailCache().value(images[29].id);
    // Image 29 is 400 + 29 wide. The longer side becomes 240 and the height 200 * 240 / 429, cut
    // to 111; taking the size from Qt's own scaling keeps the rounding the same.
    EXPECT_EQ(thumbnail.size(), QSize(429, 200).scaled(240, 240, Qt::KeepAspectRatio));
    // No refresh has run since the jobs finished: a finished thumbnail is put into the rows
    // already listed.
    for (int i = 1; i < 5; ++i) {
        const ClipPresentation& row = world.model->items().at(i);
        ASSERT_TRUE(row.thumbnail.has_value()) << i;
    }
    EXPECT_FALSE(world.model->items().front().thumbnail.has_value());

    // Once made, a thumbnail is served from the cache.
    world.model->setMode(ClipChooserMode::latched);
    world.model->refresh();
    // There is no settle() before this check, so the image can only come from the cache. images[0]
    // is result 31, past the twenty.
    EXPECT_TRUE(world.row(images[29])->thumbnail.has_value());
    EXPECT_FALSE(world.row(images[0])->thumbnail.has_value());
}

TEST(ClipAppModel, ARowDeletedWhileItsThumbnailIsMadeGetsNone)
{
    ClipModelWorld world;
    const ClipRecord kept = world.capture(image(png(50, 50, Qt::green)));
    const ClipRecord doomed = world.capture(image(png(60, 60, Qt::blue)));
    {
        // Holding the queue fixes the order: both jobs are queued, then one record is deleted, and
        // only then do the jobs run. The job of the deleted record must leave nothing in the
        // cache.
        QueueGate gate(world.model->previews());
        world.model->refresh();
        ASSERT_EQ(world.model->thumbnailPending().size(), 2);
        world.model->store()->deleteRecord(doomed.id);
    }
    ASSERT_TRUE(settle(world));
    EXPECT_TRUE(world.model->thumbnailCache().contains(kept.id));
    EXPECT_FALSE(world.model->thumbnailCache().contains(doomed.id));
    ASSERT_NE(world.row(doomed), nullptr) << "rows change only at a refresh";
    EXPECT_FALSE(world.row(doomed)->thumbnail.has_value());
    EXPECT_TRUE(world.row(kept)->thumbnail.has_value());

    // A record deleted after its thumbnail was cached leaves the cache at the next refresh.
    world.model->store()->deleteRecord(kept.id);
    world.model->refresh();
    EXPECT_TRUE(world.model->thumbnailCache().isEmpty());
    EXPECT_TRUE(world.model->items().isEmpty());
}

TEST(ClipAppModel, ThumbnailJobsOutliveNoModel)
{
    ClipModelWorld world;
    for (int i = 0; i < 5; ++i)
        world.capture(image(png(300, 300, QColor(0, i * 40, 0))));
    auto gate = std::make_unique<QueueGate>(world.model->previews());
    world.model->refresh();
    // Destroying the model releases the queue's jobs and joins its thread; nothing they post
    // may reach the dead model.
    std::thread releaser([&gate] { gate->release(); });
    // The reset waits for the worker, which waits for the gate, so the release has to come from
    // another thread. Either may happen first, and both orders must work.
    world.model.reset();
    releaser.join();
    // Delivers whatever the worker had already posted to this thread. Getting past this call
    // without a crash is the result of the test.
    TestSupport::drainEvents();
    SUCCEED();
}

TEST(ClipAppModel, HugeOrBrokenImagesGiveNoThumbnailAndAreRetried)
{
    EXPECT_TRUE(ClipThumbnail::decode(pngDeclaring(100'000, 100'000), true).isNull());
    // About 74 million pixels, far fewer than the ten thousand million above, and still no image.
    EXPECT_TRUE(ClipThumbnail::decode(pngDeclaring(9000, 8192), true).isNull());
    EXPECT_TRUE(ClipThumbnail::decode(QByteArray("not an image at all"), true).isNull());
    EXPECT_EQ(ClipThumbnail::decode(png(100, 30), true).size(), QSize(100, 30))
        << "small images keep their size";
    // The height goes from 900 to 240, so the width becomes 30 * 240 / 900 = 8.
    EXPECT_EQ(ClipThumbnail::decode(png(30, 900), true).size(), QSize(8, 240));

    ClipModelWorld world;
    const ClipRecord huge = world.capture(image(pngDeclaring(100'000, 100'000)));
    world.model->refresh();
    // The store takes the clip as it is; its image is first decoded by the worker, so a job is
    // started even for this one.
    ASSERT_TRUE(world.model->thumbnailPending().contains(huge.id));
    ASSERT_TRUE(settle(world));
    EXPECT_TRUE(world.model->thumbnailCache().isEmpty());
    EXPECT_FALSE(world.row(huge)->thumbnail.has_value());
    EXPECT_EQ(world.model->status(), QString()) << "no message for an undecodable image";
    // A failed decode is not remembered, so the record looks like one whose thumbnail was never
    // made.
    world.model->refresh();
    EXPECT_TRUE(world.model->thumbnailPending().contains(huge.id)) << "the next refresh tries again";
    ASSERT_TRUE(settle(world));
}

TEST(ClipAppModel, ReactionThumbnailsAreCachedForTheNextRefresh)
{
    ClipModelWorld world;
    const QUuid id = QUuid::createUuid();
    QImage frame(480, 320, QImage::Format_RGB32);
    frame.fill(Qt::yellow);
    QByteArray gif;
    QBuffer buffer(&gif);
    buffer.open(QIODevice::WriteOnly);
    // Qt's own GIF plugin only reads, so the PNG is the usual outcome. That is enough here,
    // because the model is given bytes and no format.
    ASSERT_TRUE(frame.save(&buffer, "GIF") || frame.save(&buffer, "PNG"));
    world.model->cacheReactionThumbnail(gif, id);
    // Unlike clip thumbnails, this one is made during the call, so there is nothing to wait for.
    // Half of 480 by 320 fits the 240 limit.
    EXPECT_EQ(world.model->thumbnailCache().value(id).size(), QSize(240, 160));
    world.model->cacheReactionThumbnail(QByteArray("GIF89a broken"), QUuid::createUuid());
    EXPECT_EQ(world.model->thumbnailCache().size(), 1);
}

TEST(ClipAppModel, DeliveryFeedbackShowsTheNewestOutcomeThenFades)
{
    ClipModelWorld world;
    world.model->showDeliveryFeedback(QStringLiteral("A"), true);
    EXPECT_EQ(world.model->deliveryRowID(), QStringLiteral("A"));
    EXPECT_EQ(world.model->deliveryLabel(), QStringLiteral("Pasted"));
    world.clock.advance(500ms);
    world.model->showDeliveryFeedback(QStringLiteral("B"), false);
    EXPECT_EQ(world.model->deliveryRowID(), QStringLiteral("B"));
    EXPECT_EQ(world.model->deliveryLabel(), QStringLiteral("Not pasted"));

    // The first outcome's timer is gone: nothing fades at its 1.0 s.
    world.clock.advance(2490ms);
    // The failure came at 0.5 s and shows for 2.5 s. The clock now reads 2.99 s, and the fade
    // starts at 3.0 s.
    EXPECT_FALSE(world.model->deliveryFading());
    world.clock.advance(10ms);
    EXPECT_TRUE(world.model->deliveryFading());
    EXPECT_EQ(world.model->deliveryLabel(), QStringLiteral("Not pasted"));
    world.clock.advance(170ms);
    // The fade lasts 180 ms, and row and label stay set until it ends; then all three values reset
    // together.
    EXPECT_TRUE(world.model->deliveryFading());
    world.clock.advance(10ms);
    EXPECT_FALSE(world.model->deliveryRowID().has_value());
    EXPECT_EQ(world.model->deliveryLabel(), QString());
    EXPECT_FALSE(world.model->deliveryFading());

    // A sent paste shows for 1.0 s; clearing in the fade returns to idle at once for good.
    world.model->showDeliveryFeedback(QStringLiteral("C"), true);
    world.clock.advance(1000ms);
    EXPECT_TRUE(world.model->deliveryFading());
    world.model->clearDeliveryFeedback();
    EXPECT_FALSE(world.model->deliveryFading());
    EXPECT_FALSE(world.model->deliveryRowID().has_value());
    world.model->showDeliveryFeedback(QStringLiteral("D"), true);
    // Cleared while still fully shown this time, before any fade has begun.
    world.model->clearDeliveryFeedback();
    world.clock.advance(5s);
    EXPECT_FALSE(world.model->deliveryRowID().has_value());
    EXPECT_FALSE(world.model->deliveryFading());
}

TEST(ClipAppModel, SaveTogglesOnlyTheSavedMark)
{
    ClipModelWorld world;
    const ClipRecord record = world.capture(text(QStringLiteral("keep me")));
    // Pinned first, so that the clip still belongs among the saved ones after its saved mark is
    // taken off.
    world.model->store()->setPinned(true, record.id);
    world.model->refresh();

    // Neither a string that is no id nor an id without a record changes anything.
    world.model->save(QStringLiteral("not-a-uuid"));
    world.model->save(ClipAppModel::rowID(QUuid::createUuid()));
    EXPECT_FALSE(world.model->store()->records().front().isSaved);

    world.model->save(ClipAppModel::rowID(record.id));
    EXPECT_TRUE(world.model->store()->records().front().isSaved);
    world.model->setShowSaved(true);
    world.model->save(ClipAppModel::rowID(record.id));
    const ClipRecord after = world.model->store()->records().front();
    EXPECT_FALSE(after.isSaved);
    EXPECT_TRUE(after.isPinned);
    ASSERT_EQ(world.model->items().size(), 1) << "still pinned, so still among the saved";
    // The row counts a pinned clip as saved, while isSaved on the record is the mark alone.
    EXPECT_TRUE(world.model->items().front().isSaved);
}

TEST(ClipAppModel, AFailedSaveReportsAndKeepsTheRows)
{
    ClipModelWorld world;
    const ClipRecord record = world.capture(text(QStringLiteral("will not save")));
    world.model->refresh();
    const auto rowsBefore = world.model->items().size();
    // Swap in a store over the same history whose writes fail, as a full disk would.
    world.model->setStore(nullptr);
    // The model lets go of its first store beforehand; otherwise both would be open over the same
    // folder while this one is built. The last argument does the writing and returns an error
    // text, which becomes the status word for word.
    world.model->setStore(std::make_shared<ClipStore>(world.historyPath(), world.model->configuration(),
        [](const std::vector<Platform::FileContent>&, const QString&, const QByteArray&) {
            return std::optional<QString>(QStringLiteral("No space left"));
        }));
    world.model->save(ClipAppModel::rowID(record.id));
    EXPECT_EQ(world.model->status(), QStringLiteral("No space left"));
    EXPECT_EQ(world.model->items().size(), rowsBefore);
    // The failed write leaves the record in memory unmarked too, so store and rows still agree.
    EXPECT_FALSE(world.model->store()->records().front().isSaved);
}

TEST(ClipAppModel, AnUnreadableHistoryLeavesNoStoreAndIsNotTouched)
{
    ClipModelWorld world;
    const QString folder = world.dir.file(QStringLiteral("Broken"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile manifest(folder + QStringLiteral("/history.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write("{ this is not json");
    manifest.close();

    // Built directly, since makeModel() would open the world's own history. It shares the fake
    // services but has a separate folder.
    ClipAppModel model(ClipAppModelServices { world.clock, world.defaults, world.programs,
                           world.accessibility, world.loginItems },
        folder);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model.isOpening(); }, std::chrono::seconds(30)));
    EXPECT_EQ(model.store(), nullptr);
    EXPECT_EQ(model.status(), message(ClipStoreError::corruptStore));
    // With no store to work on, both calls must do nothing rather than fail.
    model.refresh();
    model.save(ClipAppModel::rowID(QUuid::createUuid()));
    EXPECT_TRUE(model.items().isEmpty());
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    EXPECT_EQ(manifest.readAll(), QByteArray("{ this is not json"));
}

TEST(ClipAppModel, OpeningPrunesExpiredClips)
{
    ClipModelWorld world;
    world.capture(text(QStringLiteral("old")));
    // Closes the history before it is opened again. The shorter retention has to be in the
    // defaults before the next model is made, because expired clips are removed while it opens:
    // three days have passed against one allowed.
    world.model.reset();
    world.defaults.setValue(QStringLiteral("retentionDays"), 1);
    world.clock.advanceSeconds(3 * 86400);
    world.model = world.makeModel();
    EXPECT_TRUE(world.model->store()->records().empty());
    EXPECT_EQ(world.model->status(), QString());
}

TEST(ClipAppModel, SettingsComeFromTheDefaultsAndWriteBack)
{
    ClipModelWorld world;
    EXPECT_EQ(world.model->shortcutLabel(), QStringLiteral("⌃⇧V"));
    EXPECT_FALSE(world.model->captureEnabled());
    EXPECT_FALSE(world.model->reactionsEnabled());
    EXPECT_EQ(world.model->retentionDays(), 7);
    EXPECT_FALSE(world.model->accessReady()) << "not ready before the desktop answers, even when trusted";
    EXPECT_FALSE(world.model->openAtLogin());
    EXPECT_EQ(world.model->mode(), ClipChooserMode::latched);
    EXPECT_EQ(world.model->configuration(), ClipStoreConfiguration::standard(7, {}));

    world.model.reset();
    world.defaults.setValue(QStringLiteral("retentionDays"), 0);
    world.defaults.setValue(QStringLiteral("shortcutLabel"), QStringLiteral("Super+Shift+C"));
    world.defaults.setValue(QStringLiteral("captureEnabled"), true);
    world.defaults.setValue(QStringLiteral("excludedBundleIDs"), QStringLiteral("not a list"));
    world.accessibility.trusted = false;
    world.loginItems.setStatus(Platform::LoginItems::Status::enabled);
    world.model = world.makeModel();
    // The model reports the stored number as it is, but the configuration given to the store
    // raises 0 to 1 day.
    EXPECT_EQ(world.model->retentionDays(), 0) << "kept as stored";
    EXPECT_EQ(world.model->configuration().retentionDays, 1);
    // A value of the wrong type counts as an empty list.
    EXPECT_TRUE(world.model->configuration().excludedBundleIDs.isEmpty());
    EXPECT_EQ(world.model->shortcutLabel(), QStringLiteral("Super+Shift+C"));
    EXPECT_TRUE(world.model->captureEnabled());
    EXPECT_FALSE(world.model->accessReady());
    EXPECT_TRUE(world.model->openAtLogin());

    world.defaults.setValue(QStringLiteral("excludedBundleIDs"),
        QStringList { QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("bitwarden") });
    // The same model returns the new list, so the configuration is read from the defaults when
    // asked for. Comparing sets leaves the order open.
    EXPECT_EQ(world.model->configuration().excludedBundleIDs,
        (QSet<QString> { QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("bitwarden") }));

    int changes = 0;
    world.model->changed = [&changes] { ++changes; };
    world.model->setCaptureEnabled(false);
    world.model->setReactionsEnabled(true);
    world.model->setReactionsEnabled(true);
    // Capture was stored as on, so turning it off counts, as does the first
    // setReactionsEnabled(true). Repeating a value is no change and calls nothing.
    EXPECT_EQ(changes, 2);
    // A second settings object over the same folder shows that the values were written out and not
    // just held by the model.
    Platform::TypedSettings reread(world.defaults.domain(), world.dir.file(QStringLiteral("config")));
    EXPECT_EQ(reread.boolValue(QStringLiteral("captureEnabled")), false);
    EXPECT_EQ(reread.boolValue(QStringLiteral("reactionsEnabled")), true);
}

TEST(ClipAppModelSettings, ClipsKeptAsideAtStartAndAChangeThatCannotBeSavedAreSaidInTheSettings)
{
    // Stored clips without a history: the settings say where they were kept.
    TestSupport::TempDir dir;
    const QString history = dir.file(QStringLiteral("Stashwell"));
    ASSERT_TRUE(QDir().mkpath(history + QStringLiteral("/blobs")));
    ASSERT_TRUE(TestSupport::writeFileBytes(
        history + QStringLiteral("/blobs/") + QString(64, QLatin1Char('a')), "a clip"));
    TestSupport::TinyDisk disk;
    TOVREN_REQUIRE(disk.missing());
    Platform::ManualClock clock;
    // Only the settings live on the small disk. The history is in the temporary folder, so filling
    // the disk stops settings writes and leaves the clips alone.
    Platform::TypedSettings defaults(QStringLiteral("dev.larkwen.stashwell"), disk.path());
    Platform::FakeProgramDirectory programs;
    Platform::FakeAccessibility accessibility;
    Platform::FakeLoginItems loginItems;
    // Capturing has to start before the model exists, because the line about the kept clips is
    // logged while it opens.
    TestSupport::LogCapture log;
    ClipAppModel model(
        ClipAppModelServices { clock, defaults, programs, accessibility, loginItems }, history);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model.isOpening(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(model.settingsStatus().startsWith(QStringLiteral("Stashwell found stored clips")));
    EXPECT_TRUE(model.settingsStatus().contains(history + QStringLiteral("/recovered-")))
        << model.settingsStatus().toStdString();
    EXPECT_EQ(log.lines().filter(QStringLiteral("kept them in")).size(), 1);

    // The settings' disk is full: the change holds, and the settings window says it was not
    // saved, the log once.
    disk.fill();
    QSignalSpy said(&model, &ClipAppModel::settingsStatusChanged);
    model.setCaptureEnabled(true);
    EXPECT_TRUE(model.captureEnabled());
    EXPECT_EQ(model.settingsStatus(),
        QStringLiteral(
            "Your change could not be saved to the settings file. It holds until Stashwell quits."));
    // Two more changes fail to save, but the message is already showing, so there is no second log
    // line and no further signal.
    model.setCaptureEnabled(false);
    model.setReactionsEnabled(true);
    EXPECT_EQ(log.lines().filter(QStringLiteral("could not be saved")).size(), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(said.count(), 1);

    // Room again: the next change saves, and the line goes back to where the clips were kept.
    ASSERT_TRUE(QFile::remove(disk.file(QStringLiteral("filler"))));
    model.setReactionsEnabled(false);
    TestSupport::drainEvents();
    EXPECT_TRUE(model.settingsStatus().startsWith(QStringLiteral("Stashwell found stored clips")));
    // One signal for the failure and one for its end. The earlier message was only covered, so it
    // comes back without the history being opened again.
    EXPECT_EQ(said.count(), 2);
    EXPECT_EQ(
        Platform::TypedSettings(defaults.domain(), disk.path()).boolValue(QStringLiteral("reactionsEnabled")),
        false);
}
