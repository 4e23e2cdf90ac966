// The reactions panel in the clipboard program, over fakes: its shortcut, where it opens, a chosen
// emoji or GIF pasted into the program that was in front and remembered, and what stops a paste.
#include "ReactionsFlowFixture.h"

namespace {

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
    app().reactions().toggle();
    ASSERT_TRUE(reactionsPanel->visible);
    EXPECT_TRUE(reactionsPanel->key);
    app().reactions().toggle();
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
    ASSERT_TRUE(app().reactions().destination());
    EXPECT_EQ(app().reactions().destination()->pid, kEditor);
    EXPECT_FALSE(app().chooserSession().chooser());

    // The chooser's shortcut opens the chooser and closes the panel; the panel's is its own.
    hotKeys.press(ClipShortcut::kHotKeyId);
    TestSupport::drainEvents();
    EXPECT_TRUE(app().chooserSession().chooser());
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
    ReactionsShortcut& shortcut = *app().reactions().shortcut();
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
    const auto windowOpen = [&] {
        return app().windows().reactionsShortcutWindow()
            && app().windows().reactionsShortcutWindow()->isVisible();
    };
    const auto press = [&](std::uint32_t keyCode, std::uint32_t modifiers) {
        app().windows().reactionsShortcutRoot()->shortcutRecorder().press({ keyCode, modifiers, false, {} });
    };

    // The menu opens it once; asked again, the open window only comes forward.
    item->trigger();
    item->trigger();
    ASSERT_TRUE(windowOpen());
    ASSERT_EQ(windowRequests.size(), 1);
    EXPECT_EQ(windowRequests[0].title, QStringLiteral("Reactions Shortcut"));
    EXPECT_EQ(windowRequests[0].size, QSize(412, 250));
    EXPECT_EQ(app().windows().reactionsShortcutRoot()->shortcutRecorder().note(),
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
    app().windows().reactionsShortcutRoot()->shortcutRecorder().press(
        { 14, 0x900, false, QStringLiteral("e") });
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
    app().windows().reactionsShortcutRoot()->shortcutRecorder().cancel();
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(hotKeys.registered.count(ReactionsShortcut::kHotKeyId), 1u);
    item->trigger();
    app().windows().reactionsShortcutRoot()->remove();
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
    EXPECT_EQ(app().reactions().controller()->store().recentEmojiIDs(), QStringList { glyph });
    EXPECT_TRUE(QFile::exists(reactionsFile()));
    EXPECT_EQ(historyTexts().value(0), glyph);
    // A persistent panel stays for the next choice, for the program in front.
    EXPECT_TRUE(reactionsPanel->visible);
    ASSERT_TRUE(app().reactions().destination());
}

TEST_F(ReactionsFlow, APasteWithAnotherProgramInFrontOrAfterClosingWritesNothing)
{
    launch();
    // A transient panel keeps the destination it opened with.
    workspace.frontmost = kEditor;
    app().reactions().show(input.pointer, PasteTarget::capture(accessibility, workspace), false);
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
    app().reactions().toggle();
    app().reactions().toggle();
    root().chooseEmoji(root().emoji()->items().first().glyph);
    app().reactions().dismiss();
    ASSERT_TRUE(settle([&] { return !app().paste().isBusy(); }));
    EXPECT_TRUE(field->value.value_or(QString()).isEmpty());
    EXPECT_TRUE(app().reactions().controller()->store().recentEmojiIDs().isEmpty());
}

TEST_F(ReactionsFlow, AChosenGIFIsDownloadedCheckedAndPastedAsAGIFWithAReferenceInTheHistory)
{
    launch();
    workspace.frontmost = kEditor;
    app().reactions().toggle();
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
    app().reactions().toggle();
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

TEST_F(ReactionsFlow, ACorruptReactionsFileIsLeftAloneAndSaid)
{
    QDir().mkpath(dir.file(QStringLiteral("Stashwell")));
    QFile file(reactionsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{not json");
    file.close();
    storeShortcut();
    launch();
    // The file is read off the main thread; what it holds is told once it is read.
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return model().status()
            == QStringLiteral("Reactions could not open. Existing saved data was preserved.");
    }));
    // The reactions are withdrawn: no petal is offered and the shortcut opens nothing.
    EXPECT_FALSE(app().reactions().isAvailable());
    workspace.frontmost = kEditor;
    app().reactions().toggle();
    EXPECT_FALSE(reactionsPanel->visible);
    QFile again(reactionsFile());
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("{not json"));
}

TEST_F(ReactionsFlow, PinsFollowTheStoreAndSleepClosesThePanel)
{
    launch();
    workspace.frontmost = kEditor;
    app().reactions().toggle();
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
        app().chooserSession().dismiss();
        workspace.frontmost = kEditor;
        app().chooserSession().openChooser();
        workspace.frontmost = kOwnProcess;
        app().chooserSession().choose(rowID(record), false);
        // The stored reference is read off the main thread first.
        TestSupport::drainEvents();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !app().pasteFlow().readingChoice(); }));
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
    app().chooserSession().dismiss();
    TestSupport::drainEvents();
    EXPECT_TRUE(download->cancelled);
    EXPECT_NE(model().status(), QStringLiteral("Preparing GIF…"));
    EXPECT_TRUE(pasteboard.items().empty());
}

} // namespace
