// The reactions panel in the clipboard program, over fakes: its shortcut, where it opens, a chosen
// emoji or GIF pasted into the program that was in front and remembered, and what stops a paste.
#include "ControllerFixture.h"
#include "Family/ClipboardEvent.h"
#include "StashwellApp/ClipShortcut.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellApp/PasteTarget.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionPlacement.h"
#include "StashwellApp/ReactionRoot.h"
#include "StashwellApp/ReactionsShortcut.h"
#include "StashwellApp/ReactionsShortcutRoot.h"
#include "StashwellApp/ShortcutRecorder.h"
#include "StashwellCore/ReactionStore.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QThread>
#include <QWindow>
#include <atomic>

namespace {

constexpr qint64 kOwnProcess = 1;
// Super+Shift+R as stored: key code 15, Command + Shift.
constexpr std::uint32_t kKeyR = 15;
constexpr std::uint32_t kCommandShift = 256 + 512;

// The smallest complete GIF: one transparent pixel.
const QByteArray kPixelGIF = QByteArray::fromHex(
    "47494638396101000100800000000000ffffff21f90401000000002c00000000010001000002024401003b");

class ReactionsFlow : public ControllerFixture {
protected:
    void storeShortcut()
    {
        defaults.setValue(QString::fromLatin1(ReactionsShortcut::kKeyKey), kKeyR);
        defaults.setValue(QString::fromLatin1(ReactionsShortcut::kModifiersKey), kCommandShift);
    }
    // The shortcut pressed while the editor is in front; the panel then has the keyboard.
    void pressShortcut()
    {
        workspace.frontmost = kEditor;
        hotKeys.press(ReactionsShortcut::kHotKeyId);
        TestSupport::drainEvents();
        workspace.frontmost = kOwnProcess;
    }
    ReactionRoot& root() { return *app().reactionRoot(); }
    ReactionController& reactions() { return *app().reactionController(); }
    bool pasteDone() { return !app().paste().isBusy() && !model().status().isEmpty(); }
    QString reactionsFile() const { return dir.file(QStringLiteral("Stashwell/reactions.json")); }
};

TEST(ReactionPlacement, BesideTheWheelCentredOnThePointAndInsideTheScreen)
{
    // A 1440 × 900 screen with a 25-point panel at the top; a wheel of 210.
    const QRectF visible(0, 25, 1440, 875);
    struct Case {
        QPointF point;
        QRectF visible;
        QRectF expected;
    };
    const Case cases[] = {
        // Room on the left: the right edge 16 left of the wheel; the top margin wins over centring.
        { { 800, 400 }, visible, { 211, 37, 468, 740 } },
        // No room on the left: right of the wheel, 16 from its rim, not over it.
        { { 300, 400 }, visible, { 421, 37, 468, 740 } },
        { { 250, 400 }, visible, { 371, 37, 468, 740 } },
        // Just room on the left (the panel's edge on the 12-point margin): still the left.
        { { 601, 400 }, visible, { 12, 37, 468, 740 } },
        // Room on neither side of a narrow screen: the side with more, kept inside.
        { { 300, 400 }, QRectF(0, 0, 800, 900), { 320, 30, 468, 740 } },
        // Near the bottom: lifted 12 above the screen's edge.
        { { 800, 880 }, QRectF(0, 0, 1440, 1200), { 211, 1200 - 740 - 12, 468, 740 } },
        // A short screen: a short panel, no lower bound.
        { { 800, 250 }, QRectF(0, 0, 1440, 500), { 211, 12, 468, 476 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReactionPlacement::frame(c.point, c.visible, 210), c.expected)
            << c.point.x() << c.point.y();
}

TEST_F(ReactionsFlow, WithoutAStoredShortcutNothingIsTakenAndTheMenuStillToggles)
{
    launch();
    EXPECT_EQ(hotKeys.registered.count(ReactionsShortcut::kHotKeyId), 0u);
    EXPECT_TRUE(model().status().isEmpty());
    workspace.frontmost = kEditor;
    app().toggleReactions();
    ASSERT_TRUE(reactionsPanel->visible);
    EXPECT_TRUE(reactionsPanel->key);
    app().toggleReactions();
    EXPECT_FALSE(reactionsPanel->visible);
}

TEST_F(ReactionsFlow, TheStoredShortcutTogglesAPanelAtThePointerAndLeavesTheChooserAlone)
{
    storeShortcut();
    launch();
    ASSERT_EQ(hotKeys.registered.count(ReactionsShortcut::kHotKeyId), 1u);
    pressShortcut();
    ASSERT_TRUE(reactionsPanel->visible);
    EXPECT_EQ(reactionsPanel->frame(), QRectF(700 - 105 - 468 - 16, 450 - 370, 468, 740));
    EXPECT_TRUE(reactions().persistent);
    ASSERT_TRUE(app().reactionDestination());
    EXPECT_EQ(app().reactionDestination()->pid, kEditor);
    EXPECT_FALSE(app().chooser());

    // The chooser's shortcut opens the chooser and closes the panel; the panel's is its own.
    hotKeys.press(ClipShortcut::kHotKeyId);
    TestSupport::drainEvents();
    EXPECT_TRUE(app().chooser());
    EXPECT_FALSE(reactionsPanel->visible);
    pressShortcut();
    EXPECT_TRUE(reactionsPanel->visible);
    pressShortcut();
    EXPECT_FALSE(reactionsPanel->visible);
}

TEST_F(ReactionsFlow, ARefusedCombinationKeepsThePreviousOneAndClearingForgetsIt)
{
    storeShortcut();
    launch();
    ReactionsShortcut& shortcut = *app().reactionsShortcut();
    hotKeys.taken.insert({ 0, 4096 });
    EXPECT_FALSE(shortcut.registerShortcut(0, 4096));
    EXPECT_EQ(hotKeys.registered[ReactionsShortcut::kHotKeyId], std::make_pair(kKeyR, kCommandShift));
    EXPECT_TRUE(shortcut.current());

    shortcut.clear();
    EXPECT_EQ(hotKeys.registered.count(ReactionsShortcut::kHotKeyId), 0u);
    EXPECT_FALSE(defaults.intValue(QString::fromLatin1(ReactionsShortcut::kKeyKey)));
    EXPECT_FALSE(defaults.intValue(QString::fromLatin1(ReactionsShortcut::kModifiersKey)));
}

TEST_F(ReactionsFlow, AStoredShortcutTheDesktopRefusesIsReported)
{
    storeShortcut();
    hotKeys.taken.insert({ kKeyR, kCommandShift });
    launch();
    EXPECT_EQ(
        model().status(), QStringLiteral("Reactions shortcut is unavailable. Choose another in the menu."));
}

TEST_F(ReactionsFlow, TheShortcutWindowRecordsReplacesOrRemovesTheCombination)
{
    storeShortcut();
    withStatusItem = true;
    launch();
    const auto menuItem = [&](const QString& text) -> QAction* {
        for (QAction* action : app().statusMenu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    };
    QAction* item = menuItem(QStringLiteral("Reactions shortcut…"));
    ASSERT_TRUE(item);
    const auto windowOpen
        = [&] { return app().reactionsShortcutWindow() && app().reactionsShortcutWindow()->isVisible(); };
    const auto press = [&](std::uint32_t keyCode, std::uint32_t modifiers) {
        app().reactionsShortcutRoot()->shortcutRecorder().press({ keyCode, modifiers, false, {} });
    };

    // The menu opens it once; asked again, the open window only comes forward.
    item->trigger();
    item->trigger();
    ASSERT_TRUE(windowOpen());
    ASSERT_EQ(windowRequests.size(), 1);
    EXPECT_EQ(windowRequests[0].title, QStringLiteral("Reactions Shortcut"));
    EXPECT_EQ(windowRequests[0].size, QSize(412, 250));
    EXPECT_EQ(app().reactionsShortcutRoot()->shortcutRecorder().note(),
        QStringLiteral("Use Ctrl, Alt or Super with a key."));

    // A combination the desktop refuses: the previous one stays in force and stored.
    hotKeys.taken.insert({ 0, 0x900 });
    press(0, 0x900);
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(model().status(),
        QStringLiteral("That shortcut is already in use. The previous shortcut is unchanged."));
    EXPECT_EQ(hotKeys.registered[ReactionsShortcut::kHotKeyId], std::make_pair(kKeyR, kCommandShift));
    EXPECT_EQ(defaults.intValue(QString::fromLatin1(ReactionsShortcut::kKeyKey)), kKeyR);
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(ReactionsShortcut::kLabelKey)));

    // A new one replaces it and is stored whole; a closed window is made again.
    item->trigger();
    ASSERT_TRUE(windowOpen());
    EXPECT_EQ(windowRequests.size(), 2);
    app().reactionsShortcutRoot()->shortcutRecorder().press({ 14, 0x900, false, QStringLiteral("e") });
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(hotKeys.registered[ReactionsShortcut::kHotKeyId], std::make_pair(14u, 0x900u));
    EXPECT_EQ(defaults.intValue(QString::fromLatin1(ReactionsShortcut::kKeyKey)), 14);
    EXPECT_EQ(defaults.intValue(QString::fromLatin1(ReactionsShortcut::kModifiersKey)), 0x900);
    EXPECT_FALSE(defaults.stringValue(QString::fromLatin1(ReactionsShortcut::kLabelKey))
                     .value_or(QString())
                     .isEmpty());
    EXPECT_EQ(model().status(), QStringLiteral("Reactions shortcut: Ctrl+Alt+E"));

    // Cancel closes it and changes nothing; Remove forgets the shortcut without a status.
    item->trigger();
    app().reactionsShortcutRoot()->shortcutRecorder().cancel();
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(hotKeys.registered.count(ReactionsShortcut::kHotKeyId), 1u);
    item->trigger();
    app().reactionsShortcutRoot()->remove();
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(hotKeys.registered.count(ReactionsShortcut::kHotKeyId), 0u);
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(ReactionsShortcut::kKeyKey)));
    EXPECT_FALSE(defaults.contains(QString::fromLatin1(ReactionsShortcut::kLabelKey)));
    EXPECT_EQ(model().status(), QStringLiteral("Reactions shortcut: Ctrl+Alt+E"));
}

TEST_F(ReactionsFlow, AChosenEmojiIsPastedRememberedAndRecordedAndThePanelStays)
{
    storeShortcut();
    launch();
    pressShortcut();
    root().showEmoji(QStringLiteral("thumbs"), QStringLiteral("All"));
    ASSERT_FALSE(root().emoji()->items().isEmpty());
    const QString glyph = root().emoji()->items().first().glyph;
    EXPECT_EQ(glyph, QStringLiteral("👍"));
    root().chooseEmoji(glyph);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));

    EXPECT_EQ(field->value, glyph);
    EXPECT_EQ(model().status(), QStringLiteral("Pasted"));
    EXPECT_EQ(app().reactionController()->store().recentEmojiIDs(), QStringList { glyph });
    EXPECT_TRUE(QFile::exists(reactionsFile()));
    EXPECT_EQ(historyTexts().value(0), glyph);
    // A persistent panel stays for the next choice, for the program in front.
    EXPECT_TRUE(reactionsPanel->visible);
    ASSERT_TRUE(app().reactionDestination());
}

TEST_F(ReactionsFlow, APasteWithAnotherProgramInFrontOrAfterClosingWritesNothing)
{
    launch();
    // A transient panel keeps the destination it opened with.
    workspace.frontmost = kEditor;
    app().showReactions(input.pointer, PasteTarget::capture(accessibility, workspace), false);
    constexpr qint64 kThird = 77;
    workspace.running.insert(kThird);
    workspace.frontmost = kThird;
    root().showEmoji(QStringLiteral("thumbs"), QStringLiteral("All"));
    root().chooseEmoji(root().emoji()->items().first().glyph);
    TestSupport::drainEvents();
    EXPECT_EQ(model().status(), QStringLiteral("Choose a destination, then open Reactions again."));
    EXPECT_EQ(reactions().status(), QStringLiteral("Choose a destination, then open Reactions again."));
    EXPECT_FALSE(app().paste().isBusy());

    // Closed while the paste waits for the focus to settle: nothing reaches the pasteboard.
    workspace.frontmost = kEditor;
    app().toggleReactions();
    app().toggleReactions();
    root().chooseEmoji(root().emoji()->items().first().glyph);
    app().dismissReactions();
    ASSERT_TRUE(settle([&] { return !app().paste().isBusy(); }));
    EXPECT_TRUE(field->value.value_or(QString()).isEmpty());
    EXPECT_TRUE(app().reactionController()->store().recentEmojiIDs().isEmpty());
}

TEST_F(ReactionsFlow, AChosenGIFIsDownloadedCheckedAndPastedAsAGIFWithAReferenceInTheHistory)
{
    launch();
    workspace.frontmost = kEditor;
    app().toggleReactions();
    TestSupport::drainEvents();
    const auto trending = gifProvider.last(QStringLiteral("trending"));
    ASSERT_TRUE(trending);
    TestSupport::FakeReactionProvider::answer(trending, TestSupport::testPage({ QStringLiteral("a1") }));
    ASSERT_EQ(root().gifs().size(), 1);

    root().chooseGIF(QStringLiteral("a1"));
    const auto download = gifProvider.last(QStringLiteral("gif"));
    ASSERT_TRUE(download);
    TestSupport::FakeReactionProvider::answer(download, ReactionResult<QByteArray>(kPixelGIF));
    ASSERT_TRUE(settle([&] { return pasteDone(); }));

    EXPECT_EQ(model().status(), QStringLiteral("Paste sent"));
    const std::vector<Platform::PasteboardItem> items = pasteboard.items();
    ASSERT_EQ(items.size(), 1u);
    const auto& written = items.front().representations;
    const auto gif = std::find_if(written.begin(), written.end(), [](const auto& representation) {
        return representation.first == QStringLiteral("com.compuserve.gif");
    });
    ASSERT_NE(gif, written.end());
    EXPECT_EQ(gif->second, kPixelGIF);
    ASSERT_EQ(store().records().size(), 1u);
    const ClipSnapshot recorded = store().loadSnapshot(store().records().front().id);
    ASSERT_EQ(recorded.items.size(), 1u);
    ASSERT_EQ(recorded.items.front().representations.size(), 1u);
    EXPECT_EQ(recorded.items.front().representations.front().type,
        QStringLiteral("com.larkwen.stashwell.reaction-reference"));
    EXPECT_EQ(ReactionGIF::fromJsonBytes(recorded.items.front().representations.front().data),
        TestSupport::testGIF(QStringLiteral("a1")));
    EXPECT_EQ(reactions().deliveryIDText(), QStringLiteral("a1"));
    // The panel stays open for the next choice with nothing left of this one: no "Preparing GIF…",
    // and the GIF's use was told to the service once.
    EXPECT_EQ(reactions().status(), QString());
    EXPECT_EQ(gifProvider.of(QStringLiteral("share")).size(), 1u);
    workspace.frontmost = kEditor;
    root().chooseEmoji(QStringLiteral("👍"));
    ASSERT_TRUE(settle([&] { return field->value == QStringLiteral("👍"); }));
}

TEST_F(ReactionsFlow, ADownloadThatIsNoGIFOrFailsIsShownAndPastesNothing)
{
    launch();
    workspace.frontmost = kEditor;
    app().toggleReactions();
    TestSupport::drainEvents();
    TestSupport::FakeReactionProvider::answer(
        gifProvider.last(QStringLiteral("trending")), TestSupport::testPage({ QStringLiteral("a1") }));

    root().chooseGIF(QStringLiteral("a1"));
    TestSupport::FakeReactionProvider::answer(gifProvider.last(QStringLiteral("gif")),
        ReactionResult<QByteArray>(QByteArray("<html>not a gif</html>")));
    TestSupport::drainEvents();
    EXPECT_EQ(model().status(), QStringLiteral("This GIF could not be prepared."));
    EXPECT_TRUE(pasteboard.items().empty());

    root().chooseGIF(QStringLiteral("a1"));
    TestSupport::FakeReactionProvider::answer(
        gifProvider.last(QStringLiteral("gif")), ReactionResult<QByteArray>(ReactionError::httpStatus(403)));
    TestSupport::drainEvents();
    EXPECT_EQ(reactions().deliveryIDText(), QStringLiteral("a1"));
    EXPECT_EQ(reactions().deliveryStatus(), QStringLiteral("Download failed"));
    EXPECT_TRUE(pasteboard.items().empty());
}

TEST_F(ReactionsFlow, ACorruptReactionsFileIsLeftAloneAndOffersNoReactions)
{
    QDir().mkpath(dir.file(QStringLiteral("Stashwell")));
    QFile file(reactionsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    storeShortcut();
    launch();
    EXPECT_EQ(
        model().status(), QStringLiteral("Reactions could not open. Existing saved data was preserved."));
    EXPECT_FALSE(app().reactionController());
    app().toggleReactions();
    EXPECT_FALSE(reactionsPanel->visible);
    app().reactionsShortcutInfo();
    EXPECT_FALSE(app().reactionsShortcutWindow());
    EXPECT_TRUE(windowRequests.isEmpty());
    QFile again(reactionsFile());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("{not json"));
}

TEST_F(ReactionsFlow, PinsFollowTheStoreAndSleepClosesThePanel)
{
    launch();
    workspace.frontmost = kEditor;
    app().toggleReactions();
    root().showEmoji(QString(), QStringLiteral("Pinned"));
    EXPECT_EQ(root().emoji()->count(), 0);
    root().showEmoji(QStringLiteral("thumbs"), QStringLiteral("Pinned"));
    const QString glyph = root().emoji()->items().first().glyph;
    root().togglePin(glyph);
    root().showEmoji(QString(), QStringLiteral("Pinned"));
    ASSERT_EQ(root().emoji()->count(), 1);
    EXPECT_EQ(root().pinCount(), 1);

    sleep.sleep();
    TestSupport::drainEvents();
    EXPECT_FALSE(reactionsPanel->visible);
}

} // namespace

namespace {

constexpr qint64 kOther = 43;

class ReactionsTargets : public ReactionsFlow {
protected:
    // A second editor, which the user may click or bring to the front.
    void addOtherEditor()
    {
        workspace.running.insert(kOther);
        accessibility.focusByPid[kOther] = accessibility.makeElement(kOther);
        accessibility.windowByPid[kOther] = accessibility.makeElement(kOther, QStringLiteral("AXWindow"));
    }
    void open(bool persistent)
    {
        workspace.frontmost = kEditor;
        input.pointer = QPointF(700, 450);
        if (persistent)
            app().toggleReactions();
        else
            app().showReactions(input.pointer, PasteTarget::capture(accessibility, workspace), false);
        // The panel has the keyboard now.
        workspace.frontmost = kOwnProcess;
        activation.activate();
        ASSERT_TRUE(reactionsPanel->visible);
    }
    qint64 destination() { return app().reactionDestination() ? app().reactionDestination()->pid : -1; }
};

TEST_F(ReactionsTargets, AnotherProgramInFrontClosesATransientPanelAndRetargetsAPersistentOne)
{
    launch();
    addOtherEditor();
    for (const bool persistent : { false, true }) {
        SCOPED_TRACE(persistent ? "persistent" : "transient");
        open(persistent);
        // The destination's own program coming back changes nothing.
        workspace.frontmost = kEditor;
        activation.activate();
        EXPECT_TRUE(reactionsPanel->visible);
        EXPECT_EQ(destination(), kEditor);

        workspace.frontmost = kOther;
        activation.activate();
        EXPECT_EQ(reactionsPanel->visible, persistent);
        EXPECT_EQ(destination(), persistent ? kOther : -1);
        app().dismissReactions();
    }
}

TEST_F(ReactionsTargets, APressOutsideClosesATransientPanelAndRetargetsAPersistentOneOnTheNextTurn)
{
    launch();
    addOtherEditor();
    // Nothing is watched while no panel shows.
    EXPECT_FALSE(presses.isWatching());
    for (const bool persistent : { false, true }) {
        SCOPED_TRACE(persistent ? "persistent" : "transient");
        open(persistent);
        EXPECT_TRUE(presses.isWatching());
        // Inside the panel: nothing happens, whichever button.
        input.pointer = reactionsPanel->frame().center();
        presses.press(0);
        presses.press(1);
        EXPECT_TRUE(reactionsPanel->visible);

        // Outside, with the right button too.
        input.pointer = QPointF(1300, 450);
        presses.press(1);
        EXPECT_EQ(reactionsPanel->visible, persistent);
        EXPECT_EQ(presses.isWatching(), persistent);
        if (persistent) {
            // The clicked program comes to the front after the press.
            workspace.frontmost = kOther;
            TestSupport::drainEvents();
            EXPECT_EQ(destination(), kOther);
            // A press, then the panel closes and opens again before the next turn: the new
            // panel keeps its own destination.
            app().reactionPointerPressed();
            app().dismissReactions();
            open(true);
            workspace.frontmost = kOther;
            TestSupport::drainEvents();
            EXPECT_EQ(destination(), kEditor);
        }
        app().dismissReactions();
    }
}

// With the real program's threading: every field is read on the accessibility queue, never on the
// main thread, and a choice made while the field chosen before is read again waits for its answer
// (the caret moved meanwhile; the stale one would refuse the paste as changed).
TEST_F(ReactionsTargets, FieldsAreReadOffTheMainThreadAndAChoiceWaitsForTheFieldReadAgain)
{
    moreServices = [](Stashwell::AppServices& services) { services.asksOffMainThread = true; };
    std::atomic<int> reads = 0;
    std::atomic<int> onMain = 0;
    QThread* const mainThread = QThread::currentThread();
    accessibility.onFocusRead = [&] {
        ++reads;
        if (QThread::currentThread() == mainThread)
            ++onMain;
    };
    launch();
    addOtherEditor();
    // The queue answers in real time: the clock moves only while the test waits for it.
    const auto settleReally = [&](const std::function<bool()>& done) {
        return TestSupport::waitUntil(
            [&] {
                if (done())
                    return true;
                clock.advance(std::chrono::milliseconds(25));
                return false;
            },
            std::chrono::seconds(10));
    };
    const auto fieldKnown = [&](qint64 pid) {
        const auto& target = app().reactionDestination();
        return target && target->pid == pid && target->focusKnown;
    };
    open(true);
    ASSERT_TRUE(settleReally([&] { return fieldKnown(kEditor); }));
    EXPECT_TRUE(Platform::sameElement(app().reactionDestination()->element, field));

    field->value = QStringLiteral("ab");
    field->range = Platform::TextRange { 2, 0 };
    root().showEmoji(QStringLiteral("thumbs"), QStringLiteral("All"));
    const QString glyph = root().emoji()->items().first().glyph;
    root().chooseEmoji(glyph);
    ASSERT_TRUE(settleReally([&] { return pasteDone(); }));
    EXPECT_EQ(model().status(), QStringLiteral("Pasted"));
    EXPECT_EQ(field->value, QStringLiteral("ab") + glyph);

    // Another program brought to the front becomes the destination; its field joins later.
    workspace.frontmost = kOther;
    activation.activate();
    ASSERT_TRUE(settleReally([&] { return fieldKnown(kOther); }));
    EXPECT_TRUE(
        Platform::sameElement(app().reactionDestination()->element, accessibility.focusByPid[kOther]));
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(onMain.load(), 0);
}

TEST_F(ReactionsTargets, APersistentPanelReopensWhereItWasLeftOnEachScreen)
{
    screens = { { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), QStringLiteral("DP-1") },
        { QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080), QStringLiteral("HDMI-1") } };
    launch();
    const QString key = QString::fromLatin1(Stashwell::AppController::kReactionFramesKey);
    const auto openAt = [&](QPointF point) {
        workspace.frontmost = kEditor;
        input.pointer = point;
        app().toggleReactions();
        return reactionsPanel->frame();
    };

    // Moved by the user on the second screen and closed: that place is kept for that screen.
    const QRectF placed = openAt({ 2600, 500 });
    reactionsPanel->frames.append(QRectF(QPointF(1600, 100), placed.size()));
    app().toggleReactions();
    EXPECT_EQ(openAt({ 2600, 500 }).topLeft(), QPointF(1600, 100));
    app().dismissReactions();
    // The first screen has no place of its own yet: beside the pointer.
    EXPECT_EQ(openAt({ 800, 450 }), ReactionPlacement::frame({ 800, 450 }, screens[0].visibleFrame, 210));
    app().dismissReactions();
    const QVariantMap stored = defaults.mapValue(key).value_or(QVariantMap());
    EXPECT_EQ(stored.value(QStringLiteral("HDMI-1")).toString(), QStringLiteral("{{1600, 100}, {468, 740}}"));
    EXPECT_TRUE(stored.contains(QStringLiteral("DP-1")));

    // A place now off the screen, or one that cannot be read, is pulled 12 points inside it; a
    // foreign value under the key is replaced at the next save.
    struct Case {
        QVariant value;
        QPointF origin;
    };
    const Case cases[] = {
        { QVariantMap { { QStringLiteral("DP-1"), QStringLiteral("{{-300, 2000}, {468, 740}}") } },
            { 12, 900 - 740 - 12 } },
        { QVariantMap { { QStringLiteral("DP-1"), QStringLiteral("not a frame") } }, { 12, 37 } },
        { QVariantMap { { QStringLiteral("DP-1"), 42 } }, { 211, 450 - 370 } },
        { QStringLiteral("a string"), { 211, 450 - 370 } },
    };
    for (const Case& c : cases) {
        defaults.setValue(key, c.value);
        EXPECT_EQ(openAt({ 800, 450 }).topLeft(), c.origin) << c.value.toString().toStdString();
        app().dismissReactions();
        EXPECT_TRUE(defaults.mapValue(key).has_value());
    }

    // A transient panel neither reads nor writes places.
    defaults.remove(key);
    app().showReactions({ 800, 450 }, std::nullopt, false);
    reactionsPanel->frames.append(QRectF(30, 40, 468, 740));
    app().dismissReactions();
    EXPECT_FALSE(defaults.contains(key));
}

TEST_F(ReactionsTargets, WhenTheScreensChangeAVisiblePanelStaysInsideItsScreen)
{
    launch();
    open(true);
    ASSERT_TRUE(screensChanged);
    screens = { { QRectF(0, 0, 1024, 600), QRectF(0, 25, 1024, 575) } };
    screensChanged();
    EXPECT_EQ(reactionsPanel->frame(), QRectF(111, 25 + 12, 468, 575 - 24));
    // Hidden, it is left alone.
    app().dismissReactions();
    const qsizetype frames = reactionsPanel->frames.size();
    screensChanged();
    EXPECT_EQ(reactionsPanel->frames.size(), frames);
}

TEST_F(ReactionsTargets, AvailabilityIsAnnouncedAtEveryCheckAndFollowsSettingAndSession)
{
    QList<bool> announced;
    launch();
    app().announceReactions = [&](bool available) { announced.append(available); };
    model().setReactionsEnabled(true);
    ASSERT_FALSE(announced.isEmpty());
    EXPECT_TRUE(announced.last());
    settleCapture();
    EXPECT_TRUE(announced.last());
    open(true);
    sleep.lock();
    TestSupport::drainEvents();
    settleCapture();
    EXPECT_FALSE(announced.last());
    EXPECT_FALSE(reactionsPanel->visible);
    sleep.unlock();
    TestSupport::drainEvents();
    settleCapture();
    EXPECT_TRUE(announced.last());
    model().setReactionsEnabled(false);
    EXPECT_FALSE(announced.last());
}

} // namespace

namespace {

using Family::ClipboardEvent;
using Family::ClipboardPhase;

// A hold on a wheel's reactions petal, the wheel centred at (700, 450): the panel stands at
// (111, 80), 468 × 740. The panel's thumbs-up sits at (20, 100) in the panel, 40 × 40, and a
// second emoji half scrolled out at the panel's top.
class ReactionsPreview : public ReactionsFlow {
protected:
    const QUuid session = QUuid::createUuid();
    const QPointF centre { 700, 450 };
    const QString thumbs = QStringLiteral("emoji:👍");
    const QString party = QStringLiteral("emoji:🎉");
    QList<QUuid> cancelled;
    QList<std::pair<QUuid, QRectF>> prepared;

    void start(bool enabled = true)
    {
        launch();
        model().setReactionsEnabled(enabled);
        app().cancelClipboard = [this](const QUuid& s) { cancelled.append(s); };
        app().clipboardPrepared = [this](const QUuid& s, const QRectF& bounds) {
            prepared.append({ s, bounds });
        };
    }
    void send(ClipboardPhase phase, QPointF point, std::int32_t pid = kEditor, QUuid which = {})
    {
        app().receiveReactionPreview(
            ClipboardEvent(phase, which.isNull() ? session : which, point, pid, true));
    }
    // The panel lays its items out and reports where they are.
    void reportFrames()
    {
        reactions().onFrames({ { thumbs, QRectF(20, 100, 40, 40) }, { party, QRectF(70, 0, 40, 20) } });
    }
    void prepareAndReport()
    {
        send(ClipboardPhase::prepare, centre);
        ASSERT_TRUE(reactionsPanel->visible);
        reportFrames();
    }
    QPointF onThumbs() const { return { 111 + 30, 80 + 120 }; }
};

TEST_F(ReactionsPreview, ASessionIsRefusedWhenReactionsAreOffOrThereIsNoProgramToPasteInto)
{
    struct Case {
        const char* name;
        bool enabled;
        std::int32_t pid;
    };
    const Case cases[] = { { "switched off", false, kEditor }, { "program gone", true, 999 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.enabled);
        send(ClipboardPhase::prepare, centre, c.pid);
        EXPECT_EQ(cancelled, QList<QUuid> { session });
        EXPECT_FALSE(reactionsPanel->visible);
        EXPECT_FALSE(app().reactionPreviewSession());
        cancelled.clear();
        controller.reset();
    }
}

TEST_F(ReactionsPreview, TheHeldPanelStandsBesideTheWheelAndTellsItsOwnerWhereItIs)
{
    start();
    send(ClipboardPhase::prepare, centre);
    ASSERT_TRUE(reactionsPanel->visible);
    EXPECT_TRUE(reactionsPanel->held);
    EXPECT_FALSE(reactionsPanel->key);
    EXPECT_TRUE(reactions().held());
    EXPECT_FALSE(reactions().persistent);
    EXPECT_EQ(reactionsPanel->frame(), QRectF(111, 80, 468, 740));
    ASSERT_TRUE(app().reactionDestination());
    EXPECT_EQ(app().reactionDestination()->pid, kEditor);
    EXPECT_TRUE(cancelled.isEmpty());

    // Every report of the frames sends the bounds; this program's own wheel needs none.
    reportFrames();
    reportFrames();
    ASSERT_EQ(prepared.size(), 2);
    EXPECT_EQ(prepared[0], std::make_pair(session, QRectF(111, 80, 468, 740)));
    app().localReactionSession = session;
    reportFrames();
    EXPECT_EQ(prepared.size(), 2);
}

TEST_F(ReactionsPreview, ThePointerHighlightsTheItemUnderItOnlyOnItsVisiblePart)
{
    start();
    prepareAndReport();
    send(ClipboardPhase::move, onThumbs());
    EXPECT_EQ(reactions().selectedID(), thumbs);
    // Above the panel's top edge, where the half-scrolled item is cut off: nothing.
    send(ClipboardPhase::move, { 111 + 90, 79 });
    EXPECT_FALSE(reactions().selectedID());
    send(ClipboardPhase::move, { 111 + 90, 85 });
    EXPECT_EQ(reactions().selectedID(), party);
    // Another session's steps change nothing.
    send(ClipboardPhase::move, onThumbs(), kEditor, QUuid::createUuid());
    EXPECT_EQ(reactions().selectedID(), party);
    send(ClipboardPhase::cancel, {}, kEditor, QUuid::createUuid());
    EXPECT_TRUE(reactionsPanel->visible);
    send(ClipboardPhase::move, { 5, 5 });
    EXPECT_FALSE(reactions().selectedID());

    send(ClipboardPhase::cancel, {});
    EXPECT_FALSE(reactionsPanel->visible);
    EXPECT_FALSE(app().reactionPreviewSession());
}

TEST_F(ReactionsPreview, ReleaseOnTheHighlightedEmojiPastesTheCatalogueEntry)
{
    start();
    prepareAndReport();
    send(ClipboardPhase::move, onThumbs());
    send(ClipboardPhase::release, onThumbs());
    EXPECT_FALSE(app().reactionPreviewSession());
    EXPECT_FALSE(reactions().held());
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(field->value, QStringLiteral("👍"));
    EXPECT_EQ(model().status(), QStringLiteral("Pasted"));
    // One choice from a panel that was not persistent: it closes.
    EXPECT_FALSE(reactionsPanel->visible);
    // Steps of the ended session change nothing.
    send(ClipboardPhase::release, onThumbs());
    EXPECT_EQ(field->value, QStringLiteral("👍"));
}

TEST_F(ReactionsPreview, ReleaseWithoutAChoiceKeepsThePanelOnlyOnTheLeftHalfOfTheWheel)
{
    struct Case {
        const char* name;
        QPointF release;
        bool kept;
    };
    const Case cases[] = {
        { "10 left of the centre", { 690, 450 }, true },
        { "10 right of the centre", { 710, 450 }, false },
        { "on the rim, left", { 700 - 105, 450 }, true },
        { "just past the rim, left", { 700 - 106, 450 }, false },
        { "not a number", { qQNaN(), 450 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        prepareAndReport();
        // Highlighted, but released elsewhere: no choice.
        send(ClipboardPhase::move, onThumbs());
        send(ClipboardPhase::release, c.release);
        EXPECT_EQ(reactionsPanel->visible, c.kept);
        EXPECT_EQ(reactionsPanel->key, c.kept);
        EXPECT_FALSE(reactionsPanel->held);
        EXPECT_EQ(reactions().persistent, c.kept);
        EXPECT_FALSE(app().paste().isBusy());
        EXPECT_EQ(field->value, QString());
        controller.reset();
    }
}

} // namespace

namespace {

// A GIF pasted once is kept in the history as a reference; chosen from the chooser it is
// downloaded again ("Preparing GIF…" meanwhile) and pasted as the GIF. A failed download says it
// could not prepare the clip; a dismissal cancels the download and pastes nothing.
TEST_F(ReactionsFlow, AGIFChosenFromTheHistoryIsDownloadedAgainAndPastedAsTheGIF)
{
    launch();
    const ClipRecord record
        = stored(ClipSnapshot { { ClipItem { { { QStringLiteral("com.larkwen.stashwell.reaction-reference"),
                                    TestSupport::testGIF(QStringLiteral("a1")).toJsonBytes() } } } },
            QDateTime::currentDateTimeUtc(), std::nullopt });
    const auto chooseFromHistory = [&] {
        app().dismiss();
        workspace.frontmost = kEditor;
        app().openChooser();
        workspace.frontmost = kOwnProcess;
        app().choose(rowID(record), false);
        // The stored reference is read off the main thread first.
        TestSupport::drainEvents();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !app().readingChoice(); }));
        TestSupport::drainEvents();
    };

    chooseFromHistory();
    EXPECT_EQ(model().status(), QStringLiteral("Preparing GIF…"));
    auto download = gifProvider.last(QStringLiteral("gif"));
    ASSERT_TRUE(download) << "the stored GIF was not downloaded";
    EXPECT_EQ(download->gif.id, QStringLiteral("a1"));
    TestSupport::FakeReactionProvider::answer(download, ReactionResult<QByteArray>(kPixelGIF));
    ASSERT_TRUE(settle([&] { return pasteDone() && model().status() != QStringLiteral("Preparing GIF…"); }));
    // The field cannot show a GIF as text: the paste is sent, not confirmed.
    EXPECT_EQ(model().status(), QStringLiteral("Paste sent"));
    const std::vector<Platform::PasteboardItem> items = pasteboard.items();
    ASSERT_EQ(items.size(), 1u);
    const auto& written = items.front().representations;
    EXPECT_NE(std::find(written.begin(), written.end(),
                  std::make_pair(QStringLiteral("com.compuserve.gif"), kPixelGIF)),
        written.end());
    for (const auto& [type, data] : written)
        EXPECT_NE(type, QStringLiteral("com.larkwen.stashwell.reaction-reference"));

    // The service refuses it, or sends something that is no GIF.
    for (const ReactionResult<QByteArray>& answer :
        { ReactionResult<QByteArray>(ReactionFailure::transport(QStringLiteral("HTTP 403"))),
            ReactionResult<QByteArray>(QByteArray("<html>not a gif</html>")) }) {
        model().setStatus(QString());
        chooseFromHistory();
        download = gifProvider.last(QStringLiteral("gif"));
        TestSupport::FakeReactionProvider::answer(download, answer);
        TestSupport::drainEvents();
        EXPECT_EQ(model().status(), QStringLiteral("Couldn’t prepare this clip. Try again."));
        EXPECT_EQ(model().deliveryLabel(), QStringLiteral("Not pasted"));
    }

    // Dismissed while it downloads: the download is cancelled and nothing is pasted.
    pasteboard.clearContents();
    chooseFromHistory();
    download = gifProvider.last(QStringLiteral("gif"));
    app().dismiss();
    TestSupport::drainEvents();
    EXPECT_TRUE(download->cancelled);
    EXPECT_NE(model().status(), QStringLiteral("Preparing GIF…"));
    EXPECT_TRUE(pasteboard.items().empty());
}

} // namespace
