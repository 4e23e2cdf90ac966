/*
 * Checks which records and blobs survive the limits on age, count and total size. The limits are
 * applied by `capture`, `enforceRetention` and `updateConfiguration`, each with a time passed in,
 * so the tests move the clock without waiting. Saved and pinned records are exempt from pruning
 * but still take up room, so a limit they fill makes the operation fail with nothing changed.
 * Results are mostly compared as a list of previews, front record first, which shows both who
 * survived and in what order.
 */
#include "ClipStoreFixture.h"
#include "StashwellCore/ClipDigest.h"

#include <limits>

using namespace ClipTesting;

namespace {

class ClipStoreRetention : public StoreFixture {
protected:
    // Records `count` distinct texts, oldest first, one second apart starting at `start`.
    std::vector<ClipRecord> fill(
        int count, const QDateTime& start, const QString& prefix = QStringLiteral("clip"))
    {
        // The prefix must be new for each batch: a text recorded before would renew its old record
        // and not add one.
        std::vector<ClipRecord> made;
        for (int i = 0; i < count; ++i) {
            const QDateTime at = start.addSecs(i);
            // The optional is read without a check, so the configuration in force must accept
            // these texts.
            made.push_back(*store().capture(textSnapshot(prefix + QString::number(i), at), at));
        }
        return made;
    }

    QStringList previews()
    {
        QStringList result;
        for (const ClipRecord& record : store().records())
            result.append(record.preview);
        return result;
    }
};

} // namespace

TEST_F(ClipStoreRetention, AgeLimitDropsOnlyUnprotectedRecordsStrictlyPastTheCutoff)
{
    open(ClipStoreConfiguration(500, 7, 1000, 100000, {}));
    // Far enough ahead that even the clip from 100 days earlier is later than the base time.
    const QDateTime now = later(200 * 86400);
    const auto atCutoff = store().capture(
        textSnapshot(QStringLiteral("exactly 7 days"), now.addSecs(-7 * 86400)), now.addSecs(-7 * 86400));
    // Each capture gets its own past moment as the clock, because capturing prunes too: judged at
    // `now`, this clip would be gone before it could be saved.
    const auto old = store().capture(
        textSnapshot(QStringLiteral("saved long ago"), now.addDays(-100)), now.addDays(-100));
    store().setSaved(true, old->id);
    store().capture(textSnapshot(QStringLiteral("one second too old"), now.addSecs(-7 * 86400 - 1)),
        now.addSecs(-7 * 86400 - 1));
    store().enforceRetention(now);
    // The order is that of the captures, not of their times: the 100-day-old clip was recorded
    // second and so stands in front.
    EXPECT_EQ(
        previews(), (QStringList { QStringLiteral("saved long ago"), QStringLiteral("exactly 7 days") }));
    EXPECT_EQ(store().records()[1].id, atCutoff->id);
}

TEST_F(ClipStoreRetention, CountLimitKeepsTheNewestAndTheOneBeingRecorded)
{
    open(ClipStoreConfiguration(5, 30, 1000, 100000, {}));
    const auto made = fill(5, baseTime());
    store().setSaved(true, made[0].id);
    // Eight records now exist, one of them saved. Of the seven unprotected ones the limit of five
    // drops the two oldest, `clip1` and `clip2`.
    fill(3, later(100), QStringLiteral("new"));
    // Saved records do not count: the saved one plus the five newest unprotected survive.
    EXPECT_EQ(previews(),
        (QStringList { QStringLiteral("new2"), QStringLiteral("new1"), QStringLiteral("new0"),
            QStringLiteral("clip4"), QStringLiteral("clip3"), QStringLiteral("clip0") }));

    // An old clip copied again is renewed and kept, even when it was past the age limit.
    open(ClipStoreConfiguration(5, 1, 1000, 100000, {}));
    // Ten days on, with a limit of one day, every clip here is too old. `clip3` survives because
    // its time is renewed before the age check, `clip0` because it is saved.
    const QDateTime muchLater = later(10 * 86400);
    store().capture(textSnapshot(QStringLiteral("clip3"), muchLater), muchLater);
    EXPECT_EQ(previews(), (QStringList { QStringLiteral("clip3"), QStringLiteral("clip0") }));
}

TEST_F(ClipStoreRetention, SizeLimitDropsFromTheOldEndAndCountsSharedContentOnce)
{
    open(ClipStoreConfiguration(500, 30, 100, 30, {}));
    // Two records sharing one 10-byte blob count 10 bytes together: 30 bytes in all fit exactly.
    store().capture(snapshot({ item({ { kUtf8, "0123456789" } }) }, baseTime()), baseTime());
    // The empty png adds no bytes but makes the content different, so this becomes a second record
    // and not a renewal of the first.
    store().capture(snapshot({ item({ { kUtf8, "0123456789" }, { kPng, "" } }) }, later(1)), later(1));
    store().capture(snapshot({ item({ { kUtf8, "abcdefghij" } }) }, later(2)), later(2));
    store().capture(snapshot({ item({ { kUtf8, "ABCDEFGHIJ" } }) }, later(3)), later(3));
    EXPECT_EQ(store().records().size(), 4u);

    // Ten more bytes: dropping the oldest frees nothing while the next one shares its blob, so
    // both go, and with them the blob.
    store().capture(snapshot({ item({ { kUtf8, "klmnopqrst" } }) }, later(4)), later(4));
    // The bytes in use go from 40 to 40 when the first record is dropped, then to 30 with the
    // second, which meets the limit, so pruning stops there.
    EXPECT_EQ(previews(),
        (QStringList {
            QStringLiteral("klmnopqrst"), QStringLiteral("ABCDEFGHIJ"), QStringLiteral("abcdefghij") }));
    EXPECT_FALSE(QFile::exists(store().blobsPath() + QLatin1Char('/') + ClipDigest::of("0123456789")));
}

TEST_F(ClipStoreRetention, SavedClipsThatFillTheLimitRefuseNewContentAndChangeNothing)
{
    open(ClipStoreConfiguration(500, 30, 100, 20, {}));
    const auto a = store().capture(textSnapshot(QStringLiteral("0123456789")), baseTime());
    const auto b = store().capture(textSnapshot(QStringLiteral("abcdefghij"), later(1)), later(1));
    // One record is saved and the other pinned, so both kinds of protection are covered; together
    // they fill the 20 bytes exactly.
    store().setSaved(true, a->id);
    store().setPinned(true, b->id);
    const QByteArray manifest = readFile(store().manifestPath());
    const QStringList blobs = entries(store().blobsPath());

    // A single byte makes 21, and there is no unprotected record to drop for it.
    EXPECT_EQ(errorOf([&] { store().capture(textSnapshot(QStringLiteral("x"), later(2)), later(2)); }),
        ClipStoreError::storageFull);
    // The comparison is byte for byte, so an attempt that failed must not leave even a reordered
    // manifest.
    EXPECT_EQ(readFile(store().manifestPath()), manifest);
    EXPECT_EQ(entries(store().blobsPath()), blobs);
    EXPECT_EQ(store().records().size(), 2u);
}

TEST_F(ClipStoreRetention, NewLimitsApplyAtOnceAndFailedOnesAreRolledBack)
{
    const auto made = fill(3, baseTime());
    store().setSaved(true, made[0].id);
    // Zero days are raised to 1. With a count of 1, `clip2` stays as the newest unprotected
    // record, `clip1` goes, and the saved `clip0` is not counted.
    store().updateConfiguration(ClipStoreConfiguration(1, 0, 0, 1000, {}), later(10));
    EXPECT_EQ(store().configuration().retentionDays, 1);
    EXPECT_EQ(previews(), (QStringList { QStringLiteral("clip2"), QStringLiteral("clip0") }));

    const ClipStoreConfiguration before = store().configuration();
    // The total is now 1 byte, but the saved `clip0` alone takes 5, so no pruning can meet it. The
    // unprotected `clip2` must survive the failed attempt as well.
    EXPECT_EQ(
        errorOf([&] { store().updateConfiguration(ClipStoreConfiguration(1, 5, 100, 1, {}), later(10)); }),
        ClipStoreError::storageFull);
    EXPECT_EQ(store().configuration(), before);
    EXPECT_EQ(store().records().size(), 2u);
}

TEST_F(ClipStoreRetention, AnyNumberOfDaysKeepsTheAgeArithmeticSound)
{
    // Whatever a settings file holds, the days are clamped before they are multiplied: huge
    // numbers keep every clip, none below one day.
    const QDateTime now = later(30 * 86400);
    const struct {
        qint64 days;
        QStringList kept;
    } cases[] = {
        { std::numeric_limits<qint64>::min(), { QStringLiteral("today") } },
        { 0, { QStringLiteral("today") } },
        { 5124095576030431, { QStringLiteral("today"), QStringLiteral("last week") } },
        { std::numeric_limits<qint64>::max(), { QStringLiteral("today"), QStringLiteral("last week") } },
    };
    for (const auto& c : cases) {
        // Through the constructor, and set straight into the fields past its rule.
        ClipStoreConfiguration direct = roomy();
        // Assigning the field goes round the constructor's clamp, so the second configuration of
        // each case reaches the store with the raw number.
        direct.retentionDays = c.days;
        for (const ClipStoreConfiguration& configuration :
            { ClipStoreConfiguration(500, c.days, 1000, 100000, {}), direct }) {
            SCOPED_TRACE(testing::Message() << c.days << " days, field " << configuration.retentionDays);
            // The folder is shared by all the cases, so clips left by the previous one must go
            // first.
            open(configuration).clear(true);
            // Recorded oldest first, each at its own time; with a limit of one day, this clip
            // falls out as soon as the clock reaches `now`.
            store().capture(textSnapshot(QStringLiteral("last week"), now.addDays(-7)), now.addDays(-7));
            store().capture(textSnapshot(QStringLiteral("today"), now), now);
            store().enforceRetention(now);
            EXPECT_EQ(previews(), c.kept);
        }
    }
    // The constructor itself caps the value, so a reader of the field sees the limit and not the
    // number passed in.
    EXPECT_EQ(ClipStoreConfiguration(1, std::numeric_limits<qint64>::max(), 1, 1, {}).retentionDays,
        ClipStoreConfiguration::maximumRetentionDays);
}
