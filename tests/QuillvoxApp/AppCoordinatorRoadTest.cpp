/*
 * Follows whole dictations through a running coordinator, from a tap or a held shortcut to the
 * text in the focused field, on the clipboard or kept in the store. The plain road is launch(),
 * record(), speak() and finish(). Where the moment of the text matters, a test closes the
 * recognition gate, stops the recording, changes something while recognition waits and then opens
 * the gate. Other tests take the side roads: refused access, pause, sleep, Escape, quitting,
 * manual insertion and shortcuts that cannot be registered.
 */
#include "AppCoordinatorFixture.h"
#include "Quillvox/Services/Recording/AudioRecorder.h"
#include "Quillvox/Services/Recording/RecordingShortcutService.h"

#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <future>
#include <mutex>

using namespace Quillvox;
using namespace QuillvoxAppTesting;
using namespace std::chrono_literals;

namespace {

using Case = CaptureState::Case;

class AppRoad : public AppCoordinatorFixture {
protected:
    // The thought the last stop saved.
    Thought lastThought()
    {
        // Takes the front of the store's list. An empty store fails the check but still yields a
        // blank thought, so the test reports its failures instead of reading past the end.
        const auto thoughts = app().store().thoughts();
        EXPECT_FALSE(thoughts.isEmpty());
        return thoughts.isEmpty() ? Thought {} : thoughts.front();
    }
    // Looks at the first clipboard item alone. An empty string means that there is no item or that
    // it holds no plain text.
    QString clipboardText()
    {
        const auto items = pasteboard.items();
        if (items.empty())
            return {};
        for (const auto& [type, data] : items.front().representations) {
            if (type == QLatin1String(TextInsertionService::kPlainTextType))
                return QString::fromUtf8(data);
        }
        return {};
    }
};

TEST_F(AppRoad, HeldShortcutRecordsAndPastesIntoTheFocusedField)
{
    // Stored before launch(), so the shortcut is registered during the start.
    defaults->setValue(QStringLiteral("recordingShortcut"),
        RecordingShortcut { 15, 0x100 | 0x800, QStringLiteral("R") }.encoded());
    launch();
    ASSERT_TRUE(hotKeys.registered.count(RecordingShortcutService::kHotKeyId));

    hotKeys.press(RecordingShortcutService::kHotKeyId);
    // A press counts as a hold once this delay has passed; the clock jumps exactly that far.
    clock.advance(RecordingShortcutService::kHoldDelay);
    EXPECT_TRUE(app().recordingFlow().holdOwnsRecording());
    ASSERT_TRUE(advanceUntil([this] { return is(Case::recording); }));
    // The field is looked for on another thread, so the paste target may arrive later than the
    // recording state and is awaited on its own.
    EXPECT_TRUE(advanceUntil([this] { return app().placement().capturePasteTarget().has_value(); }));
    speak();

    // Queued before the release, because the release ends the recording and its result is asked
    // for then.
    hear(QStringLiteral("see you soon"));
    hotKeys.release(RecordingShortcutService::kHotKeyId);
    EXPECT_FALSE(app().recordingFlow().holdOwnsRecording());
    ASSERT_TRUE(advanceUntil([this] { return receipts.contains(QStringLiteral("Pasted")); }, 60s))
        << receipts.join(QLatin1Char('|')).toStdString();

    EXPECT_EQ(field->value, QStringLiteral("Dear see you soon"));
    const Thought thought = lastThought();
    EXPECT_EQ(thought.transcript, QStringLiteral("see you soon"));
    EXPECT_EQ(thought.state, ThoughtState::used) << "a placed thought is marked used";
    const auto audio = app().store().audioPath(thought);
    ASSERT_TRUE(audio);
    EXPECT_TRUE(QFile::exists(*audio));
    // Once the text is placed, neither the remembered target nor the mark for automatic placement
    // may remain, or the thought would still count as waiting.
    EXPECT_TRUE(app().placement().pasteTargetIDs().isEmpty());
    EXPECT_TRUE(model().autoPlacingThoughtIDs().isEmpty());
    // The cues marked both ends of the recording.
    EXPECT_TRUE(cueSounds.events().join(QLatin1Char(' ')).contains(QStringLiteral("record-stop")));
}

// The next dictation is held down while the last one's text is still being made. A held shortcut
// holds the keyboard, as its key grab does on the desktop: a paste chord sent meanwhile reaches
// this program, not the field. And a receipt is never on screen while recording: one given then
// counts down unseen. The first text is placed once that recording has ended, then the second.
TEST_F(AppRoad, ATextReadyWhileTheNextDictationIsHeldIsPastedWhenThatOneEnds)
{
    defaults->setValue(QStringLiteral("recordingShortcut"),
        RecordingShortcut { 15, 0x100 | 0x800, QStringLiteral("R") }.encoded());
    launch();
    bool shortcutDown = false;
    // Wraps the handler set by the fixture. The capture copies the old handler before the
    // assignment replaces it, so the inner call does not end up calling itself. While the shortcut
    // is down the chord is swallowed.
    keys.onPaste = [&shortcutDown, typed = keys.onPaste] {
        if (!shortcutDown)
            typed();
    };
    QStringList unseen;
    // Notes each receipt given while a recording is armed or running; the list must stay empty to
    // the end.
    QObject::connect(&model(), &AppModel::receiptChanged, &model(), [&] {
        if (model().receipt() && (is(Case::recording) || is(Case::arming)))
            unseen.append(*model().receipt());
    });
    const auto hold = [&] {
        // Set before the press and cleared before the release, so a chord sent by either event
        // meets the right state of the keyboard.
        shortcutDown = true;
        hotKeys.press(RecordingShortcutService::kHotKeyId);
        clock.advance(RecordingShortcutService::kHoldDelay);
        ASSERT_TRUE(advanceUntil([this] { return is(Case::recording); }));
        speak();
    };
    const auto letGo = [&] {
        shortcutDown = false;
        hotKeys.release(RecordingShortcutService::kHotKeyId);
    };

    hold();
    // Keeps the first recognition from finishing, so the second hold begins while the first text
    // is still being made.
    speech.setRecognitionGate(true);
    hear(QStringLiteral("first words"));
    letGo();
    ASSERT_TRUE(advanceUntil([this] { return speech.isRecognizing(); }));
    hold();
    speech.releaseRecognition();
    ASSERT_TRUE(advanceUntil([this] {
        const auto thoughts = app().store().thoughts();
        // One thought is expected, since the dictation being held has not been stored yet. The
        // first text is ready when that thought leaves the transcribing state.
        return thoughts.size() == 1 && thoughts.front().state != ThoughtState::transcribing;
    }));
    // Long enough for a paste to have been tried and reported.
    advanceUntil([] { return false; }, 2s);
    EXPECT_TRUE(is(Case::recording));

    // Set after the first recognition has finished, so the two dictations keep their own words.
    hear(QStringLiteral("second words"));
    letGo();
    const auto bothPlaced = [this] {
        const auto thoughts = app().store().thoughts();
        // The size is compared too, because all_of is also true for an empty list and for the
        // first thought alone.
        return thoughts.size() == 2
            && std::all_of(thoughts.begin(), thoughts.end(),
                [](const Thought& thought) { return thought.state == ThoughtState::used; });
    };
    EXPECT_TRUE(advanceUntil(bothPlaced, 60s)) << receipts.join(QLatin1Char('|')).toStdString();
    // The first paste moves the caret from 5 to 16, behind the 11 characters of "first words", and
    // the second text follows there without a space.
    EXPECT_EQ(field->value, QStringLiteral("Dear first wordssecond words"));
    EXPECT_EQ(receipts.last(), QStringLiteral("Pasted"));
    EXPECT_TRUE(unseen.isEmpty()) << unseen.join(QLatin1Char('|')).toStdString();
}

TEST_F(AppRoad, WithLiveWordsOffTheRecordingsOwnStreamStillGivesItsText)
{
    launch();
    settings().setLiveWords(LiveWordsMode::off);
    record();
    speak();
    finish(QStringLiteral("see you soon"));
    EXPECT_EQ(receipts.last(), QStringLiteral("Pasted"));
    EXPECT_EQ(lastThought().transcript, QStringLiteral("see you soon"));
    // The stream heard the recording; the file was not decoded a second time.
    EXPECT_GT(speech.feedCount(), 0);
    EXPECT_EQ(speech.recognizeCount(), 0);
}

TEST(DictationLanguage, aDesktopLanguageWithoutAModelDictatesInEnglish)
{
    // English keeps its region, so en_GB stays en_GB, while German, Japanese and the plain C
    // locale fall back to en_US.
    const struct {
        const char* desktop;
        const char* dictated;
    } cases[] = {
        { "de_DE", "en_US" },
        { "ja_JP", "en_US" },
        { "C", "en_US" },
        { "en_GB", "en_GB" },
        { "en_AU", "en_AU" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktop);
        EXPECT_EQ(RecordingFlow::dictationLocale(QLocale(QString::fromLatin1(c.desktop))).name(),
            QString::fromLatin1(c.dictated));
    }
}

TEST_F(AppRoad, TheFocusedFieldIsLookedForOffTheMainThread)
{
    // Every look at the focus reads the focused element's role once.
    std::mutex mutex;
    // The callback may run on several threads, so both counters are changed and read under the
    // mutex.
    int looks = 0;
    int onMain = 0;
    // Set before launch(), so looks made during the start are counted as well.
    accessibility.onCall = [&] {
        std::lock_guard lock(mutex);
        ++looks;
        onMain += QThread::currentThread() == qApp->thread() ? 1 : 0;
    };
    launch();
    record();
    speak();
    finish(QStringLiteral("see you soon"));
    EXPECT_EQ(receipts.last(), QStringLiteral("Pasted"));
    std::lock_guard lock(mutex);
    EXPECT_EQ(onMain, 0);
    // At the start, at the stop, and at most once more before the paste.
    EXPECT_GE(looks, 2);
    EXPECT_LE(looks, 3);
}

TEST_F(AppRoad, TheFieldChangedBeforeTheTextArrivesIsLeftAloneAndTheTextCopied)
{
    launch();
    settings().setCopyOnStop(true);
    record();
    speak();
    speech.setRecognitionGate(true);
    hear(QStringLiteral("meeting at noon"));
    // Stops with a bare tap: finish() would wait for a receipt that cannot come while the gate is
    // closed.
    app().recordingCommands().toggleRecording();
    ASSERT_TRUE(advanceUntil([this] { return speech.isRecognizing(); }));
    // The user types on while recognition waits. "Dear Sam, " has ten characters and the caret
    // stands at 10, so neither text nor caret matches the field as it was at the stop, and the
    // paste is held back.
    field->value = QStringLiteral("Dear Sam, ");
    field->range = Platform::TextRange { 10, 0 };
    speech.releaseRecognition();
    ASSERT_TRUE(advanceUntil([this] { return !receipts.isEmpty(); }, 60s));

    EXPECT_EQ(receipts.last(), QStringLiteral("Saved — couldn’t paste"));
    EXPECT_TRUE(model().receiptIsFailure());
    // The receipt carries the id of the kept thought, so the failure can be traced to its text.
    EXPECT_EQ(model().receiptNoteID(), std::optional(lastThought().id));
    EXPECT_EQ(field->value, QStringLiteral("Dear Sam, "));
    EXPECT_EQ(clipboardText(), QStringLiteral("meeting at noon"));
    // A copy to the clipboard does not count as use; the thought stays unplaced.
    EXPECT_FALSE(lastThought().usedAt.has_value());
}

TEST_F(AppRoad, WithoutAFieldTheReceiptSaysWhetherTheTextWasCopied)
{
    // This local type hides the alias Case for the capture states, so inside this test the short
    // name means a table row.
    struct Case {
        const char* name;
        bool copyOnStop;
        bool otherCopyMeanwhile;
        const char* receipt;
        const char* clipboard;
    };
    const Case cases[] = {
        { "copied", true, false, "Copied", "the text" },
        { "someone copied since the stop", true, true, "Saved", "theirs" },
        { "copy off", false, false, "Saved", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first row has no coordinator yet. Later rows end the previous one before launch()
        // builds the next over the same fakes and folders.
        if (coordinator) {
            coordinator->stop();
            coordinator.reset();
        }
        receipts.clear();
        // Emptied for each row, or the text copied by an earlier row could satisfy a later check.
        pasteboard.setItems({});
        accessibility.focused = nullptr;
        launch();
        settings().setCopyOnStop(c.copyOnStop);
        record();
        speak();
        speech.setRecognitionGate(true);
        hear(QStringLiteral("the text"));
        app().recordingCommands().toggleRecording();
        ASSERT_TRUE(advanceUntil([this] { return speech.isRecognizing(); }));
        // Another program copies after the stop. The finished text must not overwrite that, so the
        // receipt says "Saved" instead of "Copied" and "theirs" stays on the clipboard.
        if (c.otherCopyMeanwhile) {
            Platform::PasteboardItem theirs;
            theirs.representations.emplace_back(
                QString::fromLatin1(TextInsertionService::kPlainTextType), QByteArray("theirs"));
            pasteboard.setItems({ theirs });
        }
        speech.releaseRecognition();
        ASSERT_TRUE(advanceUntil([this] { return !receipts.isEmpty(); }, 60s));
        EXPECT_EQ(receipts.last(), QString::fromUtf8(c.receipt));
        EXPECT_EQ(clipboardText(), QString::fromUtf8(c.clipboard));
        // The fake engine outlives the coordinator, so the gate is opened again before the next
        // row launches.
        speech.setRecognitionGate(false);
    }
}

TEST_F(AppRoad, NothingSaidShowsNoReceipt)
{
    launch();
    record();
    speak();
    hear(QString());
    // Puts an old receipt up first. Its absence at the end then shows that it was cleared, not
    // merely that no new one came.
    model().showReceipt(QStringLiteral("Copied"), false, std::nullopt, false);
    app().recordingCommands().toggleRecording();
    // No receipt is expected, so finish() would run into its limit; the thought leaving the
    // transcribing state marks the end instead.
    ASSERT_TRUE(advanceUntil(
        [this] {
            const auto thoughts = app().store().thoughts();
            return !thoughts.isEmpty() && thoughts.front().state != ThoughtState::transcribing;
        },
        60s));
    TestSupport::drainEvents();
    EXPECT_FALSE(model().receipt().has_value());
    EXPECT_TRUE(model().autoPlacingThoughtIDs().isEmpty());
    EXPECT_TRUE(app().placement().pasteTargetIDs().isEmpty());
}

TEST_F(AppRoad, RefusedAccessRecordsNothingAndSaysWhy)
{
    // As a local type this hides the alias for the capture states, which is why they are written
    // out in full below.
    struct Case {
        const char* name;
        Platform::Permissions::MicrophoneStatus microphone;
        Platform::Permissions::SpeechStatus speech;
        bool grant;
        const char* message;
    };
    using Mic = Platform::Permissions::MicrophoneStatus;
    using Speech = Platform::Permissions::SpeechStatus;
    const Case cases[] = {
        { "microphone refused before", Mic::denied, Speech::authorized, true,
            "Microphone access is required" },
        { "microphone refused now", Mic::notDetermined, Speech::authorized, false,
            "Microphone access is required" },
        { "speech refused", Mic::authorized, Speech::notDetermined, false,
            "Speech Recognition access is required" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (coordinator) {
            coordinator->stop();
            coordinator.reset();
        }
        // The permissions fake is shared by the rows, so a page opened for an earlier row must not
        // count for this one.
        permissions.openedAnchors.clear();
        permissions.microphone = c.microphone;
        permissions.speech = c.speech;
        permissions.microphoneGrant = c.grant;
        permissions.speechGrant = c.grant;
        launch();
        app().recordingCommands().toggleRecording();
        // Answers the requests still open with the grants set above. In the first row the
        // microphone was refused earlier, so even a grant of true changes nothing there.
        permissions.answerRequests();
        TestSupport::drainEvents();
        EXPECT_EQ(model().transientMessage(), std::optional(QString::fromUtf8(c.message)));
        EXPECT_TRUE(permissions.openedAnchors.contains(QStringLiteral("Privacy")));
        EXPECT_FALSE(app().recordingFlow().hasPendingStart());
        EXPECT_TRUE(is(CaptureState::Case::idle) || is(CaptureState::Case::failed));
        // The count runs on over the rows, so zero here covers the earlier rows as well.
        EXPECT_EQ(audioInput.starts, 0);
    }
}

TEST_F(AppRoad, ATapWhileAccessIsAskedCancelsTheStart)
{
    permissions.microphone = Platform::Permissions::MicrophoneStatus::notDetermined;
    launch();
    app().recordingCommands().toggleRecording();
    ASSERT_TRUE(app().recordingFlow().hasPendingStart());
    app().recordingCommands().toggleRecording();
    EXPECT_FALSE(app().recordingFlow().hasPendingStart());
    // The answer arrives after the start was withdrawn and must not bring it back; the half second
    // below would let a late start show itself.
    permissions.answerRequests();
    advanceUntil([] { return false; }, 500ms);
    EXPECT_TRUE(is(Case::idle));
    EXPECT_EQ(audioInput.starts, 0);
}

// The microphone of a withdrawn start still coming up refuses the next start. The pill must not
// stay "preparing" for a recording that never comes: a text ready meanwhile would wait for it.
TEST_F(AppRoad, AStartRefusedWhileAWithdrawnMicrophoneComesUpLeavesNothingPreparing)
{
    launch();
    RecordingCoordinator& recording = app().recordingCommands().recording();
    std::promise<void> microphone;
    // Blocks the hardware queue until the promise is fulfilled, so the microphone's start waits
    // behind this task. A shared future can be copied together with the lambda. If an assertion
    // leaves the test early, destroying the promise releases the wait too.
    app().recorder().hardware().queue().post([up = microphone.get_future().share()] { up.wait(); });
    app().recordingCommands().toggleRecording();
    ASSERT_TRUE(advanceUntil([&] { return recording.isHardwareStarting(); }));
    // The second tap returns the state to idle at once, although the hardware start is still in
    // the queue.
    app().recordingCommands().toggleRecording();
    EXPECT_TRUE(is(Case::idle));

    // This third tap is the refused one: it must not leave the state at arming while the old start
    // is unfinished.
    app().recordingCommands().toggleRecording();
    EXPECT_FALSE(is(Case::arming));
    microphone.set_value();
    ASSERT_TRUE(advanceUntil([&] { return !recording.isHardwareStarting(); }));
    TestSupport::drainEvents();
    EXPECT_TRUE(is(Case::idle));
    // The single start belongs to the withdrawn recording; the refused tap added none.
    EXPECT_EQ(audioInput.starts, 1);

    // Once the microphone has come up and gone, an ordinary recording must work again.
    record();
}

// A dictation stopped before the thoughts were read is saved once they are; until then a tap or a
// hold says so and starts nothing, or that save would end the new recording and take its field.
TEST_F(AppRoad, WhileTheLastDictationIsSavedAStartSaysSoAndRecordsNothing)
{
    // Pointers to the two commands let one loop put a tap and a hold through the same checks.
    const std::pair<const char*, void (RecordingCommands::*)()> triggers[] = {
        { "tap", &RecordingCommands::toggleRecording },
        { "hold", &RecordingCommands::beginHeldRecording },
    };
    launch();
    for (const auto& [name, trigger] : triggers) {
        SCOPED_TRACE(name);
        // Sets the state directly instead of staging an unfinished save. It is set again for each
        // trigger, so both begin from saving.
        model().setCaptureState(CaptureState::saving());
        (app().recordingCommands().*trigger)();
        // Lets 200 ms pass, so a start that was merely delayed would be noticed.
        advanceUntil([] { return false; }, 200ms);
        EXPECT_TRUE(is(Case::saving));
        EXPECT_EQ(model().transientMessage(), std::optional(RecordingCoordinator::kFinishingMessage));
        EXPECT_EQ(audioInput.starts, 0);
        EXPECT_FALSE(app().recordingFlow().holdOwnsRecording());
    }
}

TEST_F(AppRoad, PausedShortcutDoesNothingButStillStopsARecording)
{
    launch();
    settings().setIsPaused(true);
    app().recordingCommands().toggleRecording();
    app().recordingCommands().beginHeldRecording();
    EXPECT_FALSE(app().recordingFlow().hasPendingStart());
    EXPECT_FALSE(app().recordingFlow().holdOwnsRecording());
    EXPECT_TRUE(is(Case::idle));

    // The recording has to begin unpaused, since a paused tap starts nothing. The pause comes
    // while it runs, and the next tap must still end it.
    settings().setIsPaused(false);
    record();
    settings().setIsPaused(true);
    speak();
    app().recordingCommands().toggleRecording();
    EXPECT_FALSE(is(Case::recording));
}

TEST_F(AppRoad, SleepEndsAHeldRecordingAsIfReleased)
{
    launch();
    // Calls the command behind the shortcut directly, so no shortcut has to be registered.
    app().recordingCommands().beginHeldRecording();
    ASSERT_TRUE(advanceUntil([this] { return is(Case::recording); }));
    speak();
    sleep.sleep();
    // Checked right after the sleep signal, without letting time pass: the recording must have
    // ended before the machine sleeps.
    EXPECT_FALSE(app().recordingFlow().holdOwnsRecording());
    EXPECT_FALSE(is(Case::recording));
    ASSERT_TRUE(advanceUntil([this] { return !app().store().thoughts().isEmpty(); }));
}

TEST_F(AppRoad, EscapeDiscardsAShortRecordingAndAsksAboutALongOne)
{
    launch();
    record();
    speak();
    // The elapsed time is set by hand to reach both sides of the boundary: 29.9 seconds are
    // discarded without a question, 30 seconds bring one up.
    model().setElapsed(29.9);
    app().recordingCommands().cancelRecordingWithEscape();
    EXPECT_FALSE(is(Case::recording));
    EXPECT_EQ(app().recordingFlow().discardPrompt(), nullptr);
    TestSupport::drainEvents();
    EXPECT_TRUE(app().store().thoughts().isEmpty()) << "a discarded recording leaves no thought";

    record();
    speak();
    model().setElapsed(30);
    app().recordingCommands().cancelRecordingWithEscape();
    // A QPointer turns null when the box is deleted, so a closed prompt can still be tested.
    QPointer<QMessageBox> prompt = app().recordingFlow().discardPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), QStringLiteral("Discard this recording?"));
    EXPECT_TRUE(is(Case::recording)) << "the recording goes on while the question is open";
    app().recordingCommands().cancelRecordingWithEscape();
    EXPECT_EQ(app().recordingFlow().discardPrompt(), prompt.data()) << "no second prompt";

    prompt->reject(); // Escape: keep recording
    TestSupport::drainEvents();
    EXPECT_TRUE(is(Case::recording));

    app().recordingCommands().cancelRecordingWithEscape();
    prompt = app().recordingFlow().discardPrompt();
    ASSERT_NE(prompt, nullptr);
    // The button is found by its text; clicking it takes the same way as a user's answer.
    for (QAbstractButton* button : prompt->buttons()) {
        if (button->text() == QStringLiteral("Discard"))
            button->click();
    }
    TestSupport::drainEvents();
    EXPECT_FALSE(is(Case::recording));
    EXPECT_TRUE(app().store().thoughts().isEmpty());
}

// The question belongs to the recording it was asked about: stopping that recording closes it,
// and the next recording is never discarded by an answer meant for the one before.
TEST_F(AppRoad, TheDiscardQuestionClosesWhenItsRecordingEnds)
{
    launch();
    record();
    speak();
    model().setElapsed(31);
    app().recordingCommands().cancelRecordingWithEscape();
    QPointer<QMessageBox> prompt = app().recordingFlow().discardPrompt();
    ASSERT_NE(prompt, nullptr);
    // The prompt has to be seen open first, or the later wait for it to disappear could succeed
    // before it was ever shown.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return prompt && prompt->isVisible(); }));
    // Looked up while the prompt is known to exist. The button belongs to the box, so this plain
    // pointer may be used only as long as the box lives.
    QAbstractButton* discard = nullptr;
    for (QAbstractButton* button : prompt->buttons()) {
        if (button->text() == QStringLiteral("Discard"))
            discard = button;
    }
    ASSERT_NE(discard, nullptr);

    app().recordingCommands().toggleRecording(); // stopped with the shortcut while the question is open
    EXPECT_FALSE(is(Case::recording));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !prompt || !prompt->isVisible(); }))
        << "the question stays open after its recording ended";
    EXPECT_EQ(app().recordingFlow().discardPrompt(), nullptr);
    // Stopping must keep the recording: the open question counts neither as consent to discard nor
    // as a reason to wait for an answer.
    ASSERT_TRUE(advanceUntil([this] { return app().store().thoughts().size() == 1; }))
        << "the stopped recording was not kept";

    record();
    speak();
    // The prompt is tested before the button is touched, because the button is gone once the box
    // has been deleted.
    if (prompt && prompt->isVisible())
        discard->click(); // what a user still seeing the old question would do
    TestSupport::drainEvents();
    EXPECT_TRUE(is(Case::recording)) << "the answer to the old question ended the new recording";

    // The new recording may be asked about in its turn.
    model().setElapsed(31);
    app().recordingCommands().cancelRecordingWithEscape();
    EXPECT_NE(app().recordingFlow().discardPrompt(), nullptr);
}

TEST_F(AppRoad, QuitDuringARecordingKeepsItsAudioAndUnmutesOthers)
{
    launch();
    settings().setMuteWhileRecording(true);
    record();
    speak();
    // Confirms that muting had begun, so the "stop" awaited below belongs to a mute that really
    // took place.
    ASSERT_TRUE(selectiveMute.calls().join(QLatin1Char(' ')).contains(QStringLiteral("start")));
    // Stops the program but keeps the coordinator object, so its store can still be read below.
    // The fixture's destructor will call stop() a second time.
    app().stop();
    const auto thoughts = app().store().thoughts();
    ASSERT_EQ(thoughts.size(), 1);
    // The stop leaves no time for a transcript, so the thought is stored as failed, with its audio
    // still in place.
    EXPECT_EQ(thoughts.front().state, ThoughtState::failed);
    const auto audio = app().store().audioPath(thoughts.front());
    ASSERT_TRUE(audio);
    EXPECT_TRUE(QFile::exists(*audio));
    // Unmuting may finish after stop() has returned, so it is awaited.
    EXPECT_TRUE(
        TestSupport::waitUntil([this] { return selectiveMute.calls().contains(QStringLiteral("stop")); }));
    EXPECT_FALSE(hotKeys.registered.count(RecordingShortcutService::kHotKeyId));
}

TEST_F(AppRoad, ManualInsertGoesBackToTheProgramTheUserCameFrom)
{
    launch();
    ASSERT_EQ(app().lastExternalApplication(), std::optional<qint64>(kEditor));
    // Switching to another program is remembered; switching to this one is not.
    workspace.frontmost = 77;
    // The activation signal carries no program id, so the frontmost program has to be set before
    // it is sent.
    activation.activate();
    EXPECT_EQ(app().lastExternalApplication(), std::optional<qint64>(77));
    workspace.frontmost = workspace.ownPid;
    activation.activate();
    EXPECT_EQ(app().lastExternalApplication(), std::optional<qint64>(77));
    workspace.frontmost = kEditor;
    activation.activate();
    record();
    speak();
    accessibility.focused = nullptr; // no field: the thought only waits in the outbox
    finish(QStringLiteral("hello there"));
    const Thought thought = lastThought();
    // With no field focused the text is finished but not placed, which leaves the thought ready
    // rather than used.
    ASSERT_EQ(thought.state, ThoughtState::ready);

    // Our panel is in front; the editor comes back and gets the text.
    accessibility.focused = field;
    workspace.frontmost = workspace.ownPid;
    app().recordingCommands().insert(thought);
    // This program is in front, so inserting must first bring the remembered program 42 forward;
    // the list shows that it was asked to come exactly once.
    EXPECT_EQ(workspace.activations, QList<qint64> { kEditor });
    ASSERT_TRUE(advanceUntil([this] { return field->value != QStringLiteral("Dear "); }));
    EXPECT_EQ(field->value, QStringLiteral("Dear hello there"));

    // The program did not come forward: nothing is placed.
    workspace.activationMovesFront = false;
    workspace.frontmost = workspace.ownPid;
    // Activation no longer changes the front program, so this second insert finds no field to
    // write to. The text must not land anywhere, and the user is told that the thought was kept.
    app().recordingCommands().insert(thought);
    ASSERT_TRUE(advanceUntil([this] { return model().transientMessage().has_value(); }));
    EXPECT_EQ(
        model().transientMessage(), std::optional(QStringLiteral("Choose a text field. Thought kept.")));
    EXPECT_EQ(field->value, QStringLiteral("Dear hello there"));
}

TEST_F(AppRoad, ShortcutFollowsItsSettingAndReportsATakenOne)
{
    const RecordingShortcut shortcut { 15, 0x100 | 0x800, QStringLiteral("R") };
    launch();
    EXPECT_FALSE(hotKeys.registered.count(RecordingShortcutService::kHotKeyId));

    settings().setRecordingShortcut(shortcut);
    // The registration follows the setting through the event queue, so the events are run before
    // the result is checked.
    TestSupport::drainEvents();
    EXPECT_TRUE(hotKeys.registered.count(RecordingShortcutService::kHotKeyId));
    EXPECT_FALSE(settings().shortcutError().has_value());

    // While a new one is typed the old one must not fire.
    settings().setIsCapturingShortcut(true);
    // Capturing takes effect at once: the shortcut is gone as soon as the setting returns, and it
    // comes back the same way.
    EXPECT_FALSE(hotKeys.registered.count(RecordingShortcutService::kHotKeyId));
    settings().setIsCapturingShortcut(false);
    EXPECT_TRUE(hotKeys.registered.count(RecordingShortcutService::kHotKeyId));

    const RecordingShortcut taken { 15, 0x100, QStringLiteral("R") };
    // The fake refuses exactly this pair of key code and modifiers. The shortcut registered before
    // has the same key code 15 but also carries 0x800, so the pairs differ.
    hotKeys.taken.insert({ 15u, 0x100u });
    settings().setRecordingShortcut(taken);
    TestSupport::drainEvents();
    EXPECT_EQ(settings().shortcutError(), RecordingShortcutService::unavailableMessage());

    // A lone Fn would be accepted and never fire on this desktop: the settings say why instead.
    settings().setRecordingShortcut(RecordingShortcut { 63, 0, QStringLiteral("Fn") });
    TestSupport::drainEvents();
    EXPECT_EQ(settings().shortcutError(), RecordingShortcutService::fnUnavailableMessage());
    // The refused key must not leave the hot key center watching for it either.
    EXPECT_FALSE(hotKeys.watching);
}

} // namespace
