// Placing dictated text into a real program on the test desktop: the accessibility bus, the
// window manager, XTest and the X clipboard, with the user's earlier copy owned by this process.
#include "EditorFixture.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11Pasteboard.h"
#include "Platform/SerialQueue.h"
#include "Quillvox/Services/Insertion/TextInsertionService.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <atomic>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using Kind = InsertionOutcome::Kind;

namespace {

const QString kHint = QStringLiteral("x-kde-passwordManagerHint");

// Each test gets a fresh editor window and a fresh service over the real desktop adapters. An
// insertion reports through a callback after the call has returned, so a test waits on an optional
// that the callback fills.
class TextInsertionDesktop : public ::testing::Test {
protected:
    // The order matters: the skips come before anything is started, the editor's field must be on
    // the bus before a test captures it, and the clipboard is filled last. A fatal failure here
    // keeps the test body from running.
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        ASSERT_TRUE(board.isConnected());
        if (const auto failure = editor.start(workspace))
            FAIL() << failure->toStdString();
        pid = editor.pid();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return TextInsertionService::captureTarget(accessibility, workspace).has_value(); }, 10s))
            << "the editor's field never showed up on the accessibility bus";

        // The user's earlier copy, owned by this very process: every read of it must be answered
        // by our own main thread while the placement runs.
        const qint64 before = board.changeCount();
        auto* earlier = new QMimeData;
        earlier->setText(QStringLiteral("earlier clip"));
        earlier->setHtml(QStringLiteral("<b>earlier clip</b>"));
        QGuiApplication::clipboard()->setMimeData(earlier);
        // Waiting until the board has noticed the copy keeps it out of the change counts that
        // tests take later.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return board.changeCount() != before; }, 10s));
    }
    void send(const char* line) { editor.send(line); }
    QString editorValue() { return editor.value(); }
    // A timeout is recorded as a failure but does not end the test. The outcome returned then
    // carries the message "no outcome", so the caller's comparison fails too instead of reading an
    // empty optional.
    InsertionOutcome await(std::optional<InsertionOutcome>& result)
    {
        EXPECT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, 15s));
        return result.value_or(InsertionOutcome { Kind::notPlaced, QStringLiteral("no outcome"), std::nullopt });
    }

    EditorUnderTest editor;
    qint64 pid = 0;
    Platform::AtSpiAccessibility accessibility;
    Platform::EwmhWorkspace workspace;
    Platform::XTestKeySender keys;
    Platform::X11Pasteboard board;
    Platform::SystemClock clock;
    // Built from the five members above it, so it has to stay declared after them: members are
    // constructed in order of declaration and destroyed in reverse.
    TextInsertionService service { accessibility, workspace, keys, board, clock };
};

TEST_F(TextInsertionDesktop, DictationGoesIntoTheUnchangedFieldAndTheEarlierClipComesBack)
{
    const auto kept = TextInsertionService::captureTarget(accessibility, workspace);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pid, pid);
    EXPECT_EQ(kept->value, QStringLiteral("Hello world"));
    // Position 6 is just past the six characters of "Hello ", with nothing selected, so inserting
    // "big " there turns "Hello world" into "Hello big world".
    EXPECT_EQ(kept->selection, (Platform::TextRange { 6, 0 }));

    std::optional<InsertionOutcome> result;
    service.insertFromRecording(QStringLiteral("big "), *kept, [&](const InsertionOutcome& o) { result = o; });
    // Despite its name the flag covers an insertion from a recording too. It is set as soon as the
    // call returns, and it must be down again once the outcome has arrived.
    EXPECT_TRUE(service.clickInsertionInProgress());
    EXPECT_EQ(await(result), (InsertionOutcome { Kind::pasted, std::nullopt, std::nullopt }));
    EXPECT_EQ(editorValue(), QStringLiteral("Hello big world"));
    EXPECT_FALSE(service.clickInsertionInProgress());

    // No wait is needed here: by the time the outcome is reported the earlier clip must already be
    // back.
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), QStringLiteral("earlier clip"));
    EXPECT_TRUE(now->html().contains(QStringLiteral("<b>earlier clip</b>")));
    EXPECT_TRUE(now->hasFormat(QStringLiteral("application/x-org.nspasteboard.RestoredType")));
    EXPECT_FALSE(now->hasFormat(QStringLiteral("application/x-org.nspasteboard.TransientType")));
    // Other clipboard managers, which know only the password managers' hint, leave it alone.
    const auto seen = TestSupport::readClipboardElsewhere({ kHint, QStringLiteral("UTF8_STRING") });
    EXPECT_EQ(seen.values.value(QStringLiteral("UTF8_STRING")), QByteArray("earlier clip"));
    EXPECT_EQ(seen.values.value(kHint), QByteArray("secret"));
}

TEST_F(TextInsertionDesktop, TheDictatedTextOnTheClipboardIsMarkedForOtherClipboardManagersToSkip)
{
    // The write reads itself back, and the owner that answers is this process's main thread.
    Platform::SerialQueue worker(QStringLiteral("com.larkwen.quillvox.test-clipboard"));
    // Minus one means the worker has not answered yet; afterwards it holds the result, and 1 is
    // the one expected. It is atomic because the worker writes it while the main thread polls it.
    std::atomic<int> written { -1 };
    worker.post(
        [&] { written = TextInsertionService::writeClipboard(QStringLiteral("dictated"), board, true); });
    // The wait comes before the drain so that the main thread is free to answer the read-back. The
    // job refers to locals of this test, so it must be over before they go.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return written.load() >= 0; }, 10s));
    worker.drain();
    EXPECT_EQ(written.load(), 1);
    const auto seen = TestSupport::readClipboardElsewhere({ kHint, QStringLiteral("UTF8_STRING") });
    ASSERT_TRUE(seen.answered);
    EXPECT_EQ(seen.values.value(QStringLiteral("UTF8_STRING")), QByteArray("dictated"));
    EXPECT_EQ(seen.values.value(kHint), QByteArray("secret"));
}

TEST_F(TextInsertionDesktop, AMovedCaretOrAPasswordFieldIsNeverWritten)
{
    const auto kept = TextInsertionService::captureTarget(accessibility, workspace);
    ASSERT_TRUE(kept);
    send("caret 2");
    // The editor handles the command in its own time. Inserting before the bus shows the caret at
    // 2 could still find the captured position 6 and paste.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto now = TextInsertionService::captureTarget(accessibility, workspace);
        return now && now->selection == Platform::TextRange { 2, 0 };
    }));
    std::optional<InsertionOutcome> result;
    service.insertFromRecording(QStringLiteral("big "), *kept, [&](const InsertionOutcome& o) { result = o; });
    EXPECT_EQ(await(result), (InsertionOutcome { Kind::notPlaced, QStringLiteral("Saved — couldn’t paste"),
                                                 QStringLiteral("selection-changed") }));

    send("focus password");
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return accessibility.subrole(accessibility.focusedElement()) == QStringLiteral("AXSecureTextField");
    }));
    EXPECT_FALSE(TextInsertionService::captureTarget(accessibility, workspace));
    const qint64 countBefore = board.changeCount();
    // Without the reset the next wait would return at once with the outcome of the first
    // insertion.
    result.reset();
    service.insertFromClick(QStringLiteral("big "), [&](const InsertionOutcome& o) { result = o; });
    EXPECT_EQ(await(result), (InsertionOutcome { Kind::notPlaced, QStringLiteral("Choose a text field. Thought kept."),
                                                 std::nullopt }));

    send("focus text");
    EXPECT_EQ(editorValue(), QStringLiteral("Hello world"));
    EXPECT_EQ(board.changeCount(), countBefore);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("earlier clip"));
}

TEST_F(TextInsertionDesktop, AnEarlierClipOfAnotherProgramComesBackToo)
{
    const qint64 before = board.changeCount();
    ASSERT_FALSE(editor.ask("copy from the editor").isEmpty());
    // The board must have noticed the editor's copy first, or the service could keep "earlier
    // clip" as the clip to bring back.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return board.changeCount() != before; }, 10s));

    std::optional<InsertionOutcome> result;
    service.insertFromClick(QStringLiteral("big "), [&](const InsertionOutcome& o) { result = o; });
    EXPECT_EQ(await(result), (InsertionOutcome { Kind::pasted, std::nullopt, std::nullopt }));
    EXPECT_EQ(editorValue(), QStringLiteral("Hello big world"));
    const QMimeData* now = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->text(), QStringLiteral("from the editor"));
    EXPECT_TRUE(now->hasFormat(QStringLiteral("application/x-org.nspasteboard.RestoredType")));
}

} // namespace

TEST_F(TextInsertionDesktop, AProgramThatStopsAnsweringOnTheBusStillLeavesTheDictationItsOutcome)
{
    // The editor stops: it keeps its name on the accessibility bus and never answers again, and
    // it is the first program there, so every search for the focused field asks it first.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    // Lets the editor run again however the test ends, including on a failed assertion. As a local
    // it goes before the fixture's members, so the editor is running when it is shut down.
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
    } resume { pid };
    EditorUnderTest other;
    if (const auto failure = other.start(workspace))
        FAIL() << failure->toStdString();

    // The field of the program in front is found past the stopped one, within the search's time
    // limit, and the dictation goes in.
    const auto focused = [&]() -> std::optional<TextInsertionService::Target> {
        // The outer optional tells whether an answer came, the inner one whether it held a target.
        // The callback shares ownership, since after a timeout it may still be called when this
        // function has returned.
        auto answer = std::make_shared<std::optional<std::optional<TextInsertionService::Target>>>();
        service.captureTargetAsync(
            [answer](std::optional<TextInsertionService::Target> t) { *answer = std::move(t); });
        EXPECT_TRUE(TestSupport::waitUntil([&] { return answer->has_value(); }, 6s)) << "no answer in time";
        return answer->value_or(std::nullopt);
    };
    std::optional<TextInsertionService::Target> kept;
    // The first searches may come before the new window has the focus, so the search repeats until
    // the field belongs to the second editor.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            kept = focused();
            return kept && kept->pid == other.pid();
        },
        30s));
    std::optional<InsertionOutcome> result;
    service.insertFromRecording(
        QStringLiteral("big "), *kept, [&](const InsertionOutcome& o) { result = o; });
    EXPECT_EQ(await(result), (InsertionOutcome { Kind::pasted, std::nullopt, std::nullopt }));
    EXPECT_EQ(other.value(), QStringLiteral("Hello big world"));

    // The stopped program in front: its field cannot be read, and the dictation is told so within
    // the time limit, with nothing written anywhere.
    ASSERT_TRUE(workspace.activate(pid));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return workspace.frontmostProcess() == pid; }, 10s));
    const qint64 countBefore = board.changeCount();
    result.reset();
    const QString before = other.value();
    service.insertFromRecording(
        QStringLiteral("big "), *kept, [&](const InsertionOutcome& o) { result = o; });
    // Six seconds rather than the fifteen of await(), because the time limit itself is under test.
    // A timeout is fatal because the next lines read the outcome.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }, 6s)) << "no outcome in time";
    EXPECT_EQ(result->kind, Kind::notPlaced);
    EXPECT_EQ(result->reason, QStringLiteral("no-editor"));
    EXPECT_FALSE(service.clickInsertionInProgress());
    EXPECT_EQ(board.changeCount(), countBefore);
    EXPECT_EQ(other.value(), before);
}
