// The accessibility, workspace, input and key ports against a real program on the test desktop.
#include "EditorFixture.h"
#include "Family/SystemHoldExclusions.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11Desktop.h"
#include "StashwellApp/PasteDispatcher.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Each test gets a fresh editor process and its own ports, so the focus, caret and text one test
// leaves behind never reach the next. Members are destroyed in reverse order: the ports go first,
// and the editor's destructor ends the program last.
class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        // `start` answers a text only when something went wrong. FAIL leaves SetUp with a fatal
        // failure, and the test body is then not run against a missing editor.
        if (const auto failure = editor.start(workspace))
            FAIL() << failure->toStdString();
        pid = editor.pid();
        // A window in front does not yet mean that its focus can be read over the accessibility
        // bus. The tests ask for the focused element once, without waiting, so the wait has to
        // happen here.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return accessibility.focusedElement() != nullptr; }, 10s))
            << "the editor's field never showed up on the accessibility bus";
    }
    void send(const char* line) { editor.send(line); }
    QPointF where(const char* widget) { return editor.where(widget); }
    QString editorValue() { return editor.value(); }

    EditorUnderTest editor;
    qint64 pid = 0;
    Platform::AtSpiAccessibility accessibility;
    Platform::EwmhWorkspace workspace;
    Platform::X11InputState input;
    Platform::XTestKeySender keys;
    Platform::SystemClock clock;
};

// The expected values are the editor's starting state: "Hello world" with the caret set to 6, just
// before "world".
TEST_F(DesktopFixture, FindsTheFocusedFieldItsTextCaretAndProgram)
{
    EXPECT_TRUE(accessibility.isTrusted());
    const auto field = accessibility.focusedElement();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(accessibility.processId(field), pid);
    EXPECT_EQ(accessibility.role(field), QStringLiteral("AXTextField"));
    EXPECT_EQ(accessibility.subrole(field), QString());
    EXPECT_EQ(accessibility.value(field), QStringLiteral("Hello world"));
    // A bare caret is a range of length 0, so caret 6 with nothing selected reads as { 6, 0 }.
    EXPECT_EQ(accessibility.selectedRange(field), (Platform::TextRange { 6, 0 }));
    EXPECT_TRUE(accessibility.isSelectedTextSettable(field));
    // The lookup across programs and the one limited to the editor must name the same field.
    // `sameElement` decides, since two lookups need not return the same pointer.
    EXPECT_TRUE(Platform::sameElement(field, accessibility.focusedElement(pid)));
    EXPECT_NE(accessibility.focusedWindow(pid), nullptr);
    EXPECT_TRUE(workspace.isRunning(pid));
    EXPECT_EQ(workspace.programIdentifier(pid), QStringLiteral("a11y_test_editor"));
    EXPECT_FALSE(input.isLeftButtonDown());
    EXPECT_FALSE(input.isModifierHeld());

    send("focus password");
    // The editor prints no reply to a focus command, so its effect is polled for instead of being
    // read once.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return accessibility.subrole(accessibility.focusedElement(pid))
            == QStringLiteral("AXSecureTextField");
    }));
    // `field` still stands for the text field after the focus has moved on.
    EXPECT_FALSE(Platform::sameElement(field, accessibility.focusedElement(pid)));
}

TEST_F(DesktopFixture, HitTestsFindTheWindowAndTheControlUnderAPoint)
{
    const QPointF field = where("text");
    const auto window = workspace.topWindowAt(field);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->pid, pid);
    // The window's frame is reused by the lookups below, which hold only as long as the editor
    // stays where `start` saw it settle.
    EXPECT_FALSE(window->isPanel);
    EXPECT_TRUE(window->frame.contains(field));
    // Negative coordinates lie off the screen, where no window can be: the answer is empty, not
    // the nearest window.
    EXPECT_EQ(workspace.topWindowAt(QPointF(-50, -50)), std::nullopt);

    const auto at = [&](const char* widget) {
        return accessibility.elementAtPoint(where(widget), pid, window->frame, 2s);
    };
    const auto element = at("text");
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(accessibility.role(element), QStringLiteral("AXTextField"));
    EXPECT_EQ(accessibility.role(at("button")), QStringLiteral("AXButton"));
    EXPECT_EQ(accessibility.subrole(at("password")), QStringLiteral("AXSecureTextField"));
    const auto parent = accessibility.parent(element);
    ASSERT_NE(parent, nullptr);
    // A walk up the tree would never get anywhere if an element were its own parent.
    EXPECT_FALSE(Platform::sameElement(parent, element));
    // Only the program named is asked: another one has nothing there, nor does a spent budget.
    EXPECT_EQ(accessibility.elementAtPoint(field, ::getpid(), window->frame, 2s), nullptr);
    EXPECT_EQ(accessibility.elementAtPoint(field, pid, window->frame, 0ms), nullptr);

    const auto programs = workspace.runningPrograms();
    EXPECT_TRUE(std::any_of(programs.begin(), programs.end(), [&](const Platform::RunningProgram& p) {
        return p.pid == pid && p.identifier == QStringLiteral("a11y_test_editor");
    }));
    EXPECT_EQ(workspace.programInfoValue(pid, QStringLiteral("X-Tovren-Family-Protocol")), std::nullopt);
}

// Our own windows by the window system's stacking: a popup or overlay of ours that bypasses the
// window manager counts as ours where it covers the editor, and a press on it is never judged by
// the editor's button beneath it.
TEST_F(DesktopFixture, OurOwnOverlaysCountAsOurWindows)
{
    SystemHoldExclusions exclusions(workspace, accessibility, clock);
    const QPointF button = where("button");
    QWidget overlay;
    overlay.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::Tool);
    // The overlay is 80 x 40 with the button's centre in its middle: for a centre at (300, 200) it
    // starts at (260, 180) and reaches to about (340, 220).
    overlay.setGeometry(QRect(button.toPoint() - QPoint(40, 20), QSize(80, 40)));
    overlay.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&overlay));
    // Exposure only tells that Qt may draw the overlay. What the test needs is that the workspace
    // port sees it on top, so that is asked separately.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto top = workspace.topWindowAt(button);
        return top && top->pid == ::getpid();
    })) << "our overlay never showed above the editor";
    // The second argument turns on the check for controls, the third the check for our own
    // windows. Here only the latter is on, and the overlay alone is reason enough to yield.
    EXPECT_TRUE(exclusions.shouldYield(button, false, true));
    EXPECT_FALSE(exclusions.shouldYield(button, true, false)) << "judged by the button beneath";

    // Gone, the editor's button is what the press lands on again.
    overlay.hide();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto top = workspace.topWindowAt(button);
        return top && top->pid == pid;
    }));
    // The same call that yielded over the overlay must now refuse: the window on top is the
    // editor's, and the check for controls is off.
    EXPECT_FALSE(exclusions.shouldYield(button, false, true));
}

TEST_F(DesktopFixture, ExclusionsLeaveButtonsAndPasswordsAloneAndTakeTextAndOpenSpace)
{
    SystemHoldExclusions exclusions(workspace, accessibility, clock);
    // The walk has a budget of a few milliseconds per call; on a loaded machine (or under the
    // sanitizers) a call can run over it, and the answer is then "take the press". A control must
    // be found when asked again; a text field is never yielded to, however often it is asked.
    auto yieldsWithinTries = [&](QPointF point) {
        // One refusal could merely be a call that ran out of budget, so a single call would prove
        // little about the text field. The first yield ends the tries.
        for (int attempt = 0; attempt < 5; ++attempt)
            if (exclusions.shouldYield(point, true, true))
                return true;
        return false;
    };
    // The point is asked of the editor again on each try, and a try that ran over its budget is
    // simply repeated.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return exclusions.shouldYield(where("button"), true, true); }));
    EXPECT_TRUE(
        TestSupport::waitUntil([&] { return exclusions.shouldYield(where("password"), true, true); }));
    EXPECT_FALSE(yieldsWithinTries(where("text")));
    // With the check for controls off, even the button is no reason to yield, so this needs no
    // retries.
    EXPECT_FALSE(exclusions.shouldYield(where("button"), false, true));
    EXPECT_FALSE(exclusions.legacySnaprillRunning());
}

TEST_F(DesktopFixture, AccessibilityWriteReplacesTheSelection)
{
    const auto field = accessibility.focusedElement(pid);
    ASSERT_NE(field, nullptr);
    // The caret stands at 6 with nothing selected, so replacing the selection amounts to an
    // insertion: "Hello " + "big " + "world". The result 0 means success.
    EXPECT_EQ(accessibility.setSelectedText(field, QStringLiteral("big ")), 0);
    // The text is read from the editor over its own pipe, so a write that only the accessibility
    // side believes in would show.
    EXPECT_EQ(editorValue(), QStringLiteral("Hello big world"));
}

TEST_F(DesktopFixture, PasteProcedurePutsTheClipIntoTheFieldAndNeverIntoAPasswordField)
{
    PasteDispatcher dispatcher(accessibility, workspace, input, keys, clock);
    // The destination is captured before the paste, while the text field has the focus, and handed
    // over with the clip.
    auto target = PasteTarget::capture(accessibility, workspace, pid);
    ASSERT_TRUE(target);
    EXPECT_FALSE(target->secure);
    QStringList completions;
    auto writeClip = [] {
        QGuiApplication::clipboard()->setText(QStringLiteral("big "));
        return true;
    };
    // The callbacks refer to locals of this test, so the test waits for the completion before it
    // goes on.
    dispatcher.paste(
        target, true, QStringLiteral("big "), false, writeClip, [&](const QString& t) { completions << t; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !completions.isEmpty(); }, 10s));
    // The whole list is compared, so a second completion or a different message fails as well.
    EXPECT_EQ(completions, QStringList { "Pasted" });
    EXPECT_EQ(editorValue(), QStringLiteral("Hello big world"));

    send("focus password");
    // Capturing too early would still give the text field, and the refusal below would not be
    // tested.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        auto t = PasteTarget::capture(accessibility, workspace, pid);
        return t && t->secure;
    }));
    completions.clear();
    bool prepared = false;
    // The writer records that it was called. `prepared` staying false shows that the refusal came
    // before the clipboard was touched.
    dispatcher.paste(
        PasteTarget::capture(accessibility, workspace, pid), true, QStringLiteral("x"), false,
        [&] { return prepared = true; }, [&](const QString& t) { completions << t; });
    // Nothing waits here: the refusal has to arrive within the call to `paste` itself.
    EXPECT_EQ(completions, QStringList { "Choose a destination, then try again. Your clip is kept." });
    EXPECT_FALSE(prepared);
}

} // namespace
