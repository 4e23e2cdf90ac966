// The chooser's life over fakes: the shortcut opening it, its keys, its placement on the screen,
// the held chooser beside a wheel, and the desktop's sleep, session switch and lock closing it.
#include "ControllerFixture.h"
#include "Platform/Fake/FakeStatusArea.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/ChooserRoot.h"
#include "StashwellApp/ClipShortcut.h"

#include "support/LogCapture.h"

#include <QAction>
#include <QMenu>

namespace {

ClipSnapshot text(const QString& value)
{
    return ClipSnapshot { { ClipItem { { { QStringLiteral("public.utf8-plain-text"), value.toUtf8() } } } },
        {}, {} };
}

TEST_F(ControllerFixture, TheShortcutOpensTheLatchedChooserAtThePointerForTheProgramInFront)
{
    launch();
    // Control-Shift-V as stored; the key map makes it Super+Shift+V on this desktop.
    ASSERT_EQ(hotKeys.registered.count(ClipShortcut::kHotKeyId), 1u);
    EXPECT_EQ(hotKeys.registered[ClipShortcut::kHotKeyId], std::make_pair(9u, 4608u));
    EXPECT_EQ(model().shortcutLabel(), QStringLiteral("Super+Shift+V"));
    const ClipRecord older = stored(text(QStringLiteral("older")));
    const ClipRecord newer = stored(text(QStringLiteral("newer")));

    model().setQuery(QStringLiteral("left over"));
    hotKeys.press(ClipShortcut::kHotKeyId);
    // The press acts on the next turn of the main thread. The chooser's window was made soon
    // after start, so that the first opening is as quick as the next.
    EXPECT_FALSE(app().chooserSession().chooser());
    EXPECT_FALSE(unclaimedPanel);
    TestSupport::drainEvents();
    ASSERT_TRUE(panel->visible);
    EXPECT_TRUE(panel->key);
    EXPECT_FALSE(panel->held);
    EXPECT_EQ(model().mode(), ClipChooserMode::latched);
    EXPECT_TRUE(model().query().isEmpty());
    ASSERT_EQ(model().items().size(), 2);
    EXPECT_EQ(model().items()[0].id, rowID(newer));
    EXPECT_EQ(model().items()[1].id, rowID(older));
    ASSERT_TRUE(app().target());
    EXPECT_EQ(app().target()->pid, kEditor);
    // 380 × 400 centred on the pointer at (700, 450).
    EXPECT_EQ(panel->frame(), QRectF(510, 250, 380, 400));
}

// Soon after start the hidden chooser is filled and laid out once, as its first opening will show
// it, so that opening does not make its rows: only once the history is open, and never under a
// chooser that shows.
TEST_F(ControllerFixture, TheHiddenChooserIsFilledOnceBeforeItsFirstOpeningAtThatOpeningsSize)
{
    launch();
    stored(text(QStringLiteral("a clip")));
    TestSupport::drainEvents();
    ASSERT_EQ(panel->rehearsals.size(), 1);
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(model().mode(), ClipChooserMode::latched);
    hotKeys.press(ClipShortcut::kHotKeyId);
    TestSupport::drainEvents();
    ASSERT_TRUE(panel->visible);
    EXPECT_EQ(panel->frame().size(), panel->rehearsals.first().size());
    ASSERT_TRUE(panel->press(ChooserKeys::kEscape));
    TestSupport::drainEvents();
    EXPECT_EQ(panel->rehearsals.size(), 1);

    // Opened while the history is still being read: nothing is drawn over it when the history
    // comes.
    controller.reset();
    unclaimedPanel = std::make_unique<FakeChooserPanel>();
    panel = unclaimedPanel.get();
    awaitHistory = false;
    launch();
    hotKeys.press(ClipShortcut::kHotKeyId);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model().store() != nullptr; }));
    TestSupport::drainEvents();
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(panel->rehearsedWhileVisible);
}

// Whether a status area shows the icon is asked once, without waiting; only a desktop without
// one hears how the program is reached instead.
TEST_F(ControllerFixture, OnlyADesktopWithoutAStatusAreaIsToldHowTheProgramIsReached)
{
    withStatusItem = true;
    for (const bool shown : { true, false }) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        TestSupport::LogCapture log;
        Platform::FakeStatusArea area;
        area.shown = shown;
        moreServices = [&area](Stashwell::AppServices& services) { services.statusArea = &area; };
        controller.reset();
        launch();
        TestSupport::drainEvents();
        EXPECT_EQ(area.asks, 1);
        EXPECT_EQ(log.contains(QStringLiteral("Stashwell is running without a panel icon")), !shown);
        controller.reset();
    }
}

TEST_F(ControllerFixture, TheStatusMenuOpensTheChooserPausesCaptureAndNamesTheShortcutTheLinuxWay)
{
    defaults.setValue(QStringLiteral("captureEnabled"), false);
    withStatusItem = true;
    launch();
    ASSERT_TRUE(app().statusMenu());
    QStringList titles;
    for (QAction* action : app().statusMenu()->actions()) {
        if (action->isVisible())
            titles.append(action->text());
    }
    // Only what works in this program: without an update feed there is nothing to check, so the
    // update item stays out of sight.
    EXPECT_EQ(titles,
        (QStringList { QStringLiteral("Open Stashwell\tSuper+Shift+V"), QStringLiteral("Resume capture"),
            QStringLiteral("Show / Hide Reactions"), QStringLiteral("Reactions shortcut…"),
            QStringLiteral("Settings…"), QStringLiteral("Quit Stashwell") }));
    // The keys of a status menu never reach the program: no item promises one.
    for (QAction* action : app().statusMenu()->actions())
        EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();
    QAction* pause = app().statusMenu()->actions().at(1);
    pause->trigger();
    EXPECT_TRUE(model().captureEnabled());
    EXPECT_EQ(defaults.boolValue(QStringLiteral("captureEnabled")), true);
    EXPECT_EQ(pause->text(), QStringLiteral("Pause capture"));
    EXPECT_TRUE(app().capture().gate().state().enabled);
    // A change of the switch from elsewhere retitles the item too.
    model().setCaptureEnabled(false);
    EXPECT_EQ(pause->text(), QStringLiteral("Resume capture"));
    EXPECT_FALSE(app().capture().gate().state().enabled);
    app().statusMenu()->actions().at(0)->trigger();
    EXPECT_TRUE(panel->visible);
    app().statusMenu()->actions().at(2)->trigger();
    EXPECT_TRUE(reactionsPanel->visible);
    EXPECT_FALSE(panel->visible);
    bool quit = false;
    app().onQuit = [&] { quit = true; };
    app().statusMenu()->actions().last()->trigger();
    EXPECT_TRUE(quit);
}

TEST_F(ControllerFixture, TheChooserStaysInsideTheVisibleFrameAndFitsItsContent)
{
    launch();
    struct Case {
        QPointF pointer;
        qreal fitting;
        QRectF frame;
    };
    const Case cases[] = {
        // Near the left edge: pushed right to 12 points from it.
        { { 50, 450 }, 300, { 12, 300, 380, 300 } },
        // Under the desktop's top panel: 12 points below the visible frame's top.
        { { 700, 30 }, 300, { 510, 37, 380, 300 } },
        // Content taller than 630 points gives 630; shorter than 220 gives 220.
        { { 700, 450 }, 900, { 510, 135, 380, 630 } },
        { { 700, 450 }, 120, { 510, 340, 380, 220 } },
    };
    for (const Case& c : cases) {
        input.pointer = c.pointer;
        panel->fitting = QSizeF(380, c.fitting);
        app().chooserSession().openChooser();
        EXPECT_EQ(panel->frame(), c.frame)
            << c.pointer.x() << "," << c.pointer.y() << " fitting " << c.fitting;
    }
}

TEST_F(ControllerFixture, TheShortcutThatCannotBeRegisteredLeavesTheMenuAndSaysSo)
{
    hotKeys.taken.insert({ 9u, 4608u });
    launch();
    EXPECT_FALSE(app().shortcut().isRegistered());
    EXPECT_EQ(model().status(), QStringLiteral("Shortcut unavailable. Open Stashwell from the panel."));
    app().menuOpen();
    EXPECT_TRUE(panel->visible);
}

TEST_F(ControllerFixture, AStoredShortcutOutsideTheKeyRangeFallsBackToTheDefault)
{
    defaults.setValue(QStringLiteral("shortcutKey"), -3);
    defaults.setValue(QStringLiteral("shortcutModifiers"), qint64(1) << 40);
    launch();
    EXPECT_EQ(hotKeys.registered[ClipShortcut::kHotKeyId], std::make_pair(9u, 4608u));
}

TEST_F(ControllerFixture, ArrowsMoveTheSelectionWithoutWrappingAndEscapeCloses)
{
    launch();
    QStringList ids;
    for (const char* value : { "one", "two", "three" })
        ids.prepend(rowID(stored(text(QString::fromLatin1(value)))));
    app().chooserSession().openChooser();
    // Up from nothing selects the last row; the list does not wrap at either end.
    const std::pair<std::uint32_t, QString> steps[] = {
        { ChooserKeys::kUp, ids[2] },
        { ChooserKeys::kUp, ids[1] },
        { ChooserKeys::kDown, ids[2] },
        { ChooserKeys::kDown, ids[2] },
        { ChooserKeys::kUp, ids[1] },
        { ChooserKeys::kUp, ids[0] },
        { ChooserKeys::kUp, ids[0] },
    };
    for (const auto& [key, selected] : steps) {
        EXPECT_TRUE(panel->press(key));
        EXPECT_EQ(model().selectedID(), selected);
        EXPECT_EQ(model().keyboardScrollID(), selected);
    }
    // Keys of no use here go on to the panel.
    EXPECT_FALSE(panel->press(0xFFFF));
    EXPECT_TRUE(panel->press(ChooserKeys::kEscape));
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(app().chooserSession().chooser());
    EXPECT_EQ(panel->keyGivenBack, 1);
    EXPECT_FALSE(model().selectedID());
    // With the chooser gone, no key is taken.
    EXPECT_FALSE(panel->press(ChooserKeys::kEscape));
}

TEST_F(ControllerFixture, LeavingAUsableStateClosesTheChooserAtOnce)
{
    launch();
    stored(text(QStringLiteral("clip")));
    const std::pair<const char*, std::function<void()>> events[] = {
        { "sleep", [this] { sleep.sleep(); } },
        { "session switched away", [this] { sleep.switchAway(); } },
        { "screen locked", [this] { sleep.lock(); } },
    };
    for (const auto& [name, event] : events) {
        SCOPED_TRACE(name);
        app().chooserSession().openChooser();
        panel->press(ChooserKeys::kDown);
        ASSERT_TRUE(panel->visible);
        event();
        EXPECT_FALSE(panel->visible);
        EXPECT_FALSE(app().chooserSession().chooser());
        EXPECT_FALSE(model().selectedID());
        EXPECT_FALSE(app().capture().gate().state().enabled);
        EXPECT_FALSE(app().readyForHold());
    }
    sleep.wake();
    sleep.switchBack();
    sleep.unlock();
    EXPECT_TRUE(app().capture().gate().state().enabled);
}

TEST_F(ControllerFixture, AHeldChooserSitsBesideTheWheelAndPicksOnlyRowsThePointerEntered)
{
    launch();
    for (const char* value : { "one", "two", "three" })
        stored(text(QString::fromLatin1(value)));
    QList<QPair<QUuid, QRectF>> reported;
    app().chooserSession().remoteSession = true;
    app().familyLink().clipboardPrepared = [&](const QUuid& session, const QRectF& bounds) {
        reported.append({ session, bounds });
    };
    const QUuid session = QUuid::createUuid();
    panel->fitting = QSizeF(380, 300);
    app().chooserSession().beginHeldSession(session, QPointF(500, 450));
    app().chooserSession().exposeHeld(QPointF(560, 450));

    ASSERT_TRUE(panel->visible);
    EXPECT_TRUE(panel->held);
    EXPECT_FALSE(panel->key);
    EXPECT_EQ(model().mode(), ClipChooserMode::held);
    // Right of a 210-point wheel: 105 + 16 points from its centre, centred on it.
    EXPECT_EQ(panel->frame(), QRectF(621, 300, 380, 300));
    // Until the view reports its rows there is no session and nothing is reported.
    EXPECT_FALSE(app().chooserSession().session());
    EXPECT_TRUE(reported.isEmpty());

    // Rows in the chooser's own coordinates.
    const QStringList ids { model().items()[0].id, model().items()[1].id, model().items()[2].id };
    QVariantMap frames;
    for (int i = 0; i < 3; ++i)
        frames.insert(ids[i], QRectF(17, 88 + i * 89, 346, 82));
    app().chooserSession().chooserRoot().reportFrames(frames);
    ASSERT_TRUE(app().chooserSession().session());
    EXPECT_EQ(app().chooserSession().session()->rows.value(ids[1]), QRectF(638, 477, 346, 82));
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(reported.first().first, session);
    EXPECT_EQ(reported.first().second, QRectF(621, 300, 380, 300));
    // The same geometry again is not reported again.
    app().chooserSession().reconcileChooserGeometry();
    EXPECT_EQ(reported.size(), 1);

    // Latching: the panel takes the mouse and the keys, keeps its bottom edge and grows to its
    // content.
    panel->fitting = QSizeF(380, 420);
    app().chooserSession().latch();
    EXPECT_FALSE(panel->held);
    EXPECT_TRUE(panel->key);
    EXPECT_EQ(model().mode(), ClipChooserMode::latched);
    EXPECT_EQ(panel->frame(), QRectF(621, 180, 380, 420));
    EXPECT_FALSE(app().chooserSession().session());
}

TEST_F(ControllerFixture, AHeldChooserFindsNoRoomBesideAWheelAtTheScreensCorner)
{
    // A low screen: no room right of the wheel, and 117 points above and below it.
    screens = { { QRectF(0, 0, 1440, 500), QRectF(0, 0, 1440, 500) } };
    launch();
    stored(text(QStringLiteral("clip")));
    panel->fitting = QSizeF(380, 300);
    app().chooserSession().beginHeldSession(QUuid::createUuid(), QPointF(1300, 250));
    app().chooserSession().exposeHeld(QPointF(1300, 250));
    EXPECT_FALSE(app().chooserSession().chooser());
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(app().chooserSession().session());
}

TEST_F(ControllerFixture, AnOpenChooserTakesItsContentsNewHeightAndKeepsItsTopEdge)
{
    launch();
    input.pointer = QPointF(700, 450);
    panel->fitting = QSizeF(380, 300);
    app().chooserSession().openChooser();
    ASSERT_EQ(panel->frame(), QRectF(510, 300, 380, 300));
    struct Case {
        qreal fitting;
        QRectF frame;
    };
    // A longer list, one row, and an empty list shorter than the least height.
    const Case cases[] = { { 500, { 510, 300, 380, 500 } }, { 242, { 510, 300, 380, 242 } },
        { 120, { 510, 300, 380, 220 } } };
    for (const Case& c : cases) {
        panel->fitting = QSizeF(380, c.fitting);
        ASSERT_TRUE(panel->onFittingSizeChanged);
        panel->onFittingSizeChanged();
        EXPECT_EQ(panel->frame(), c.frame) << c.fitting;
    }
    // A closed chooser is left alone.
    app().chooserSession().dismiss();
    const qsizetype placed = panel->frames.size();
    panel->fitting = QSizeF(380, 400);
    panel->onFittingSizeChanged();
    EXPECT_EQ(panel->frames.size(), placed);
}

TEST_F(ControllerFixture, AHoldReleasedOverARowThatCannotBePastedClosesTheHeldChooser)
{
    launch();
    // A file clip whose file is gone: listed, selectable by the pointer, never pasted.
    stored(ClipSnapshot { { ClipItem { { { QStringLiteral("public.file-url"),
                              QByteArray("file:///nowhere/at/all/gone.txt") } } } },
        {}, {} });
    const QUuid session = QUuid::createUuid();
    panel->fitting = QSizeF(380, 300);
    app().chooserSession().beginHeldSession(session, QPointF(500, 450));
    app().chooserSession().remoteSession = true;
    app().chooserSession().exposeHeld(QPointF(560, 450));
    ASSERT_EQ(model().items().size(), 1);
    // Whether the file is there is read off the main thread.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return !model().items()[0].isAvailable; }, std::chrono::seconds(30)));
    QVariantMap frames;
    frames.insert(model().items()[0].id, QRectF(17, 88, 346, 82));
    app().chooserSession().chooserRoot().reportFrames(frames);
    ASSERT_TRUE(app().chooserSession().session());
    // Onto the row, and released there.
    app().holdWheel().move(QPointF(700, 430));
    ASSERT_EQ(model().selectedID(), model().items()[0].id);
    app().holdWheel().release();
    EXPECT_FALSE(app().chooserSession().isHeld());
    EXPECT_FALSE(app().chooserSession().chooser());
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(app().chooserSession().sessionID());
}

} // namespace
