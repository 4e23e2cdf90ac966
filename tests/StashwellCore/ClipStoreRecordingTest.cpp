/*
 * Checks what recording a copy leaves behind, both in the list of records and in the store's
 * folder. A snapshot goes into `capture` with an explicit time, and the result is a record, an
 * empty optional for a refused copy, or an error. Payloads lie in blob files named by the digest
 * of their bytes, so several tests work out a blob's path and look at the file directly. The asset
 * test also closes the store, edits the history by hand and reopens it, because the store reads
 * that file when it opens.
 */
#include "ClipStoreFixture.h"
#include "StashwellCore/ClipCapturePolicy.h"
#include "StashwellCore/ClipDigest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

using namespace ClipTesting;

namespace {
using ClipStoreRecording = StoreFixture;
} // namespace

TEST_F(ClipStoreRecording, MarkedOrExcludedCopiesAreNotRecorded)
{
    // In order, the arguments are the number of unprotected records, the days they are kept, the
    // bytes of one snapshot, the bytes of the whole store, and the excluded source applications.
    open(ClipStoreConfiguration(500, 30, 1000, 10000, { QStringLiteral("org.keepassxc.KeePassXC") }));
    const auto marked = snapshot({ item({ { kUtf8, "secret" }, { ClipCapturePolicy::ownWriteType, "" } }) });
    // A refused copy is an ordinary outcome: it gives an empty optional and throws nothing.
    EXPECT_EQ(store().capture(marked, baseTime()), std::nullopt);
    // A marker on any item, not only the first, keeps the whole copy out.
    const auto secondItem = snapshot(
        { item({ { kUtf8, "a" } }), item({ { QStringLiteral("org.nspasteboard.ConcealedType"), "" } }) });
    EXPECT_EQ(store().capture(secondItem, baseTime()), std::nullopt);
    EXPECT_EQ(store().capture(
                  textSnapshot(QStringLiteral("pw"), baseTime(), QStringLiteral("org.keepassxc.KeePassXC")),
                  baseTime()),
        std::nullopt);
    EXPECT_TRUE(store().records().empty());
    // Even a commit with no records would create the manifest, so its absence shows that refused
    // copies end before any commit.
    EXPECT_FALSE(QFile::exists(store().manifestPath()));
    EXPECT_TRUE(entries(store().blobsPath()).isEmpty());
}

TEST_F(ClipStoreRecording, TheSameContentCopiedAgainMovesItsRecordToTheFront)
{
    const auto first = store().capture(
        textSnapshot(QStringLiteral("same"), baseTime(), QStringLiteral("org.kde.kate")), baseTime());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, ClipKind::text);
    EXPECT_EQ(first->preview, QStringLiteral("same"));
    EXPECT_EQ(first->createdAt, baseTime());
    store().capture(textSnapshot(QStringLiteral("other"), later(5)), later(5));
    const QString blob = store().blobsPath() + QLatin1Char('/') + ClipDigest::of("same");
    const QDateTime blobWritten = QFileInfo(blob).lastModified();
    // A blob that is already right is never rewritten: make its time distinct to tell.
    QFile touched(blob);
    ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
    // Set back an hour, the time would jump to the present if the second capture wrote the blob
    // again.
    ASSERT_TRUE(touched.setFileTime(blobWritten.addSecs(-3600), QFileDevice::FileModificationTime));
    touched.close();

    const auto again = store().capture(textSnapshot(QStringLiteral("same"), later(10)), later(10));
    ASSERT_TRUE(again);
    const auto records = store().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, first->id);
    EXPECT_EQ(records[0].createdAt, baseTime());
    EXPECT_EQ(records[0].lastCopiedAt, later(10));
    // The source follows the latest copy: the second one names no application, so `org.kde.kate`
    // is dropped, while the id and `createdAt` stay those of the first.
    EXPECT_EQ(records[0].sourceBundleID, std::nullopt);
    EXPECT_EQ(records[0], *again);
    EXPECT_EQ(QFileInfo(blob).lastModified(), blobWritten.addSecs(-3600));
}

TEST_F(ClipStoreRecording, ADamagedBlobIsWrittenAgainAndKept)
{
    const auto record = store().capture(textSnapshot(QStringLiteral("fix me")), baseTime());
    const QString blob = store().blobsPath() + QLatin1Char('/') + ClipDigest::of("fix me");
    // The damage keeps the length at 6 bytes, so a comparison of sizes alone would miss it.
    writeFile(blob, "fix m3");
    EXPECT_EQ(errorOf([&] { store().loadSnapshot(record->id); }), ClipStoreError::corruptBlob);
    store().capture(textSnapshot(QStringLiteral("fix me"), later(1)), later(1));
    EXPECT_EQ(readFile(blob), QByteArray("fix me"));
    // The old id still loads, so the repair renewed the existing record and did not add another.
    EXPECT_EQ(store().loadSnapshot(record->id).items[0].representations[0].data, QByteArray("fix me"));
}

TEST_F(ClipStoreRecording, SizeLimitOfOneSnapshot)
{
    open(ClipStoreConfiguration(500, 30, 10, 10000, {}));
    // The limit covers the sum of all representations, and reaching it is allowed: 5 + 5 = 10
    // passes, 5 + 6 = 11 does not.
    EXPECT_EQ(errorOf([&] {
        store().capture(snapshot({ item({ { kUtf8, "12345" }, { kPng, "12345" } }) }), baseTime());
    }),
        std::nullopt);
    EXPECT_EQ(errorOf([&] {
        store().capture(snapshot({ item({ { kUtf8, "12345" }, { kPng, "123456" } }) }), baseTime());
    }),
        ClipStoreError::snapshotTooLarge);
    // A snapshot whose sole content is empty is an error to the caller, unlike a marked copy,
    // which is skipped quietly.
    EXPECT_EQ(errorOf([&] {
        store().capture(snapshot({ item({ { kUtf8, "" } }) }), baseTime());
    }),
        ClipStoreError::invalidSnapshot);
    EXPECT_EQ(store().records().size(), 1u);
}

TEST_F(ClipStoreRecording, SavedAssetsAreLinkedToACopyOfTheirFile)
{
    const QString uuid = QStringLiteral("0B7E1C52-4F7A-4C3E-9D0A-2B6F5E8C1A37");
    // The space in the name becomes `%20` in the URL, so the link is found only if the URL is
    // decoded before it is compared with `relativePath`.
    const QString relative = uuid + QStringLiteral("/1-a b.txt");
    const QByteArray copyURL
        = QUrl::fromLocalFile(store().assetsPath() + QLatin1Char('/') + relative).toEncoded();
    ASSERT_TRUE(copyURL.contains("a%20b.txt"));
    const ClipManagedAsset asset { relative, 3 };

    const auto saved = store().capture(snapshot({ item({ { kFileURL, copyURL } }) }), baseTime());
    ASSERT_TRUE(saved);
    // The URL points into the assets folder, but no record owns that file yet, so there is nothing
    // to link to.
    EXPECT_FALSE(saved->managedAssets);

    // Make it a saved clip whose file is a copy kept by the store.
    ClipRecord withAsset = *saved;
    close();
    {
        QJsonObject manifest { { QStringLiteral("version"), 1 } };
        withAsset.managedAssets = std::vector<ClipManagedAsset> { asset };
        withAsset.isSaved = true;
        // A made-up fingerprint keeps the next capture of the same URL from matching this record,
        // so it must create a second one.
        withAsset.fingerprint = QString(64, QLatin1Char('f'));
        manifest.insert(QStringLiteral("records"), QJsonArray { withAsset.toJson() });
        writeFile(folder() + QStringLiteral("/history.json"), QJsonDocument(manifest).toJson());
    }
    reopen();
    // Copying the file of that saved copy again gives a clip that keeps the copy alive.
    QDir().mkpath(store().assetsPath() + QLatin1Char('/') + uuid);
    const auto copied = store().capture(snapshot({ item({ { kFileURL, copyURL } }) }, later(1)), later(1));
    ASSERT_TRUE(copied);
    EXPECT_NE(copied->id, withAsset.id);
    ASSERT_TRUE(copied->managedAssets);
    // Path and byte count come from the saved record: the test creates the folder but no file in
    // it.
    EXPECT_EQ(*copied->managedAssets, std::vector<ClipManagedAsset> { asset });
    EXPECT_FALSE(copied->isSaved);
    // Deleting commits and removes asset folders that no record refers to; the copied clip still
    // refers to this one.
    store().deleteRecord(withAsset.id);
    EXPECT_TRUE(QFileInfo(store().assetsPath() + QLatin1Char('/') + uuid).isDir());
}
