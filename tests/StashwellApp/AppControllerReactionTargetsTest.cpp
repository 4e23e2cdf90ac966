// The reactions panel's destination in the clipboard program, over fakes: which program it pastes
// into as the user turns to others, where a persistent panel is remembered, and when reactions
// are offered at all.
#include "ReactionsFlowFixture.h"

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
            app().reactions().toggle();
        else
            app().reactions().show(input.pointer, PasteTarget::capture(accessibility, workspace), false);
        // The panel has the keyboard now.
        workspace.frontmost = kOwnProcess;
        activation.activate();
        ASSERT_TRUE(reactionsPanel->visible);
    }
    qint64 destination()
    {
        return app().reactions().destination() ? app().reactions().destination()->pid : -1;
    }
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
        app().reactions().dismiss();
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
            app().reactions().pointerPressed();
            app().reactions().dismiss();
            open(true);
            workspace.frontmost = kOther;
            TestSupport::drainEvents();
            EXPECT_EQ(destination(), kEditor);
        }
        app().reactions().dismiss();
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
        const auto& target = app().reactions().destination();
        return target && target->pid == pid && target->focusKnown;
    };
    open(true);
    ASSERT_TRUE(settleReally([&] { return fieldKnown(kEditor); }));
    EXPECT_TRUE(Platform::sameElement(app().reactions().destination()->element, field));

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
        Platform::sameElement(app().reactions().destination()->element, accessibility.focusByPid[kOther]));
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(onMain.load(), 0);
}

TEST_F(ReactionsTargets, APersistentPanelReopensWhereItWasLeftOnEachScreen)
{
    screens = { { QRectF(0, 0, 1440, 900), QRectF(0, 25, 1440, 875), QStringLiteral("DP-1") },
        { QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080), QStringLiteral("HDMI-1") } };
    launch();
    const QString key = QString::fromLatin1(Stashwell::ReactionFrameMemory::kFramesKey);
    const auto openAt = [&](QPointF point) {
        workspace.frontmost = kEditor;
        input.pointer = point;
        app().reactions().toggle();
        return reactionsPanel->frame();
    };

    // Moved by the user on the second screen and closed: that place is kept for that screen.
    const QRectF placed = openAt({ 2600, 500 });
    reactionsPanel->frames.append(QRectF(QPointF(1600, 100), placed.size()));
    app().reactions().toggle();
    EXPECT_EQ(openAt({ 2600, 500 }).topLeft(), QPointF(1600, 100));
    app().reactions().dismiss();
    // The first screen has no place of its own yet: beside the pointer.
    EXPECT_EQ(openAt({ 800, 450 }), ReactionPlacement::frame({ 800, 450 }, screens[0].visibleFrame, 210));
    app().reactions().dismiss();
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
        app().reactions().dismiss();
        EXPECT_TRUE(defaults.mapValue(key).has_value());
    }

    // A transient panel neither reads nor writes places.
    defaults.remove(key);
    app().reactions().show({ 800, 450 }, std::nullopt, false);
    reactionsPanel->frames.append(QRectF(30, 40, 468, 740));
    app().reactions().dismiss();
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
    app().reactions().dismiss();
    const qsizetype frames = reactionsPanel->frames.size();
    screensChanged();
    EXPECT_EQ(reactionsPanel->frames.size(), frames);
}

TEST_F(ReactionsTargets, AvailabilityIsAnnouncedAtEveryCheckAndFollowsSettingAndSession)
{
    QList<bool> announced;
    launch();
    app().familyLink().announceReactions = [&](bool available) { announced.append(available); };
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
