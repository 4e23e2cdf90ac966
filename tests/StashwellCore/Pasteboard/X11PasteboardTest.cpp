#include "Platform/Linux/X11Pasteboard.h"

#include "Platform/SerialQueue.h"
#include "StashwellCore/ClipPasteboard.h"
#include "StashwellCore/ClipStore.h"
#include "StashwellCore/ClipStoreError.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QRandomGenerator>
#include <atomic>
#include <memory>
#include <variant>

namespace {

const QString kUtf8 = QStringLiteral("public.utf8-plain-text");
const QString kHint = QStringLiteral("x-kde-passwordManagerHint");
const QDateTime kNow(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);

// How many times the limit a bounded read may raise the peak memory: the growing buffer's spare
// room, and under AddressSanitizer the freed blocks its allocator holds back for a while.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kAllocatorSlack = 8;
#else
constexpr qint64 kAllocatorSlack = 3;
#endif

using ReadOutcome = std::variant<std::optional<ClipSnapshot>, ClipPasteboardError>;

class X11PasteboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        // A generous limit for each answer of the owner: test machines run many programs at once.
        board = std::make_unique<Platform::X11Pasteboard>(std::chrono::seconds(20));
        ASSERT_TRUE(board->isConnected());
    }

    void TearDown() override
    {
        for (auto& owner : owners) {
            owner->kill();
            owner->waitForFinished();
        }
    }

    // Starts another process that owns the clipboard with these targets, then the owner's further
    // arguments; waits until the change count has seen it take over.
    void offer(const std::vector<std::pair<QString, QByteArray>>& targets, const QStringList& options = {})
    {
        QStringList arguments;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const QString path = dir.file(QStringLiteral("offer-%1-%2").arg(owners.size()).arg(i));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(targets[i].second);
            file.close();
            arguments.append(targets[i].first + QLatin1Char('=') + path);
        }
        arguments += options;
        const qint64 before = board->changeCount();
        auto owner = std::make_unique<QProcess>();
        owner->start(TestSupport::siblingProgram(QStringLiteral("clip_owner_peer")), arguments);
        ASSERT_TRUE(owner->waitForStarted());
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return owner->canReadLine() || owner->state() != QProcess::Running; },
            std::chrono::seconds(30)));
        ASSERT_EQ(owner->readLine().trimmed(), QByteArray("ready"));
        owners.push_back(std::move(owner));
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return board->changeCount() != before; }, std::chrono::seconds(30)));
    }

    // Reads the clipboard on a worker thread, as the capture worker does, while this thread keeps
    // serving events (our own writes are answered by this process's main thread).
    ReadOutcome read(qint64 limit = 33554432)
    {
        Platform::SerialQueue worker(QStringLiteral("dev.larkwen.stashwell.capture"));
        std::atomic<bool> done { false };
        ReadOutcome outcome;
        worker.post([&] {
            try {
                outcome = ClipPasteboard::snapshot(*board, std::nullopt, {}, limit, kNow);
            } catch (const ClipPasteboardFailure& failure) {
                outcome = failure.error();
            }
            done = true;
        });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return done.load(); }, std::chrono::seconds(120)));
        worker.drain();
        return outcome;
    }

    static std::optional<ClipSnapshot> snapshotOf(const ReadOutcome& outcome)
    {
        if (const auto* error = std::get_if<ClipPasteboardError>(&outcome)) {
            ADD_FAILURE() << "capture failed: " << message(*error).toStdString();
            return std::nullopt;
        }
        return std::get<std::optional<ClipSnapshot>>(outcome);
    }

    static std::vector<QString> typesOf(const ClipItem& item)
    {
        std::vector<QString> types;
        for (const auto& representation : item.representations)
            types.push_back(representation.type);
        return types;
    }

    TestSupport::TempDir dir;
    std::unique_ptr<Platform::X11Pasteboard> board;
    std::vector<std::unique_ptr<QProcess>> owners;
};

} // namespace

TEST_F(X11PasteboardTest, TextAndHtmlFromAnotherProgram)
{
    offer(
        { { QStringLiteral("UTF8_STRING"), "Grüße" }, { QStringLiteral("text/plain;charset=utf-8"), "Grüße" },
            { QStringLiteral("text/html"), "<b>Grüße</b>" },
            { QStringLiteral("application/x-private-editor-state"), "not for us" } });
    const auto snapshot = snapshotOf(read());
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->items.size(), 1u);
    const ClipItem& item = snapshot->items[0];
    EXPECT_EQ(typesOf(item), (std::vector<QString> { QStringLiteral("public.html"), kUtf8 }));
    EXPECT_EQ(item.representations[0].data, QByteArray("<b>Grüße</b>"));
    EXPECT_EQ(item.representations[1].data, QStringLiteral("Grüße").toUtf8());
    EXPECT_EQ(snapshot->capturedAt, kNow);
}

TEST_F(X11PasteboardTest, ImagesAndFileListsBecomeClips)
{
    const QByteArray png = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(300, '\x01');
    offer({ { QStringLiteral("image/png"), png } });
    auto snapshot = snapshotOf(read());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->items[0].representations,
        (std::vector<ClipRepresentation> { { QStringLiteral("public.png"), png } }));

    // Each file of a copied list is its own item, as the history shows one name per file.
    offer({ { QStringLiteral("text/uri-list"),
                "# copied by a file manager\r\nfile:///tmp/a.txt\r\nfile:///tmp/b%20c.txt\r\n" },
        { QStringLiteral("text/plain;charset=utf-8"), "/tmp/a.txt\n/tmp/b c.txt" } });
    snapshot = snapshotOf(read());
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->items.size(), 2u);
    EXPECT_EQ(snapshot->items[0].representations,
        (std::vector<ClipRepresentation> { { QStringLiteral("public.file-url"), "file:///tmp/a.txt" } }));
    EXPECT_EQ(snapshot->items[1].representations,
        (std::vector<ClipRepresentation> { { QStringLiteral("public.file-url"), "file:///tmp/b%20c.txt" } }));

    TestSupport::TempDir storeDir;
    ClipStore store(storeDir.path(), ClipStoreConfiguration::standard(30, {}));
    const auto record = store.capture(*snapshot, kNow);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->kind, ClipKind::file);
    EXPECT_EQ(record->preview, QStringLiteral("a.txt\nb c.txt"));
}

TEST_F(X11PasteboardTest, ConcealedCopiesAreNotRead)
{
    // A password manager's copy, and one marked the way the family's own transient writes are.
    offer({ { QStringLiteral("text/plain;charset=utf-8"), "hunter2" },
        { QStringLiteral("x-kde-passwordManagerHint"), "secret" } });
    EXPECT_EQ(snapshotOf(read()), std::nullopt);
    offer({ { QStringLiteral("text/plain;charset=utf-8"), "dictated" },
        { QStringLiteral("application/x-org.nspasteboard.TransientType"), "" } });
    EXPECT_EQ(snapshotOf(read()), std::nullopt);
    // The hint with another value is no secret.
    offer({ { QStringLiteral("text/plain;charset=utf-8"), "public" },
        { QStringLiteral("x-kde-passwordManagerHint"), "none" } });
    const auto snapshot = snapshotOf(read());
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->items[0].representations[0].data, QByteArray("public"));
}

TEST_F(X11PasteboardTest, OurOwnWritesAreSkipped)
{
    const qint64 before = board->changeCount();
    const ClipSnapshot clip { { ClipItem { { { kUtf8, "pasted back" } } } }, kNow,
        QStringLiteral("org.kde.kate") };
    ASSERT_TRUE(ClipPasteboard::write(clip, *board));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return board->changeCount() != before; }));
    // The text is really there for other programs, marked as ours.
    ASSERT_TRUE(TestSupport::waitUntil([] {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        return mime && mime->hasFormat(QStringLiteral("application/x-com.larkwen.stashwell.write"));
    }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("pasted back"));
    EXPECT_EQ(snapshotOf(read()), std::nullopt);
}

TEST_F(X11PasteboardTest, WritesNoHistoryShouldKeepCarryThePasswordManagersHintForOtherProgramsToSee)
{
    const struct {
        const char* marker;
        bool hinted;
    } cases[] = {
        { "com.larkwen.stashwell.write", true }, { "org.nspasteboard.TransientType", true },
        { "org.nspasteboard.RestoredType", true },
        { nullptr, false }, // a copy the user asked for is everybody's to keep
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.marker ? c.marker : "no marker");
        Platform::PasteboardItem item;
        item.representations.emplace_back(kUtf8, QByteArray("words"));
        if (c.marker)
            item.representations.emplace_back(QString::fromLatin1(c.marker), QByteArray());
        const qint64 before = board->changeCount();
        ASSERT_TRUE(board->writeItems({ item }));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return board->changeCount() != before; }));

        // Another clipboard manager, in its own process, asks for the hint.
        const auto seen = TestSupport::readClipboardElsewhere({ kHint });
        ASSERT_TRUE(seen.answered);
        EXPECT_EQ(seen.targets.contains(kHint), c.hinted) << seen.targets.join(' ').toStdString();
        EXPECT_EQ(seen.values.value(kHint) == "secret", c.hinted);
    }
}

TEST_F(X11PasteboardTest, AWriteOrAClearRightAfterAnotherProgramsCopyTakesTheClipboard)
{
    // Another program copies while this one is busy: the announcement waits unread in this
    // process's queue, so the last time it knows of is older than that copy. A write must still
    // take the clipboard, or the paste that follows pastes the other program's copy; a clear (the
    // user's empty clipboard given back after a paste) must still empty it.
    QFile file(dir.file(QStringLiteral("theirs")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("theirs");
    file.close();
    for (const bool clear : { false, true }) {
        SCOPED_TRACE(clear ? "clear" : "write");
        Platform::PasteboardItem earlier;
        earlier.representations.emplace_back(kUtf8, QByteArray("earlier"));
        const qint64 before = board->changeCount();
        ASSERT_TRUE(board->writeItems({ earlier }));
        // This process has now seen a time of the server's.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return board->changeCount() != before; }));
        TestSupport::drainEvents();

        QProcess owner;
        owner.start(TestSupport::siblingProgram(QStringLiteral("clip_owner_peer")),
            { QStringLiteral("UTF8_STRING=") + file.fileName() });
        // Blocking waits that leave this process's events unread.
        ASSERT_TRUE(owner.waitForReadyRead(30000));
        ASSERT_EQ(owner.readLine().trimmed(), QByteArray("ready"));

        Platform::PasteboardItem item;
        item.representations.emplace_back(kUtf8, QByteArray("ours"));
        if (clear)
            board->clearContents();
        else
            EXPECT_TRUE(board->writeItems({ item }));
        const auto seen = TestSupport::readClipboardElsewhere({ QStringLiteral("UTF8_STRING") });
        ASSERT_TRUE(seen.answered);
        EXPECT_EQ(
            seen.values.value(QStringLiteral("UTF8_STRING")), clear ? QByteArray() : QByteArray("ours"));
        // The other program has lost the clipboard either way.
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return owner.state() == QProcess::NotRunning; }, std::chrono::seconds(30)));
    }
}

TEST_F(X11PasteboardTest, AnOwnerThatDiesMidTransferGivesAClearErrorAndNothingIsStored)
{
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    png.append(QByteArray(1024 * 1024, '\x02'));
    offer({ { QStringLiteral("image/png"), png } },
        { QStringLiteral("--die-after-chunks"), QStringLiteral("3") });
    const ReadOutcome outcome = read();
    ASSERT_TRUE(std::holds_alternative<ClipPasteboardError>(outcome));
    const ClipPasteboardError error = std::get<ClipPasteboardError>(outcome);
    EXPECT_TRUE(error == ClipPasteboardError::unavailableRepresentation
        || error == ClipPasteboardError::changedDuringRead)
        << message(error).toStdString();
}

TEST_F(X11PasteboardTest, TwentyMegabyteImageArrivesWholeThroughIncrementalTransfer)
{
    QByteArray png = QByteArray::fromHex("89504e470d0a1a0a");
    png.resize(20 * 1024 * 1024);
    for (qsizetype i = 8; i < png.size(); i += 4096)
        png[i] = static_cast<char>(QRandomGenerator::global()->generate());
    offer({ { QStringLiteral("image/png"), png } });
    const auto snapshot = snapshotOf(read());
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->items[0].representations.size(), 1u);
    EXPECT_TRUE(snapshot->items[0].representations[0].data == png);

    // Over the capture limit, the read stops with its own error.
    EXPECT_EQ(std::get<ClipPasteboardError>(read(10 * 1024 * 1024)), ClipPasteboardError::oversized);
}

TEST_F(X11PasteboardTest, AReadGoesOnWhenTheOwnerTakesTheClipboardAgain)
{
    // The owner's own taking of the clipboard, announced while the read waits for its answer, is
    // no reason to give up: it answers, as the owner of a copy whose announcement came late does.
    offer({ { QStringLiteral("UTF8_STRING"), "once more" } }, { QStringLiteral("--retake") });
    EXPECT_TRUE(board->types().contains(kUtf8));
    const std::vector<QStringList> items = board->itemTypes();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(board->data(0, kUtf8, 1024).bytes, QByteArray("once more"));
}

TEST_F(X11PasteboardTest, AnOwnerThatNeverAnswersIsGivenUpAfterTheTimeLimit)
{
    board = std::make_unique<Platform::X11Pasteboard>(std::chrono::seconds(2));
    offer({ { QStringLiteral("text/plain;charset=utf-8"), "never sent" } }, { QStringLiteral("--silent") });
    const ReadOutcome outcome = read();
    ASSERT_TRUE(std::holds_alternative<ClipPasteboardError>(outcome));
    EXPECT_EQ(std::get<ClipPasteboardError>(outcome), ClipPasteboardError::unavailableRepresentation);
}

TEST_F(X11PasteboardTest, AHugeImageIsGivenUpAsSoonAsItPassesTheLimit)
{
    // 200 MB offered by incremental transfer against a 10 MiB limit: announced truthfully, and
    // announced as a small lower bound, as the protocol allows, so that only the bytes tell.
    const qint64 limit = 10 * 1024 * 1024;
    for (const QStringList& announcement : { QStringList {}, QStringList { "--announce", "70000" } }) {
        SCOPED_TRACE(announcement.join(' ').toStdString());
        offer({}, announcement + QStringList { QStringLiteral("image/png=@200000000") });
        const TestSupport::PeakMemory memory;
        QElapsedTimer clock;
        clock.start();
        const ReadOutcome outcome = read(limit);
        const qint64 elapsed = clock.elapsed();
        ASSERT_TRUE(std::holds_alternative<ClipPasteboardError>(outcome));
        EXPECT_EQ(std::get<ClipPasteboardError>(outcome), ClipPasteboardError::oversized);
        // Never much more than the limit in memory (the whole value would be twenty times it).
        const auto growth = memory.growth();
        ASSERT_TRUE(growth) << "the system does not report peak memory";
        EXPECT_LT(*growth, kAllocatorSlack * limit) << "peak memory grew by " << *growth / 1024 << " KiB";
        EXPECT_LT(elapsed, 15'000);
    }

    // The reader is ready for the next owner at once, untroubled by the abandoned transfer.
    offer({ { QStringLiteral("text/plain;charset=utf-8"), "after" } });
    const auto snapshot = snapshotOf(read(limit));
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->items[0].representations[0].data, QByteArray("after"));
}

TEST_F(X11PasteboardTest, AnOwnerThatTricklesItsPiecesHasOneDeadlineForTheWholeType)
{
    // Each piece comes just inside three seconds; eight of them would hold the reader for more
    // than twenty.
    board = std::make_unique<Platform::X11Pasteboard>(std::chrono::seconds(3));
    offer({},
        { QStringLiteral("--chunk-delay-ms"), QStringLiteral("2900"), QStringLiteral("image/png=@524288") });
    QElapsedTimer clock;
    clock.start();
    const ReadOutcome outcome = read();
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(std::holds_alternative<ClipPasteboardError>(outcome));
    EXPECT_EQ(std::get<ClipPasteboardError>(outcome), ClipPasteboardError::unavailableRepresentation);
    EXPECT_LT(elapsed, 12'000);
}

TEST_F(X11PasteboardTest, AnOwnerAdvertisingThousandsOfTargetsIsReadQuicklyAndOnlyInPart)
{
    // The text comes first; the page after twenty thousand targets of no use is not looked at.
    offer({ { QStringLiteral("UTF8_STRING"), "first" } },
        { QStringLiteral("--filler"), QStringLiteral("20000"), QStringLiteral("text/html=@10") });
    const TestSupport::PeakMemory memory;
    QElapsedTimer clock;
    clock.start();
    const auto snapshot = snapshotOf(read());
    const qint64 elapsed = clock.elapsed();
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->items.size(), 1u);
    EXPECT_EQ(typesOf(snapshot->items[0]), std::vector<QString> { kUtf8 });
    EXPECT_EQ(snapshot->items[0].representations[0].data, QByteArray("first"));
    EXPECT_LT(elapsed, 2'000);
    if (const auto growth = memory.growth()) {
        EXPECT_LT(*growth, 8 * 1024 * 1024);
    }
}
