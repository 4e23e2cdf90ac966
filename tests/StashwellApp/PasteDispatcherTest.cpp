#include "StashwellApp/PasteDispatcher.h"

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeDesktop.h"
#include "Platform/Fake/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;
using Platform::FakeAccessibility;

namespace {

constexpr qint64 kEditorPid = 4242;

// A destination program in front with a focused text field "Hello world" and the caret after
// "Hello ".
struct PasteWorld {
    PasteWorld()
    {
        workspace.running = { kEditorPid };
        workspace.frontmost = kEditorPid;
        field = accessibility.makeElement(kEditorPid);
        field->value = QStringLiteral("Hello world");
        field->range = Platform::TextRange { 6, 0 };
        window = accessibility.makeElement(kEditorPid, QStringLiteral("AXWindow"));
        accessibility.focusByPid[kEditorPid] = field;
        accessibility.windowByPid[kEditorPid] = window;
        // Ctrl+V lands in the focused field as a real editor would take it.
        keys.onPaste = [this] { accessibility.setSelectedText(field, pasteboard); };
    }

    std::optional<PasteTarget> capture()
    {
        return PasteTarget::capture(accessibility, workspace, kEditorPid);
    }

    // Runs a paste to its end on the manual clock; answers the completion texts and the time taken.
    QStringList run(std::optional<PasteTarget> target, bool emoji = false, bool activation = true,
        std::optional<QString> text = QStringLiteral("big "))
    {
        QStringList completions;
        const auto start = clock.monotonicNow();
        dispatcher.paste(
            target, activation, text, emoji,
            [this, text] {
                ++prepares;
                if (!prepareSucceeds)
                    return false;
                pasteboard = text.value_or(QString());
                return true;
            },
            [&](const QString& t) { completions << t; });
        for (int i = 0; i < 200 && dispatcher.isBusy(); ++i)
            clock.advance(5ms);
        elapsed = clock.monotonicNow() - start;
        return completions;
    }

    Platform::ManualClock clock;
    FakeAccessibility accessibility;
    Platform::FakeWorkspace workspace;
    Platform::FakeInputState input;
    Platform::FakeKeySender keys;
    PasteDispatcher dispatcher { accessibility, workspace, input, keys, clock };
    FakeAccessibility::ElementPtr field;
    FakeAccessibility::ElementPtr window;
    QString pasteboard;
    int prepares = 0;
    bool prepareSucceeds = true;
    Platform::Duration elapsed {};
};

class PasteFixture : public ::testing::Test, public PasteWorld { };

TEST_F(PasteFixture, PastesWithCtrlVAndConfirmsByReadingTheFieldBack)
{
    TestSupport::LogCapture log;
    EXPECT_EQ(run(capture()), QStringList { "Pasted" });
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(prepares, 1);
    EXPECT_FALSE(dispatcher.isBusy());
    EXPECT_EQ(workspace.activations, QList<qint64> { kEditorPid });
    EXPECT_TRUE(log.contains(QStringLiteral("begin pid=4242 activation=true")));
    EXPECT_TRUE(log.contains(QStringLiteral("clipboard-written")));
    EXPECT_TRUE(log.contains(QStringLiteral("key-events-posted")));
    EXPECT_TRUE(log.contains(QStringLiteral("insertion-verified")));
}

TEST_F(PasteFixture, RefusalsBeforeAnyWriteLeaveThePasteboardAlone)
{
    struct Case {
        const char* name;
        std::function<void(PasteWorld&, std::optional<PasteTarget>&)> setup;
        const char* text;
    };
    const Case cases[] = {
        { "no target", [](PasteWorld&, std::optional<PasteTarget>& t) { t.reset(); },
            "Choose a destination, then try again. Your clip is kept." },
        { "password field",
            [](PasteWorld& f, std::optional<PasteTarget>& t) {
                f.field->subrole = QString::fromLatin1(Platform::Accessibility::kSecureTextField);
                t = f.capture();
            },
            "Choose a destination, then try again. Your clip is kept." },
        { "program quit", [](PasteWorld& f, std::optional<PasteTarget>&) { f.workspace.running.clear(); },
            "Choose a destination, then try again. Your clip is kept." },
        { "not trusted", [](PasteWorld& f, std::optional<PasteTarget>&) { f.accessibility.trusted = false; },
            "Enable Accessibility for automatic paste. Copy is still available." },
        { "caret moved",
            [](PasteWorld& f, std::optional<PasteTarget>&) {
                f.field->range = Platform::TextRange { 2, 0 };
            },
            "The destination changed. Your clip is kept." },
        { "other field focused",
            [](PasteWorld& f, std::optional<PasteTarget>&) {
                f.accessibility.focusByPid[kEditorPid] = f.accessibility.makeElement(kEditorPid);
            },
            "The destination changed. Your clip is kept." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteWorld f;
        std::optional<PasteTarget> target = f.capture();
        c.setup(f, target);
        EXPECT_EQ(f.run(target), QStringList { QString::fromUtf8(c.text) });
        EXPECT_EQ(f.prepares, 0);
        EXPECT_EQ(f.keys.pastes, 0);
        EXPECT_FALSE(f.dispatcher.isBusy());
    }
}

// The look right before the write catches the program between two states: the window it names is
// gone for that one look, or stays another. A passing state is settled again; a lasting one is
// refused before anything is written.
TEST(PasteBeforeWrite, ALastLookBetweenTwoStatesIsSettledAgainAndALastingChangeRefused)
{
    const struct {
        const char* name;
        bool lasting;
        const char* completion;
    } cases[] = {
        { "passing", false, "Pasted" },
        { "lasting", true, "The destination changed. Your clip is kept." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PasteWorld f;
        const auto target = f.capture();
        // The settling looks read the window, then the field: the fifth read is the last look's
        // window.
        int reads = 0;
        const FakeAccessibility::ElementPtr window = f.window;
        f.accessibility.onFocusRead = [&] {
            ++reads;
            const bool away = c.lasting ? reads >= 5 : reads == 5;
            f.accessibility.windowByPid[kEditorPid] = away ? nullptr : window;
        };
        EXPECT_EQ(f.run(target).join(u'|').toStdString(), c.completion);
        EXPECT_EQ(f.prepares, c.lasting ? 0 : 1);
        EXPECT_EQ(f.keys.pastes, c.lasting ? 0 : 1);
    }
}

TEST_F(PasteFixture, HeldModifierDelaysTheWriteAndRefusesAfterHalfASecond)
{
    TestSupport::LogCapture log;
    input.modifierHeld = true;
    EXPECT_EQ(run(capture()), QStringList { "The destination changed. Your clip is kept." });
    EXPECT_EQ(prepares, 0);
    EXPECT_EQ(elapsed, 500ms);
    EXPECT_TRUE(log.contains(QStringLiteral("reject phase=before-write reason=input-or-unstable-focus")));

    // Released 300 ms in: the write waits for two quiet polls and then goes ahead.
    const auto begin = clock.monotonicNow();
    input.onRead = [this, begin](Platform::FakeInputState& s) {
        s.modifierHeld = clock.monotonicNow() - begin < 300ms;
    };
    EXPECT_EQ(run(capture()), QStringList { "Pasted" });
    EXPECT_GE(elapsed, 325ms);
}

TEST_F(PasteFixture, WithoutActivationADestinationNoLongerInFrontIsRefusedAtOnce)
{
    workspace.frontmost = 7;
    QStringList completions;
    dispatcher.paste(
        capture(), false, QStringLiteral("x"), false, [] { return true; },
        [&](const QString& t) { completions << t; });
    EXPECT_EQ(completions, QStringList { "The destination changed. Your clip is kept." });
    EXPECT_FALSE(dispatcher.isBusy());
    EXPECT_TRUE(workspace.activations.isEmpty());
}

TEST_F(PasteFixture, FailuresAfterTheWriteKeepTheClipOnThePasteboard)
{
    {
        PasteWorld f;
        f.prepareSucceeds = false;
        EXPECT_EQ(f.run(f.capture()), QStringList { "This clip could not be copied. Your history is kept." });
        EXPECT_EQ(f.keys.pastes, 0);
    }
    {
        PasteWorld f;
        f.keys.canPost = false;
        EXPECT_EQ(f.run(f.capture()), QStringList { "Copied. Press Ctrl+V to paste." });
        EXPECT_EQ(f.pasteboard, QStringLiteral("big "));
    }
    {
        // The user clicks elsewhere the moment the clip is written.
        PasteWorld f;
        f.input.onRead = [&f](Platform::FakeInputState& s) { s.leftButtonDown = f.prepares > 0; };
        EXPECT_EQ(f.run(f.capture()), QStringList { "Copied. Choose your destination and press Ctrl+V." });
        EXPECT_EQ(f.keys.pastes, 0);
    }
}

// After the write, a program too busy to answer (for its window, its field or its caret) is asked
// again a few times; one that answers with another field is not.
TEST(PasteAfterWrite, UnansweredReadsAreAskedAgainAndAnswersAreFinal)
{
    enum class Silence { Caret, Focus, Window, OtherField };
    const struct {
        Silence silence;
        int unansweredChecks;
        const char* completion;
    } cases[] = {
        { Silence::Caret, 2, "Pasted" },
        { Silence::Focus, 2, "Pasted" },
        { Silence::Caret, 3, "Copied. Choose your destination and press Ctrl+V." },
        { Silence::Focus, 3, "Copied. Choose your destination and press Ctrl+V." },
        { Silence::Window, 2, "Pasted" },
        { Silence::Window, 3, "Copied. Choose your destination and press Ctrl+V." },
        { Silence::OtherField, 1, "Copied. Choose your destination and press Ctrl+V." },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.silence) << " x" << c.unansweredChecks);
        PasteWorld f;
        const auto target = f.capture();
        const auto other = f.accessibility.makeElement(kEditorPid);
        // The field check reads the window, then the field: the pair is one check.
        int reads = 0;
        f.accessibility.onFocusRead = [&] {
            if (f.prepares == 0)
                return;
            // A window left unanswered ends its check before the field is read.
            const bool silent = c.silence == Silence::Window ? reads++ < c.unansweredChecks
                                                             : reads++ / 2 < c.unansweredChecks;
            if (c.silence == Silence::Focus)
                f.accessibility.focusByPid[kEditorPid] = silent ? nullptr : f.field;
            else if (c.silence == Silence::Window)
                f.accessibility.windowByPid[kEditorPid] = silent ? nullptr : f.window;
            else if (c.silence == Silence::OtherField)
                f.accessibility.focusByPid[kEditorPid] = silent ? other : f.field;
            else if (reads % 2 == 0)
                // The caret is asked twice per check.
                f.field->rangeReadsFailing = silent ? 2 : 0;
        };
        EXPECT_EQ(f.run(target).join(u'|').toStdString(), c.completion);
        EXPECT_EQ(f.keys.pastes, std::string_view(c.completion) == "Pasted" ? 1 : 0);
    }
}

TEST_F(PasteFixture, AnUnreadableFieldStillGetsCtrlVAndWaitsTheFullVerification)
{
    field->value.reset();
    EXPECT_EQ(run(capture()), QStringList { "Paste sent" });
    EXPECT_EQ(keys.pastes, 1);
    // Two settle polls, then twelve 25 ms verification sleeps.
    EXPECT_EQ(elapsed, 25ms + 12 * 25ms);
}

// A GTK program names no active window while the shortcut's key grab is held, nor while the
// chooser has the keys: its field is learnt once it is in front again, and takes the paste. A
// program without an accessibility bridge never names one: it is judged by the program in front,
// and gets the paste chord.
TEST_F(PasteFixture, AProgramThatToldNoFocusAtTheOpeningIsAskedAgainOnceInFront)
{
    accessibility.focusByPid.clear();
    accessibility.windowByPid.clear();
    const auto target = capture();
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->focusKnown);
    accessibility.onFocusRead = [this] {
        if (!workspace.activations.isEmpty()) {
            accessibility.focusByPid[kEditorPid] = field;
            accessibility.windowByPid[kEditorPid] = window;
        }
    };
    EXPECT_EQ(run(target), QStringList { "Pasted" });
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));
}

TEST_F(PasteFixture, AProgramThatNeverTellsItsFocusGetsThePasteChord)
{
    accessibility.focusByPid.clear();
    accessibility.windowByPid.clear();
    EXPECT_EQ(run(capture()), QStringList { "Paste sent" });
    EXPECT_EQ(keys.pastes, 1);
}

TEST_F(PasteFixture, ASecondPasteWhileOneRunsIsTurnedAwayWithoutDisturbingIt)
{
    QStringList first;
    QStringList second;
    dispatcher.paste(
        capture(), true, QStringLiteral("big "), false,
        [this] {
            pasteboard = QStringLiteral("big ");
            return true;
        },
        [&](const QString& t) { first << t; });
    dispatcher.paste(
        capture(), true, QStringLiteral("other"), false, [] { return true; },
        [&](const QString& t) { second << t; });
    EXPECT_EQ(second, QStringList { "A paste is finishing. Please select your item again." });
    clock.advance(1s);
    EXPECT_EQ(first, QStringList { "Pasted" });
}

// Emoji go in by the paste chord into every program, whatever it is called: no program of this
// desktop needs them written through accessibility instead.
TEST(PasteEmoji, EmojiGoByThePasteChordIntoEveryProgram)
{
    for (const char* identifier : { "org.gnome.TextEditor", "com.apple.TextEdit", "" }) {
        SCOPED_TRACE(identifier);
        PasteWorld world;
        world.workspace.identifiers[kEditorPid] = QString::fromLatin1(identifier);
        EXPECT_EQ(world.run(world.capture(), true, true, QStringLiteral("🙂")), QStringList { "Pasted" });
        EXPECT_EQ(world.keys.pastes, 1) << "the emoji was not sent with the paste chord";
    }
}

TEST(PasteTarget, FocusFailureReasonsInOrder)
{
    FakeAccessibility ax;
    Platform::FakeWorkspace ws;
    ws.running = { kEditorPid };
    ws.frontmost = kEditorPid;
    auto field = ax.makeElement(kEditorPid);
    field->range = Platform::TextRange { 1, 0 };
    auto window = ax.makeElement(kEditorPid, QStringLiteral("AXWindow"));
    ax.focusByPid[kEditorPid] = field;
    ax.windowByPid[kEditorPid] = window;
    const PasteTarget target = *PasteTarget::capture(ax, ws);
    EXPECT_EQ(target.focusFailure(ax, ws), std::nullopt);
    EXPECT_TRUE(target.sameEditor(*PasteTarget::capture(ax, ws)));

    // A caret read that fails once (a call timed out) is asked again.
    field->rangeReadsFailing = 1;
    EXPECT_EQ(target.focusFailure(ax, ws), std::nullopt);
    field->range.reset();
    EXPECT_EQ(target.focusFailure(ax, ws), QStringLiteral("selection-unavailable"));
    field->range = Platform::TextRange { 3, 0 };
    EXPECT_EQ(target.focusFailure(ax, ws), QStringLiteral("caret-changed"));
    ax.focusByPid.remove(kEditorPid);
    EXPECT_EQ(target.focusFailure(ax, ws), QStringLiteral("editor-unavailable"));
    ax.windowByPid[kEditorPid] = ax.makeElement(kEditorPid, QStringLiteral("AXWindow"));
    EXPECT_EQ(target.focusFailure(ax, ws), QStringLiteral("window-changed"));
    ws.frontmost = 1;
    EXPECT_EQ(target.focusFailure(ax, ws), QStringLiteral("foreground-app"));
    ws.running.clear();
    EXPECT_EQ(target.focusFailure(ax, ws), QStringLiteral("app-closed"));

    // A window without a text field stays a fine destination while nothing has the focus.
    ws.running = { kEditorPid };
    ws.frontmost = kEditorPid;
    ax.windowByPid[kEditorPid] = window;
    PasteTarget windowOnly = target;
    windowOnly.element.reset();
    windowOnly.selection.reset();
    EXPECT_EQ(windowOnly.focusFailure(ax, ws), std::nullopt);
    EXPECT_FALSE(windowOnly.sameEditor(target));
    // One that has not named its field is judged by the program in front alone: a window read
    // left unanswered says nothing of it.
    PasteTarget untold = windowOnly;
    untold.focusKnown = false;
    ax.windowByPid.remove(kEditorPid);
    EXPECT_EQ(untold.focusFailure(ax, ws), std::nullopt);
    EXPECT_EQ(windowOnly.focusFailure(ax, ws), QStringLiteral("window-unavailable"));
    ws.frontmost = 1;
    EXPECT_EQ(untold.focusFailure(ax, ws), QStringLiteral("foreground-app"));
    ws.frontmost = kEditorPid;

    // Our own process is never a destination.
    ws.ownPid = kEditorPid;
    EXPECT_EQ(PasteTarget::capture(ax, ws), std::nullopt);
}

} // namespace
