// The program's windows over fakes: the welcome flow, the settings actions (retention, clearing,
// open at login), the shortcut window's registration, the clip detail window's four actions and
// the shared wheel settings. Each window is a bare window over its root; the test drives the
// root as the view would.
#include "ControllerFixture.h"
#include "Family/FamilyLoginDefault.h"
#include "StashwellApp/ClipDetailText.h"
#include "StashwellApp/ClipShortcut.h"
#include "StashwellApp/DetailRoot.h"
#include "StashwellApp/SettingsRoot.h"
#include "StashwellApp/ShortcutRecorder.h"
#include "StashwellApp/WelcomeRoot.h"
#include "StashwellApp/WheelSettings.h"
#include "StashwellCore/ReactionModels.h"

#include <algorithm>
#include <vector>

namespace {

// One item with a single representation, so the text under test is all the clip offers.
ClipSnapshot utf8(const QString& value)
{
    return ClipSnapshot { { ClipItem { { { QStringLiteral("public.utf8-plain-text"), value.toUtf8() } } } },
        {}, {} };
}

// The bytes are stored under the type unchecked, which lets a test file malformed text under the
// plain text type.
ClipSnapshot withType(const QString& type, const QByteArray& data)
{
    return ClipSnapshot { { ClipItem { { { type, data } } } }, {}, {} };
}

class WindowsTest : public ControllerFixture {
protected:
    // The clip detail, the shortcut recorder and the wheel settings all take turns as the root of
    // one detail window. The cast gives null when another of them is in place, so asserting on the
    // result also checks which one was opened.
    DetailRoot* detail() { return qobject_cast<DetailRoot*>(app().windows().detailRoot()); }
    ShortcutRecorder* recorder() { return qobject_cast<ShortcutRecorder*>(app().windows().detailRoot()); }
    // A window that was never made and one that is hidden both count as not shown.
    bool detailShown() { return app().windows().detailWindow() && app().windows().detailWindow()->isVisible(); }
    // Opens the detail of `record` and waits for its window: the clip is read off the main thread.
    void openDetail(const ClipRecord& record, bool editing)
    {
        // The tests put clips straight into the store, and a detail opens only for a clip that has
        // a row, so the rows are brought up to date first.
        model().refresh();
        // The count is taken before asking, so a window left from an earlier call cannot end the
        // wait. This relies on each detail opening making a new window request.
        const qsizetype before = windowRequests.size();
        app().chooserSession().showDetail(rowID(record), editing);
        EXPECT_TRUE(TestSupport::waitUntil([&] { return windowRequests.size() > before; }));
    }
};

// Trust is a question to the desktop's bus, answered later: the program is not ready for the
// hold until then, and the welcome, which shows the access state, waits for the answer.
TEST_F(WindowsTest, TheWelcomeWaitsForTheDesktopsAnswerAboutTrust)
{
    // With this key unset the launch shows the welcome; once it is true, a launch opens no window.
    defaults.remove(QStringLiteral("welcomeComplete"));
    accessibility.answersTrustLater = true;
    // Set before the launch, so that "not ready" below can only mean the answer is still
    // outstanding, not that access was refused.
    accessibility.trusted = true;
    launch();
    EXPECT_FALSE(model().accessReady());
    EXPECT_TRUE(windowRequests.isEmpty());

    accessibility.answerTrust();
    EXPECT_TRUE(model().accessReady());
    ASSERT_EQ(windowRequests.size(), 1);
    EXPECT_EQ(windowRequests[0].title, QStringLiteral("Welcome to Stashwell"));
    ASSERT_TRUE(app().windows().welcomeRoot());
    EXPECT_TRUE(app().windows().welcomeRoot()->accessReady());
}

TEST_F(WindowsTest, WelcomeShowsOnlyUntilContinueWhichTurnsCaptureOnAndOpensTheChooser)
{
    defaults.remove(QStringLiteral("welcomeComplete"));
    // Capture starts off, so finding it on after Continue shows that Continue did it.
    defaults.setValue(QStringLiteral("captureEnabled"), false);
    launch();
    ASSERT_EQ(windowRequests.size(), 1);
    EXPECT_EQ(windowRequests[0].title, QStringLiteral("Welcome to Stashwell"));
    EXPECT_EQ(windowRequests[0].size, QSize(420, 340));
    ASSERT_TRUE(app().windows().welcomeWindow() && app().windows().welcomeWindow()->isVisible());
    EXPECT_EQ(app().windows().welcomeRoot()->accessReady(), model().accessReady());

    app().windows().welcomeRoot()->finish();
    // Lets work that Continue has queued on the event loop run before its effects are checked.
    TestSupport::drainEvents();
    EXPECT_TRUE(model().captureEnabled());
    // The model's switch and the capture gate are checked separately: the setting could read as on
    // while the gate still let nothing through.
    EXPECT_TRUE(app().capture().gate().state().enabled);
    EXPECT_EQ(defaults.boolValue(QStringLiteral("welcomeComplete")), true);
    EXPECT_FALSE(app().windows().welcomeWindow()->isVisible());
    EXPECT_TRUE(panel->visible);
    // The chooser opens latched rather than held, since no key is down to hold it.
    EXPECT_FALSE(panel->held);

    // The next launch goes straight to work.
    controller.reset();
    // The requests outlive the controller, so the first launch's welcome must be cleared before an
    // empty list can say anything about the second.
    windowRequests.clear();
    launch();
    EXPECT_TRUE(windowRequests.isEmpty());
    EXPECT_FALSE(app().windows().welcomeWindow());
}

// Two clips are past the new one-day limit and one is not; of the two old ones only the saved one
// may survive.
TEST_F(WindowsTest, ShorteningTheRetentionDropsOldUnsavedClipsAtOnceAndStoresTheDays)
{
    launch();
    // Taken from the test's clock, so the age is exactly two days whatever the real time is.
    const QDateTime twoDaysAgo = clock.wallNow().addDays(-2);
    const ClipRecord old = *store().capture(utf8(QStringLiteral("old")), twoDaysAgo);
    // One second apart, so the two old clips have a definite order.
    const ClipRecord keptOld = *store().capture(utf8(QStringLiteral("kept old")), twoDaysAgo.addSecs(1));
    store().setSaved(true, keptOld.id);
    stored(utf8(QStringLiteral("fresh")));
    model().refresh();

    app().chooserSession().showSettings();
    ASSERT_EQ(windowRequests.size(), 1);
    EXPECT_EQ(windowRequests[0].title, QStringLiteral("Stashwell Settings"));
    SettingsRoot* settings = app().windows().settingsRoot();
    // The checks below follow with no wait, so the edit must store the days, update the model and
    // drop old clips before it returns.
    settings->editRetentionDays(1);
    EXPECT_EQ(defaults.intValue(QStringLiteral("retentionDays")), 1);
    EXPECT_EQ(model().retentionDays(), 1);
    QStringList left;
    for (const ClipRecord& record : store().records())
        left.append(record.preview);
    // Records come newest first. "fresh" stays for its age and "kept old" for its saved mark,
    // although it is as far past the limit as "old".
    EXPECT_EQ(left, QStringList({ QStringLiteral("fresh"), QStringLiteral("kept old") }));
    Q_UNUSED(old);

    // Opening again shows the same window.
    app().chooserSession().showSettings();
    EXPECT_EQ(windowRequests.size(), 1);

    // Its GIF connection button opens the reactions' connection window.
    ASSERT_TRUE(settings->canSetUpReactions());
    // The connection panel belongs to the reactions, not to these windows, so it is looked for on
    // that fake instead of among the window requests.
    settings->setUpReactions();
    EXPECT_TRUE(reactionsPanel->setupShown);
}

TEST_F(WindowsTest, ClearingHistoryAsksFirstAndKeepsSavedClips)
{
    launch();
    stored(utf8(QStringLiteral("passing")));
    const ClipRecord kept = stored(utf8(QStringLiteral("kept")));
    store().setSaved(true, kept.id);
    model().refresh();

    // This call only asks. Nothing is removed until the alert is answered, and the answer is the
    // index of the button in the request's list.
    app().windows().clearHistory();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].request.message, QStringLiteral("Clear recent history?"));
    EXPECT_EQ(alerts[0].request.informativeText, QStringLiteral("Saved clips will stay."));
    EXPECT_EQ(alerts[0].request.buttons,
        QStringList({ QStringLiteral("Clear history"), QStringLiteral("Cancel") }));
    // Index 1 is Cancel and -1 is no button at all. The fake keeps the callback, so one alert can
    // be answered both ways, and both clips must be left each time.
    alerts[0].answer(1);
    EXPECT_EQ(store().records().size(), 2u);
    alerts[0].answer(-1);
    EXPECT_EQ(store().records().size(), 2u);

    app().windows().clearHistory();
    // Alerts add up in the fake, so the second question is at index 1. Answer 0 is "Clear
    // history".
    alerts[1].answer(0);
    ASSERT_EQ(store().records().size(), 1u);
    EXPECT_EQ(store().records()[0].id, kept.id);
    // The row goes with the record: no refresh is asked for between the answer and this check.
    ASSERT_EQ(model().items().size(), 1);
}

TEST_F(WindowsTest, OpenAtLoginChangesTheLoginItemOnceAndAFailureShowsTheRealStateWithoutRetrying)
{
    launch();
    // The launch's own look at the login item (on the desktop worker) is over first.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return loginItems.statusCalls() > 1; }));
    app().chooserSession().showSettings();
    SettingsRoot* settings = app().windows().settingsRoot();
    // Later counts are compared with this one, so registrations made by the launch do not disturb
    // them.
    const int registers = loginItems.registerCalls();

    loginItems.setFailure(QStringLiteral("The autostart folder is read-only."));
    settings->editOpenAtLogin(true);
    // The switch and the stored choice follow the click at once, before the login item has
    // answered; the failure arriving later is what turns them back.
    EXPECT_TRUE(model().openAtLogin());
    EXPECT_EQ(defaults.boolValue(QString::fromLatin1(FamilyLoginDefault::kExplicitChoiceKey)), true);
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return model().status() == QStringLiteral("Open at login could not be changed."); }));
    EXPECT_FALSE(model().openAtLogin());
    // The refused "on" is not the choice that stands: the switch's real state is.
    EXPECT_EQ(defaults.boolValue(QString::fromLatin1(FamilyLoginDefault::kExplicitChoiceKey)), false);
    // Putting the switch back is not a new change: nothing runs again.
    for (int turn = 0; turn < 10; ++turn)
        TestSupport::drainEvents();
    // Exactly one attempt was made. Turning the switch back to off must not be taken for a request
    // to unregister either.
    EXPECT_EQ(loginItems.registerCalls(), registers + 1);
    EXPECT_EQ(loginItems.unregisterCalls(), 0);

    loginItems.setFailure(std::nullopt);
    settings->editOpenAtLogin(true);
    // The call count is waited for first because the model already says "on" before the call runs,
    // so the model alone would not prove that the login item was changed.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return loginItems.registerCalls() == registers + 2; }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return model().openAtLogin(); }));
    settings->editOpenAtLogin(false);
    // Both halves are needed: the model can say "off" as soon as the switch is edited, while the
    // count shows that the item was really removed.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return loginItems.unregisterCalls() == 1 && !model().openAtLogin(); }));
    EXPECT_EQ(defaults.boolValue(QString::fromLatin1(FamilyLoginDefault::kExplicitChoiceKey)), false);
}

// The same combination is followed through all its forms: the numbers given to the hot key service
// and stored, the stored label, and the label shown to the user.
TEST_F(WindowsTest, ANewShortcutIsRegisteredStoredAndShownTheLinuxWay)
{
    launch();
    app().chooserSession().showSettings();
    app().windows().settingsRoot()->recordShortcut();
    ASSERT_EQ(windowRequests.last().title, QStringLiteral("Clipboard shortcut"));
    EXPECT_EQ(windowRequests.last().size, QSize(380, 180));
    ASSERT_TRUE(recorder());
    EXPECT_EQ(recorder()->note(), QStringLiteral("Use Ctrl, Alt or Super with a key."));

    // Ctrl+Alt+K: Command and Option as stored.
    recorder()->press({ 40, 0x100 | 0x800, false, QStringLiteral("k") });
    // An accepted press closes the recorder by itself.
    EXPECT_FALSE(detailShown());
    // 0x100 | 0x800 is 0x900, and the key and modifiers are registered exactly as they were
    // pressed.
    EXPECT_EQ(hotKeys.registered[ClipShortcut::kHotKeyId], std::make_pair(40u, 0x900u));
    EXPECT_EQ(defaults.intValue(QStringLiteral("shortcutKey")), 40);
    EXPECT_EQ(defaults.intValue(QStringLiteral("shortcutModifiers")), 0x900);
    // The stored label keeps the symbols while the model shows "Ctrl+Alt+K", so the shown text is
    // made from the stored shortcut rather than saved in its place.
    EXPECT_EQ(defaults.stringValue(QStringLiteral("shortcutLabel")), QStringLiteral("⌥⌘K"));
    EXPECT_EQ(model().shortcutLabel(), QStringLiteral("Ctrl+Alt+K"));
    EXPECT_TRUE(alerts.isEmpty());
}

TEST_F(WindowsTest, ATakenShortcutBringsThePreviousBackAndSaysSoOnlyWhenItCameBack)
{
    struct Case {
        const char* name;
        // Whether the earlier combination is also gone by the time the program tries to take it
        // back.
        bool previousTakenMeanwhile;
        const char* informative;
        const char* label;
    };
    // In the second case the expected label is empty: with nothing registered, showing the old
    // shortcut would promise a key that does nothing.
    const Case cases[] = {
        { "previous restored", false, "Your previous shortcut is unchanged.", "Super+Shift+V" },
        { "previous lost", true,
            "Your previous shortcut could not be restored either. Record another one in Settings.", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes outlive each controller, so one case's taken keys and alerts would otherwise
        // leak into the next.
        hotKeys.taken.clear();
        alerts.clear();
        launch();
        // Taken only after the launch, which must first have registered its own shortcut for there
        // to be a previous one.
        hotKeys.taken.insert({ 40, 0x900 });
        if (c.previousTakenMeanwhile)
            hotKeys.taken.insert({ 9, 4608 });
        app().windows().shortcutInfo();
        recorder()->press({ 40, 0x900, false, QStringLiteral("k") });
        EXPECT_FALSE(detailShown());
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].request.message, QStringLiteral("That shortcut is already in use."));
        EXPECT_EQ(alerts[0].request.informativeText, QString::fromUtf8(c.informative));
        EXPECT_EQ(model().shortcutLabel(), QString::fromUtf8(c.label));
        // One registration when the previous shortcut came back, none when it was lost. The
        // refused combination must not be left registered in either case.
        EXPECT_EQ(hotKeys.registered.count(ClipShortcut::kHotKeyId), c.previousTakenMeanwhile ? 0u : 1u);
        // A shortcut that could not be registered is not stored, so the next launch does not try
        // it again.
        EXPECT_FALSE(defaults.contains(QStringLiteral("shortcutKey")));
        EXPECT_FALSE(defaults.contains(QStringLiteral("shortcutLabel")));
        if (!c.previousTakenMeanwhile) {
            // Being listed as registered is not enough: the restored shortcut must still open the
            // chooser when it is pressed.
            hotKeys.press(ClipShortcut::kHotKeyId);
            TestSupport::drainEvents();
            EXPECT_TRUE(panel->visible);
        }
        // Ends this run, so that the next case launches afresh and registers its shortcut again.
        controller.reset();
    }
}

TEST_F(WindowsTest, CancellingTheRecorderClosesItsWindowAndChangesNothing)
{
    launch();
    app().windows().shortcutInfo();
    ASSERT_TRUE(detailShown());
    // Key 53 arrives with a modifier and so has the shape of a shortcut, yet it cancels instead of
    // being recorded.
    recorder()->press({ 53, 0x100, false, {} });
    EXPECT_FALSE(detailShown());
    // The launch's registration is untouched. If it had been removed, indexing would create a pair
    // of zeros and the comparison would fail.
    EXPECT_EQ(hotKeys.registered[ClipShortcut::kHotKeyId], std::make_pair(9u, 4608u));
    EXPECT_FALSE(defaults.contains(QStringLiteral("shortcutKey")));
}

TEST_F(WindowsTest, TheDetailWindowShowsTheWholeClipAndKnowsWhatCanBeCopied)
{
    launch();
    // The " end" marks the tail, so the comparison below holds only if all 604 characters reach
    // the window.
    const QString longText = QString(600, QLatin1Char('x')) + QStringLiteral(" end");
    const ClipRecord longClip = stored(utf8(longText));
    const ReactionGIF gif { QStringLiteral("g1"), QStringLiteral("party-cat"), QStringLiteral("Party"),
        QUrl(QStringLiteral("https://static.klipy.com/p.gif")),
        QUrl(QStringLiteral("https://static.klipy.com/g.gif")), 200, 150, QStringLiteral("klipy") };
    // This clip holds only a reference to a GIF, with no text and no image bytes. It opens like
    // any other but offers no Copy.
    const ClipRecord reaction
        = stored(withType(QStringLiteral("com.larkwen.stashwell.reaction-reference"), gif.toJsonBytes()));
    model().refresh();
    ASSERT_NE(model().items().constFirst().text, longText);

    openDetail(longClip, false);
    ASSERT_TRUE(detail());
    EXPECT_EQ(windowRequests.last().title, QStringLiteral("Clip preview"));
    EXPECT_EQ(windowRequests.last().size, QSize(600, 440));
    EXPECT_TRUE(windowRequests.last().resizable);
    EXPECT_EQ(detail()->text(), longText);
    EXPECT_TRUE(detail()->canCopy());

    openDetail(reaction, false);
    ASSERT_TRUE(detail());
    EXPECT_FALSE(detail()->canCopy());

    // Bytes that are not UTF-8 leave the row's own text.
    const ClipRecord broken
        = stored(withType(QStringLiteral("public.utf8-plain-text"), QByteArray("caf\xC3\x28 menu")));
    openDetail(broken, false);
    ASSERT_TRUE(detail());
    // The clip stored last is on top after the refresh in openDetail, so the first row is the
    // broken clip's own.
    EXPECT_EQ(detail()->text(), model().items().constFirst().text);

    // No row, no window.
    const int made = windowRequests.size();
    // A random identifier is well formed but matches no row; the next one is not an identifier at
    // all. Neither may open a window.
    app().chooserSession().showDetail(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), false);
    app().chooserSession().showDetail(QStringLiteral("not an id"), true);
    EXPECT_EQ(windowRequests.size(), made);
}

TEST_F(WindowsTest, AHugeTextShowsOnlyItsStartWithHowMuchMoreThereIsAndIsNotEdited)
{
    launch();
    const QString start = QStringLiteral("The start of a long text. ");
    // The sentence is 26 ASCII characters, so 200,000 copies make 5,200,000 bytes, and bytes and
    // characters count the same in the checks below.
    const ClipRecord huge = stored(utf8(start.repeated(200'000)));
    const ClipRecord small = stored(utf8(QStringLiteral("small")));
    // Asking to edit must give the same result as asking to view: the cut text is shown read-only,
    // since saving it would store only its start.
    for (bool editing : { false, true }) {
        SCOPED_TRACE(editing);
        openDetail(huge, editing);
        ASSERT_TRUE(detail());
        EXPECT_EQ(detail()->text().size(), ClipDetailText::kShownBytes);
        EXPECT_TRUE(detail()->text().startsWith(start));
        // The note accounts for the rest: 5,200,000 less the bytes shown.
        EXPECT_EQ(detail()->hiddenNote(),
            ClipDetailText::hiddenNote(qint64(start.size()) * 200'000 - ClipDetailText::kShownBytes));
        EXPECT_EQ(detail()->body(), QStringLiteral("text"));
        EXPECT_FALSE(detail()->canSaveCopy());
        EXPECT_TRUE(detail()->canCopy());
    }
    // Asked again before the first is read, only the newest opens.
    model().refresh();
    const qsizetype before = windowRequests.size();
    app().chooserSession().showDetail(rowID(huge), false);
    app().chooserSession().showDetail(rowID(small), true);
    // The reads run in order: the first one's answer came, and was dropped, before this one's.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return windowRequests.size() > before; }));
    // One window for two requests. Had the huge clip's answer not been dropped, there would be
    // two.
    EXPECT_EQ(windowRequests.size(), before + 1);
    EXPECT_EQ(detail()->text(), QStringLiteral("small"));
    EXPECT_EQ(detail()->hiddenNote(), QString());
    // The small clip was asked for with editing on and is short enough to be shown whole, so it
    // gets the editor.
    EXPECT_EQ(detail()->body(), QStringLiteral("editor"));
}

TEST_F(WindowsTest, CopyFromTheDetailWindowIsWrittenAfterTheClickReturnsAndEvenOnceTheWindowCloses)
{
    launch();
    const QString copied = QStringLiteral("Copied. Press Ctrl+V to paste.");
    const ClipRecord clip = stored(utf8(QStringLiteral("to copy")));
    openDetail(clip, false);
    detail()->copy();
    // The click returns before the clip is read: the main thread never waits for the history.
    EXPECT_NE(pasteboardText(), QStringLiteral("to copy"));
    EXPECT_NE(model().status(), copied);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return pasteboardText() == QStringLiteral("to copy"); }));
    // The status changes together with the write and not with the click, so it never claims a copy
    // that has not happened yet.
    EXPECT_EQ(model().status(), copied);
    EXPECT_TRUE(detailShown());

    // Closing the window straight after the click does not take the copy back.
    const ClipRecord other = stored(utf8(QStringLiteral("closed before written")));
    openDetail(other, false);
    // Blanked, so the "Copied" found at the end must come from this second copy.
    model().setStatus(QString());
    detail()->copy();
    // No events run between the click and the close, so the window is gone before the copy is
    // written. The copy therefore must not depend on the window or its root.
    app().windows().detailWindow()->close();
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return pasteboardText() == QStringLiteral("closed before written"); }));
    EXPECT_EQ(model().status(), copied);
}

// Each request is followed to its outcome: dropped for a newer one, copied, unreadable, refused by
// the pasteboard, or dropped because the program ended.
TEST_F(WindowsTest, EveryCopyFromTheDetailAnswersOnceAndOnlyTheNewestIsWritten)
{
    using Copy = Stashwell::ClipWindows::DetailCopy;
    launch();
    const ClipRecord huge = stored(utf8(QStringLiteral("The start of a long text. ").repeated(200'000)));
    const ClipRecord small = stored(utf8(QStringLiteral("small")));
    const ClipRecord gone = stored(utf8(QStringLiteral("deleted before it was read")));
    // One inner list per request, holding every outcome it received, so a second answer to the
    // same request would show.
    std::vector<std::vector<Copy>> answers;
    const auto ask = [&](const ClipRecord& record) {
        answers.emplace_back();
        const std::size_t index = answers.size() - 1;
        // The callback keeps an index and not a reference to its list, because a later request can
        // make the outer vector move its elements.
        app().windows().copyFromDetail(
            record.id, [&answers, index](Copy outcome) { answers[index].push_back(outcome); });
    };
    // Waits until each request so far has an answer, then drains the events so that a surplus
    // answer would also arrive before the lists are compared.
    const auto answeredAll = [&] {
        const bool all = TestSupport::waitUntil([&] {
            return std::all_of(
                answers.begin(), answers.end(), [](const auto& each) { return !each.empty(); });
        });
        TestSupport::drainEvents();
        return all;
    };

    // A second Copy before the first is read: the first is dropped unwritten, the second written.
    ask(huge);
    ask(small);
    ASSERT_TRUE(answeredAll());
    // Comparing the whole list checks the outcome and that it came exactly once.
    EXPECT_EQ(answers[0], std::vector { Copy::dropped });
    EXPECT_EQ(answers[1], std::vector { Copy::copied });
    EXPECT_EQ(pasteboardText(), QStringLiteral("small"));

    // A clip that cannot be read changes nothing.
    store().deleteRecord(gone.id);
    // The record was deleted but its identifier is still asked for, so the read finds nothing. The
    // earlier "small" must stay on the pasteboard.
    ask(gone);
    ASSERT_TRUE(answeredAll());
    EXPECT_EQ(answers[2], std::vector { Copy::unreadable });
    EXPECT_EQ(pasteboardText(), QStringLiteral("small"));

    // A pasteboard that refuses: the status line says so.
    pasteboard.acceptsWrites = false;
    // Cleared first, because an earlier copy's message would also pass the check that the status
    // is not empty.
    model().setStatus(QString());
    ask(huge);
    ASSERT_TRUE(answeredAll());
    EXPECT_EQ(answers[3], std::vector { Copy::refused });
    EXPECT_FALSE(model().status().isEmpty());

    // The program goes away while the clip is read: the Copy still answers, and writes nothing.
    pasteboard.acceptsWrites = true;
    // Gives the pasteboard a known text from elsewhere, so a late write by the program would be
    // seen to replace it.
    copy(QStringLiteral("another program's"));
    ask(huge);
    // Destroys the controller with the read still under way. The answers belong to the test and
    // outlive it, so the callback can still be called.
    controller.reset();
    ASSERT_TRUE(answeredAll());
    EXPECT_EQ(answers[4], std::vector { Copy::dropped });
    EXPECT_EQ(pasteboardText(), QStringLiteral("another program's"));
}

TEST_F(WindowsTest, SavingAnEditedCopyAddsASavedClipOnTopAndLeavesTheOriginal)
{
    launch();
    const ClipRecord original = stored(utf8(QStringLiteral("draft")));
    openDetail(original, true);
    EXPECT_EQ(windowRequests.last().title, QStringLiteral("Edit a copy"));
    detail()->save(QStringLiteral("draft, edited"));
    EXPECT_FALSE(detailShown());
    // Read straight after the save with no wait: the new record is in the store by the time the
    // save returns.
    const std::vector<ClipRecord> records = store().records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].preview, QStringLiteral("draft, edited"));
    // Only the edited copy is marked saved; the original keeps its place below it and its unsaved
    // state.
    EXPECT_TRUE(records[0].isSaved);
    EXPECT_EQ(records[1].id, original.id);
    EXPECT_FALSE(records[1].isSaved);
    EXPECT_EQ(model().items().constFirst().text, QStringLiteral("draft, edited"));

    // The same text again finds that clip rather than adding another.
    openDetail(original, true);
    detail()->save(QStringLiteral("draft, edited"));
    // Still two records, although the original was edited and saved a second time, because a clip
    // with the same content already exists.
    EXPECT_EQ(store().records().size(), 2u);
}

TEST_F(WindowsTest, ASaveTheHistoryRefusesKeepsTheWindowOpenAndSaysWhy)
{
    // The program's own identifier goes on the exclusion list before the launch. An edited copy
    // counts as coming from Stashwell, so this makes the history refuse it.
    defaults.setValue(
        QStringLiteral("excludedBundleIDs"), QStringList({ QStringLiteral("dev.larkwen.stashwell") }));
    launch();
    const ClipRecord original = stored(utf8(QStringLiteral("draft")));
    openDetail(original, true);
    detail()->save(QStringLiteral("my edits"));
    // The edits exist only in this window, so closing it after a refused save would lose them.
    EXPECT_TRUE(detailShown());
    EXPECT_EQ(model().status(),
        QStringLiteral("The copy was not saved: the history leaves out copies from Stashwell."));
    EXPECT_EQ(store().records().size(), 1u);
}

TEST_F(WindowsTest, DeletingFromTheDetailWindowRemovesTheClipAndCloses)
{
    launch();
    const ClipRecord gone = stored(utf8(QStringLiteral("gone")));
    stored(utf8(QStringLiteral("stays")));
    openDetail(gone, false);
    detail()->remove();
    EXPECT_FALSE(detailShown());
    // The row is gone along with the record without the test asking for a refresh.
    ASSERT_EQ(model().items().size(), 1);
    EXPECT_EQ(model().items().constFirst().text, QStringLiteral("stays"));
}

TEST_F(WindowsTest, SharedWheelWindowWritesTheSuiteAndAnnouncesTimingAndSize)
{
    launch();
    // This takes the detail window's place too, so its root is fetched from there and cast.
    app().windows().showWheelSettings();
    EXPECT_EQ(windowRequests.last().title, QStringLiteral("Shared wheel"));
    EXPECT_EQ(windowRequests.last().size, QSize(430, 360));
    auto* wheel = qobject_cast<WheelSettings*>(app().windows().detailRoot());
    ASSERT_TRUE(wheel);
    wheel->editSize(170);
    // The size goes to the family's shared settings and not to this program's own defaults.
    EXPECT_EQ(familyDefaults.doubleValue(QStringLiteral("family.wheelSize")), 170);
    // The count runs from the start of the test, so one post also shows that launching and opening
    // the window announce nothing.
    EXPECT_EQ(notifier.postCount, 1);
}

} // namespace
