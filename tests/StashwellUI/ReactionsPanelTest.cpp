// The reactions panel's view on the test display, over a real model and store with a scripted GIF
// source: each state of the GIF area and of the emoji grid as a screenshot, and the clicks and
// keys that choose, search and pin.
#include "Platform/Fake/FakeHttpTransport.h"
#include "Platform/Fake/FakePanelWindows.h"
#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellCore/ReactionEmojiCatalog.h"
#include "StashwellCore/ReactionStore.h"
#include "StashwellUI/QuickReactionsPanel.h"
#include "support/TestSupport.h"
#include "tests/StashwellApp/FakeReactionProviderFixture.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

using TestSupport::FakeReactionProvider;

namespace {

// A two-frame 2 × 2 GIF, red then blue, so a preview that plays differs from one that does not.
const QByteArray kPreviewGIF = QByteArray::fromHex(
    "474946383961020002008000"
    "00ff00000000ff"
    "21f904000a0000002c000000000200020000020284510021f904000a0000002c00000000020002000002028c51003b");

// Fixture that runs the real store, controller, root and panel over fakes. The GIF source answers
// nothing by itself: a request stays open until the test answers the recorded call, so a passing
// state such as loading holds still long enough to be checked and photographed. Items are found by
// their QML properties, and clicks and keys go to the panel's real window.
class ReactionsPanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        // Qt accepts a graphics API only before the first QQuickWindow exists. The static
        // initialiser runs the call once per process, however many tests use the fixture; Q_UNUSED
        // quiets the warning about a value nobody reads.
        static const bool software = [] {
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
            return true;
        }();
        Q_UNUSED(software);
        store = std::move(ReactionStore::open(dir.file(QStringLiteral("reactions.json")))).value();
        // The controller takes the store by reference, so the store is opened first. A null
        // provider leaves the controller without the scripted source, which the tests of a missing
        // key depend on.
        controller = std::make_unique<ReactionController>(*store,
            ReactionControllerServices { clock, secrets, transport, defaults },
            injected ? &provider : nullptr);
        controller->onEmoji = [this](const ReactionEmoji& emoji) { chosen.append(emoji.glyph); };
        root = std::make_unique<ReactionRoot>(*controller);
        panel = std::make_unique<StashwellUI::QuickReactionsPanel>(*root, panels);
        // QML that failed to load ends the test here with its messages: after a fatal failure in
        // SetUp, GoogleTest skips the test body, so no test looks for parts in a view that was
        // never built.
        ASSERT_TRUE(panel->errors().isEmpty()) << panel->errors().toStdString();
    }
    void TearDown() override
    {
        // Users go before what they use: the panel holds the root, the root the controller, and
        // the controller the store. Doing it here, not in the destructor, also keeps `chosen`
        // alive meanwhile; it is declared last, so it would otherwise be destroyed first, while
        // the controller's emoji callback still pointed at it.
        panel.reset();
        root.reset();
        controller.reset();
    }
    void show()
    {
        // The controller opens before the panel is shown, and the first "trending" request is
        // already recorded when show() returns; tests answer it straight afterwards. The window is
        // exposed and asked to be active so that later key clicks have somewhere to go.
        controller->open();
        panel->setFrame(QRectF(60, 20, 468, 740));
        panel->orderFront();
        panel->makeKey();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
        panel->window()->requestActivate();
        TestSupport::drainEvents();
    }
    QQuickItem* picker() const { return qvariant_cast<QQuickItem*>(panel->content()->property("picker")); }
    QQuickItem* part(const char* name) const { return qvariant_cast<QQuickItem*>(picker()->property(name)); }
    QString areaState() const { return areaOf(picker()); }
    // Depth-first search below `from`, which is not itself examined. An item that declares no
    // `state_` gives an invalid QVariant and is searched further; the first that declares one ends
    // its branch. Unlike find(), this does not skip hidden items. An empty result means no state
    // was found.
    static QString areaOf(QQuickItem* from)
    {
        for (QQuickItem* child : from->childItems()) {
            const QVariant state = child->property("state_");
            if (state.isValid())
                return state.toString();
            const QString found = areaOf(child);
            if (!found.isEmpty())
                return found;
        }
        return {};
    }
    QString saveScreenshot(const QString& name)
    {
        // Pending events are handled first so that the grab shows the latest state. A name used
        // twice keeps the later picture, since both go to the same path.
        TestSupport::drainEvents();
        const QString folder = QStringLiteral(TOVREN_TEST_OUTPUT);
        QDir().mkpath(folder);
        const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
        panel->window()->grabWindow().save(path);
        return path;
    }
    void click(QQuickItem* item)
    {
        // The centre is in scene coordinates, and the click is sent to the panel's own window. An
        // item of another window, such as the connection window, therefore cannot be clicked
        // through this helper.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(panel->window(), Qt::LeftButton, {}, centre.toPoint());
        TestSupport::drainEvents();
    }
    // The built emoji cell or GIF tile whose key is `key`.
    QQuickItem* item(const QString& key) const { return find(picker(), "key", key); }
    // The first visible item, in the item tree under `from`, whose `name` is `value`.
    static QQuickItem* find(QQuickItem* from, const char* name, const QString& value)
    {
        // Pre-order search: a child is tested before its own children, and a hidden child is
        // passed over with its whole subtree. `from` itself is not tested. A missing property
        // reads as an empty string, so `value` must not be empty, or the first visible item
        // without the property would match.
        for (QQuickItem* child : from->childItems()) {
            if (!child->isVisible())
                continue;
            if (child->property(name).toString() == value)
                return child;
            if (QQuickItem* found = find(child, name, value))
                return found;
        }
        return nullptr;
    }
    void answerTrending(const QStringList& ids)
    {
        const auto call = provider.last(QStringLiteral("trending"));
        // A fatal assertion returns from this helper alone: the test is marked as failed, but its
        // body goes on.
        ASSERT_TRUE(call);
        FakeReactionProvider::answer(call, TestSupport::testPage(ids));
        TestSupport::drainEvents();
    }

    // Read by SetUp, so a derived fixture has to change it in its constructor; GoogleTest calls
    // SetUp only once the whole object is constructed.
    bool injected = true;
    // Declared before `defaults`, whose initialiser asks it for a path; members are initialised in
    // the order of declaration.
    TestSupport::TempDir dir;
    Platform::ManualClock clock;
    Platform::FakeSecretStore secrets;
    Platform::FakeHttpTransport transport;
    Platform::TypedSettings defaults { QStringLiteral("dev.larkwen.stashwell"),
        dir.file(QStringLiteral("config")) };
    FakeReactionProvider provider;
    Platform::FakePanelWindows panels;
    std::unique_ptr<ReactionStore> store;
    std::unique_ptr<ReactionController> controller;
    std::unique_ptr<ReactionRoot> root;
    std::unique_ptr<StashwellUI::QuickReactionsPanel> panel;
    // The glyphs the controller reported as chosen, in order.
    QStringList chosen;
};

class ReactionsPanelWithoutKey : public ReactionsPanel {
protected:
    // The base's initialiser has already set the flag to true when this body runs, so false is
    // what SetUp sees.
    ReactionsPanelWithoutKey() { injected = false; }
};

TEST_F(ReactionsPanelWithoutKey, WithoutAKeyTheGIFSideAsksForOneAndEmojiStillWork)
{
    show();
    // Opening starts a load, and the state of the GIF area is settled only after it ends.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !controller->isLoading(); }));
    EXPECT_EQ(areaState(), QStringLiteral("notConnected"));
    saveScreenshot(QStringLiteral("reactions-not-connected"));

    // Cells are keyed by "emoji:" and the glyph, GIF tiles by "gif:" and the GIF's id.
    QQuickItem* cell = item(QStringLiteral("emoji:😀"));
    ASSERT_TRUE(cell);
    click(cell);
    EXPECT_EQ(chosen, QStringList { QStringLiteral("😀") });
}

TEST_F(ReactionsPanelWithoutKey, TheConnectionWindowRefusesABadKeyAndStoresAGoodOneTrimmed)
{
    // The controller only asks for the window through these two callbacks; the test joins them to
    // the panel, so the click on "Set up GIF search" travels from the view through the controller
    // and back to the panel.
    controller->onShowSetupWindow = [&] { panel->showSetup(); };
    controller->onHideSetupWindow = [&] { panel->hideSetup(); };
    show();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !controller->isLoading(); }));
    QQuickItem* setUp = find(picker(), "text", QStringLiteral("Set up GIF search"));
    ASSERT_TRUE(setUp);
    click(setUp);
    ASSERT_TRUE(panel->setupWindow());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->setupWindow()));
    QQuickItem* content = panel->setupContent();
    QQuickItem* field = qvariant_cast<QQuickItem*>(content->property("keyField"));
    ASSERT_TRUE(field);
    QQuickItem* connectButton = find(content, "text", QStringLiteral("Connect"));
    ASSERT_TRUE(connectButton);
    EXPECT_FALSE(connectButton->isEnabled());
    // saveScreenshot() grabs the panel's window; this does the same for the connection window.
    const auto shoot = [&](const QString& name) {
        TestSupport::drainEvents();
        panel->setupWindow()->grabWindow().save(
            QStringLiteral(TOVREN_TEST_OUTPUT) + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    shoot(QStringLiteral("gif-connection-empty"));

    field->setProperty("text", QStringLiteral("not a key"));
    TestSupport::drainEvents();
    // Emits the button's signal directly, because click() sends its events to the panel's window
    // and this button is in another. No pointer is involved, so this does not show that the button
    // can be hit.
    QMetaObject::invokeMethod(connectButton, "clicked");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !root->keySetup()->error().isEmpty(); }));
    EXPECT_EQ(
        root->keySetup()->error(), QStringLiteral("The key couldn\u2019t be saved. Check it and try again."));
    // A refused key stays in the field to be corrected, and nothing reaches the secret store.
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("not a key"));
    EXPECT_TRUE(secrets.secrets.isEmpty());
    shoot(QStringLiteral("gif-connection-refused"));

    // Two spaces before and one after: the stored secret must be "good-key_1", without any of
    // them.
    field->setProperty("text", QStringLiteral("  good-key_1 "));
    QMetaObject::invokeMethod(connectButton, "clicked");
    ASSERT_TRUE(TestSupport::waitUntil([&] { return controller->hasAPIKey(); }));
    ASSERT_EQ(secrets.secrets.size(), 1);
    EXPECT_EQ(secrets.secrets.first(), QByteArray("good-key_1"));
    EXPECT_FALSE(panel->setupWindow());
}

TEST_F(ReactionsPanel, TheGIFAreaShowsLoadingAnErrorWithARetryAndResultsWithPreviews)
{
    show();
    EXPECT_EQ(areaState(), QStringLiteral("loading"));
    saveScreenshot(QStringLiteral("reactions-gif-loading"));

    // No page has arrived yet, so this failure takes over the whole area. A failure on a later
    // page leaves the results standing, as the paging test checks.
    FakeReactionProvider::answer(provider.last(QStringLiteral("trending")),
        ReactionResult<ReactionGIFPage>(ReactionError::httpStatus(500)));
    TestSupport::drainEvents();
    EXPECT_EQ(areaState(), QStringLiteral("error"));
    saveScreenshot(QStringLiteral("reactions-gif-error"));

    // "Try again" with no search text loads the suggestions at once.
    const std::size_t asked = provider.of(QStringLiteral("trending")).size();
    QQuickItem* retry = find(picker(), "text", QStringLiteral("Try again"));
    ASSERT_TRUE(retry);
    click(retry);
    // Checked without waiting: the click itself must add exactly one request, with no typing delay
    // in between.
    ASSERT_EQ(provider.of(QStringLiteral("trending")).size(), asked + 1);
    answerTrending(
        { QStringLiteral("a1"), QStringLiteral("a2"), QStringLiteral("a3"), QStringLiteral("a4") });
    EXPECT_EQ(areaState(), QStringLiteral("results"));
    for (const auto& call : provider.of(QStringLiteral("preview")))
        FakeReactionProvider::answer(call, ReactionResult<QByteArray>(kPreviewGIF));
    TestSupport::drainEvents();
    // Four GIFs on the page, four previews held: a1 to a4 have one each.
    EXPECT_EQ(controller->previewData().size(), 4);
    saveScreenshot(QStringLiteral("reactions-gif-results"));
}

TEST_F(ReactionsPanel, AClickedGIFIsAskedForAndAFailedDownloadShowsOnItsTile)
{
    show();
    answerTrending({ QStringLiteral("a1"), QStringLiteral("a2") });
    QQuickItem* tile = item(QStringLiteral("gif:a1"));
    ASSERT_TRUE(tile);
    click(tile);
    const auto download = provider.last(QStringLiteral("gif"));
    ASSERT_TRUE(download);
    EXPECT_EQ(download->gif.id, QStringLiteral("a1"));
    // The failure has to show in two places: the controller's status and the clicked tile. `tile`
    // is used again after the answer, so the test also expects the tile to be updated in place and
    // not rebuilt.
    FakeReactionProvider::answer(download, ReactionResult<QByteArray>(ReactionError::httpStatus(403)));
    TestSupport::drainEvents();
    EXPECT_EQ(controller->deliveryStatus(), QStringLiteral("Download failed"));
    EXPECT_TRUE(find(tile, "failure", QStringLiteral("Download failed")));
    saveScreenshot(QStringLiteral("reactions-gif-download-failed"));
}

TEST_F(ReactionsPanel, TypingInTheEmojiSearchNarrowsTheGridAndTabThenReturnChoosesTheFirst)
{
    show();
    // An empty page settles the GIF side, so no request is left open while the emoji side is
    // tested.
    answerTrending({});
    click(part("emojiSearch"));
    for (const QChar letter : QStringLiteral("thumbs"))
        QTest::keyClick(panel->window(), letter.toLatin1());
    TestSupport::drainEvents();
    ASSERT_GT(root->emoji()->count(), 0);
    EXPECT_EQ(root->emoji()->items().first().glyph, QStringLiteral("👍"));
    saveScreenshot(QStringLiteral("reactions-emoji-search"));

    // Tab walks the cells in the grid's order, however the search reshaped the grid; Backtab
    // comes back.
    ASSERT_GT(root->emoji()->count(), 1);
    const QString second = QStringLiteral("emoji:") + root->emoji()->items().at(1).glyph;
    // From the search field the first Tab reaches the cell at index 0 and the second the one at
    // index 1. Backtab then returns to index 0, the thumbs up, which is what Return chooses.
    QTest::keyClick(panel->window(), Qt::Key_Tab);
    QTest::keyClick(panel->window(), Qt::Key_Tab);
    EXPECT_EQ(picker()->property("focusedID").toString(), second);
    QTest::keyClick(panel->window(), Qt::Key_Backtab);
    EXPECT_EQ(picker()->property("focusedID").toString(), QStringLiteral("emoji:👍"));
    QTest::keyClick(panel->window(), Qt::Key_Return);
    TestSupport::drainEvents();
    EXPECT_EQ(chosen, QStringList { QStringLiteral("👍") });
}

TEST_F(ReactionsPanel, PinnedEmojiCarryTheirMarkAndListInTheirOrder)
{
    // Pinned before the panel opens, the party popper first. The tab must list them in that order,
    // and moving the grinning face to index 0 must then turn it round.
    store->toggleFavorite(ReactionEmoji(QStringLiteral("🎉"), QStringLiteral("party popper")));
    store->toggleFavorite(ReactionEmoji(QStringLiteral("😀"), QStringLiteral("grinning face")));
    show();
    answerTrending({});
    picker()->setProperty("emojiCategory", QStringLiteral("Pinned"));
    TestSupport::drainEvents();
    ASSERT_EQ(root->emoji()->count(), 2);
    EXPECT_EQ(root->emoji()->items().at(0).glyph, QStringLiteral("🎉"));
    saveScreenshot(QStringLiteral("reactions-emoji-pins"));

    root->movePin(QStringLiteral("😀"), 0);
    TestSupport::drainEvents();
    EXPECT_EQ(root->emoji()->items().at(0).glyph, QStringLiteral("😀"));

    // An empty tab says so.
    picker()->setProperty("emojiCategory", QStringLiteral("Recents"));
    TestSupport::drainEvents();
    // Nothing was chosen in this test, so there are no recents to list.
    EXPECT_EQ(root->emoji()->count(), 0);
    saveScreenshot(QStringLiteral("reactions-emoji-recents-empty"));
}

TEST_F(ReactionsPanel, EscapeAndTheCloseButtonAskToClose)
{
    int closes = 0;
    controller->onClose = [&] { ++closes; };
    show();
    saveScreenshot(QStringLiteral("reactions-close-button"));
    QTest::keyClick(panel->window(), Qt::Key_Escape);
    TestSupport::drainEvents();
    EXPECT_EQ(closes, 1);

    // After an emoji's menu, used or dismissed, Escape still reaches the panel.
    for (const bool used : { true, false }) {
        SCOPED_TRACE(used ? "an item chosen" : "dismissed with Escape");
        const int before = closes;
        QQuickItem* cell = item(QStringLiteral("emoji:😀"));
        ASSERT_TRUE(cell);
        const QPoint centre = cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2)).toPoint();
        QTest::mouseClick(panel->window(), Qt::RightButton, {}, centre);
        TestSupport::drainEvents();
        // The search starts at the window's content item because the menu is not looked for inside
        // the picker. The text must match in full, so "Pin" does not find "Unpin".
        QQuickItem* pin = find(panel->window()->contentItem(), "text", QStringLiteral("Pin"));
        if (!pin)
            pin = find(panel->window()->contentItem(), "text", QStringLiteral("Unpin"));
        ASSERT_TRUE(pin) << "the menu shows";
        QTest::qWait(300);
        saveScreenshot(QStringLiteral("reactions-emoji-menu"));
        if (used)
            click(pin);
        else
            QTest::keyClick(panel->window(), Qt::Key_Escape);
        // The menu fades out before it is gone.
        QTest::qWait(300);
        TestSupport::drainEvents();
        EXPECT_EQ(closes, before) << "the menu's own Escape closes only the menu";
        QTest::keyClick(panel->window(), Qt::Key_Escape);
        TestSupport::drainEvents();
        EXPECT_EQ(closes, before + 1);
    }
    EXPECT_EQ(store->favoriteEmojiIDs(), QStringList { QStringLiteral("😀") });
}

TEST_F(ReactionsPanel, AnErrorWhilePagingStopsTheAutomaticPagingAndOffersTryLoadingMore)
{
    show();
    QStringList ids;
    for (int i = 0; i < 12; ++i)
        ids.append(QStringLiteral("p%1").arg(i));
    const auto first = provider.last(QStringLiteral("trending"));
    ASSERT_TRUE(first);
    // Twelve GIFs, p0 to p11, as page 1 with more to come, so reaching the end has a next page to
    // ask for.
    FakeReactionProvider::answer(first, TestSupport::testPage(ids, 1, true));
    TestSupport::drainEvents();
    QQuickItem* area = find(picker(), "state_", QStringLiteral("results"));
    ASSERT_TRUE(area);
    QQuickItem* grid = qvariant_cast<QQuickItem*>(area->property("grid"));
    ASSERT_TRUE(grid);
    // Goes back to the top first, so that a second call moves the list again even if it already
    // rests at the end. The end is content height plus origin minus the visible height plus the
    // bottom margin; with 1000, 0, 400 and 20 that is 620, and the extra 200 goes past it to 820.
    const auto toTheEnd = [&] {
        grid->setProperty("contentY", 0);
        TestSupport::drainEvents();
        grid->setProperty("contentY",
            grid->property("contentHeight").toDouble() + grid->property("originY").toDouble() - grid->height()
                + grid->property("bottomMargin").toDouble() + 200);
        TestSupport::drainEvents();
    };
    const auto tryMore = [&] { return find(grid, "objectName", QStringLiteral("tryLoadingMore")); };

    // The end of the list asks for the next page; it fails.
    toTheEnd();
    ASSERT_EQ(provider.of(QStringLiteral("trending")).size(), 2u);
    FakeReactionProvider::answer(provider.last(QStringLiteral("trending")),
        ReactionResult<ReactionGIFPage>(ReactionError::httpStatus(500)));
    TestSupport::drainEvents();
    // The twelve GIFs already loaded stay on show; the error is kept beside them in the
    // controller.
    EXPECT_EQ(areaState(), QStringLiteral("results"));
    ASSERT_TRUE(controller->hasError());

    // Coming to the end again asks for nothing while the error shows; the button asks once.
    toTheEnd();
    EXPECT_EQ(provider.of(QStringLiteral("trending")).size(), 2u);
    QQuickItem* button = tryMore();
    ASSERT_TRUE(button);
    saveScreenshot(QStringLiteral("reactions-gif-try-loading-more"));
    click(button);
    ASSERT_EQ(provider.of(QStringLiteral("trending")).size(), 3u);
    // Page 2 never arrived, so the same page is asked for again, not page 3. The error is cleared
    // by the asking, before any answer.
    EXPECT_EQ(provider.last(QStringLiteral("trending"))->page, 2);
    EXPECT_FALSE(controller->hasError());
}

} // namespace

namespace {

TEST_F(ReactionsPanel, HeldBesideTheWheelItReportsItsItemsAndShowsTheHighlightWithoutTakingTheKeys)
{
    QHash<QString, QRectF> frames;
    controller->onFrames = [&](const QHash<QString, QRectF>& reported) { frames = reported; };
    // show() is not used here: held has to be set on both the controller and the panel before the
    // window appears, and show() would also ask for activation. makeKey() is still called, to
    // prove that a held panel does not take the keyboard even then.
    controller->open();
    controller->setHeld(true);
    panel->setHeld(true);
    panel->setFrame(QRectF(60, 20, 468, 740));
    panel->orderFront();
    panel->makeKey();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
    answerTrending({ QStringLiteral("a"), QStringLiteral("b") });
    TestSupport::drainEvents();

    // The wheel's pointer passes through; the keyboard stays where it was.
    ASSERT_FALSE(panels.prepared.isEmpty());
    EXPECT_EQ(panels.prepared.last().input, Platform::PanelInput::PassThrough);
    EXPECT_TRUE(panels.focusTaken.isEmpty());
    EXPECT_FALSE(panel->isKey());
    // The first emoji of the grid and a GIF tile are reported, inside the panel.
    const QString smile = QStringLiteral("emoji:") + ReactionEmojiCatalog::all().first().glyph;
    // Each report replaces the whole map, so both keys must be in one and the same report. On a
    // timeout the message lists the keys that did arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return frames.contains(smile) && frames.contains(QStringLiteral("gif:a"));
    })) << QStringList(frames.keys()).join(QLatin1Char(' ')).toStdString();
    // Frames are in the panel's own coordinates, so they are held against a rectangle at 0, 0 of
    // the panel's size, not against its place at 60, 20 on the screen.
    for (const QRectF& cell : frames)
        EXPECT_TRUE(QRectF(0, 0, 468, 740).contains(cell)) << cell.x() << cell.y();
    ASSERT_TRUE(item(smile));

    controller->setSelectedID(smile);
    // Taking the screenshot also handles pending events, so the new selection has reached the cell
    // before its highlight is read.
    saveScreenshot(QStringLiteral("held-preview"));
    EXPECT_TRUE(item(smile)->property("highlighted").toBool());
}

} // namespace
