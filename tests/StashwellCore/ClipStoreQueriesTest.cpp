#include "ClipStoreFixture.h"
#include "StashwellCore/ClipDigest.h"

#include <future>

using namespace ClipTesting;

namespace {

class ClipStoreQueries : public StoreFixture {
protected:
    void SetUp() override
    {
        report = *store().capture(textSnapshot(QStringLiteral("Quarterly Report draft"), baseTime(),
                                      QStringLiteral("org.kde.kate")),
            baseTime());
        photo = *store().capture(snapshot({ item({ { kPng, "png" } }) }, later(1)), later(1));
        note = *store().capture(textSnapshot(QStringLiteral("Café\tnotes"), later(2)), later(2));
    }

    static QStringList previewsOf(const std::vector<ClipRecord>& records)
    {
        QStringList result;
        for (const ClipRecord& record : records)
            result.append(record.preview);
        return result;
    }

    ClipRecord report, photo, note;
};

} // namespace

TEST_F(ClipStoreQueries, SearchMatchesEveryTermInPreviewOrSource)
{
    struct Case {
        QString query;
        bool savedOnly;
        QStringList expected;
        std::size_t limit = SIZE_MAX;
    };
    store().setPinned(true, photo.id);
    const std::vector<Case> cases {
        { QStringLiteral(" \t\n "), false,
            { QStringLiteral("Café\tnotes"), QStringLiteral("Image"),
                QStringLiteral("Quarterly Report draft") } },
        { QStringLiteral("REPORT kate"), false, { QStringLiteral("Quarterly Report draft") } },
        { QStringLiteral("report kate missing"), false, {} },
        { QStringLiteral("CAFÉ"), false, { QStringLiteral("Café\tnotes") } },
        // Accents are not ignored.
        { QStringLiteral("cafe"), false, {} },
        { QStringLiteral(""), true, { QStringLiteral("Image") } },
        // The first matches, newest first.
        { QStringLiteral(""), false, { QStringLiteral("Café\tnotes"), QStringLiteral("Image") }, 2 },
        { QStringLiteral("E"), false, { QStringLiteral("Café\tnotes") }, 1 },
        { QStringLiteral(""), false, {}, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewsOf(store().search(c.query, c.savedOnly, c.limit)), c.expected)
            << c.query.toStdString() << " limit " << c.limit;
}

TEST_F(ClipStoreQueries, AListTakenKeepsItsRecordsWhileTheHistoryChanges)
{
    const ClipRecordList taken = store().records();
    const std::vector<ClipRecord> copy = taken.vector();
    store().setSaved(true, note.id);
    store().deleteRecord(report.id);
    store().capture(textSnapshot(QStringLiteral("newest"), later(3)), later(3));

    EXPECT_EQ(taken, copy);
    EXPECT_FALSE(taken.front().isSaved);
    const ClipRecordList now = store().records();
    EXPECT_EQ(previewsOf(now),
        (QStringList { QStringLiteral("newest"), QStringLiteral("Café\tnotes"), QStringLiteral("Image") }));
    EXPECT_TRUE(now[1].isSaved);
}

TEST_F(ClipStoreQueries, LoadingRebuildsTheSnapshotAndChecksEveryBlob)
{
    const ClipSnapshot loaded = store().loadSnapshot(report.id);
    EXPECT_EQ(loaded,
        textSnapshot(QStringLiteral("Quarterly Report draft"), baseTime(), QStringLiteral("org.kde.kate")));
    store().capture(textSnapshot(QStringLiteral("Quarterly Report draft"), later(50)), later(50));
    EXPECT_EQ(store().loadSnapshot(report.id).capturedAt, later(50));

    const QString blob = store().blobsPath() + QLatin1Char('/') + ClipDigest::of("Café\tnotes");
    const QByteArray good = readFile(blob);
    const std::vector<std::pair<const char*, std::function<void()>>> damage {
        { "deleted", [&] { QFile::remove(blob); } },
        { "one byte short", [&] { writeFile(blob, good.chopped(1)); } },
        { "one byte altered", [&] { writeFile(blob, QByteArray(good).replace(0, 1, "K")); } },
        { "a folder",
            [&] {
                QFile::remove(blob);
                QDir().mkdir(blob);
            } },
    };
    for (const auto& [name, spoil] : damage) {
        spoil();
        EXPECT_EQ(errorOf([&] { store().loadSnapshot(note.id); }), ClipStoreError::corruptBlob) << name;
        EXPECT_EQ(store().records().size(), 3u);
        QDir().rmdir(blob);
        writeFile(blob, good);
    }

    // A blob grown to half a gigabyte is refused by its size, never read into memory.
    QFile grown(blob);
    ASSERT_TRUE(grown.resize(512 * 1024 * 1024));
    const TestSupport::PeakMemory memory;
    EXPECT_EQ(errorOf([&] { store().loadSnapshot(note.id); }), ClipStoreError::corruptBlob);
    if (const auto growth = memory.growth()) {
        EXPECT_LT(*growth, 16 * 1024 * 1024);
    }
    writeFile(blob, good);
    EXPECT_EQ(errorOf([&] { store().loadSnapshot(QUuid::createUuid()); }), ClipStoreError::missingRecord);
}

TEST_F(ClipStoreQueries, AStartIsReadNoFurtherThanAskedAndCheckedWhereItIsWhole)
{
    const QByteArray text = QByteArray("The start. ") + QByteArray(4000, 'x');
    const ClipRecord longClip
        = *store().capture(snapshot({ item({ { kPng, "png2" }, { kUtf8, text } }) }, later(3)), later(3));
    const QStringList texts { kUtf8 };
    const auto start = store().loadStart(longClip.id, texts, 11);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->type, kUtf8);
    EXPECT_EQ(start->start, QByteArray("The start. "));
    EXPECT_EQ(start->byteCount, text.size());
    EXPECT_FALSE(start->isWhole());
    EXPECT_EQ(store().loadStart(longClip.id, texts, 1 << 20)->start, text);
    EXPECT_EQ(store().loadStart(note.id, texts, 1 << 20)->start, QByteArray("Café\tnotes"));

    // A byte changed after the start is never read; read whole, the digest finds it.
    const QString blob = store().blobsPath() + QLatin1Char('/') + ClipDigest::of(text);
    writeFile(blob, QByteArray(text).replace(text.size() - 1, 1, "y"));
    EXPECT_EQ(store().loadStart(longClip.id, texts, 11)->start, QByteArray("The start. "));
    EXPECT_EQ(errorOf([&] { store().loadStart(longClip.id, texts, 1 << 20); }), ClipStoreError::corruptBlob);
    // A blob of another length is refused before a byte is read.
    writeFile(blob, text.chopped(1));
    EXPECT_EQ(errorOf([&] { store().loadStart(longClip.id, texts, 11); }), ClipStoreError::corruptBlob);

    EXPECT_FALSE(store().loadStart(photo.id, texts, 11));
    EXPECT_EQ(
        errorOf([&] { store().loadStart(QUuid::createUuid(), texts, 11); }), ClipStoreError::missingRecord);
}

TEST_F(ClipStoreQueries, EditsKeepPositionsAndRemoveWhatOnlyTheDroppedRecordsUsed)
{
    store().setSaved(true, photo.id);
    EXPECT_EQ(previewsOf(store().records()),
        (QStringList { QStringLiteral("Café\tnotes"), QStringLiteral("Image"),
            QStringLiteral("Quarterly Report draft") }));
    EXPECT_EQ(errorOf([&] { store().setSaved(true, QUuid::createUuid()); }), ClipStoreError::missingRecord);
    EXPECT_EQ(errorOf([&] { store().setPinned(true, QUuid::createUuid()); }), ClipStoreError::missingRecord);

    // A saved clip that stops being saved stays until the next retention run.
    open(ClipStoreConfiguration(500, 1, 1000, 100000, {}));
    store().setSaved(false, photo.id);
    EXPECT_EQ(store().records().size(), 3u);

    store().deleteRecord(note.id);
    EXPECT_FALSE(QFile::exists(store().blobsPath() + QLatin1Char('/') + ClipDigest::of("Café\tnotes")));

    store().setSaved(true, photo.id);
    store().clear(false);
    EXPECT_EQ(previewsOf(store().records()), QStringList { QStringLiteral("Image") });
    EXPECT_EQ(entries(store().blobsPath()), QStringList { ClipDigest::of("png") });

    writeFile(store().blobsPath() + QStringLiteral("/README"), "not a blob");
    store().clear(true);
    EXPECT_TRUE(store().records().empty());
    EXPECT_EQ(entries(store().blobsPath()), QStringList { QStringLiteral("README") });
    EXPECT_EQ(readFile(store().manifestPath()), QByteArray(R"({"records":[],"version":1})"));
}

TEST_F(ClipStoreQueries, AReadHeldBeforeItsBlobsHoldsUpNoOtherCall)
{
    // A read of megabytes takes its time on a worker; the main thread's listing and edits must not
    // wait for it. The read is held where it has found its record and not yet read a blob.
    std::promise<void> reached;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    store().setBlobReadHook([&reached, released](const QUuid&) {
        reached.set_value();
        released.wait();
    });
    auto read = std::async(std::launch::async, [&] { return store().loadSnapshot(report.id); });
    reached.get_future().wait();

    // Each call would wait for good if the read held the lock; the generous bound only keeps a
    // failure from hanging the suite.
    auto others = std::async(std::launch::async, [&] {
        store().setPinned(true, note.id);
        store().deleteRecord(photo.id);
        return previewsOf(store().search(QString(), false));
    });
    const bool done = others.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    ASSERT_TRUE(done) << "a store call waited for a read in progress";
    EXPECT_EQ(others.get(),
        (QStringList { QStringLiteral("Café\tnotes"), QStringLiteral("Quarterly Report draft") }));
    EXPECT_EQ(read.get(),
        textSnapshot(QStringLiteral("Quarterly Report draft"), baseTime(), QStringLiteral("org.kde.kate")));
    store().setBlobReadHook({});

    // A record deleted while its read is held answers as a damaged clip, never with other bytes.
    std::promise<void> reachedAgain;
    std::promise<void> releaseAgain;
    std::shared_future<void> releasedAgain = releaseAgain.get_future().share();
    store().setBlobReadHook([&reachedAgain, releasedAgain](const QUuid&) {
        reachedAgain.set_value();
        releasedAgain.wait();
    });
    auto gone
        = std::async(std::launch::async, [&] { return errorOf([&] { store().loadSnapshot(note.id); }); });
    reachedAgain.get_future().wait();
    store().deleteRecord(note.id);
    releaseAgain.set_value();
    EXPECT_EQ(gone.get(), ClipStoreError::corruptBlob);
    store().setBlobReadHook({});
}
