/*
 * Drives a ReactionController through opening, paging, searching, previews, choices and key
 * handling, then checks its state and what it asked for. The fixture builds it with a
 * FakeReactionProvider, whose calls wait for the test's answer, or with a null provider, where the
 * key comes from the fake secret store and requests go to the fake transport. Delays pass only
 * when a test advances the manual clock, whereas keyring and transport answers need the event loop
 * to run.
 */
#include "StashwellApp/ReactionController.h"

#include "FakeReactionProviderFixture.h"
#include "Platform/Fake/FakeHttpTransport.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ReactionKeychain.h"
#include "StashwellCore/ReactionStore.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

using TestSupport::FakeReactionProvider;
using TestSupport::testGIF;
using TestSupport::testPage;

namespace {

// Statuses are compared whole, so the ellipsis has to be the single character U+2026 and not three
// dots.
const QString downloading = QStringLiteral("Downloading\u2026");
const QString pasting = QStringLiteral("Pasting\u2026");

// Order and duplicates are kept, so comparing the result checks both.
QStringList ids(const QList<ReactionGIF>& gifs)
{
    QStringList result;
    for (const ReactionGIF& gif : gifs)
        result.append(gif.id);
    return result;
}

class ReactionControllerFixture : public ::testing::Test {
protected:
    ReactionControllerFixture()
        : defaults(QStringLiteral("dev.larkwen.stashwell"), dir.path())
        , store(std::move(ReactionStore::open(dir.file(QStringLiteral("Stashwell/reactions.json")))).value())
    {
    }

    // A model over the scripted provider, opened, with its first page answered.
    std::unique_ptr<ReactionController> openedWith(const QStringList& first, bool hasNext = false)
    {
        auto model = makeModel(&provider);
        model->open();
        const auto call = provider.last(QStringLiteral("trending"));
        EXPECT_TRUE(call);
        // The expectation above records a failure but does not stop the function, so a missing
        // request must not be dereferenced here.
        if (call)
            FakeReactionProvider::answer(call, testPage(first, 1, hasNext));
        return model;
    }

    // The service's answer to every list request: an empty last page.
    static Platform::FakeHttpTransport::Response emptyPages(const Platform::HttpRequest&)
    {
        Platform::FakeHttpTransport::Response response;
        response.body = R"({"result":true,"data":{"data":[],"current_page":1,"has_next":false}})";
        return response;
    }

    // The one answer of a key operation, once the keyring has given it.
    std::optional<ReactionError> keyAnswer(
        const std::function<void(ReactionController::KeyCallback)>& operation)
    {
        // Counted apart from the result, because an empty result means success and would look the
        // same as no answer at all.
        int answers = 0;
        std::optional<ReactionError> result;
        operation([&](std::optional<ReactionError> error) {
            ++answers;
            result = error;
        });
        // The operation has to return before its callback runs, even when it refuses the key, so
        // callers can rely on one order of events.
        EXPECT_EQ(answers, 0) << "answered inside the call";
        EXPECT_TRUE(TestSupport::waitUntil([&] { return answers > 0; }));
        // Gives a second answer the chance to arrive, which the count below would then reveal.
        TestSupport::drainEvents();
        EXPECT_EQ(answers, 1);
        return result;
    }

    // With a provider injected the controller counts as having a key, whatever the keyring holds.
    // With null it reads the key from secrets and sends its requests through transport.
    std::unique_ptr<ReactionController> makeModel(ReactionControllerProvider* injected)
    {
        return std::make_unique<ReactionController>(*store,
            ReactionControllerServices { clock, secrets, transport, defaults, QStringLiteral("us") },
            injected);
    }

    // Has to stay above defaults and store: members are built in the order declared, and both take
    // their paths from this folder. They are also destroyed before it.
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    Platform::FakeSecretStore secrets;
    Platform::FakeHttpTransport transport;
    Platform::TypedSettings defaults;
    std::unique_ptr<ReactionStore> store;
    FakeReactionProvider provider;
};

} // namespace

TEST_F(ReactionControllerFixture, OpeningFetchesOnceAndAReopeningShowsTheEarlierResults)
{
    // Four results with "a" twice become three tiles, and so three preview requests below.
    auto model = openedWith({ "a", "b", "a", "c" }, true);
    EXPECT_TRUE(model->hasAPIKey());
    EXPECT_EQ(ids(model->gifs()), (QStringList { "a", "b", "c" }));
    EXPECT_TRUE(model->hasMore());
    EXPECT_FALSE(model->isLoading());
    // Previews are asked for the first results of the page, once each.
    EXPECT_EQ(provider.of(QStringLiteral("preview")).size(), 3u);

    model->close();
    model->open();
    // Still the one request from the first opening: closing keeps the results, and opening again
    // does not fetch.
    EXPECT_EQ(provider.of(QStringLiteral("trending")).size(), 1u);
    EXPECT_EQ(ids(model->gifs()), (QStringList { "a", "b", "c" }));
}

TEST_F(ReactionControllerFixture, PagingAddsEachIdentifierOnceAndSearchingReplacesOnlyOnArrival)
{
    auto model = openedWith({ "a", "b" }, true);
    // A first argument of false continues the list: page 1 has been answered with more to come, so
    // page 2 is asked for. True starts again at page 1.
    model->fetch(false, false);
    const auto second = provider.last(QStringLiteral("trending"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->page, 2);
    EXPECT_TRUE(model->isLoading());
    // Covers both kinds of duplicate: "b" is already in the list and "c" comes twice within the
    // page. Only "c" and "d" are added.
    FakeReactionProvider::answer(second, testPage({ "b", "c", "c", "d" }, 2, false));
    EXPECT_EQ(ids(model->gifs()), (QStringList { "a", "b", "c", "d" }));
    EXPECT_FALSE(model->hasMore());

    model->setQuery(QStringLiteral("cats"));
    model->fetch(true, false);
    const auto search = provider.last(QStringLiteral("search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->query, QStringLiteral("cats"));
    EXPECT_EQ(search->page, 1);
    // The old tiles stay while the search is under way, so the panel does not go blank between the
    // request and its answer.
    EXPECT_EQ(ids(model->gifs()), (QStringList { "a", "b", "c", "d" }));
    FakeReactionProvider::answer(search, testPage({ "x" }));
    EXPECT_EQ(ids(model->gifs()), QStringList { "x" });
}

TEST_F(ReactionControllerFixture, TypingIsDebouncedToOneRequestWithTheLastText)
{
    auto model = openedWith({ "a" });
    // Ten changes 200 ms apart, each starting the wait anew. After the loop 200 ms have passed
    // since the last one and nothing has been asked; 50 ms more complete a wait of 250 ms, and one
    // request leaves with all ten letters.
    for (int i = 1; i <= 10; ++i) {
        model->setQuery(QStringLiteral("c").repeated(i));
        model->fetch(true, true);
        clock.advance(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(provider.of(QStringLiteral("search")).empty());
    clock.advance(std::chrono::milliseconds(50));
    const auto searches = provider.of(QStringLiteral("search"));
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_EQ(searches.front()->query, QStringLiteral("cccccccccc"));
}

TEST_F(ReactionControllerFixture, StaleRepliesAreDropped)
{
    auto model = openedWith({ "a" });
    model->setQuery(QStringLiteral("one"));
    model->fetch(true, false);
    // Kept now, because last() will return the second search once that is made.
    const auto first = provider.last(QStringLiteral("search"));
    model->setQuery(QStringLiteral("two"));
    model->fetch(true, false);
    const auto second = provider.last(QStringLiteral("search"));
    // The superseded reply arrives anyway (it raced its cancellation) and is ignored.
    FakeReactionProvider::answer(first, testPage({ "old" }));
    EXPECT_EQ(ids(model->gifs()), QStringList { "a" });
    // The second search is still awaited, so the dropped reply must not end the loading state
    // either.
    EXPECT_TRUE(model->isLoading());
    FakeReactionProvider::answer(second, testPage({ "new" }));
    EXPECT_EQ(ids(model->gifs()), QStringList { "new" });

    // A failure after closing changes nothing.
    model->fetch(true, false);
    // The query is still "two", so this reload is a search and not a trending request.
    const auto third = provider.last(QStringLiteral("search"));
    model->close();
    FakeReactionProvider::answer(third, ReactionResult<ReactionGIFPage>(ReactionError::httpStatus(500)));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_FALSE(model->isLoading());
}

TEST_F(ReactionControllerFixture, FetchFailuresShowTheirSentence)
{
    auto model = openedWith({ "a" });
    // With an empty query in the opening section, a reload goes to trending.
    model->fetch(true, false);
    FakeReactionProvider::answer(provider.last(QStringLiteral("trending")),
        ReactionResult<ReactionGIFPage>(ReactionError::unsupportedAdvertisement()));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("This GIF feed requires a provider integration update."));
    EXPECT_FALSE(model->isLoading());
    model->fetch(true, false);
    // The transport's own text is not shown; the user gets a general sentence about the connection
    // instead.
    FakeReactionProvider::answer(provider.last(QStringLiteral("trending")),
        ReactionResult<ReactionGIFPage>(
            ReactionFailure::transport(QStringLiteral("The server refused the connection."))));
    EXPECT_EQ(model->errorMessage(),
        QStringLiteral("GIFs couldn\u2019t be loaded. Check your connection and try again."));
}

TEST_F(ReactionControllerFixture, TheRecentSectionListsTheServicesRecentGIFs)
{
    auto model = openedWith({ "a" });
    model->setSection(ReactionGIFSection::recent);
    // The query is empty, so the section alone decides that this goes to recent and not to
    // trending.
    model->fetch(true, false);
    const auto recent = provider.last(QStringLiteral("recent"));
    ASSERT_TRUE(recent);
    FakeReactionProvider::answer(recent, testPage({ "mine" }));
    EXPECT_EQ(ids(model->gifs()), QStringList { "mine" });
}

TEST_F(ReactionControllerFixture, PreviewsStayWithinTheBudgetEvictingTheLeastRecentlyAskedFor)
{
    const qint64 nineMiB = 9 * 1024 * 1024; // three fit in the 28 MiB budget, four do not
    // The rounds differ in one step. Untouched, A is the oldest when D arrives and is dropped,
    // leaving B, C and D. Asked for again, A becomes the newest, so B is dropped and A, C and D
    // stay.
    for (const bool askAgainForA : { false, true }) {
        // A provider for each round keeps the request counts apart. It is declared before the
        // model, so it outlives it.
        FakeReactionProvider local;
        auto model = makeModel(&local);
        model->open();
        FakeReactionProvider::answer(
            local.last(QStringLiteral("trending")), testPage({ "A", "B", "C", "D" }));
        const auto previews = local.of(QStringLiteral("preview"));
        ASSERT_EQ(previews.size(), 4u);
        for (int i = 0; i < 3; ++i)
            FakeReactionProvider::answer(previews[i], ReactionResult<QByteArray>(QByteArray(nineMiB, 'p')));
        EXPECT_EQ(model->previewData().size(), 3);
        if (askAgainForA)
            model->previewAppeared(testGIF(QStringLiteral("A"))); // cached: no request
        FakeReactionProvider::answer(previews[3], ReactionResult<QByteArray>(QByteArray(nineMiB, 'p')));
        EXPECT_EQ(model->previewData().size(), 3);
        EXPECT_TRUE(model->previewData().contains(QStringLiteral("D")));
        EXPECT_EQ(model->previewData().contains(QStringLiteral("A")), askAgainForA);
        EXPECT_EQ(model->previewData().contains(QStringLiteral("B")), !askAgainForA);
        // One request for each tile: neither the cached appearance nor the eviction caused
        // another.
        EXPECT_EQ(local.of(QStringLiteral("preview")).size(), 4u);
    }

    // A preview above the whole budget is never kept; a failed one is asked for again.
    auto model = openedWith({ "big", "fails" });
    const auto previews = provider.of(QStringLiteral("preview"));
    // One byte over the budget, the smallest size that cannot fit even when everything else is
    // evicted.
    FakeReactionProvider::answer(
        previews[0], ReactionResult<QByteArray>(QByteArray(ReactionController::previewBudget + 1, 'p')));
    FakeReactionProvider::answer(previews[1], ReactionResult<QByteArray>(ReactionError::httpStatus(404)));
    EXPECT_TRUE(model->previewData().isEmpty());
    model->previewAppeared(testGIF(QStringLiteral("fails")));
    // Two requests from the page and one more for "fails": a failure must not mark the tile as
    // done.
    EXPECT_EQ(provider.of(QStringLiteral("preview")).size(), 3u);
}

TEST_F(ReactionControllerFixture, APreviewDroppedByAResetIsAskedForAgainWhenItsTileAppears)
{
    QStringList many;
    for (int i = 0; i < 20; ++i)
        many.append(QString::number(i));
    auto model = openedWith(many);
    // Tile 19 (beyond the first eighteen) comes into view, then the list is reloaded.
    model->previewAppeared(testGIF(QStringLiteral("19")));
    const auto dropped = provider.last(QStringLiteral("preview"));
    model->fetch(true, false);
    FakeReactionProvider::answer(provider.last(QStringLiteral("trending")), testPage(many));
    // Lets the queued cancellation reach the controller before the tile appears again.
    TestSupport::drainEvents();
    EXPECT_TRUE(dropped->cancelled);
    // Counted after the reload, which asks for previews of its own first tiles, so that the check
    // below sees just the request made by tile 19.
    const size_t before = provider.of(QStringLiteral("preview")).size();
    // If the dropped request still counted as under way, this would ask for nothing and the tile
    // would stay without a picture.
    model->previewAppeared(testGIF(QStringLiteral("19")));
    ASSERT_EQ(provider.of(QStringLiteral("preview")).size(), before + 1);
    FakeReactionProvider::answer(
        provider.last(QStringLiteral("preview")), ReactionResult<QByteArray>(QByteArray("GIF89a")));
    EXPECT_TRUE(model->previewData().contains(QStringLiteral("19")));
}

TEST_F(ReactionControllerFixture, ANewChoiceReplacesADownloadInProgress)
{
    TestSupport::LogCapture logs;
    auto model = openedWith({ "A", "B" });
    QList<QString> delivered;
    model->onGIFData = [&](const ReactionGIF& gif, const QByteArray&) { delivered.append(gif.id); };
    int willSelect = 0;
    model->onWillSelect = [&] { ++willSelect; };

    model->selectGIF(testGIF(QStringLiteral("A")));
    EXPECT_EQ(model->delivery().id, QStringLiteral("A"));
    EXPECT_EQ(model->delivery().status, downloading);
    EXPECT_EQ(model->status(), QStringLiteral("Preparing GIF\u2026"));
    const auto first = provider.last(QStringLiteral("gif"));

    model->selectGIF(testGIF(QStringLiteral("B")));
    // The flag is set inside the cancel itself, so no event loop has to run first.
    EXPECT_TRUE(first->cancelled);
    EXPECT_TRUE(logs.contains(QStringLiteral("selection-cancelled")));
    EXPECT_EQ(model->delivery().id, QStringLiteral("B"));
    // The cancelled download delivers its bytes all the same; they must reach neither onGIFData
    // nor the tile, which now belongs to B.
    FakeReactionProvider::answer(first, ReactionResult<QByteArray>(QByteArray("GIF89a-A")));
    // The time between choosing B and its answer, which the log line has to report as ms=1234. The
    // 8 bytes are the length of "GIF89a-B".
    clock.advance(std::chrono::milliseconds(1234));
    FakeReactionProvider::answer(
        provider.last(QStringLiteral("gif")), ReactionResult<QByteArray>(QByteArray("GIF89a-B")));
    EXPECT_EQ(delivered, QList<QString> { QStringLiteral("B") });
    EXPECT_EQ(model->delivery().status, pasting);
    EXPECT_TRUE(logs.contains(QStringLiteral("download-finished ms=1234 bytes=8")));
    EXPECT_EQ(willSelect, 2);

    // Delivered in a panel that closes after use: further choices wait for the outcome.
    model->selectGIF(testGIF(QStringLiteral("A")));
    int emoji = 0;
    model->onEmoji = [&](const ReactionEmoji&) { ++emoji; };
    model->selectEmoji(ReactionEmoji(QStringLiteral("😀"), QStringLiteral("grinning face")));
    // Still the downloads of A and B: the third choice was ignored, as was the emoji, because B's
    // outcome has not been reported.
    EXPECT_EQ(provider.of(QStringLiteral("gif")).size(), 2u);
    EXPECT_EQ(emoji, 0);

    model->insertionFailed(QStringLiteral("Copied. Press Ctrl+V to paste."));
    EXPECT_EQ(model->status(), QStringLiteral("Copied. Press Ctrl+V to paste."));
    // The tile gets one short word, while the status line keeps the whole sentence.
    EXPECT_EQ(model->delivery().status, QStringLiteral("Copied"));
    EXPECT_TRUE(logs.contains(QStringLiteral("insertion-rejected")));
    // The outcome stays for two seconds: at 1.9 it is still shown, and 0.1 more clears it.
    clock.advanceSeconds(1.9);
    EXPECT_EQ(model->delivery().status, QStringLiteral("Copied"));
    clock.advanceSeconds(0.1);
    EXPECT_EQ(model->delivery(), ReactionDeliveryState {});

    // With the outcome reported and cleared, choices are accepted again.
    model->selectEmoji(ReactionEmoji(QStringLiteral("😀"), QStringLiteral("grinning face")));
    EXPECT_EQ(emoji, 1);
}

TEST_F(ReactionControllerFixture, APersistentPanelAcceptsEveryChoiceAndAnEmojiCancelsADownload)
{
    auto model = openedWith({ "A" });
    // With this set, a choice does not wait for the outcome of the one before, so dog, GIF and cat
    // are chosen in a row with none reported.
    model->persistent = true;
    QList<QString> emoji;
    model->onEmoji = [&](const ReactionEmoji& e) { emoji.append(e.glyph); };
    model->selectEmoji(ReactionEmoji(QStringLiteral("🐶"), QStringLiteral("dog face")));
    model->selectGIF(testGIF(QStringLiteral("A")));
    const auto download = provider.last(QStringLiteral("gif"));
    ASSERT_TRUE(download);
    model->selectEmoji(ReactionEmoji(QStringLiteral("🐱"), QStringLiteral("cat face")));
    EXPECT_TRUE(download->cancelled);
    // A cancelled download is not a failure: the tile and the status line are emptied at once,
    // with no two-second notice.
    EXPECT_EQ(model->delivery(), ReactionDeliveryState {});
    EXPECT_EQ(model->status(), QString());
    EXPECT_EQ(emoji, (QList<QString> { QStringLiteral("🐶"), QStringLiteral("🐱") }));
}

TEST_F(ReactionControllerFixture, AFailedDownloadIsShownForTwoSecondsAndFreesTheChoice)
{
    auto model = openedWith({ "A" });
    model->selectGIF(testGIF(QStringLiteral("A")));
    FakeReactionProvider::answer(
        provider.last(QStringLiteral("gif")), ReactionResult<QByteArray>(ReactionError::tooLarge()));
    // The failure shows in two places, a short status on the tile and the reason in errorMessage,
    // while the "Preparing" status is removed.
    EXPECT_EQ(model->delivery().status, QStringLiteral("Download failed"));
    EXPECT_EQ(model->errorMessage(), QStringLiteral("This GIF is too large. Choose a smaller one."));
    EXPECT_EQ(model->status(), QString());
    clock.advanceSeconds(2);
    EXPECT_EQ(model->delivery(), ReactionDeliveryState {});
    model->selectGIF(testGIF(QStringLiteral("A")));
    EXPECT_EQ(provider.of(QStringLiteral("gif")).size(), 2u);
}

TEST_F(ReactionControllerFixture, ChoicesAreIgnoredWhileClosedOrWithoutProvider)
{
    auto model = makeModel(&provider);
    // A provider is there but the panel was never opened, and that alone makes the choice ignored.
    model->selectGIF(testGIF(QStringLiteral("A")));
    EXPECT_TRUE(provider.of(QStringLiteral("gif")).empty());
    EXPECT_EQ(model->status(), QString());

    auto keyless = makeModel(nullptr);
    keyless->open();
    // Lets the keyring answer that it has no key, so the choice below meets a settled controller
    // and not one still reading.
    TestSupport::drainEvents();
    keyless->selectGIF(testGIF(QStringLiteral("A")));
    EXPECT_EQ(keyless->delivery(), ReactionDeliveryState {});
    EXPECT_TRUE(transport.requests.isEmpty());
}

TEST_F(ReactionControllerFixture, OutcomesOnTheSameTileRestartTheClearingAndStrayOnesAreRefused)
{
    auto model = openedWith({ "A" });
    // Nothing is being delivered to A yet, so a bare outcome is refused. The pasting status
    // further down is what starts a delivery.
    model->showDelivery(QStringLiteral("A"), QStringLiteral("Pasted"));
    EXPECT_EQ(model->delivery(), ReactionDeliveryState {});
    model->showDelivery(QStringLiteral("A"), pasting);
    model->showDelivery(QStringLiteral("A"), QStringLiteral("Pasted"));
    clock.advanceSeconds(1.5);
    // Replaces "Pasted" 1.5 s into its two seconds and starts them anew, so clearing moves from
    // 2.0 s to 3.5 s. The outcome for B is refused and must not move it again. Hence "Paste sent"
    // is still there at 3.0 s and gone at 3.5 s.
    model->showDelivery(QStringLiteral("A"), QStringLiteral("Paste sent"));
    model->showDelivery(QStringLiteral("B"), QStringLiteral("Pasted"));
    clock.advanceSeconds(1.5);
    EXPECT_EQ(model->delivery().status, QStringLiteral("Paste sent"));
    clock.advanceSeconds(0.5);
    EXPECT_EQ(model->delivery(), ReactionDeliveryState {});
}

TEST_F(ReactionControllerFixture, APastedGIFIsRecordedAndReportedOnlyWhenItWasDeliveredHere)
{
    auto model = openedWith({ "A", "B" });
    model->selectGIF(testGIF(QStringLiteral("A")));
    FakeReactionProvider::answer(
        provider.last(QStringLiteral("gif")), ReactionResult<QByteArray>(QByteArray("GIF89a")));
    // The first call reports the share. The second finds it already reported, and B was never
    // delivered here, so neither adds one.
    model->recordPasted(testGIF(QStringLiteral("A")));
    model->recordPasted(testGIF(QStringLiteral("A")));
    model->recordPasted(testGIF(QStringLiteral("B")));
    const auto shares = provider.of(QStringLiteral("share"));
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_EQ(shares.front()->gif.id, QStringLiteral("A"));
    // The store takes all three pastes whether or not they were reported: newest first, with A
    // listed once.
    EXPECT_EQ(ids(store->recentGIFs()), (QStringList { "B", "A" }));
}

TEST_F(ReactionControllerFixture, ShowingTheSetupCancelsADownloadAndCancellingKeepsOutcomes)
{
    auto model = openedWith({ "A" });
    model->selectGIF(testGIF(QStringLiteral("A")));
    model->setShowingSetup(true);
    EXPECT_TRUE(provider.last(QStringLiteral("gif"))->cancelled);
    EXPECT_EQ(model->status(), QString());

    // Starts a delivery without a download, so the later cancel has nothing pending to stop.
    model->showDelivery(QStringLiteral("A"), pasting);
    model->insertionFailed(QStringLiteral("The destination changed. Your clip is kept."));
    // The tile's word depends on the outcome: a sentence saying the clip was copied gives
    // "Copied", a refusal such as this one gives "Not pasted".
    EXPECT_EQ(model->delivery().status, QStringLiteral("Not pasted"));
    // Cancelling applies to a download under way; an outcome already shown must stay readable.
    model->cancelPendingSelection();
    EXPECT_EQ(model->delivery().status, QStringLiteral("Not pasted"));
    EXPECT_EQ(model->status(), QStringLiteral("The destination changed. Your clip is kept."));
}

TEST_F(ReactionControllerFixture, RecentSearchesAreTrimmedCaseFoldedAndKept)
{
    auto model = openedWith({ "A" });
    // Stored as "Cats". With "term 0" to "term 6" the list then holds eight entries, as many as it
    // keeps.
    model->commitSearch(QStringLiteral("  Cats "));
    for (int i = 0; i < 7; ++i)
        model->commitSearch(QStringLiteral("term %1").arg(i));
    // Matches "Cats" without regard to case, so it moves to the front in its new spelling and the
    // count stays at eight.
    model->commitSearch(QStringLiteral("cats"));
    EXPECT_EQ(model->recentQueries().first(), QStringLiteral("cats"));
    EXPECT_EQ(model->recentQueries().size(), 8);
    EXPECT_EQ(model->recentQueries().count(QStringLiteral("Cats")), 0);
    // A ninth different term pushes out the oldest, which is "term 0" now that "cats" has moved to
    // the front.
    model->commitSearch(QStringLiteral("ninth"));
    EXPECT_FALSE(model->recentQueries().contains(QStringLiteral("term 0")));
    model->commitSearch(QStringLiteral("   "));
    EXPECT_EQ(model->recentQueries().first(), QStringLiteral("ninth"));

    defaults.sync();
    // A second settings object over the same folder reads what was written out, not what the first
    // holds in memory.
    Platform::TypedSettings reread(QStringLiteral("dev.larkwen.stashwell"), dir.path());
    EXPECT_EQ(reread.stringListValue(QStringLiteral("reactionRecentSearches")), model->recentQueries());
    auto later = makeModel(&provider);
    EXPECT_EQ(later->recentQueries(), model->recentQueries());
}

TEST_F(ReactionControllerFixture, WithoutAKeyNothingIsAskedUntilOneIsSaved)
{
    auto model = makeModel(nullptr);
    model->open();
    TestSupport::drainEvents();
    EXPECT_FALSE(model->hasAPIKey());
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(transport.requests.isEmpty());

    // A space inside, a dot, one character over the limit of 512, and nothing left after trimming.
    for (const QString& bad : { QStringLiteral("has space"), QStringLiteral("has.dot"), QString(513, u'k'),
             QStringLiteral("  ") }) {
        EXPECT_EQ(keyAnswer([&](auto done) { model->saveKey(bad, done); }), ReactionError::missingAPIKey());
    }
    // A refused key must not reach the keyring, not even for a moment before it is rejected.
    EXPECT_TRUE(secrets.secrets.isEmpty());
    EXPECT_EQ(keyAnswer([&](auto done) { model->saveKey(QString(512, u'k'), done); }), std::nullopt);

    // Blanks and the line break around a pasted key are removed; letters, digits, "_" and "-" are
    // accepted within it.
    EXPECT_EQ(
        keyAnswer([&](auto done) { model->saveKey(QStringLiteral("  Key_1-b \n"), done); }), std::nullopt);
    EXPECT_EQ(secrets.secrets.value({ ReactionKeychain::service, ReactionKeychain::account }),
        QByteArray("Key_1-b"));
    EXPECT_TRUE(model->hasAPIKey());
    // The panel is still open, so saving a key starts the first load by itself. The last request
    // is taken because the 512-character key may have caused one too.
    ASSERT_FALSE(transport.requests.isEmpty());
    const QUrl sent = transport.requests.last().url;
    EXPECT_TRUE(sent.path().startsWith(QStringLiteral("/api/v1/Key_1-b/gifs/trending")));
    const auto customerID = defaults.stringValue(QStringLiteral("reactionKLIPYAnonymousCustomerID"));
    ASSERT_TRUE(customerID);
    // The customer identifier is a UUID in capitals, kept in the settings and sent with the
    // request in the same form.
    EXPECT_EQ(*customerID, customerID->toUpper());
    EXPECT_FALSE(QUuid::fromString(*customerID).isNull());
    EXPECT_TRUE(sent.query().contains(QStringLiteral("customer_id=") + *customerID));
}

TEST_F(ReactionControllerFixture, DisconnectingLeavesNothingInFlightToLandAfterwards)
{
    secrets.secrets.insert({ ReactionKeychain::service, ReactionKeychain::account }, "Key1");
    transport.respond = emptyPages;
    auto model = makeModel(nullptr);
    model->open();
    // Waits until the key has been read and the first request is out, so the disconnect below
    // really has something to interrupt.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !transport.requests.isEmpty(); }));
    ASSERT_TRUE(model->isLoading());
    EXPECT_EQ(keyAnswer([&](auto done) { model->disconnect(done); }), std::nullopt);
    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->hasAPIKey());
    // A reply still on its way could land here, and it must bring back neither the loading state
    // nor an error.
    TestSupport::drainEvents();
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_TRUE(secrets.secrets.isEmpty());
    // A key already gone counts as disconnected; a failing keyring does not.
    EXPECT_EQ(keyAnswer([&](auto done) { model->disconnect(done); }), std::nullopt);
    // The key may still be stored when the keyring fails, so the user must not be told it is gone.
    secrets.failing = true;
    EXPECT_EQ(keyAnswer([&](auto done) { model->disconnect(done); }), ReactionError::missingAPIKey());
}

TEST_F(ReactionControllerFixture, AnUnreadableKeyIsReportedWhereTheUserLooks)
{
    secrets.failing = true;
    auto model = makeModel(nullptr);
    model->open();
    TestSupport::drainEvents();
    EXPECT_EQ(
        model->errorMessage(), QStringLiteral("GIF settings couldn\u2019t be opened. Try connecting again."));
    EXPECT_FALSE(model->isLoading());
    int shown = 0;
    model->onShowSetupWindow = [&] { ++shown; };
    // Reads the key once more, and the failure then gets a shorter sentence: the advice to connect
    // again is dropped where the user is already connecting.
    model->beginSetup();
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(model->showingSetup());
    TestSupport::drainEvents();
    EXPECT_EQ(model->errorMessage(), QStringLiteral("GIF settings couldn\u2019t be opened."));

    int answers = 0;
    // A stored GIF needs the key as well, so an unreadable one has to end in a failure and not
    // leave the caller waiting.
    model->downloadStoredGIF(testGIF(QStringLiteral("A")), [&](ReactionResult<QByteArray> result) {
        ++answers;
        EXPECT_EQ(result.failure().reactionError(), ReactionError::missingAPIKey());
    });
    EXPECT_TRUE(TestSupport::waitUntil([&] { return answers > 0; }));
    TestSupport::drainEvents();
    EXPECT_EQ(answers, 1);
}

TEST_F(ReactionControllerFixture, TheKeyringMayTakeAsLongAsItsUnlockPromptWaitsForTheUser)
{
    // A locked keyring answers only when the user has typed the password in its prompt.
    secrets.secrets.insert({ ReactionKeychain::service, ReactionKeychain::account }, "Key1");
    // Each keyring request is now kept unanswered until release().
    secrets.holding = true;
    transport.respond = emptyPages;
    auto model = makeModel(nullptr);
    model->open();
    // The outer optional tells whether an answer came, the inner one holds its error, so a set
    // outer with an empty inner means the key was saved.
    std::optional<std::optional<ReactionError>> saved;
    model->saveKey(QStringLiteral("Key2"), [&](std::optional<ReactionError> error) { saved = error; });
    int stored = 0;
    model->downloadStoredGIF(testGIF(QStringLiteral("A")), [&](ReactionResult<QByteArray>) { ++stored; });

    // Nothing waits for it and nothing gives up on it: the panel shows it is loading meanwhile.
    clock.advanceSeconds(120);
    TestSupport::drainEvents();
    // The read made by opening, the save, and the stored GIF's need for a key.
    EXPECT_EQ(secrets.heldCount(), 3);
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    EXPECT_FALSE(saved.has_value());
    EXPECT_EQ(stored, 0);
    EXPECT_TRUE(transport.requests.isEmpty());

    secrets.release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return saved.has_value() && !model->isLoading(); }));
    EXPECT_EQ(*saved, std::nullopt);
    // The key read before the save began is not the one in use.
    ASSERT_FALSE(transport.requests.isEmpty());
    EXPECT_TRUE(
        transport.requests.first().url.path().startsWith(QStringLiteral("/api/v1/Key2/gifs/trending")));
    // Checks every request, since the stored GIF and the page could each have picked up the older
    // key.
    for (const Platform::HttpRequest& request : transport.requests)
        EXPECT_FALSE(request.url.path().contains(QStringLiteral("Key1")));
    EXPECT_EQ(model->errorMessage(), std::nullopt);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return stored == 1; }));
}

TEST_F(ReactionControllerFixture, ReplacingTheGIFClientAnswersWhatItHadInFlight)
{
    // Every reply comes slowly, in small pieces, so that each request is still under way when the
    // key changes under it.
    secrets.secrets.insert({ ReactionKeychain::service, ReactionKeychain::account }, "Key1");
    // 20,006 bytes, sent 100 at a time, make 201 pieces, enough for the key to change while they
    // arrive.
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(20'000, 'g');
    transport.respond = [gif](const Platform::HttpRequest& request) {
        Platform::FakeHttpTransport::Response response;
        // Page lists come from the API host and GIF files from another. The spaces after the JSON
        // only lengthen the reply; a parser skips them.
        response.body = request.url.host() == QStringLiteral("api.klipy.com")
            ? QByteArray(R"({"result":true,"data":{"data":[],"current_page":1,"has_next":false}})")
                + QByteArray(20'000, ' ')
            : gif;
        response.chunkSize = 100;
        return response;
    };
    auto model = makeModel(nullptr);
    model->open();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return transport.requests.size() == 1; }));
    EXPECT_TRUE(model->isLoading());
    std::vector<ReactionResult<QByteArray>> stored;
    // From here three things are under way with Key1: the page, this stored GIF and the chosen
    // one.
    model->downloadStoredGIF(
        testGIF(QStringLiteral("A")), [&](ReactionResult<QByteArray> result) { stored.push_back(result); });
    model->selectGIF(testGIF(QStringLiteral("B")));
    EXPECT_EQ(model->delivery().status, downloading);

    // Another program (or another copy of this one) stores a new key; opening the set-up reads it.
    secrets.secrets.insert({ ReactionKeychain::service, ReactionKeychain::account }, "Key2");
    model->onShowSetupWindow = [] {};
    model->beginSetup();
    // Replaces the download of B, so it is C that loses its client when the new key arrives.
    model->selectGIF(testGIF(QStringLiteral("C"))); // chosen while the keyring answers
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !model->isLoading(); }, std::chrono::seconds(10)));
    // The page is no longer awaited; the chosen GIF failed as any download can, and may be chosen
    // again; the history's GIF came with the new client.
    EXPECT_TRUE(model->gifs().isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !stored.empty(); }, std::chrono::seconds(10)));
    // The caller sees no trace of the change: the download is carried over to the new client and
    // ends with the full bytes, not a cancellation.
    ASSERT_TRUE(stored[0].ok()) << stored[0].failure().message().toStdString();
    EXPECT_EQ(stored[0].value(), gif);
    EXPECT_EQ(model->delivery().id, QStringLiteral("C"));
    EXPECT_EQ(model->delivery().status, QStringLiteral("Download failed"));
    EXPECT_EQ(model->status(), QString());
    TestSupport::drainEvents();
    // One answer only, although two clients worked on this download.
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(transport.requests.last().url.host().startsWith(QStringLiteral("static")));
}
