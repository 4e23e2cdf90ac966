// From a choice in the chooser to the clip in the other program's field, over fakes: what is
// written, where it goes, what the rows say, and every case that pastes nothing.
#include "ControllerFixture.h"
#include "StashwellApp/ChooserKeys.h"
#include "StashwellApp/PasteDispatcher.h"
#include "StashwellCore/ClipCapturePolicy.h"

#include <QDir>
#include <atomic>
#include <future>

namespace {

// The faked workspace's pid for this program. The chooser finds no destination when it is opened
// with this pid in front, so open() switches to it only after the opening.
constexpr qint64 kOwnProcess = 1;

// Puts all the representations into a single item: they are several forms of one clip, not several
// clips. The count of one pasteboard item in the Shift-Return test rests on this.
ClipSnapshot snapshot(std::vector<ClipRepresentation> representations)
{
    return ClipSnapshot { { ClipItem { std::move(representations) } }, {}, {} };
}

ClipSnapshot text(const QString& value)
{
    return snapshot({ { QStringLiteral("public.utf8-plain-text"), value.toUtf8() } });
}

class PasteFlow : public ControllerFixture {
protected:
    // Opens the latched chooser as the shortcut does: the chooser then has the keyboard and this
    // program is in front.
    void open()
    {
        // The editor has to be in front when the chooser opens, because that is when the
        // destination is taken. With this program in front afterwards, a paste must activate the
        // editor, and the tests can see that in workspace.activations.
        workspace.frontmost = kEditor;
        app().chooserSession().openChooser();
        workspace.frontmost = kOwnProcess;
    }
    // Flattens the types of every item in pasteboard order, so first() is the first type of the
    // first item.
    QStringList types()
    {
        QStringList all;
        for (const Platform::PasteboardItem& item : pasteboard.items())
            for (const auto& [type, data] : item.representations)
                all.append(type);
        return all;
    }
    // Both halves are needed. The dispatcher is not busy while a chosen clip is still being read,
    // so idleness alone could hold before the paste began. A status left from an earlier paste
    // would satisfy the other half at once, so a test that pastes again with this wait must clear
    // the status first.
    bool pasteDone() { return !app().paste().isBusy() && !model().status().isEmpty(); }
};

TEST_F(PasteFlow, ReturnPastesTheSelectedClipIntoTheProgramThatWasInFrontAndKeepsTheHistory)
{
    launch();
    stored(text(QStringLiteral("first clip")));
    const ClipRecord second = stored(text(QStringLiteral("second clip")));
    stored(text(QStringLiteral("third clip")));
    open();
    panel->press(ChooserKeys::kDown);
    // Rows run newest first. The second Down lands on "second clip", so the first went to "third
    // clip": the chooser opens with no row selected.
    panel->press(ChooserKeys::kDown);
    ASSERT_EQ(model().selectedID(), rowID(second));
    ASSERT_TRUE(panel->press(ChooserKeys::kReturn));
    ASSERT_TRUE(settle([&] { return pasteDone(); }));

    EXPECT_EQ(field->value, QStringLiteral("second clip"));
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(workspace.activations, QList<qint64> { kEditor });
    EXPECT_EQ(model().status(), QStringLiteral("Pasted"));
    EXPECT_EQ(model().deliveryRowID(), rowID(second));
    EXPECT_EQ(model().deliveryLabel(), QStringLiteral("Pasted"));
    // The clip stays on the pasteboard, marked as this program's own write.
    EXPECT_EQ(pasteboardText(), QStringLiteral("second clip"));
    EXPECT_TRUE(types().contains(ClipCapturePolicy::ownWriteType));
    // The latched chooser stays open without the keyboard, for the program in front now.
    EXPECT_TRUE(panel->visible);
    EXPECT_FALSE(panel->key);
    ASSERT_TRUE(app().target());
    EXPECT_EQ(app().target()->pid, kEditor);
    // The next tick does not record the paste: the record keeps its place.
    settleCapture();
    EXPECT_EQ(historyTexts(),
        (QStringList {
            QStringLiteral("third clip"), QStringLiteral("second clip"), QStringLiteral("first clip") }));
}

TEST_F(PasteFlow, ShiftReturnPastesOnlyTheTextOfEachItem)
{
    launch();
    // The length is given because UTF-16 text holds zero bytes: four letters of two bytes make 8.
    // Without it QByteArray would stop at the first zero and keep only "r".
    const ClipRecord rich = stored(snapshot({ { QStringLiteral("public.rtf"), "{\\rtf1 rich}" },
        { QStringLiteral("public.utf16-plain-text"), QByteArray("r\0i\0c\0h\0", 8) } }));
    open();
    model().setSelectedID(rowID(rich));
    panel->press(ChooserKeys::kReturn, true);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    const QStringList written = types();
    ASSERT_FALSE(written.isEmpty());
    // The text keeps the type it was stored under, UTF-16 here, and is not turned into UTF-8.
    EXPECT_EQ(written.first(), QStringLiteral("public.utf16-plain-text"));
    EXPECT_TRUE(written.contains(ClipCapturePolicy::ownWriteType));
    EXPECT_FALSE(written.contains(QStringLiteral("public.rtf")));
    EXPECT_EQ(pasteboard.items().size(), 1u);
}

TEST_F(PasteFlow, APlainPasteOfAPictureWritesNothingAndSaysSo)
{
    launch();
    const ClipRecord picture
        = stored(snapshot({ { QStringLiteral("public.png"), QByteArray("\x89PNG", 4) } }));
    // Known text on the pasteboard lets the test tell "left alone" from "cleared": a paste that
    // emptied the pasteboard before finding no text to write would fail below.
    copy(QStringLiteral("the user's own clipboard"));
    open();
    app().chooserSession().choose(rowID(picture), true);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(model().status(), QStringLiteral("This clip could not be copied. Your history is kept."));
    EXPECT_EQ(model().deliveryLabel(), QStringLiteral("Not pasted"));
    EXPECT_EQ(pasteboardText(), QStringLiteral("the user's own clipboard"));
    EXPECT_EQ(keys.pastes, 0);
    EXPECT_TRUE(panel->visible);
}

TEST_F(PasteFlow, ChoicesThatCannotPasteChangeNothing)
{
    launch();
    // Storing a clip this way leaves the pasteboard empty, so an empty pasteboard after each case
    // shows that the choice wrote nothing.
    const ClipRecord clip = stored(text(QStringLiteral("clip")));
    TestSupport::TempDir files;
    // Only the path is made, never the file, so the stored URL points at nothing and its row
    // becomes unavailable once the pending read is done.
    const QString gone = files.file(QStringLiteral("gone.txt"));
    const ClipRecord missingFile = stored(snapshot({ { QStringLiteral("public.file-url"),
        QUrl::fromLocalFile(gone).toString(QUrl::FullyEncoded).toUtf8() } }));
    open();
    // Whether the file is there is read off the main thread.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return model().rowReadsPending().isEmpty(); }, std::chrono::seconds(30)));
    const QString id = rowID(clip);
    struct Case {
        const char* name;
        QString id;
    };
    const Case cases[] = {
        { "a row that is not listed", rowID(ClipRecord {}) },
        { "an unavailable file", rowID(missingFile) },
        { "not a row id", QStringLiteral("not-a-uuid") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app().chooserSession().choose(c.id, false);
        // A condition that never holds makes settle run to its limit, which gives a late status,
        // write or key press time to show. Its false result is expected and ignored.
        settle([] { return false; });
        EXPECT_TRUE(model().status().isEmpty());
        EXPECT_EQ(keys.pastes, 0);
        EXPECT_TRUE(pasteboard.items().empty());
    }

    // While a paste runs, another choice is ignored without a word.
    input.leftButtonDown = true; // the paste waits for the button
    app().chooserSession().choose(id, false);
    ASSERT_TRUE(settle([&] { return app().paste().isBusy(); }));
    const auto generation = app().pasteFlow().generation();
    app().chooserSession().choose(id, false);
    // An unchanged generation shows that the second choice did not replace the first. This holds
    // once the dispatcher is busy; before that a newer choice does win, as the next test shows.
    EXPECT_EQ(app().pasteFlow().generation(), generation);
    input.leftButtonDown = false;
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(keys.pastes, 1);
}

TEST_F(PasteFlow, ADismissalOrANewerChoiceVoidsAPasteThatHasNotWritten)
{
    launch();
    const ClipRecord a = stored(text(QStringLiteral("a")));
    const ClipRecord b = stored(text(QStringLiteral("b")));
    open();
    app().chooserSession().choose(rowID(a), false);
    // No events are run between the choice and the dismissal, so the paste is still waiting when
    // it is voided.
    app().chooserSession().dismiss();
    settle([] { return false; });
    EXPECT_TRUE(pasteboard.items().empty());
    EXPECT_TRUE(model().status().isEmpty());
    EXPECT_EQ(keys.pastes, 0);

    open();
    app().chooserSession().choose(rowID(a), false);
    app().chooserSession().choose(rowID(b), false);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(field->value, QStringLiteral("b"));
    EXPECT_EQ(keys.pastes, 1);
}

TEST_F(PasteFlow, WithoutADestinationTheClipIsKeptAndTheRowSaysNotPasted)
{
    // Set before launch, so that the editor is not in front at any time while the controller runs
    // and cannot be taken as the destination.
    workspace.frontmost = kOwnProcess;
    launch();
    const ClipRecord clip = stored(text(QStringLiteral("clip")));
    app().chooserSession().openChooser();
    EXPECT_FALSE(app().target());
    app().chooserSession().choose(rowID(clip), false);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(model().status(), QStringLiteral("Choose a destination, then try again. Your clip is kept."));
    EXPECT_EQ(model().deliveryLabel(), QStringLiteral("Not pasted"));
}

TEST_F(PasteFlow, AHeldChoicePastesWithoutActivatingAndComesBackLatchedWhenItCannot)
{
    launch();
    const ClipRecord clip = stored(text(QStringLiteral("held clip")));
    // Opens and closes the latched chooser to take the destination, then starts a held session and
    // exposes it with the pointer moved 60 to the right. Each call makes a new session id, so the
    // second hold is a session of its own.
    const auto hold = [&] {
        // The program in front becomes the destination, as at the wheel's press.
        app().chooserSession().openChooser();
        app().chooserSession().dismiss();
        app().chooserSession().beginHeldSession(QUuid::createUuid(), QPointF(400, 450));
        app().chooserSession().exposeHeld(QPointF(460, 450));
    };
    hold();
    app().chooserSession().choose(rowID(clip), false);
    // The held chooser closes at once.
    EXPECT_FALSE(panel->visible);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(model().status(), QStringLiteral("Pasted"));
    // The editor stayed in front during the hold, so there is nothing to activate, unlike a paste
    // from the latched chooser.
    EXPECT_TRUE(workspace.activations.isEmpty());
    EXPECT_FALSE(panel->visible);

    // Another window came to the front meanwhile: nothing is pasted and the chooser comes back
    // latched for the same destination.
    model().setStatus(QString());
    hold();
    // The pid stays the same and only the window differs, so this case fails unless the
    // destination is compared by window as well as by process.
    accessibility.windowByPid[kEditor] = accessibility.makeElement(kEditor, QStringLiteral("AXWindow"));
    app().chooserSession().choose(rowID(clip), false);
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(model().status(), QStringLiteral("The destination changed. Your clip is kept."));
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(model().mode(), ClipChooserMode::latched);
    EXPECT_EQ(model().deliveryLabel(), QStringLiteral("Not pasted"));
    ASSERT_TRUE(app().target());
    EXPECT_EQ(app().target()->pid, kEditor);
}

TEST_F(PasteFlow, AClipWhoseStoredDataIsDamagedSaysSoAndPastesNothing)
{
    launch();
    const ClipRecord clip = stored(text(QStringLiteral("damaged")));
    // Only the blob files go; the record stays in the history. The row can therefore still be
    // chosen, and the failure comes when its data is read.
    for (const QString& blob : QDir(store().blobsPath()).entryList(QDir::Files))
        QFile::remove(QDir(store().blobsPath()).filePath(blob));
    open();
    app().chooserSession().choose(rowID(clip), false);
    ASSERT_TRUE(settle([&] { return !model().status().isEmpty(); }));
    EXPECT_EQ(model().status(), QStringLiteral("Couldn’t prepare this clip. Try again."));
    EXPECT_EQ(model().deliveryLabel(), QStringLiteral("Not pasted"));
    EXPECT_TRUE(pasteboard.items().empty());
}

TEST_F(PasteFlow, TheDemoNeitherWritesNorPastes)
{
    Stashwell::AppOptions options;
    options.demo = true;
    launch(options);
    ASSERT_TRUE(panel->visible);
    ASSERT_EQ(model().items().size(), 5);
    EXPECT_EQ(model().status(), QStringLiteral("Demo content · clipboard capture is off"));
    EXPECT_FALSE(app().capture().gate().state().enabled);
    app().chooserSession().choose(model().items().first().id, false);
    settle([] { return false; });
    EXPECT_EQ(model().status(), QStringLiteral("Demo selection · no paste sent"));
    EXPECT_TRUE(pasteboard.items().empty());
    // Calls the write directly, without a choice in the chooser, to show that the demo also stops
    // this way to the pasteboard.
    EXPECT_FALSE(app().pasteFlow().write(text(QStringLiteral("x")), false));
    EXPECT_TRUE(pasteboard.items().empty());
    EXPECT_EQ(model().status(), QStringLiteral("Demo copy · clipboard unchanged"));
    // No tick runs in the demo.
    copy(QStringLiteral("a copy"));
    clock.advanceSeconds(2);
    EXPECT_FALSE(app().capture().isBusy());
}

} // namespace

namespace {

// Holds the reads of one clip on the reading thread until let go.
struct ReadGate {
    // Set on the reading thread and polled from the main thread, hence atomic.
    std::atomic<bool> reached { false };
    std::promise<void> release;
    // Must stay declared after the promise, since members are initialised in order of declaration
    // and this one takes its future from it.
    std::shared_future<void> released = release.get_future().share();

    // The hook shares ownership of the gate, so a read still waiting in it stays valid when the
    // test's own pointer moves on to another gate.
    static std::shared_ptr<ReadGate> on(ClipStore& store, const QUuid& held)
    {
        auto gate = std::make_shared<ReadGate>();
        store.setBlobReadHook([gate, held](const QUuid& id) {
            // Other clips pass straight through, so a gate on one clip does not itself hold back
            // the clip of a newer choice.
            if (id != held)
                return;
            // Has to come before the wait: the test lets the read go only after it has seen this
            // flag.
            gate->reached = true;
            gate->released.wait();
        });
        return gate;
    }
};

} // namespace

// Each stage lets a choice end in a different way and checks the full list of answers, so a
// missing answer and a second one both fail. The list is emptied between stages.
TEST_F(PasteFlow, AChosenClipIsReadOffTheMainThreadAndEveryChoiceAnswersOnce)
{
    using Outcome = Stashwell::PasteFlow::ChoiceOutcome;
    constexpr qint64 kOther = 77;
    launch();
    const ClipRecord a = stored(text(QStringLiteral("a")));
    const ClipRecord b = stored(text(QStringLiteral("b")));
    const ClipRecord damaged = stored(text(QStringLiteral("damaged")));
    // A blob file is named by its representation's digest, so this damages one clip and leaves the
    // other two readable.
    QFile::remove(QDir(store().blobsPath()).filePath(damaged.items[0].representations[0].digest));
    std::vector<std::pair<QString, Outcome>> answers;
    app().pasteFlow().choiceAnswered
        = [&](const QString& row, Outcome outcome) { answers.emplace_back(row, outcome); };
    // Waits until the read is really inside the gate. Without this an interruption could come
    // before the read began, and the stage would test another case.
    const auto held = [&](const std::shared_ptr<ReadGate>& gate) {
        return TestSupport::waitUntil([&] { return gate->reached.load(); });
    };

    // While the clip is read the main thread goes on; the paste then goes where the user was at
    // the choice, although another program came to the front meanwhile.
    open();
    auto gate = ReadGate::on(store(), a.id);
    app().chooserSession().choose(rowID(a), false);
    ASSERT_TRUE(held(gate));
    // Reaching this line already proves that the read is off the main thread: the gate is opened
    // further down on this same thread, so a read here would wait for ever.
    model().refresh();
    EXPECT_EQ(historyTexts().size(), 3);
    workspace.frontmost = kOther;
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(pasteboard.items().empty());
    gate->release.set_value();
    ASSERT_TRUE(settle([&] { return pasteDone(); }));
    EXPECT_EQ(field->value, QStringLiteral("a"));
    EXPECT_EQ(workspace.activations, QList<qint64> { kEditor });
    EXPECT_EQ(answers, (std::vector { std::pair { rowID(a), Outcome::pasted } }));

    // A newer choice while the first is read, and a dismissal while one is read: nothing of the
    // dropped choice reaches the pasteboard.
    const std::vector<std::pair<const char*, std::function<void()>>> interruptions {
        { "newer choice", [&] { app().chooserSession().choose(rowID(b), false); } },
        { "dismissal", [&] { app().chooserSession().dismiss(); } },
    };
    for (const auto& [name, interrupt] : interruptions) {
        SCOPED_TRACE(name);
        // Everything a paste could change is reset, so what is found after the round was put there
        // by that round.
        answers.clear();
        field->value = QString();
        pasteboard.clearContents();
        model().setStatus(QString());
        workspace.frontmost = kEditor;
        open();
        // A promise can be fulfilled only once, so each round needs a new gate.
        gate = ReadGate::on(store(), a.id);
        app().chooserSession().choose(rowID(a), false);
        ASSERT_TRUE(held(gate));
        interrupt();
        gate->release.set_value();
        // A dismissal leaves one answer, the dropped choice; a newer choice leaves two, dropped
        // for the first and pasted for the second. The name becomes a std::string because
        // comparing two char pointers would compare addresses, not letters.
        settle([&] { return answers.size() == (name == std::string("dismissal") ? 1u : 2u); });
        // The result of settle is not checked above, so this guards the access to answers[0].
        ASSERT_FALSE(answers.empty());
        EXPECT_EQ(answers[0], std::pair(rowID(a), Outcome::dropped));
        if (name == std::string("dismissal")) {
            EXPECT_EQ(answers.size(), 1u);
            EXPECT_TRUE(pasteboard.items().empty());
        } else {
            EXPECT_EQ(answers,
                (std::vector {
                    std::pair { rowID(a), Outcome::dropped }, std::pair { rowID(b), Outcome::pasted } }));
            EXPECT_EQ(field->value, QStringLiteral("b"));
        }
    }
    store().setBlobReadHook({});

    // A clip that cannot be read.
    answers.clear();
    open();
    app().chooserSession().choose(rowID(damaged), false);
    settle([&] { return !answers.empty(); });
    EXPECT_EQ(answers, (std::vector { std::pair { rowID(damaged), Outcome::unreadable } }));

    // The controller goes away while the clip is read: the choice still answers, once.
    answers.clear();
    open();
    gate = ReadGate::on(store(), a.id);
    app().chooserSession().choose(rowID(a), false);
    ASSERT_TRUE(held(gate));
    // The gate opens before the controller goes, so a teardown that waits for the reading thread
    // cannot hang. No events are run in between, so the read's result cannot arrive through the
    // event loop first.
    gate->release.set_value();
    controller.reset();
    // Runs whatever the finished read may have queued: a second answer, sent after the controller
    // is gone, would show up in the list.
    TestSupport::drainEvents();
    EXPECT_EQ(answers, (std::vector { std::pair { rowID(a), Outcome::dropped } }));
}
