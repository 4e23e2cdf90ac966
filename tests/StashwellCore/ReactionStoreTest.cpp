/*
 * Tests the store that keeps recent emoji, pinned emoji and recent GIFs in one JSON document, both
 * when it is opened directly and when the document is read on a thread of its own. A typical test
 * writes a document, opens a store on it, makes changes through the store, then compares the
 * lists, the signals and the bytes on disk. Calls that change something answer an optional error,
 * so std::nullopt means success. For the threaded case ReadGate holds the read back, which lets a
 * test make changes at a known moment between opening and loading.
 */
#include "StashwellCore/ReactionStore.h"

#include "Platform/PrivateFiles.h"
#include "StashwellCore/ReactionJson.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <future>
#include <sys/stat.h>

namespace {

// Answers the permission bits alone, without the file type that st_mode also carries. A path that
// cannot be examined gives -1, which matches no mode a test expects.
int modeOf(const QString& path)
{
    struct stat st { };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 0777;
}

// Everything but the provider follows from the id, so two calls with the same arguments compare
// equal, and two with the same id can differ in provider alone.
ReactionGIF gif(const QString& id, const QString& provider = QStringLiteral("KLIPY"))
{
    return ReactionGIF { id, QStringLiteral("slug-") + id, QStringLiteral("GIF"),
        QUrl(QStringLiteral("https://static.klipy.com/%1/xs.gif").arg(id)),
        QUrl(QStringLiteral("https://static.klipy.com/%1/hd.gif").arg(id)), 320, 200, provider };
}

ReactionEmoji emoji(const QString& glyph)
{
    return ReactionEmoji(glyph, QStringLiteral("name of ") + glyph);
}

// Numbered from zero: glyphs(3) is g0, g1, g2. The numbers let a test see which end of a list was
// cut.
QStringList glyphs(int count, const QString& prefix = QStringLiteral("g"))
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(prefix + QString::number(i));
    return result;
}

// Bytes of a document as the store expects it. The lists go in exactly as given, repeats and
// excess included, and another version can be set to make it unusable.
QByteArray document(const QStringList& recent, const QStringList& favorites,
    const QList<ReactionGIF>& gifs = {}, int version = 1)
{
    QJsonArray gifArray;
    for (const ReactionGIF& g : gifs)
        gifArray.append(g.toJson());
    return ReactionJson::write(QJsonObject {
        { QStringLiteral("version"), version },
        { QStringLiteral("recentEmojiIDs"), QJsonArray::fromStringList(recent) },
        { QStringLiteral("favoriteEmojiIDs"), QJsonArray::fromStringList(favorites) },
        { QStringLiteral("recentGIFs"), gifArray },
    });
}

// Opens a store that is expected to open. On failure it reports the message and answers null, so
// callers assert on the pointer before using it.
std::unique_ptr<ReactionStore> openStore(const QString& path)
{
    auto result = ReactionStore::open(path);
    if (!result.ok()) {
        ADD_FAILURE() << result.failure().message().toStdString();
        return nullptr;
    }
    return std::move(result).value();
}

// The file is closed, and so flushed, when this returns; a store opened afterwards sees all the
// bytes. A failed assertion leaves only this helper, not the calling test.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(ReactionStore, StartsEmptyWithoutADocumentAndWritesItPrivatelyOnTheFirstChange)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Stashwell/reactions.json"));
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->recentEmojiIDs().isEmpty());
    EXPECT_TRUE(store->favoriteEmojiIDs().isEmpty());
    EXPECT_TRUE(store->recentGIFs().isEmpty());
    // Opening alone creates no file.
    EXPECT_FALSE(QFileInfo::exists(path));

    ASSERT_EQ(store->recordEmoji(emoji(QStringLiteral("😀"))), std::nullopt);
    ASSERT_EQ(store->recordGIF(gif(QStringLiteral("1"))), std::nullopt);
    // The folder did not exist either, so the store made both, open to their owner only.
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(dir.file(QStringLiteral("Stashwell"))), 0700);

    const QByteArray bytes = Platform::readWholeFile(path, 1 << 30).value_or(QByteArray());
    // The document is compact JSON on one line, with slashes escaped. QJsonDocument would read
    // other spellings too, so the raw bytes are checked before parsing.
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.contains(R"(https:\/\/static.klipy.com)"));
    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(root.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_EQ(root.value(QStringLiteral("recentEmojiIDs")).toArray().first().toString(), QStringLiteral("😀"));

    auto reopened = openStore(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->recentEmojiIDs(), QStringList { QStringLiteral("😀") });
    EXPECT_EQ(reopened->recentGIFs(), QList<ReactionGIF> { gif(QStringLiteral("1")) });
}

TEST(ReactionStore, UnusableDocumentsFailAsCorruptAndStayUntouched)
{
    const QByteArray valid = document({ QStringLiteral("a") }, {});
    QByteArray oversized = valid;
    // JSON allows trailing spaces, so the document stays well formed and only its size, one byte
    // over the limit, is wrong.
    oversized.append(QByteArray(ReactionStore::maximumDocumentBytes + 1 - valid.size(), ' '));
    QJsonObject withoutGIFs = QJsonDocument::fromJson(valid).object();
    withoutGIFs.remove(QStringLiteral("recentGIFs"));
    QJsonObject badGIF = QJsonDocument::fromJson(document({}, {}, { gif(QStringLiteral("1")) })).object();
    // Qt's JSON values are copies: the shortened GIF has to be put back into the array, and the
    // array into the object, for the removal to count.
    QJsonArray gifs = badGIF.value(QStringLiteral("recentGIFs")).toArray();
    QJsonObject first = gifs.first().toObject();
    first.remove(QStringLiteral("provider"));
    gifs.replace(0, first);
    badGIF.insert(QStringLiteral("recentGIFs"), gifs);

    const std::vector<std::pair<const char*, QByteArray>> cases {
        { "empty file", QByteArray() },
        { "malformed", QByteArray("{\"version\":1,") },
        { "version 2", document({}, {}, {}, 2) },
        { "no recentGIFs", QJsonDocument(withoutGIFs).toJson() },
        { "glyph not a string",
            QByteArray(R"({"version":1,"recentEmojiIDs":[1],"favoriteEmojiIDs":[],"recentGIFs":[]})") },
        { "GIF without provider", QJsonDocument(badGIF).toJson() },
        { "2,000,001 bytes", oversized },
    };
    for (const auto& [label, bytes] : cases) {
        TestSupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("reactions.json"));
        write(path, bytes);
        const auto result = ReactionStore::open(path);
        ASSERT_FALSE(result.ok()) << label;
        EXPECT_EQ(result.failure().reactionError(), ReactionError::corruptStore()) << label;
        // A refused document is left for the user byte for byte, not replaced by an empty one.
        EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), bytes) << label;
    }

    // A folder where the document should be is refused in the same way as unusable content.
    TestSupport::TempDir dir;
    const auto folder = ReactionStore::open(dir.path());
    ASSERT_FALSE(folder.ok());
    EXPECT_EQ(folder.failure().reactionError(), ReactionError::corruptStore());
}

TEST(ReactionStore, ReadsADocumentOfExactlyTheLimit)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("reactions.json"));
    QByteArray bytes = document({ QStringLiteral("a") }, {});
    // Filled with spaces to the limit itself; one more byte is refused in the test above.
    bytes.append(QByteArray(ReactionStore::maximumDocumentBytes - bytes.size(), ' '));
    ASSERT_EQ(bytes.size(), ReactionStore::maximumDocumentBytes);
    write(path, bytes);
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->recentEmojiIDs(), QStringList { QStringLiteral("a") });
}

TEST(ReactionStore, LoadingDropsRepeatsAndCutsToTheLimits)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("reactions.json"));
    // With the repeat there are 41 entries, 40 of them distinct, and the first 36 stay. Repeats
    // must go before the cut: cutting first would keep g0 twice and leave only 35 glyphs.
    QStringList recent = glyphs(40);
    recent.insert(1, QStringLiteral("g0"));
    // "é" composed and decomposed are the same glyph.
    QStringList favorites { QStringLiteral("\u00e9"), QStringLiteral("e\u0301"), QStringLiteral("x") };
    // That makes 133 entries and 132 distinct glyphs, of which 120 are kept. Of the two spellings
    // of é the first one stays.
    favorites.append(glyphs(130, QStringLiteral("f")));
    // A GIF is told apart by id and provider together, so only the third of these is a repeat.
    // With ids 2 to 29 there are 30 distinct GIFs, cut to 24.
    QList<ReactionGIF> gifs { gif(QStringLiteral("1")), gif(QStringLiteral("1"), QStringLiteral("Other")),
        gif(QStringLiteral("1")) };
    for (int i = 2; i < 30; ++i)
        gifs.append(gif(QString::number(i)));
    const QByteArray bytes = document(recent, favorites, gifs);
    write(path, bytes);

    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->recentEmojiIDs(), glyphs(36));
    ASSERT_EQ(store->favoriteEmojiIDs().size(), 120);
    EXPECT_EQ(store->favoriteEmojiIDs().mid(0, 3),
        (QStringList { QStringLiteral("\u00e9"), QStringLiteral("x"), QStringLiteral("f0") }));
    ASSERT_EQ(store->recentGIFs().size(), 24);
    EXPECT_EQ(store->recentGIFs().at(1).provider, QStringLiteral("Other"));
    EXPECT_EQ(store->recentGIFs().at(2).id, QStringLiteral("2"));
    // Nothing is written back by loading.
    EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), bytes);
}

TEST(ReactionStore, RecordingMovesToTheFrontAndDropsTheOldest)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("reactions.json"));
    write(path,
        document(
            glyphs(36), {}, { gif(QStringLiteral("7")), gif(QStringLiteral("7"), QStringLiteral("Other")) }));
    auto store = openStore(path);
    ASSERT_TRUE(store);

    // The glyph is already in the full list, so it moves and nothing is dropped: g35 remains last.
    ASSERT_EQ(store->recordEmoji(emoji(QStringLiteral("g5"))), std::nullopt);
    EXPECT_EQ(store->recentEmojiIDs().size(), 36);
    EXPECT_EQ(store->recentEmojiIDs().first(), QStringLiteral("g5"));
    EXPECT_EQ(store->recentEmojiIDs().last(), QStringLiteral("g35"));

    // A glyph not yet in the list needs a place, which costs the oldest entry, g35.
    ASSERT_EQ(store->recordEmoji(emoji(QStringLiteral("new"))), std::nullopt);
    EXPECT_EQ(store->recentEmojiIDs().size(), 36);
    EXPECT_EQ(store->recentEmojiIDs().first(), QStringLiteral("new"));
    EXPECT_FALSE(store->recentEmojiIDs().contains(QStringLiteral("g35")));

    // Same id from another provider is another GIF.
    ASSERT_EQ(store->recordGIF(gif(QStringLiteral("7"), QStringLiteral("Other"))), std::nullopt);
    ASSERT_EQ(store->recentGIFs().size(), 2);
    EXPECT_EQ(store->recentGIFs().at(0).provider, QStringLiteral("Other"));
    EXPECT_EQ(store->recentGIFs().at(1).provider, QStringLiteral("KLIPY"));
    ASSERT_EQ(store->recordGIF(gif(QStringLiteral("7"))), std::nullopt);
    EXPECT_EQ(store->recentGIFs().at(0).provider, QStringLiteral("KLIPY"));
    EXPECT_EQ(store->recentGIFs().size(), 2);
}

TEST(ReactionStore, PinningStopsAt120ButStillRewritesAndAnnounces)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("reactions.json"));
    write(path, document({}, glyphs(119)));
    auto store = openStore(path);
    ASSERT_TRUE(store);

    // One place is free, and a new pin goes to the end of the list, unlike a recent glyph, which
    // goes to the front.
    ASSERT_EQ(store->toggleFavorite(emoji(QStringLiteral("new"))), std::nullopt);
    EXPECT_EQ(store->favoriteEmojiIDs().size(), 120);
    EXPECT_EQ(store->favoriteEmojiIDs().last(), QStringLiteral("new"));

    // With the file gone, its return shows that the next call wrote it. The spies start only now,
    // so they count that call alone.
    QFile::remove(path);
    QSignalSpy recentSpy(store.get(), &ReactionStore::recentEmojiIDsChanged);
    QSignalSpy favoriteSpy(store.get(), &ReactionStore::favoriteEmojiIDsChanged);
    QSignalSpy gifSpy(store.get(), &ReactionStore::recentGIFsChanged);
    const QStringList before = store->favoriteEmojiIDs();
    ASSERT_EQ(store->toggleFavorite(emoji(QStringLiteral("one too many"))), std::nullopt);
    EXPECT_EQ(store->favoriteEmojiIDs(), before);
    EXPECT_TRUE(QFileInfo::exists(path));
    // A change announces all three lists, whichever of them it concerned.
    EXPECT_EQ(recentSpy.count(), 1);
    EXPECT_EQ(favoriteSpy.count(), 1);
    EXPECT_EQ(gifSpy.count(), 1);

    // Unpinning works on a full list, since the limit stands only in the way of adding.
    ASSERT_EQ(store->toggleFavorite(emoji(QStringLiteral("g3"))), std::nullopt);
    EXPECT_FALSE(store->favoriteEmojiIDs().contains(QStringLiteral("g3")));
}

TEST(ReactionStore, MovingAPinnedGlyphClampsTheTargetIndex)
{
    struct Case {
        QString glyph;
        int to;
        QStringList expected;
    };
    // The target is the index in the finished list. A to 1 takes A out, leaving B, C, and puts it
    // back at 1: B, A, C. For B to 5, two glyphs are left, so the index becomes 2 and B lands
    // last; -3 becomes 0.
    const std::vector<Case> cases {
        { QStringLiteral("A"), 1, { "B", "A", "C" } },
        { QStringLiteral("B"), 0, { "B", "A", "C" } },
        { QStringLiteral("B"), 5, { "A", "C", "B" } },
        { QStringLiteral("B"), -3, { "B", "A", "C" } },
        { QStringLiteral("C"), 2, { "A", "B", "C" } },
    };
    for (const Case& c : cases) {
        TestSupport::TempDir dir;
        const QString path = dir.file(QStringLiteral("reactions.json"));
        write(path, document({}, { "A", "B", "C" }));
        auto store = openStore(path);
        ASSERT_TRUE(store);
        ASSERT_EQ(store->moveFavorite(c.glyph, c.to), std::nullopt);
        EXPECT_EQ(store->favoriteEmojiIDs(), c.expected) << c.glyph.toStdString() << " to " << c.to;
    }

    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("reactions.json"));
    const QByteArray bytes = document({}, { "A", "B", "C" });
    write(path, bytes);
    auto store = openStore(path);
    ASSERT_TRUE(store);
    QSignalSpy spy(store.get(), &ReactionStore::favoriteEmojiIDsChanged);
    // A glyph that is not pinned is no error, but nothing is announced or written for it.
    EXPECT_EQ(store->moveFavorite(QStringLiteral("Z"), 0), std::nullopt);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), bytes);
}

TEST(ReactionStore, AFailedWriteChangesNeitherTheListsNorTheDocument)
{
    TestSupport::TempDir dir;
    // The store's folder is a plain file, so nothing can be written beneath it (this holds even
    // for root, unlike a read-only folder).
    const QString blocker = dir.file(QStringLiteral("Stashwell"));
    write(blocker, "not a folder");
    // Opening still succeeds, because a document that is not there just means an empty store. The
    // trouble shows only at the first write.
    auto store = openStore(blocker + QStringLiteral("/reactions.json"));
    ASSERT_TRUE(store);
    QSignalSpy spy(store.get(), &ReactionStore::recentEmojiIDsChanged);
    const auto error = store->recordEmoji(emoji(QStringLiteral("😀")));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    // The glyph does not stay in the list when it could not be saved, and no signal tells of it.
    EXPECT_TRUE(store->recentEmojiIDs().isEmpty());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(Platform::readWholeFile(blocker, 1 << 30), QByteArray("not a folder"));
}

namespace {

// Holds the reading thread before it reads, until released; the test sees that it got there.
struct ReadGate {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::shared_ptr<std::atomic<bool>> holding = std::make_shared<std::atomic<bool>>(false);

    std::function<void()> hold()
    {
        // The function keeps its own copies of the shared future and the flag, so it does not
        // depend on the gate object while the other thread is inside it.
        return [released = released, holding = holding] {
            *holding = true;
            released.wait();
        };
    }
};

} // namespace

TEST(ReactionStore, ADocumentReadOnItsOwnThreadKeepsWhatWasChangedMeanwhile)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("Stashwell/reactions.json"));
    // As large as the store itself writes one: every list full but one free pin.
    {
        auto writer = openStore(path);
        ASSERT_TRUE(writer);
        for (const QString& glyph : glyphs(ReactionStore::maximumRecentEmoji))
            ASSERT_EQ(writer->recordEmoji(emoji(glyph)), std::nullopt);
        for (const QString& glyph : glyphs(ReactionStore::maximumFavoriteEmoji - 1, QStringLiteral("f")))
            ASSERT_EQ(writer->toggleFavorite(emoji(glyph)), std::nullopt);
        for (int i = 0; i < ReactionStore::maximumRecentGIFs; ++i)
            ASSERT_EQ(writer->recordGIF(gif(QString::number(i))), std::nullopt);
    }
    const QByteArray bytes = Platform::readWholeFile(path, 1 << 30).value_or(QByteArray());
    // A second store that reads the document directly gives the lists to compare the merged result
    // with.
    auto before = openStore(path);
    ASSERT_TRUE(before);

    ReadGate gate;
    // The callback writes into this list by reference, so it is declared before the store and
    // outlives it.
    QStringList refusals;
    auto opened = ReactionStore::open(
        path, { [&](const QString& sentence) { refusals.append(sentence); }, gate.hold() });
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<ReactionStore> store = std::move(opened).value();
    // The read is still held, so the spy is in place before the signal can come.
    QSignalSpy loaded(store.get(), &ReactionStore::loaded);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.holding->load(); }));

    // The main thread goes on while the read is held, and the usual empty lists take changes.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    // The timer only fires if the event loop runs, so five ticks show that the held read does not
    // block this thread.
    timer.start(1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return ticks >= 5; }));
    EXPECT_TRUE(store->isLoading());
    EXPECT_TRUE(store->favoriteEmojiIDs().isEmpty());
    // "f3" is pinned in the document: the user, seeing no pins, pins it, and it stays pinned.
    ASSERT_EQ(store->toggleFavorite(emoji(QStringLiteral("f3"))), std::nullopt);
    ASSERT_EQ(store->toggleFavorite(emoji(QStringLiteral("new pin"))), std::nullopt);
    ASSERT_EQ(store->recordEmoji(emoji(QStringLiteral("g7"))), std::nullopt);
    ASSERT_EQ(store->recordGIF(gif(QStringLiteral("new"))), std::nullopt);
    EXPECT_EQ(store->recentEmojiIDs(), QStringList { QStringLiteral("g7") });
    EXPECT_EQ(store->favoriteEmojiIDs(), (QStringList { QStringLiteral("f3"), QStringLiteral("new pin") }));
    // Nothing is written before the read is done; a write now would replace the full document with
    // these few entries.
    EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), bytes);
    EXPECT_EQ(loaded.count(), 0);

    gate.release.set_value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->isLoading(); }));
    TestSupport::drainEvents();
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_TRUE(refusals.isEmpty());
    EXPECT_FALSE(store->loadError());

    // The glyph used meanwhile leads, its older entry goes, and the others keep their order, so
    // the count is unchanged.
    QStringList recent = before->recentEmojiIDs();
    recent.removeAll(QStringLiteral("g7"));
    recent.prepend(QStringLiteral("g7"));
    EXPECT_EQ(store->recentEmojiIDs(), recent);
    // f3 keeps its old place instead of moving to the end, and the new pin takes the one free
    // place.
    EXPECT_EQ(
        store->favoriteEmojiIDs(), before->favoriteEmojiIDs() + QStringList { QStringLiteral("new pin") });
    ASSERT_EQ(store->recentGIFs().size(), ReactionStore::maximumRecentGIFs);
    EXPECT_EQ(store->recentGIFs().first(), gif(QStringLiteral("new")));
    // The list was full, so the new GIF pushes out the oldest one.
    EXPECT_EQ(store->recentGIFs().mid(1), before->recentGIFs().mid(0, ReactionStore::maximumRecentGIFs - 1));
    // And so on disk.
    auto reopened = openStore(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->recentEmojiIDs(), store->recentEmojiIDs());
    EXPECT_EQ(reopened->favoriteEmojiIDs(), store->favoriteEmojiIDs());
    EXPECT_EQ(reopened->recentGIFs(), store->recentGIFs());
}

TEST(ReactionStore, ADocumentFoundUnusableOnItsOwnThreadIsSaidOnceAndNeverWritten)
{
    TestSupport::TempDir dir;
    const QString path = dir.file(QStringLiteral("reactions.json"));
    const QByteArray bytes = document({ QStringLiteral("a") }, {}, {}, 2);
    write(path, bytes);

    ReadGate gate;
    QStringList refusals;
    auto opened = ReactionStore::open(
        path, { [&](const QString& sentence) { refusals.append(sentence); }, gate.hold() });
    // The version is only found out by reading, so opening succeeds and the refusal comes later
    // through the callback and loadError.
    ASSERT_TRUE(opened.ok());
    std::unique_ptr<ReactionStore> store = std::move(opened).value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return gate.holding->load(); }));
    ASSERT_EQ(store->recordEmoji(emoji(QStringLiteral("b"))), std::nullopt);
    gate.release.set_value();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !store->isLoading(); }));

    EXPECT_EQ(store->loadError(), ReactionError::corruptStore());
    EXPECT_EQ(refusals,
        QStringList { QStringLiteral("Reactions could not open. Existing saved data was preserved.") });
    // What the user does lives on in memory; the document stays as it was.
    EXPECT_EQ(store->recentEmojiIDs(), QStringList { QStringLiteral("b") });
    // Later changes still report success, although this store no longer writes them to disk.
    ASSERT_EQ(store->toggleFavorite(emoji(QStringLiteral("c"))), std::nullopt);
    EXPECT_EQ(store->favoriteEmojiIDs(), QStringList { QStringLiteral("c") });
    TestSupport::drainEvents();
    EXPECT_EQ(refusals.size(), 1);
    EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), bytes);

    // What a look at the file tells needs no read: refused at once.
    QByteArray oversized = document({}, {});
    // The padding alone fills the limit, so the document's own bytes take it over.
    oversized.append(QByteArray(ReactionStore::maximumDocumentBytes, ' '));
    write(path, oversized);
    const auto refused = ReactionStore::open(path, ReactionStore::Reading {});
    // This refusal is the result of open itself, with no store handed out and no loading to wait
    // for.
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().reactionError(), ReactionError::corruptStore());
    EXPECT_EQ(Platform::readWholeFile(path, 1 << 30), oversized);
}
