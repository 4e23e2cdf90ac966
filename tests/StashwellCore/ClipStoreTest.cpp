/*
 * Checks the store's folder on disk: the format of the history file, folder and file modes, the
 * rules a history must meet to be opened, the cleanup of leftovers, and the lock that keeps a
 * second opener out. Many tests close the store, arrange files by hand and open it again, since
 * that is when the history is validated and the folders are examined. Others make a write fail and
 * then compare memory and disk with their state before it. A recurring rule is that a refused
 * opening or a failed commit leaves the user's files as they were. The commits behind captures,
 * edits and retention also remove blobs and asset folders that no record refers to.
 */
#include "ClipStoreFixture.h"
#include "StashwellCore/ClipDigest.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QUrl>

using namespace ClipTesting;

namespace {

// Adds builders for history files, so that a test can change one detail of a valid history and see
// how opening reacts.
class ClipStoreFiles : public StoreFixture {
protected:
    // Writes a history file by hand and answers the error that opening it throws.
    std::optional<ClipStoreError> openWith(const QByteArray& manifest)
    {
        // An open store holds the lock on the folder, and its later commits would overwrite the
        // file written here.
        close();
        QDir().mkpath(folder() + QStringLiteral("/blobs"));
        writeFile(folder() + QStringLiteral("/history.json"), manifest);
        // An empty result means that the history was accepted, and the opened store is then
        // available through `store()`.
        return errorOf([&] { open(); });
    }

    // A valid one-record history whose record is changed by `edit`.
    QByteArray manifestWith(const std::function<void(QJsonObject&)>& edit, int version = 1)
    {
        // Fingerprint and digest are 64 lower-case hex characters, as the format demands. No blob
        // exists for the digest, which is fine here: opening checks the form of a record, not the
        // presence of its payloads.
        QJsonObject record {
            { QStringLiteral("id"), QStringLiteral("6F1C2E4A-0B3D-4E5F-8A9B-0C1D2E3F4A5B") },
            { QStringLiteral("fingerprint"), QString(64, QLatin1Char('a')) },
            { QStringLiteral("createdAt"), 1.5 },
            { QStringLiteral("lastCopiedAt"), 2.5 },
            { QStringLiteral("isPinned"), false },
            { QStringLiteral("isSaved"), false },
            { QStringLiteral("kind"), QStringLiteral("text") },
            { QStringLiteral("preview"), QStringLiteral("hello") },
            { QStringLiteral("items"), QJsonArray { itemJson(1) } },
        };
        // The edit runs last, so inserting a key replaces the valid default.
        edit(record);
        return QJsonDocument(QJsonObject { { QStringLiteral("version"), version },
                                 { QStringLiteral("records"), QJsonArray { record } } })
            .toJson();
    }

    // Builds an item with a single representation; the defaults are valid, so a caller passes just
    // the value it wants to test.
    static QJsonObject itemJson(
        qint64 byteCount, const QString& type = kUtf8, const QString& digest = QString(64, QLatin1Char('b')))
    {
        return { { QStringLiteral("representations"),
            QJsonArray { QJsonObject { { QStringLiteral("type"), type }, { QStringLiteral("digest"), digest },
                { QStringLiteral("byteCount"), byteCount } } } } };
    }

    // All the items are alike and may share one digest, so their number is the one thing that can
    // make the history invalid.
    static QJsonArray items(int count)
    {
        QJsonArray array;
        for (int i = 0; i < count; ++i)
            array.append(itemJson(1));
        return array;
    }

    static QJsonArray assets(const QString& path, qint64 byteCount)
    {
        return { QJsonObject {
            { QStringLiteral("relativePath"), path }, { QStringLiteral("byteCount"), byteCount } } };
    }
};

// Written in upper case; the test of the limits also opens a history with the lower-case form.
const QString kUuid = QStringLiteral("0B7E1C52-4F7A-4C3E-9D0A-2B6F5E8C1A37");

} // namespace

TEST_F(ClipStoreFiles, AFreshFolderOpensEmptyAndTheFirstCommitWritesSortedCompactJson)
{
    ClipStore& s = store();
    EXPECT_TRUE(s.records().empty());
    EXPECT_FALSE(QFile::exists(s.manifestPath()));
    // Folders are for the owner alone from the start, because clips can hold private text.
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(s.blobsPath()), 0700);
    EXPECT_EQ(modeOf(s.assetsPath()), 0700);

    // There is nothing to prune, but the call commits all the same, and that creates the history
    // file.
    s.enforceRetention(baseTime());
    // Keys are sorted and no spaces or newline are written, so the same history gives the same
    // bytes.
    EXPECT_EQ(readFile(s.manifestPath()), QByteArray(R"({"records":[],"version":1})"));
    EXPECT_EQ(modeOf(s.manifestPath()), 0600);

    const auto record = s.capture(
        textSnapshot(QStringLiteral("hello"), baseTime(), QStringLiteral("org.kde.kate")), baseTime());
    ASSERT_TRUE(record);
    const QByteArray json = readFile(s.manifestPath());
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_FALSE(json.contains(": "));
    // These are keys of the record in sorted order. `version` ends the list because it belongs to
    // the outer object, where it sorts after `records` and so follows the whole record.
    const QList<QByteArray> keyOrder { "\"createdAt\"", "\"fingerprint\"", "\"id\"", "\"isPinned\"",
        "\"isSaved\"", "\"items\"", "\"kind\"", "\"lastCopiedAt\"", "\"preview\"", "\"sourceBundleID\"",
        "\"version\"" };
    qsizetype at = 0;
    for (const QByteArray& key : keyOrder) {
        const qsizetype next = json.indexOf(key, at);
        // Each search starts at the previous hit, so a key that is missing or stands too early
        // gives -1 and fails, even for the first key, where `at - 1` is -1 too.
        EXPECT_GT(next, at - 1) << key.constData();
        at = next;
    }
    const QString blob = s.blobsPath() + QLatin1Char('/') + ClipDigest::of("hello");
    EXPECT_EQ(readFile(blob), QByteArray("hello"));
    EXPECT_EQ(modeOf(blob), 0600);
}

TEST_F(ClipStoreFiles, ExistingFoldersAreTightened)
{
    // The folders are made before the store first opens, with modes 0705 and 0750, so opening has
    // to correct folders it did not create.
    QDir().mkpath(folder() + QStringLiteral("/blobs"));
    QFile::setPermissions(folder(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(folder() + QStringLiteral("/blobs"),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);
    open();
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(folder() + QStringLiteral("/blobs")), 0700);
}

TEST_F(ClipStoreFiles, DamagedOrNewerHistoriesAreRefusedAndLeftUntouched)
{
    // Has the form of a blob's name, but no history below refers to it. A commit would delete it
    // as an orphan, so its survival shows that the refusal came before any cleanup.
    const QString longId = QString(64, QLatin1Char('c'));
    struct Case {
        const char* name;
        QByteArray manifest;
        ClipStoreError expected;
    };
    const auto with = [this](const std::function<void(QJsonObject&)>& edit) { return manifestWith(edit); };
    // The returned function keeps the key as a plain pointer, which stays valid because the
    // callers pass string literals.
    const auto set = [](const char* key, QJsonValue value) {
        return [key, value](QJsonObject& record) { record.insert(QLatin1String(key), value); };
    };
    // Each case built on the valid record breaks one rule, so the refusal can be put down to that
    // rule. A newer version has its own error, which tells a history written by a later format
    // from a damaged one.
    const std::vector<Case> cases {
        { "newer version", manifestWith([](QJsonObject&) {}, 2), ClipStoreError::unsupportedVersion },
        { "not json", "{\"records\": [", ClipStoreError::corruptStore },
        { "no records", R"({"version":1})", ClipStoreError::corruptStore },
        { "no version", R"({"records":[]})", ClipStoreError::corruptStore },
        { "kind video", with(set("kind", QStringLiteral("video"))), ClipStoreError::corruptStore },
        { "upper-case fingerprint", with(set("fingerprint", QString(64, QLatin1Char('A')))),
            ClipStoreError::corruptStore },
        { "63-character fingerprint", with(set("fingerprint", QString(63, QLatin1Char('a')))),
            ClipStoreError::corruptStore },
        { "65-character digest",
            with(set("items", QJsonArray { itemJson(1, kUtf8, QString(65, QLatin1Char('b'))) })),
            ClipStoreError::corruptStore },
        { "no items", with(set("items", QJsonArray {})), ClipStoreError::corruptStore },
        { "129 items", with(set("items", items(129))), ClipStoreError::corruptStore },
        { "item without representations",
            with(set("items",
                QJsonArray { QJsonObject { { QStringLiteral("representations"), QJsonArray {} } } })),
            ClipStoreError::corruptStore },
        { "unsupported type", with(set("items", QJsonArray { itemJson(1, QStringLiteral("text/plain")) })),
            ClipStoreError::corruptStore },
        { "negative byte count", with(set("items", QJsonArray { itemJson(-1) })),
            ClipStoreError::corruptStore },
        { "asset dot", with(set("managedAssets", assets(kUuid + QStringLiteral("/."), 1))),
            ClipStoreError::corruptStore },
        { "asset dot dot", with(set("managedAssets", assets(kUuid + QStringLiteral("/.."), 1))),
            ClipStoreError::corruptStore },
        { "asset without name", with(set("managedAssets", assets(kUuid + QStringLiteral("/"), 1))),
            ClipStoreError::corruptStore },
        { "asset folder not a uuid", with(set("managedAssets", assets(QStringLiteral("photos/a.png"), 1))),
            ClipStoreError::corruptStore },
        { "asset of three parts", with(set("managedAssets", assets(kUuid + QStringLiteral("/a/b"), 1))),
            ClipStoreError::corruptStore },
        { "asset too large", with(set("managedAssets", assets(kUuid + QStringLiteral("/a"), 33554433))),
            ClipStoreError::corruptStore },
    };
    const QString blob = folder() + QStringLiteral("/blobs/") + longId;
    for (const Case& c : cases) {
        // The store is closed first because the blob is put back for each case, while nothing
        // holds the folder.
        close();
        QDir().mkpath(folder() + QStringLiteral("/blobs"));
        writeFile(blob, "unreferenced");
        EXPECT_EQ(openWith(c.manifest), c.expected) << c.name;
        // The file must stay byte for byte the same, so that it can still be repaired or read by a
        // newer version.
        EXPECT_EQ(readFile(folder() + QStringLiteral("/history.json")), c.manifest) << c.name;
        EXPECT_TRUE(QFile::exists(blob)) << c.name;
    }
}

TEST_F(ClipStoreFiles, LimitsThatAreJustInsideOpen)
{
    // 128 items are the most a record may have; the refused case above has 129.
    EXPECT_EQ(openWith(manifestWith([](QJsonObject& r) { r.insert(QStringLiteral("items"), items(128)); })),
        std::nullopt);
    // An asset may be 33554432 bytes, that is 32 x 1024 x 1024; one byte more is refused above.
    // The folder's uuid may be in lower case.
    EXPECT_EQ(openWith(manifestWith([](QJsonObject& r) {
        r.insert(
            QStringLiteral("managedAssets"), assets(kUuid.toLower() + QStringLiteral("/a.txt"), 33554432));
    })),
        std::nullopt);
    // The record is listed although its asset file was never created, so opening does not look for
    // the file.
    EXPECT_EQ(store().records().size(), 1u);
}

TEST_F(ClipStoreFiles, DuplicateIdsAreRefused)
{
    QJsonObject manifest = QJsonDocument::fromJson(manifestWith([](QJsonObject&) {})).object();
    QJsonArray records = manifest.value(QStringLiteral("records")).toArray();
    QJsonObject twin = records.at(0).toObject();
    // The twin gets a fingerprint of its own, leaving the repeated id as the only reason to refuse
    // the history.
    twin.insert(QStringLiteral("fingerprint"), QString(64, QLatin1Char('d')));
    records.append(twin);
    manifest.insert(QStringLiteral("records"), records);
    EXPECT_EQ(openWith(QJsonDocument(manifest).toJson()), ClipStoreError::corruptStore);
}

TEST_F(ClipStoreFiles, CommitRemovesOnlyUnreferencedBlobsAndAssetFolders)
{
    ClipStore& s = store();
    ASSERT_TRUE(s.capture(textSnapshot(QStringLiteral("kept")), baseTime()));
    const QString blobs = s.blobsPath() + QLatin1Char('/');
    const QString assets = s.assetsPath() + QLatin1Char('/');
    const QString orphanUuid = QStringLiteral("1e2d3c4b-5a69-4788-9a0b-1c2d3e4f5a6b");
    // A file counts as a blob if its name is exactly 64 lower-case hex characters. This one
    // qualifies and has no record, so it goes; the next three miss the pattern in case, length or
    // form, and stay.
    writeFile(blobs + QString(64, QLatin1Char('e')), "orphan");
    writeFile(blobs + QString(64, QLatin1Char('E')), "upper-case: not ours");
    writeFile(blobs + QString(63, QLatin1Char('e')), "short: not ours");
    writeFile(blobs + QStringLiteral("notes.txt"), "not ours");
    // The folder inside makes sure that an orphan is removed with its contents, since a plain
    // removal fails on a folder that is not empty.
    QDir().mkpath(assets + orphanUuid + QStringLiteral("/sub"));
    // A staging folder is what an unfinished asset copy would leave, and it is cleared like an
    // orphan.
    QDir().mkpath(assets + QStringLiteral(".staging-") + orphanUuid.toUpper());
    QDir().mkpath(assets + QStringLiteral("keep-me"));
    const QString linkUuid = QStringLiteral("2e2d3c4b-5a69-4788-9a0b-1c2d3e4f5a6b");
    // The link has the name of an orphaned asset folder but is not a folder itself, so both the
    // link and its target must survive.
    ASSERT_TRUE(QFile::link(assets + QStringLiteral("keep-me"), assets + linkUuid));

    s.deleteRecord(QUuid::createUuid()); // an unknown id still commits and cleans up

    EXPECT_EQ(entries(s.blobsPath()),
        (QStringList { ClipDigest::of("kept"), QString(64, QLatin1Char('E')), QString(63, QLatin1Char('e')),
            QStringLiteral("notes.txt") }));
    EXPECT_EQ(entries(s.assetsPath()), (QStringList { linkUuid, QStringLiteral("keep-me") }));
    EXPECT_EQ(s.records().size(), 1u);
}

TEST_F(ClipStoreFiles, ASecondOpenerIsRefusedAndChangesNothing)
{
    ClipStore& first = store();
    ASSERT_TRUE(first.capture(textSnapshot(QStringLiteral("mine")), baseTime()));
    const QByteArray before = readFile(first.manifestPath());
    // The mode becomes 0750 so that a change shows: an opener that tightened the folder before
    // taking the lock would turn it into 0700, although it is then refused.
    QFile::setPermissions(folder(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup);

    try {
        ClipStore second(folder(), roomy());
        FAIL() << "a second store opened the same history";
    } catch (const ClipStoreFailure& failure) {
        EXPECT_EQ(failure.error(), ClipStoreError::storeInUse);
        EXPECT_EQ(failure.message(),
            QStringLiteral("Another copy of Stashwell is using this history. Quit it and try again."));
    }
    EXPECT_EQ(readFile(first.manifestPath()), before);
    EXPECT_EQ(modeOf(folder()), 0750);

    // Once the first copy closes, the history can be opened again.
    close();
    // The record is still there, so the refused opener neither damaged the history nor kept the
    // lock.
    EXPECT_EQ(reopen().records().size(), 1u);
}

TEST_F(ClipStoreFiles, AFailedManifestWriteLeavesMemoryAndDiskAsTheyWere)
{
    ClipStore& s = store();
    ASSERT_TRUE(s.capture(textSnapshot(QStringLiteral("old")), baseTime()));
    const auto before = s.records();
    const QByteArray file = readFile(s.manifestPath());
    // Writes of blobs still succeed, so the capture gets as far as its last step, the history
    // file, before it fails.
    failWhen = [](const QString& path) { return path.endsWith(QStringLiteral("history.json")); };

    try {
        s.capture(textSnapshot(QStringLiteral("new"), later(1)), later(1));
        FAIL() << "the capture claimed success";
    } catch (const ClipStoreFailure& failure) {
        // A failure of the system has no store error code, just the message, so callers must be
        // ready for an empty `error()`.
        EXPECT_FALSE(failure.error());
        EXPECT_EQ(failure.message(), QStringLiteral("No space left on device"));
    }
    // The other edits end in the same write of the history, so each must undo its change in memory
    // when that fails.
    EXPECT_THROW(s.setSaved(true, before[0].id), ClipStoreFailure);
    EXPECT_THROW(s.deleteRecord(before[0].id), ClipStoreFailure);
    EXPECT_THROW(s.clear(true), ClipStoreFailure);
    EXPECT_THROW(s.updateConfiguration(ClipStoreConfiguration(1, 0, 1, 1, {}), later(1)), ClipStoreFailure);

    // Five operations have failed by now; had any of them left a partial change, one of these
    // comparisons would show it.
    EXPECT_EQ(s.records(), before);
    EXPECT_EQ(s.configuration(), roomy());
    EXPECT_EQ(readFile(s.manifestPath()), file);
    // The new text's blob was written before the commit failed, and is gone again.
    EXPECT_EQ(entries(s.blobsPath()), QStringList { ClipDigest::of("old") });
}

TEST_F(ClipStoreFiles, AFailedBlobWriteRemovesOnlyTheBlobsThisCallWrote)
{
    ClipStore& s = store();
    ASSERT_TRUE(s.capture(textSnapshot(QStringLiteral("shared")), baseTime()));
    const auto before = s.records();
    // The name of a blob is known from its content beforehand, so the failure can be aimed at the
    // png alone.
    const QString failing = ClipDigest::of("png bytes");
    failWhen = [failing](const QString& path) { return path.endsWith(failing); };

    // The item's representations are written in type order: the html first, the png second.
    const ClipSnapshot two = snapshot({ item({ { QStringLiteral("public.html"), "<b>x</b>" },
                                          { kPng, "png bytes" }, { kUtf8, "shared" } }) },
        later(1));
    EXPECT_THROW(s.capture(two, later(1)), ClipStoreFailure);
    EXPECT_EQ(s.records(), before);
    // The html blob was written by this call and is removed again. `shared` also belongs to the
    // new snapshot, but an earlier record needs it, so undoing the call must not delete it.
    EXPECT_EQ(entries(s.blobsPath()), QStringList { ClipDigest::of("shared") });
}

TEST_F(ClipStoreFiles, AReloadAfterEveryKindOfEditGivesTheSameHistory)
{
    // Room for three unprotected records, so that the captures further down run into the count
    // limit.
    open(ClipStoreConfiguration(3, 7, 33554432, 262144000, {}));
    // Reopening ends the store and reads everything back from disk. It also invalidates `s`, which
    // is why the pointer is fetched again after each check.
    const auto expectSameAfterReload = [this](const char* step) {
        // This has to be a copy, since the store that owns the list is gone by the time of the
        // comparison.
        const auto before = store().records();
        EXPECT_EQ(reopen().records(), before) << step;
    };
    ClipStore* s = &store();
    const auto a = s->capture(
        textSnapshot(QStringLiteral("alpha"), baseTime(), QStringLiteral("org.kde.kate")), baseTime());
    s->capture(
        snapshot({ item({ { kPng, "png" }, { kUtf8, "caption" } }), item({ { kFileURL, "file:///tmp/x" } }) },
            later(10)),
        later(10));
    expectSameAfterReload("capture");
    s = &store();
    // The same text from another application changes the record's time, source and place in the
    // list, and all of that must reach the disk.
    s->capture(
        textSnapshot(QStringLiteral("alpha"), later(20), QStringLiteral("org.gnome.gedit")), later(20));
    expectSameAfterReload("copy again");
    s = &store();
    s->setSaved(true, a->id);
    expectSameAfterReload("save");
    s = &store();
    s->setPinned(true, a->id);
    expectSameAfterReload("pin");
    s = &store();
    // Together with the png clip these make four unprotected records, one too many, so the png
    // clip is dropped; `alpha` is saved and pinned and does not count.
    s->capture(textSnapshot(QStringLiteral("beta"), later(30)), later(30));
    s->capture(textSnapshot(QStringLiteral("gamma"), later(40)), later(40));
    s->capture(textSnapshot(QStringLiteral("delta"), later(50)), later(50));
    expectSameAfterReload("prune by count");
    s = &store();
    // Two days later with a limit of one day, the three unprotected clips expire and `alpha` is
    // left alone.
    s->updateConfiguration(ClipStoreConfiguration(3, 1, 33554432, 262144000, {}), later(2 * 86400));
    expectSameAfterReload("retention");
    s = &store();
    // Protection holds against pruning, not against deletion by id.
    s->deleteRecord(a->id);
    expectSameAfterReload("delete");
    s = &store();
    s->clear(false);
    expectSameAfterReload("clear");
    EXPECT_TRUE(store().records().empty());
}

TEST_F(ClipStoreFiles, AnotherRunningCopyHoldsTheHistoryUntilItEndsEvenByACrash)
{
    // A real second process is needed here, because a crash has to be shown without ending the
    // test itself.
    QProcess peer;
    peer.start(TestSupport::siblingProgram(QStringLiteral("clip_store_peer")), { folder() });
    ASSERT_TRUE(peer.waitForStarted());
    // Waiting also ends when the peer exits, so a peer that fails to start up is reported at once
    // and not after 30 seconds.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return peer.canReadLine() || peer.state() != QProcess::Running; }, std::chrono::seconds(30)));
    ASSERT_EQ(peer.readLine().trimmed(), QByteArray("open"));

    EXPECT_EQ(errorOf([&] { open(); }), ClipStoreError::storeInUse);
    // Neither the peer's opening nor the refused one wrote a history: the file first appears with
    // a commit.
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/history.json")));

    // A copy that dies without closing anything releases the history with it.
    peer.kill();
    // The lock is certain to be gone only after the process has ended, so the next opening has to
    // wait for that.
    ASSERT_TRUE(peer.waitForFinished());
    EXPECT_EQ(errorOf([&] { open(); }), std::nullopt);

    // And now the peer is the one refused.
    QProcess second;
    // The store opened just above is still held by this process, so this peer reports the refusal
    // on its output and exits with 1.
    second.start(TestSupport::siblingProgram(QStringLiteral("clip_store_peer")), { folder() });
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(
        second.readAllStandardOutput().startsWith("Another copy of Stashwell is using this history."));
}

TEST_F(ClipStoreFiles, PayloadsFoundWithoutAHistoryAreKeptAsideAndComeBackWithIt)
{
    // A history with a text clip and a file clip whose copy lives under "Assets".
    TestSupport::TempDir sources;
    const QString source = sources.file(QStringLiteral("report.txt"));
    writeFile(source, "quarterly numbers");
    ClipStore& s = store();
    ASSERT_TRUE(s.capture(textSnapshot(QStringLiteral("first")), baseTime()));
    const auto file = s.capture(
        snapshot({ item({ { kFileURL, QUrl::fromLocalFile(source).toEncoded() } }) }, later(1)), later(1));
    ASSERT_TRUE(file);
    // Copies the file into the assets folder, so from here on the record has a payload outside the
    // blobs.
    s.saveAsset(file->id, later(2));
    // The records and the two listings are taken while the store is open; they are the reference
    // for the checks below.
    const auto records = s.records();
    const QStringList blobs = entries(s.blobsPath());
    const QStringList assets = entries(s.assetsPath());
    ASSERT_EQ(assets.size(), 1);
    close();

    // The user moves the history aside (a damaged one, say); a link to nowhere is no history
    // either, and is refused as it is.
    const QString manifest = folder() + QStringLiteral("/history.json");
    const QString aside = folder() + QStringLiteral("/history.json.aside");
    ASSERT_TRUE(QFile::rename(manifest, aside));
    // `QFile::exists` follows links and answers false for this one, so a plain test for the file
    // would take the history for absent and move the payloads away.
    ASSERT_TRUE(QFile::link(folder() + QStringLiteral("/nowhere.json"), manifest));
    try {
        open();
        ADD_FAILURE() << "a history that is a link to nowhere was taken for none";
    } catch (const ClipStoreFailure& failure) {
        EXPECT_TRUE(failure.message().contains(manifest)) << failure.what();
    }
    // The refusal comes before anything is moved: the link is still in place and the blobs are
    // where they were.
    EXPECT_TRUE(QFileInfo(manifest).isSymLink());
    EXPECT_EQ(entries(folder() + QStringLiteral("/blobs")), blobs);
    ASSERT_TRUE(QFile::remove(manifest));

    // Opened without a history: the payloads move, untouched, into one dated folder, and the
    // commits that follow leave them there.
    ClipStore& empty = reopen();
    const auto recovered = empty.recoveredFolder();
    ASSERT_TRUE(recovered);
    EXPECT_EQ(QFileInfo(*recovered).path(), folder());
    EXPECT_TRUE(QFileInfo(*recovered).fileName().startsWith(QStringLiteral("recovered-")));
    EXPECT_EQ(modeOf(*recovered), 0700);
    // Both this capture and the retention call commit, and a commit deletes unreferenced blobs.
    // The old payloads would be lost here if they had stayed in `blobs`.
    ASSERT_TRUE(empty.capture(textSnapshot(QStringLiteral("new start"), later(5)), later(5)));
    empty.enforceRetention(later(6));
    EXPECT_EQ(entries(*recovered + QStringLiteral("/blobs")), blobs);
    EXPECT_EQ(entries(*recovered + QStringLiteral("/Assets")), assets);
    EXPECT_EQ(entries(empty.blobsPath()), QStringList { ClipDigest::of("new start") });
    close();

    // Nothing more to keep at the next start.
    EXPECT_FALSE(reopen().recoveredFolder());
    close();

    // The good history and the kept files back: every record's payload is there.
    ASSERT_TRUE(QFile::remove(manifest));
    ASSERT_TRUE(QFile::rename(aside, manifest));
    ASSERT_TRUE(QDir(folder() + QStringLiteral("/blobs")).removeRecursively());
    ASSERT_TRUE(QDir(folder() + QStringLiteral("/Assets")).removeRecursively());
    ASSERT_TRUE(QDir().rename(*recovered + QStringLiteral("/blobs"), folder() + QStringLiteral("/blobs")));
    ASSERT_TRUE(QDir().rename(*recovered + QStringLiteral("/Assets"), folder() + QStringLiteral("/Assets")));
    ClipStore& restored = reopen();
    EXPECT_FALSE(restored.recoveredFolder());
    ASSERT_EQ(restored.records().size(), records.size());
    for (const ClipRecord& record : restored.records()) {
        // Loading reads the blobs and checks them against their digests, so a missing or altered
        // payload would throw here.
        const ClipSnapshot snapshot = restored.loadSnapshot(record.id);
        EXPECT_EQ(snapshot.items.size(), record.items.size());
    }
    for (const ClipRecord& record : restored.records()) {
        // The text clip has no assets, so an empty list stands in for the missing value. The
        // temporary lives as long as the loop does.
        for (const ClipManagedAsset& asset : record.managedAssets.value_or(std::vector<ClipManagedAsset> {}))
            EXPECT_EQ(readFile(restored.assetsPath() + QLatin1Char('/') + asset.relativePath),
                QByteArray("quarterly numbers"));
    }
}

TEST_F(ClipStoreFiles, AFolderOfTheStoreThatIsALinkIsRefusedAndWhatItPointsAtIsLeftAlone)
{
    TestSupport::TempDir elsewhere;
    // The name fits the pattern of an unreferenced blob, so a cleanup that went through the link
    // would delete this file.
    const QString orphan = elsewhere.file(QString(64, QLatin1Char('d')));
    writeFile(orphan, "someone else's file named like a blob");
    // With 0750, tightening the store's folders through the link would show as 0700.
    ASSERT_TRUE(QFile::setPermissions(elsewhere.path(),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    for (const QString& name : { QStringLiteral("blobs"), QStringLiteral("Assets") }) {
        SCOPED_TRACE(name.toStdString());
        close();
        // This removes the link left by the previous round but does not follow it, so the folder
        // elsewhere keeps its file.
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        // The history is valid and empty, which leaves the link as the only reason for a refusal.
        writeFile(folder() + QStringLiteral("/history.json"), R"({"records":[],"version":1})");
        ASSERT_TRUE(QFile::link(elsewhere.path(), folder() + QLatin1Char('/') + name));
        try {
            open();
            ADD_FAILURE() << "a linked folder was taken as the store's own";
        } catch (const ClipStoreFailure& failure) {
            // The message has to name the path, so that the user can find the link and remove it.
            EXPECT_TRUE(failure.message().contains(folder() + QLatin1Char('/') + name)) << failure.what();
        }
        EXPECT_TRUE(QFile::exists(orphan));
        EXPECT_EQ(modeOf(elsewhere.path()), 0750);
    }
}

TEST_F(ClipStoreFiles, TemporariesOfWritesCutShortAreRemovedAtOpening)
{
    // A kill during the atomic write of the history or of a blob leaves its temporary; up to the
    // clip limit each, they would pile up with every such kill.
    const QString blobs = folder() + QStringLiteral("/blobs/");
    QDir().mkpath(blobs);
    const QString digest = QString(64, QLatin1Char('c'));
    // A temporary is named after its target: a dot, the target's name, another dot and six
    // characters.
    writeFile(folder() + QStringLiteral("/.history.json.Ab12Cd"), "{\"records\":[");
    writeFile(blobs + QLatin1Char('.') + digest + QStringLiteral(".Xy34Zw"), "half a payl");
    // The form is the same, but `notes` is no digest, so this file cannot come from a blob write
    // and is kept. The `.settings` file is spared likewise, as its target is not the history.
    writeFile(blobs + QStringLiteral(".notes.Xy34Zw"), "not ours");
    writeFile(folder() + QStringLiteral("/.settings.Ab12Cd"), "not ours either");
    // No history exists here, yet what is left in `blobs` stays in place: a leftover temporary or
    // a foreign file is not a payload to set aside.
    open();
    EXPECT_FALSE(QFile::exists(folder() + QStringLiteral("/.history.json.Ab12Cd")));
    EXPECT_FALSE(QFile::exists(blobs + QLatin1Char('.') + digest + QStringLiteral(".Xy34Zw")));
    EXPECT_TRUE(QFile::exists(blobs + QStringLiteral(".notes.Xy34Zw")));
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/.settings.Ab12Cd")));
}
