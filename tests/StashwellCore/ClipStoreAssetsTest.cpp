#include "ClipStoreFixture.h"
#include "StashwellCore/ClipAssetFile.h"
#include "StashwellCore/ClipDigest.h"
#include "StashwellCore/ClipFileLookout.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <sys/stat.h>
#include <utime.h>

using namespace ClipTesting;

namespace {

class ClipStoreAssets : public StoreFixture {
protected:
    QString sourceFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = sources.file(name);
        writeFile(path, bytes);
        return path;
    }

    static QByteArray urlOf(const QString& path) { return QUrl::fromLocalFile(path).toEncoded(); }

    ClipRecord fileClip(const QStringList& paths, const QDateTime& at = baseTime())
    {
        std::vector<ClipItem> items;
        for (const QString& path : paths)
            items.push_back(item({ { kFileURL, urlOf(path) } }));
        return *store().capture(snapshot(std::move(items), at, QStringLiteral("org.kde.dolphin")), at);
    }

    QStringList assetFolders() { return entries(store().assetsPath()); }

    TestSupport::TempDir sources;
};

} // namespace

TEST_F(ClipStoreAssets, CopiesEachFileIntoOneFolderAndRecordsASavedClipOfTheCopies)
{
    const auto original = fileClip(
        { sourceFile(QStringLiteral("a.txt"), "alpha"), sourceFile(QStringLiteral("b b.txt"), "beta!") });
    const ClipRecord saved = store().saveAsset(original.id, later(60));

    const QStringList folders = assetFolders();
    ASSERT_EQ(folders.size(), 1);
    const QString folder = folders[0];
    EXPECT_TRUE(ClipDigest::isUuidText(folder));
    EXPECT_EQ(folder, folder.toUpper());
    EXPECT_EQ(modeOf(store().assetsPath() + QLatin1Char('/') + folder), 0700);
    const QString copyA = store().assetsPath() + QLatin1Char('/') + folder + QStringLiteral("/1-a.txt");
    EXPECT_EQ(readFile(copyA), QByteArray("alpha"));
    EXPECT_EQ(modeOf(copyA), 0600);

    EXPECT_TRUE(saved.isSaved);
    EXPECT_NE(saved.id, original.id);
    EXPECT_EQ(saved.sourceBundleID, QStringLiteral("org.kde.dolphin"));
    EXPECT_EQ(saved.lastCopiedAt, later(60));
    ASSERT_TRUE(saved.managedAssets);
    EXPECT_EQ(*saved.managedAssets,
        (std::vector<ClipManagedAsset> {
            { folder + QStringLiteral("/1-a.txt"), 5 }, { folder + QStringLiteral("/2-b b.txt"), 5 } }));
    EXPECT_EQ(saved.preview, QStringLiteral("1-a.txt\n2-b b.txt"));
    const ClipSnapshot copies = store().loadSnapshot(saved.id);
    EXPECT_EQ(QUrl(QString::fromUtf8(copies.items[1].representations[0].data)).toLocalFile(),
        store().assetsPath() + QLatin1Char('/') + folder + QStringLiteral("/2-b b.txt"));

    // The asked-for clip stays as it was, behind the new one.
    const auto records = store().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, saved.id);
    EXPECT_EQ(records[1], original);

    // Saving the saved clip again only marks it: no second folder, same place and dates.
    store().setSaved(false, saved.id);
    const ClipRecord again = store().saveAsset(saved.id, later(120));
    EXPECT_TRUE(again.isSaved);
    EXPECT_EQ(again.lastCopiedAt, later(60));
    EXPECT_EQ(assetFolders(), QStringList { folder });
    EXPECT_EQ(store().records()[0].id, saved.id);

    // The copies survive the originals and a reload; they go with the last clip that uses them.
    QFile::remove(sources.file(QStringLiteral("a.txt")));
    const auto beforeReload = store().records();
    EXPECT_EQ(reopen().records(), beforeReload);
    EXPECT_EQ(store().loadSnapshot(saved.id), copies);
    store().deleteRecord(saved.id);
    EXPECT_TRUE(assetFolders().isEmpty());
}

TEST_F(ClipStoreAssets, RefusesWhatIsNotARegularFileAndLeavesNoFolderBehind)
{
    const QString folder = sources.file(QStringLiteral("Photos"));
    QDir().mkpath(folder);
    const QString target = sourceFile(QStringLiteral("real.txt"), "real");
    const QString link = sources.file(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(target, link));
    const QString fifo = sources.file(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString app = sourceFile(QStringLiteral("Tool.app"), "binary");
    const QString good = sourceFile(QStringLiteral("good.txt"), "fine");
    const QString longName = sourceFile(QString(254, QLatin1Char('n')), "long");

    struct Case {
        const char* name;
        QStringList paths;
        ClipStoreError expected;
    };
    const std::vector<Case> cases {
        { "folder", { folder }, ClipStoreError::unsupportedAsset },
        { "symbolic link", { link }, ClipStoreError::unsupportedAsset },
        // The open must not wait for a writer that never comes.
        { "fifo", { fifo }, ClipStoreError::unsupportedAsset },
        { "program", { app }, ClipStoreError::unsupportedAsset },
        { "missing file after a good one", { good, sources.file(QStringLiteral("gone.txt")) },
            ClipStoreError::unsupportedAsset },
        { "copy name over 255 bytes", { longName }, ClipStoreError::unsupportedAsset },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const ClipRecord clip = fileClip(cases[i].paths, later(static_cast<qint64>(i)));
        const auto before = store().records();
        EXPECT_EQ(errorOf([&] { store().saveAsset(clip.id, later(100)); }), cases[i].expected)
            << cases[i].name;
        EXPECT_TRUE(assetFolders().isEmpty()) << cases[i].name;
        EXPECT_EQ(store().records(), before) << cases[i].name;
    }

    // A text clip is no file clip; a damaged one says so first.
    const auto text = store().capture(textSnapshot(QStringLiteral("words"), later(50)), later(50));
    EXPECT_EQ(errorOf([&] { store().saveAsset(text->id, later(100)); }), ClipStoreError::unsupportedAsset);
    QFile::remove(store().blobsPath() + QLatin1Char('/') + ClipDigest::of("words"));
    EXPECT_EQ(errorOf([&] { store().saveAsset(text->id, later(100)); }), ClipStoreError::corruptBlob);
    EXPECT_EQ(
        errorOf([&] { store().saveAsset(QUuid::createUuid(), later(100)); }), ClipStoreError::missingRecord);
}

TEST_F(ClipStoreAssets, TheByteBudgetCoversAllCopiesOfOneClip)
{
    open(ClipStoreConfiguration(500, 30, 1000, 100000, {}));
    const QString six = sourceFile(QStringLiteral("six"), QByteArray(600, '6'));
    const QString four = sourceFile(QStringLiteral("four"), QByteArray(400, '4'));
    const QString five = sourceFile(QStringLiteral("five"), QByteArray(401, '5'));
    EXPECT_EQ(errorOf([&] { store().saveAsset(fileClip({ six, four }).id, later(1)); }), std::nullopt);
    EXPECT_EQ(errorOf([&] {
        store().saveAsset(fileClip({ six, five }, later(2)).id, later(3));
    }),
        ClipStoreError::snapshotTooLarge);
    EXPECT_EQ(assetFolders().size(), 1);

    // A failed commit of the new clip takes its copies away again.
    const ClipRecord clip = fileClip({ four }, later(4));
    const auto before = store().records();
    failWhen = [](const QString& path) { return path.endsWith(QStringLiteral("history.json")); };
    EXPECT_THROW(store().saveAsset(clip.id, later(5)), ClipStoreFailure);
    EXPECT_EQ(assetFolders().size(), 1);
    EXPECT_EQ(store().records(), before);
}

TEST(ClipAssetFile, SizeLimitAndChangesDuringTheRead)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("data.bin"));
    writeFile(path, QByteArray(200000, 'd'));
    EXPECT_EQ(ClipAssetFile::readRegularFile(path, 200000).size(), 200000);
    EXPECT_EQ(
        errorOf([&] { ClipAssetFile::readRegularFile(path, 199999); }), ClipStoreError::snapshotTooLarge);

    const auto changedBy = [&](const std::function<void()>& change) {
        writeFile(path, QByteArray(200000, 'd'));
        struct stat st { };
        ::stat(QFile::encodeName(path).constData(), &st);
        return errorOf([&] {
            ClipAssetFile::readRegularFile(path, 1000000, [&](qint64 soFar) {
                if (soFar == 65536)
                    change();
            });
        });
    };
    EXPECT_EQ(changedBy([&] {
        QFile file(path);
        file.open(QIODevice::Append);
        file.write("more");
    }),
        ClipStoreError::assetChanged);
    EXPECT_EQ(changedBy([&] { QFile(path).resize(100000); }), ClipStoreError::assetChanged);
    EXPECT_EQ(changedBy([&] {
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-7200), QFileDevice::FileModificationTime);
    }),
        ClipStoreError::assetChanged);
}

TEST_F(ClipStoreAssets, AvailabilityOfEachFileOfAClip)
{
    const QString kept = sourceFile(QStringLiteral("kept.txt"), "k");
    const QString deleted = sourceFile(QStringLiteral("deleted.txt"), "d");
    const QString folder = sources.file(QStringLiteral("Folder"));
    QDir().mkpath(folder);
    const auto clip = store().capture(
        snapshot({ item({ { kUtf8, "note" } }), item({ { kFileURL, urlOf(kept) } }),
            item({ { kFileURL, "https://example.com/x" } }), item({ { kFileURL, urlOf(deleted) } }),
            item({ { kFileURL, urlOf(folder) } }) }),
        baseTime());
    QFile::remove(deleted);
    const auto availability = ClipFileLookout().look(store().fileURLs(clip->id));
    const std::vector<ClipFileAvailability> expected {
        { QUrl::fromLocalFile(kept), true, false },
        { std::nullopt, false, false },
        { QUrl::fromLocalFile(deleted), false, false },
        { QUrl::fromLocalFile(folder), true, true },
    };
    EXPECT_EQ(availability, expected);
    EXPECT_EQ(errorOf([&] { store().fileURLs(QUuid::createUuid()); }), ClipStoreError::missingRecord);
}
