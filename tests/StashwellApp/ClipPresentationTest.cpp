/*
 * Checks what a clip's row in the history list tells the user: its kind, text, detail line,
 * source, thumbnail and saved mark. A row comes about in two stages. The model's refresh() makes
 * it straight from the history record, then the previews worker reads the clip itself and its
 * answer is taken up on the main thread. Tests about the first stage hold the worker with a
 * QueueGate before they refresh; those that care only for the finished row call showRows(). The
 * closing tests need no model and cover the content kind names, the merging of row frames and the
 * wording of byte counts.
 */
#include "ClipModelFixture.h"
#include "Platform/MainThread.h"
#include "StashwellApp/ClipByteCountText.h"
#include "StashwellApp/ClipRowFramesKey.h"
#include "StashwellCore/ReactionModels.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <mutex>
#include <sys/stat.h>

using namespace ClipFixtures;

namespace {

// Returns the full path. EXPECT is used because gtest's ASSERT macros cannot stand in a function
// that returns a value.
QString makeFile(const TestSupport::TempDir& dir, const QString& name)
{
    QFile file(dir.file(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("contents");
    // The local QFile closes as it goes out of scope, which puts the contents on disk before a
    // caller uses the path.
    return file.fileName();
}

// The clip carries the reference JSON as its one representation, with neither plain text nor image
// bytes, so a row can learn the exact title and provider only by decoding that payload.
ClipSnapshot reaction(const QString& title)
{
    ReactionGIF gif { QStringLiteral("g1"), QStringLiteral("party-cat"), title,
        QUrl(QStringLiteral("https://static.klipy.com/p.gif")),
        QUrl(QStringLiteral("https://static.klipy.com/g.gif")), 200, 150, QStringLiteral("klipy") };
    return snapshot({ ClipItem {
        { { QStringLiteral("com.larkwen.stashwell.reaction-reference"), gif.toJsonBytes() } } } });
}

// The clip is a function of the world, not a ready value, because some cases must first install a
// program or make files in the same world that later captures the clip.
struct RowCase {
    const char* name;
    std::function<ClipSnapshot(ClipModelWorld&)> clip;
    ClipContentKind kind;
    QString text;
    bool isAvailable;
    QString detail; // empty: the byte count
    bool hasThumbnail;
    QString source;
};

} // namespace

TEST(ClipPresentation, RowsFollowTheRulesForEachKindOfRecord)
{
    const std::vector<RowCase> cases {
        { "link before code", [](auto&) { return text(QStringLiteral("http://example.com/a\n{ x }")); },
            ClipContentKind::link, QStringLiteral("http://example.com/a\n{ x }"), true, {}, false, {} },
        { "https link", [](auto&) { return text(QStringLiteral("https://larkwen.dev")); },
            ClipContentKind::link, QStringLiteral("https://larkwen.dev"), true, {}, false, {} },
        { "capital scheme is text", [](auto&) { return text(QStringLiteral("HTTPS://LARKWEN.DEV")); },
            ClipContentKind::text, QStringLiteral("HTTPS://LARKWEN.DEV"), true, {}, false, {} },
        { "one line of code is text", [](auto&) { return text(QStringLiteral("func go() { return }")); },
            ClipContentKind::text, QStringLiteral("func go() { return }"), true, {}, false, {} },
        { "two lines with func", [](auto&) { return text(QStringLiteral("func go()\nreturn")); },
            ClipContentKind::code, QStringLiteral("func go()\nreturn"), true, {}, false, {} },
        { "two lines with import", [](auto&) { return text(QStringLiteral("import os\nos.exit()")); },
            ClipContentKind::code, QStringLiteral("import os\nos.exit()"), true, {}, false, {} },
        { "two lines of prose", [](auto&) { return text(QStringLiteral("Dear Ann,\nthanks")); },
            ClipContentKind::text, QStringLiteral("Dear Ann,\nthanks"), true, {}, false, {} },
        { "empty preview",
            [](auto&) {
                // The plain text is there but has no bytes, and the RTF holds no words either, so
                // the row falls back to a fixed text instead of standing blank.
                return snapshot({ ClipItem { { { QStringLiteral("public.rtf"), QByteArray("{\\rtf1 }") },
                    { QStringLiteral("public.utf8-plain-text"), QByteArray() } } } });
            },
            ClipContentKind::text, QStringLiteral("Copied content"), true, {}, false, {} },
        { "named source",
            [](auto& w) {
                // Installed before the rows are made, so that the lookup of the source finds a
                // name for the identifier.
                w.programs.installProgram(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
                return text(QStringLiteral("from kate"), QStringLiteral("org.kde.kate"));
            },
            ClipContentKind::text, QStringLiteral("from kate"), true, {}, false, QStringLiteral("Kate") },
        // Without a desktop entry a program goes by its own name.
        { "source without an entry",
            [](auto&) { return text(QStringLiteral("from nowhere"), QStringLiteral("gone.app")); },
            ClipContentKind::text, QStringLiteral("from nowhere"), true, {}, false,
            QStringLiteral("gone.app") },
        { "executable without an entry",
            [](auto&) { return text(QStringLiteral("from a tool"), QStringLiteral("a11y_test_editor")); },
            ClipContentKind::text, QStringLiteral("from a tool"), true, {}, false,
            QStringLiteral("a11y_test_editor") },
        { "reverse domain name without an entry",
            [](auto&) { return text(QStringLiteral("from an app"), QStringLiteral("org.example.Editor")); },
            ClipContentKind::text, QStringLiteral("from an app"), true, {}, false, QStringLiteral("Editor") },
        { "image", [](auto&) { return image(png(8, 8)); }, ClipContentKind::image, QStringLiteral("Image"),
            true, {}, false, {} },
        { "files all there",
            [](auto& w) {
                return files(
                    { makeFile(w.dir, QStringLiteral("a.txt")), makeFile(w.dir, QStringLiteral("b.txt")) });
            },
            ClipContentKind::file, QStringLiteral("a.txt\nb.txt"), true, {}, true, {} },
        { "one file of three deleted",
            [](auto& w) {
                // The file goes after the clip is built and before it is captured. One missing
                // file out of three is enough to make the whole row unavailable, though its text
                // still lists all three names.
                const QString gone = makeFile(w.dir, QStringLiteral("gone.txt"));
                auto clip = files({ makeFile(w.dir, QStringLiteral("c.txt")), gone,
                    makeFile(w.dir, QStringLiteral("d.txt")) });
                QFile::remove(gone);
                return clip;
            },
            ClipContentKind::file, QStringLiteral("c.txt\ngone.txt\nd.txt"), false,
            QStringLiteral("Original file unavailable"), true, {} },
        { "a folder is named after itself",
            [](auto& w) {
                // The path ends in a slash, so taking whatever follows the last slash would give
                // an empty name; the row must still say "Photos".
                QDir(w.dir.path()).mkdir(QStringLiteral("Photos"));
                return files({ w.dir.file(QStringLiteral("Photos")) + QLatin1Char('/') });
            },
            ClipContentKind::file, QStringLiteral("Photos"), true, {}, true, {} },
        { "GIF reaction", [](auto&) { return reaction(QStringLiteral("Party cat")); }, ClipContentKind::image,
            QStringLiteral("Party cat"), true, QStringLiteral("GIF · downloads when selected"), false,
            QStringLiteral("KLIPY") },
        { "GIF reaction without a title keeps it empty", [](auto&) { return reaction(QString()); },
            ClipContentKind::image, QString(), true, QStringLiteral("GIF · downloads when selected"), false,
            QStringLiteral("KLIPY") },
    };

    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world for each case keeps the programs, files and history of one case from showing
        // up in the next.
        ClipModelWorld world;
        const ClipRecord record = world.capture(c.clip(world));
        world.showRows();
        const ClipPresentation* row = world.row(record);
        // The pointer is used below, so a missing row has to stop here. ASSERT leaves the whole
        // test, which means the cases after it do not run either.
        ASSERT_NE(row, nullptr);
        // QUuid writes its digits in small letters, while row ids are in capitals.
        EXPECT_EQ(row->id, record.id.toString(QUuid::WithoutBraces).toUpper());
        EXPECT_EQ(row->kind, c.kind);
        // The title stays empty for every kind; even a reaction's own title goes into the text.
        EXPECT_EQ(row->title, QString());
        EXPECT_EQ(row->text, c.text);
        EXPECT_EQ(row->isAvailable, c.isAvailable);
        // Only the choice of the detail is checked here. The wording of the byte count has its own
        // test at the end.
        EXPECT_EQ(row->detail, c.detail.isEmpty() ? clipByteCountText(record.byteCount()) : c.detail);
        EXPECT_EQ(row->thumbnail.has_value(), c.hasThumbnail);
        EXPECT_EQ(row->source, c.source);
        EXPECT_FALSE(row->isSaved);
    }
}

// The rows are made again at every key typed into the search: a reaction clip's reference is read
// at its first showing only.
TEST(ClipPresentation, AReactionRowReadsItsReferenceOnce)
{
    ClipModelWorld world;
    const ClipRecord record = world.capture(reaction(QStringLiteral("Party cat")));
    world.showRows();
    ASSERT_NE(world.row(record), nullptr);
    // The first showing has to have read the reference already, or the second half of the test
    // would prove nothing.
    ASSERT_EQ(world.row(record)->text, QStringLiteral("Party cat"));
    // Every payload of the history taken away: only what was read before can name the GIF now.
    QDirIterator files(world.historyPath(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        // The JSON files stay in place and everything else under the history goes, whatever folder
        // it is in.
        const QString path = files.next();
        if (!path.endsWith(QStringLiteral(".json")))
            QFile::remove(path);
    }
    world.showRows();
    // Asked for again, since showRows() has made the rows anew.
    const ClipPresentation* row = world.row(record);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text, QStringLiteral("Party cat"));
    EXPECT_EQ(row->detail, QStringLiteral("GIF · downloads when selected"));
}

// A row is made at once from its history record; what it needs from its clip (a reaction's
// reference, whether its files are still there) is read on the previews worker and reaches the
// row by its record, even when the rows moved meanwhile. A pipe among the files answers like any
// file: nothing opens it.
TEST(ClipPresentation, RowsShowTheirRecordUntilTheirClipIsReadOffTheMainThread)
{
    ClipModelWorld world;
    const QString kept = makeFile(world.dir, QStringLiteral("kept.txt"));
    const QString gone = makeFile(world.dir, QStringLiteral("gone.txt"));
    const QString pipe = world.dir.file(QStringLiteral("pipe.txt"));
    // Opening a pipe for reading blocks until somebody opens it for writing, and nobody does here.
    // A worker that opened it would hang, and the wait for pending reads below would run out.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const ClipRecord gif = world.capture(reaction(QStringLiteral("Party cat")));
    const ClipRecord keptFile = world.capture(files({ kept }));
    const ClipRecord goneFile = world.capture(files({ gone }));
    const ClipRecord pipeFile = world.capture(files({ pipe, kept }));
    // Removed after its capture, so the record still names a file that the worker will not find.
    QFile::remove(gone);
    // The hook runs on whichever thread reads a blob, so the counters it shares with this test are
    // guarded by a lock.
    std::mutex readsLock;
    int readsOnMain = 0;
    int reads = 0;
    world.model->store()->setBlobReadHook([&](const QUuid&) {
        const std::lock_guard locked(readsLock);
        ++reads;
        readsOnMain += Platform::isMainThread() ? 1 : 0;
    });

    // The gate must close before refresh(), or the worker could answer before the first stage has
    // been looked at.
    QueueGate gate(world.model->previews());
    world.model->refresh();
    // The worker is held: every row stands as its record tells, none claims a file is gone.
    ASSERT_NE(world.row(gif), nullptr);
    // This is the record's own preview. The bare title and the "KLIPY" source come only with the
    // decoded reference.
    EXPECT_EQ(world.row(gif)->text, QStringLiteral("GIF · Party cat"));
    EXPECT_EQ(world.row(gif)->source, QString());
    for (const ClipRecord& record : { keptFile, goneFile, pipeFile }) {
        ASSERT_NE(world.row(record), nullptr);
        EXPECT_EQ(world.row(record)->kind, ClipContentKind::file);
        EXPECT_EQ(world.row(record)->text, record.preview);
        EXPECT_TRUE(world.row(record)->isAvailable);
        EXPECT_FALSE(world.row(record)->thumbnail.has_value());
    }
    // The desktop is not asked for an icon while the worker is held; the request belongs to the
    // second stage.
    EXPECT_TRUE(world.programs.iconPaths().isEmpty());
    // A newer clip takes the first row before the answers come.
    const ClipRecord newest = world.capture(text(QStringLiteral("newest")));
    world.model->refresh();
    // Each earlier row now stands one place lower. An answer applied by position would hit the
    // wrong row: the one meant for place 0 would change "newest".
    ASSERT_EQ(world.model->items().constFirst().id, ClipAppModel::rowID(newest.id));
    gate.release();
    // Waits for the model's pending reads and not just for the worker, because an answer changes a
    // row only once the main thread has taken it.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return world.model->rowReadsPending().isEmpty(); }));

    EXPECT_EQ(world.model->items().constFirst().text, QStringLiteral("newest"));
    EXPECT_EQ(world.model->items().constFirst().kind, ClipContentKind::text);
    EXPECT_EQ(world.row(gif)->text, QStringLiteral("Party cat"));
    EXPECT_EQ(world.row(gif)->source, QStringLiteral("KLIPY"));
    EXPECT_TRUE(world.row(keptFile)->isAvailable);
    EXPECT_TRUE(world.row(keptFile)->thumbnail.has_value());
    // While the worker was held this row claimed to be available; only the look at the disk
    // corrects it.
    EXPECT_FALSE(world.row(goneFile)->isAvailable);
    EXPECT_EQ(world.row(goneFile)->detail, QStringLiteral("Original file unavailable"));
    EXPECT_TRUE(world.row(pipeFile)->isAvailable);
    EXPECT_EQ(world.row(pipeFile)->text, QStringLiteral("pipe.txt\nkept.txt"));
    const std::lock_guard locked(readsLock);
    // One read for each of the four clips that need it: the reaction and the three file clips. It
    // is a lower bound because the second refresh may read some of them again.
    EXPECT_GE(reads, 4);
    EXPECT_EQ(readsOnMain, 0);
}

// A file row is looked at again at every refresh, since its files may go meanwhile; until then it
// shows what it last found, not the placeholder, and the desktop is asked for its icon once.
TEST(ClipPresentation, AFileRowShowsWhatItLastFoundUntilItsFilesAreLookedAtAgain)
{
    ClipModelWorld world;
    const QString file = makeFile(world.dir, QStringLiteral("report.pdf"));
    const ClipRecord record = world.capture(files({ file }));
    world.showRows();
    ASSERT_TRUE(world.row(record)->isAvailable);
    ASSERT_TRUE(world.row(record)->thumbnail.has_value());
    // The row has found its file once by now, so what it shows next is a remembered answer and not
    // the record's placeholder, which would have no thumbnail.
    QFile::remove(file);

    {
        // The end of this block lets the worker go, and the wait that follows depends on that.
        QueueGate gate(world.model->previews());
        world.model->refresh();
        EXPECT_TRUE(world.row(record)->isAvailable);
        EXPECT_TRUE(world.row(record)->thumbnail.has_value());
        EXPECT_EQ(world.row(record)->text, QStringLiteral("report.pdf"));
    }
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !world.row(record)->isAvailable; }));
    EXPECT_EQ(world.row(record)->detail, QStringLiteral("Original file unavailable"));
    EXPECT_TRUE(world.row(record)->thumbnail.has_value());
    // Two refreshes, one request: the icon from the first look is kept, which is also why the
    // thumbnail outlives the file.
    EXPECT_EQ(world.programs.iconPaths(), QStringList { file });
}

// An answer that arrives after its model went is dropped with it.
TEST(ClipPresentation, RowPreviewsReadForAModelThatIsGoneAreDropped)
{
    ClipModelWorld world;
    world.capture(reaction(QStringLiteral("Party cat")));
    world.capture(files({ makeFile(world.dir, QStringLiteral("a.txt")) }));
    {
        QueueGate gate(world.model->previews());
        world.model->refresh();
        // Both clips have a read under way, so there really are answers to drop.
        ASSERT_EQ(world.model->rowReadsPending().size(), 2);
    }
    // The answer is read and posted, not yet taken.
    world.model->previews().drain();
    // The order matters. The worker has finished and its answers wait in the main loop; the model
    // goes before the loop runs, and only then are the events delivered. An answer that still
    // reached for the model would touch freed memory.
    world.model.reset();
    TestSupport::drainEvents();
    // Taking the file clip's answer would have asked for an icon, so an empty list shows that it
    // was dropped.
    EXPECT_TRUE(world.programs.iconPaths().isEmpty());
}

// Both files go before the rows are first shown, so the icon cannot depend on finding a file. The
// request names the first path only, and the row has a thumbnail while it also reports its files
// as unavailable.
TEST(ClipPresentation, FileRowsAskForTheFirstFilesIconEvenWhenEveryFileIsGone)
{
    ClipModelWorld world;
    const QString first = makeFile(world.dir, QStringLiteral("report.pdf"));
    const QString second = makeFile(world.dir, QStringLiteral("notes.txt"));
    const ClipRecord record = world.capture(files({ first, second }));
    QFile::remove(first);
    QFile::remove(second);

    world.showRows();
    const ClipPresentation* row = world.row(record);
    ASSERT_NE(row, nullptr);
    EXPECT_FALSE(row->isAvailable);
    EXPECT_EQ(row->detail, QStringLiteral("Original file unavailable"));
    EXPECT_TRUE(row->thumbnail.has_value());
    EXPECT_EQ(world.programs.iconPaths(), QStringList { first });
}

// Both kinds survive the loss of the payloads, but the rows fall back differently. The file row
// loses its names and counts as unavailable, while the reaction keeps its record's preview and
// stays available, only without a source.
TEST(ClipPresentation, UnreadableSnapshotsFallBackToTheGeneralRules)
{
    ClipModelWorld world;
    const QString file = makeFile(world.dir, QStringLiteral("kept.txt"));
    const ClipRecord fileRecord = world.capture(files({ file }));
    const ClipRecord gifRecord = world.capture(reaction(QStringLiteral("Wave")));
    // Losing the blobs makes both snapshots unreadable.
    QDir blobs(world.model->store()->blobsPath());
    // entryList() gives a finished list of names, so removing files does not disturb the loop.
    for (const QString& name : blobs.entryList(QDir::Files))
        ASSERT_TRUE(blobs.remove(name));

    world.showRows();
    const ClipPresentation* fileRow = world.row(fileRecord);
    ASSERT_NE(fileRow, nullptr);
    EXPECT_EQ(fileRow->kind, ClipContentKind::file);
    EXPECT_EQ(fileRow->text, QStringLiteral("Copied content"));
    // A failed read is not the same as a read still to come: a file row that waits for the worker
    // is shown as available, one whose clip cannot be read is not.
    EXPECT_FALSE(fileRow->isAvailable);
    EXPECT_EQ(fileRow->detail, QStringLiteral("Original file unavailable"));
    EXPECT_FALSE(fileRow->thumbnail.has_value());

    const ClipPresentation* gifRow = world.row(gifRecord);
    ASSERT_NE(gifRow, nullptr);
    EXPECT_EQ(gifRow->kind, ClipContentKind::image);
    EXPECT_EQ(gifRow->text, gifRecord.preview);
    EXPECT_EQ(gifRow->source, QString());
    EXPECT_TRUE(gifRow->isAvailable);
}

// A pin and a saved asset set the same mark on the row. saveAsset() returns the record to look the
// saved row up by, and that row's detail says "Saved asset" in place of the byte count.
TEST(ClipPresentation, SavedAndPinnedBothMarkTheRowAndSavedAssetsSaySo)
{
    ClipModelWorld world;
    const ClipRecord pinned = world.capture(text(QStringLiteral("pinned")));
    const ClipRecord asset = world.capture(files({ makeFile(world.dir, QStringLiteral("asset.txt")) }));
    world.model->store()->setPinned(true, pinned.id);
    const ClipRecord saved = world.model->store()->saveAsset(asset.id, world.clock.wallNow());

    world.showRows();
    ASSERT_NE(world.row(pinned), nullptr);
    EXPECT_TRUE(world.row(pinned)->isSaved);
    ASSERT_NE(world.row(saved), nullptr);
    EXPECT_TRUE(world.row(saved)->isSaved);
    EXPECT_EQ(world.row(saved)->detail, QStringLiteral("Saved asset"));
}

// Four clips from one program cost a single lookup in one refresh. The names are checked right
// after refresh() with no wait, so the source of an ordinary clip belongs to the first stage and
// does not depend on the worker.
TEST(ClipPresentation, SourceNamesAreLookedUpOncePerProgramAndRefresh)
{
    ClipModelWorld world;
    world.programs.installProgram(QStringLiteral("org.kde.kate"), QStringLiteral("Kate"));
    for (int i = 0; i < 4; ++i)
        world.capture(text(QStringLiteral("line %1").arg(i), QStringLiteral("org.kde.kate")));
    world.model->refresh();
    EXPECT_EQ(world.programs.nameLookups(), 1);
    for (const ClipPresentation& row : world.model->items())
        EXPECT_EQ(row.source, QStringLiteral("Kate"));
}

// Each kind must survive the way to text and back. The refused texts are near misses: other
// capitals, nothing at all, a leading space, and a word that is not a kind.
TEST(ClipContentKind, ParsesExactlyTheFiveRawTexts)
{
    for (const ClipContentKind kind : { ClipContentKind::text, ClipContentKind::code, ClipContentKind::image,
             ClipContentKind::file, ClipContentKind::link })
        EXPECT_EQ(clipContentKindFromString(toString(kind)), kind);
    EXPECT_EQ(toString(ClipContentKind::link), QStringLiteral("link"));
    for (const char* raw : { "Text", "", "gif", " code", "LINK" })
        EXPECT_FALSE(clipContentKindFromString(QString::fromLatin1(raw)).has_value()) << raw;
}

// Reports are merged by row id. A moves from y 0 to y 20 and B is left alone, so three reports end
// as two frames.
TEST(ClipRowFramesKey, LaterReportsReplaceEarlierFramesOfTheSameRow)
{
    ClipRowFramesKey::Value frames = ClipRowFramesKey::defaultValue();
    EXPECT_TRUE(frames.isEmpty());
    ClipRowFramesKey::reduce(frames, { { QStringLiteral("A"), QRectF(0, 0, 10, 10) } });
    ClipRowFramesKey::reduce(frames, { { QStringLiteral("B"), QRectF(0, 10, 10, 10) } });
    ClipRowFramesKey::reduce(frames, { { QStringLiteral("A"), QRectF(0, 20, 10, 10) } });
    EXPECT_EQ(frames.size(), 2);
    EXPECT_EQ(frames.value(QStringLiteral("A")), QRectF(0, 20, 10, 10));
    EXPECT_EQ(frames.value(QStringLiteral("B")), QRectF(0, 10, 10, 10));
}

TEST(ClipByteCountText, ReadsLikeAFileListing)
{
    // Taken from the current locale, so the expected texts also hold where the decimal sign is a
    // comma.
    const QString point = QLocale().decimalPoint();
    const std::vector<std::pair<qint64, QString>> cases {
        { 0, QStringLiteral("Zero KB") },
        { 1, QStringLiteral("1 byte") },
        { 999, QStringLiteral("999 bytes") },
        { 1000, QStringLiteral("1 KB") },
        { 1499, QStringLiteral("1 KB") },
        { 999'999, QStringLiteral("1 MB") },
        { 1'500'000, QStringLiteral("1") + point + QStringLiteral("5 MB") },
        { 2'000'000, QStringLiteral("2 MB") },
        { 1'234'567'890, QStringLiteral("1") + point + QStringLiteral("23 GB") },
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(clipByteCountText(bytes), expected) << bytes;
}
