// Placing a finished dictation: every decision against a scripted desktop and pasteboard, with
// the waits driven by a manual clock. One file a little over the usual length on purpose: every
// test here drives the one service through the same scripted fixture, in the order of a placement.
#include "Quillvox/Services/Insertion/TextInsertionService.h"

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeDesktop.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>

#include <atomic>

using namespace std::chrono_literals;
using Platform::PasteboardItem;
using Platform::TextRange;
using Kind = InsertionOutcome::Kind;

namespace {

const QString kPlain = QStringLiteral("public.utf8-plain-text");
const QString kHtml = QStringLiteral("public.html");
const QString kTransient = QStringLiteral("org.nspasteboard.TransientType");
const QString kRestored = QStringLiteral("org.nspasteboard.RestoredType");

InsertionOutcome out(Kind kind, std::optional<QString> message = std::nullopt,
                     std::optional<QString> reason = std::nullopt)
{
    return InsertionOutcome { kind, std::move(message), std::move(reason) };
}

PasteboardItem item(std::vector<std::pair<QString, QByteArray>> representations)
{
    return PasteboardItem { std::move(representations) };
}

QStringList describe(const std::vector<PasteboardItem>& items)
{
    QStringList lines;
    for (const PasteboardItem& i : items) {
        QStringList parts;
        for (const auto& [type, data] : i.representations)
            parts << type + QLatin1Char('=') + QString::fromUtf8(data);
        lines << parts.join(QLatin1Char(' '));
    }
    return lines;
}

// A pasteboard that can refuse writes and keep its changes unreported for a while, as the
// desktop reports a new owner only a moment after the write.
class ScriptedPasteboard final : public Platform::Pasteboard {
public:
    Platform::FakePasteboard inner;
    int refuseWrites = 0;
    bool hideChanges = false;
    std::atomic<qint64> hidden { 0 };

    qint64 changeCount() const override { return inner.changeCount() - hidden.load(); }
    QSet<QString> types() override { return inner.types(); }
    std::vector<QStringList> itemTypes() override { return inner.itemTypes(); }
    Platform::PasteboardData data(int i, const QString& type, qint64 maximumBytes) override
    {
        return inner.data(i, type, maximumBytes);
    }
    void clearContents() override
    {
        inner.clearContents();
        if (hideChanges)
            ++hidden;
    }
    bool writeItems(const std::vector<PasteboardItem>& items) override
    {
        if (refuseWrites > 0) {
            --refuseWrites;
            return false;
        }
        const bool written = inner.writeItems(items);
        if (written && hideChanges)
            ++hidden;
        return written;
    }
    void reveal()
    {
        hideChanges = false;
        hidden = 0;
    }
};

class TextInsertionFixture : public ::testing::Test {
protected:
    static constexpr qint64 kEditor = 42;

    void SetUp() override
    {
        accessibility.trusted = true;
        keys = {};
        board.refuseWrites = 0;
        board.reveal();
        board.inner.undeliverable.clear();
        pasteLands = true;
        outcomes.clear();
        elapsed = {};
        workspace.ownPid = 1;
        workspace.running = { kEditor };
        workspace.frontmost = kEditor;
        field = accessibility.makeElement(kEditor);
        field->value = QStringLiteral("Hello world");
        field->range = TextRange { 6, 0 };
        accessibility.focused = field;
        userItems = { item({ { kPlain, "earlier" }, { kHtml, "<b>earlier</b>" } }) };
        board.inner.setItems(userItems);
        // The focused field takes the chord as a real one does: the pasteboard's text replaces
        // its selection.
        keys.onPaste = [this] {
            onPasteboardAtPaste = board.inner.items();
            if (!pasteLands || onPasteboardAtPaste.empty())
                return;
            QString clip;
            for (const auto& [type, data] : onPasteboardAtPaste.front().representations) {
                if (type == kPlain)
                    clip = QString::fromUtf8(data);
            }
            if (field->value && field->range) {
                field->value = TextInsertionService::expectedValue(*field->value, *field->range, clip);
                field->range = TextRange { field->range->location + clip.size(), 0 };
            }
        };
    }

    void click(const QString& text)
    {
        service.insertFromClick(text, [this](const InsertionOutcome& o) { outcomes.push_back(o); });
    }

    // Runs the placement to its end: worker reads are waited for, clock waits advance in 10 ms
    // steps; `atStep` runs before each step with the time passed so far.
    void runToEnd(const std::function<void(Platform::Duration)>& atStep = {})
    {
        for (int step = 0; step < 400 && outcomes.empty(); ++step) {
            ASSERT_TRUE(TestSupport::waitUntil([&] { return !outcomes.empty() || clock.activeTimerCount() > 0; }))
                << "the placement stopped without an outcome";
            if (!outcomes.empty())
                break;
            if (atStep)
                atStep(elapsed);
            clock.advance(10ms);
            elapsed += 10ms;
        }
        ASSERT_EQ(outcomes.size(), 1u);
    }

    InsertionOutcome place(const QString& text)
    {
        click(text);
        runToEnd();
        return outcomes.empty() ? out(Kind::notPlaced, QStringLiteral("no outcome")) : outcomes.back();
    }

    std::vector<PasteboardItem> restoredUserItems() const
    {
        return TextInsertionService::restoredClipboardItems(userItems);
    }

    Platform::FakeAccessibility accessibility;
    Platform::FakeWorkspace workspace;
    Platform::FakeKeySender keys;
    ScriptedPasteboard board;
    Platform::ManualClock clock;
    TextInsertionService service { accessibility, workspace, keys, board, clock };
    Platform::FakeAccessibility::ElementPtr field;
    std::vector<PasteboardItem> userItems;
    std::vector<PasteboardItem> onPasteboardAtPaste;
    bool pasteLands = true;
    std::vector<InsertionOutcome> outcomes;
    Platform::Duration elapsed {};
};

TEST(TextInsertionValues, ExpectedValueReplacesTheSelectionInUtf16UnitsOrAnswersNothing)
{
    struct Case {
        QString before;
        TextRange selection;
        std::optional<QString> expected;
    };
    const QString face = QStringLiteral("a\U0001F600b"); // the emoji is two UTF-16 units
    const Case cases[] = {
        { QStringLiteral("Hello world"), { 6, 0 }, QStringLiteral("Hello big world") },
        { QStringLiteral("Hello world"), { 6, 5 }, QStringLiteral("Hello big ") },
        { QStringLiteral("Hello world"), { 11, 0 }, QStringLiteral("Hello worldbig ") },
        { QString(), { 0, 0 }, QStringLiteral("big ") },
        { face, { 3, 1 }, QStringLiteral("a\U0001F600big ") },
        { QStringLiteral("Hello world"), { 12, 0 }, std::nullopt },
        { QStringLiteral("Hello world"), { 6, 6 }, std::nullopt },
        { QStringLiteral("Hello world"), { -1, 0 }, std::nullopt },
        { QStringLiteral("Hello world"), { 0, -1 }, std::nullopt },
        { face, { 0, 5 }, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextInsertionService::expectedValue(c.before, c.selection, QStringLiteral("big ")), c.expected)
            << c.before.toStdString() << " at " << c.selection.location << "+" << c.selection.length;
    }
}

TEST(TextInsertionValues, TextItemIsMarkedTransientAndRestoredItemsAreMarkedRestored)
{
    Platform::FakePasteboard board;
    ASSERT_TRUE(TextInsertionService::writeClipboard(QStringLiteral("big "), board, true));
    EXPECT_EQ(describe(board.items()), QStringList { "public.utf8-plain-text=big  org.nspasteboard.TransientType=" });
    ASSERT_TRUE(TextInsertionService::writeClipboard(QStringLiteral("plain"), board, false));
    EXPECT_EQ(describe(board.items()), QStringList { "public.utf8-plain-text=plain" });
    board.acceptsWrites = false;
    EXPECT_FALSE(TextInsertionService::writeClipboard(QStringLiteral("x"), board, true));

    const TextInsertionService::PasteboardSnapshot snapshot {
        item({ { kPlain, "one" }, { kHtml, "<i>one</i>" } }), item({ { QStringLiteral("public.png"), "PNG" } })
    };
    EXPECT_EQ(describe(TextInsertionService::restoredClipboardItems(snapshot)),
              (QStringList { "public.utf8-plain-text=one public.html=<i>one</i> org.nspasteboard.RestoredType=",
                             "public.png=PNG org.nspasteboard.RestoredType=" }));
    EXPECT_TRUE(TextInsertionService::restoredClipboardItems({}).empty());

    const InsertionOutcome refused = out(Kind::notPlaced, QStringLiteral("Saved — couldn’t paste"), QStringLiteral("text-changed"));
    EXPECT_EQ(InsertionOutcome::fromJson(refused.toJson()), refused);
    EXPECT_EQ(InsertionOutcome::fromJson(QJsonObject { { "kind", "pasted" } }), out(Kind::pasted));
    EXPECT_EQ(InsertionOutcome::fromJson(QJsonObject { { "kind", "lost" } }), std::nullopt);
}

// The user's clipboard is kept over a paste only up to the clipboard program's bound for one copy:
// a larger value is never read whole, and what fits comes back.
TEST(TextInsertionValues, TheSavedClipboardIsBoundedWhileItIsRead)
{
    Platform::FakePasteboard board;
    const QByteArray huge(TextInsertionService::kMaxSavedClipboardBytes + 1, 'x');
    board.setItems({ item({ { kPlain, "one" }, { QStringLiteral("public.png"), huge } }),
        item({ { QStringLiteral("public.tiff"), huge } }) });
    EXPECT_EQ(describe(TextInsertionService::restoredClipboardItems(TextInsertionService::snapshot(board))),
        (QStringList { "public.utf8-plain-text=one org.nspasteboard.RestoredType=" }));

    // The bound is for all values together: what is left of it after the first limits the next.
    board.setItems({ item({ { kPlain, "12345" }, { kHtml, "<i>12345</i>" } }),
        item({ { QStringLiteral("public.png"), "PNG" } }) });
    EXPECT_EQ(
        describe(TextInsertionService::restoredClipboardItems(TextInsertionService::snapshot(board, 9))),
        (QStringList { "public.utf8-plain-text=12345 org.nspasteboard.RestoredType=",
            "public.png=PNG org.nspasteboard.RestoredType=" }));
}

TEST_F(TextInsertionFixture, CaptureTakesEditableFieldsOfOtherProgramsOnly)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool captured;
    };
    const Case cases[] = {
        { "text field", [] {}, true },
        { "text area", [&] { field->role = QStringLiteral("AXTextArea"); }, true },
        { "combo box", [&] { field->role = QStringLiteral("AXComboBox"); }, true },
        { "button", [&] { field->role = QStringLiteral("AXButton"); }, false },
        { "empty role", [&] { field->role.clear(); }, false },
        { "password field", [&] { field->subrole = QStringLiteral("AXSecureTextField"); }, false },
        { "own window", [&] { field->pid = workspace.ownPid; }, false },
        { "untrusted", [&] { accessibility.trusted = false; }, false },
        { "no focus", [&] { accessibility.focused = nullptr; }, false },
        { "web area, nothing settable",
          [&] {
              field->role = QStringLiteral("AXWebArea");
              field->valueSettable = field->selectedTextSettable = false;
          },
          false },
        { "web area, selected text settable",
          [&] {
              field->role = QStringLiteral("AXWebArea");
              field->valueSettable = false;
          },
          true },
        { "web area, value settable",
          [&] {
              field->role = QStringLiteral("AXWebArea");
              field->selectedTextSettable = false;
          },
          true },
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        const auto target = TextInsertionService::captureTarget(accessibility, workspace);
        EXPECT_EQ(target.has_value(), c.captured) << c.name;
        if (target) {
            EXPECT_EQ(target->pid, kEditor);
            EXPECT_TRUE(Platform::sameElement(target->element, field));
        }
    }
    field->value.reset();
    field->range.reset();
    const auto bare = TextInsertionService::captureTarget(accessibility, workspace);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->value, std::nullopt);
    EXPECT_EQ(bare->selection, std::nullopt);
}

TEST_F(TextInsertionFixture, PasteIsConfirmedAtTheFirstPollAndTheUsersClipboardComesBack)
{
    QSignalSpy busy(&service, &TextInsertionService::clickInsertionInProgressChanged);
    click(QStringLiteral("big "));
    EXPECT_TRUE(service.clickInsertionInProgress());
    runToEnd();
    EXPECT_EQ(outcomes.front(), out(Kind::pasted));
    EXPECT_FALSE(service.clickInsertionInProgress());
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(elapsed, 50ms);
    EXPECT_EQ(describe(onPasteboardAtPaste),
              QStringList { "public.utf8-plain-text=big  org.nspasteboard.TransientType=" });
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    EXPECT_TRUE(field->writes.isEmpty()) << "the pasteboard road never writes through accessibility";
}

TEST_F(TextInsertionFixture, UnconfirmablePasteRunsEveryPollBeforeTheRestore)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        { "value unreadable", [&] { field->value.reset(); } },
        { "no caret", [&] { field->range.reset(); } },
        { "field ignores the paste", [&] { pasteLands = false; } },
        { "caret beyond the text", [&] { field->range = TextRange { 40, 0 }; } },
        { "nothing would change", [&] { field->range = TextRange { 0, 3 }; } },
    };
    for (const Case& c : cases) {
        SetUp();
        pasteLands = true;
        outcomes.clear();
        elapsed = {};
        c.arrange();
        const QString text = QString::fromLatin1(c.name) == QLatin1String("nothing would change")
            ? QStringLiteral("Hel") : QStringLiteral("big ");
        const InsertionOutcome result = place(text);
        EXPECT_EQ(result, (out(Kind::sent, QStringLiteral("Paste sent")))) << c.name;
        EXPECT_EQ(elapsed, 600ms) << c.name;
        EXPECT_EQ(keys.pastes, 1) << c.name;
        keys.pastes = 0;
        EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems())) << c.name;
    }
}

TEST_F(TextInsertionFixture, AnotherCopyDuringThePollIsLeftOnThePasteboard)
{
    pasteLands = false;
    click(QStringLiteral("big "));
    runToEnd([&](Platform::Duration passed) {
        if (passed == 200ms)
            board.inner.setItems({ item({ { kPlain, "copied meanwhile" } }) });
    });
    EXPECT_EQ(outcomes.front().kind, Kind::sent);
    EXPECT_EQ(describe(board.inner.items()), QStringList { "public.utf8-plain-text=copied meanwhile" });
}

TEST_F(TextInsertionFixture, EmptyUserClipboardStaysEmptyAfterThePaste)
{
    board.inner.setItems({});
    EXPECT_EQ(place(QStringLiteral("big ")).kind, Kind::pasted);
    EXPECT_TRUE(board.inner.items().empty());
}

TEST_F(TextInsertionFixture, SecondClickWhileOneRunsIsRefusedAndLeavesTheFirstAlone)
{
    click(QStringLiteral("big "));
    std::optional<InsertionOutcome> second;
    service.insertFromClick(QStringLiteral("other"), [&](const InsertionOutcome& o) { second = o; });
    ASSERT_TRUE(second);
    EXPECT_EQ(*second, (out(Kind::notPlaced, QStringLiteral("Finishing the previous paste. Thought kept."))));
    EXPECT_TRUE(service.clickInsertionInProgress());
    runToEnd();
    EXPECT_EQ(outcomes.front().kind, Kind::pasted);
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));
    EXPECT_FALSE(service.clickInsertionInProgress());

    // Once it has ended, the next one runs.
    outcomes.clear();
    EXPECT_EQ(place(QStringLiteral("more ")).kind, Kind::pasted);
}

TEST_F(TextInsertionFixture, WithoutThePasteboardRoadTheTextGoesThroughAccessibility)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString text;
        InsertionOutcome expected;
        QString valueAfter;
    };
    const QString big = QStringLiteral("big ");
    const QString hello = QStringLiteral("Hello world");
    const QString choose = QStringLiteral("Choose a text field. Thought kept.");
    const Case cases[] = {
        { "another program in front", [&] { workspace.frontmost = 7; }, big, out(Kind::pasted),
          QStringLiteral("Hello big world") },
        { "nothing in front", [&] { workspace.frontmost.reset(); }, big, out(Kind::pasted),
          QStringLiteral("Hello big world") },
        { "whitespace only", [] {}, QStringLiteral(" \n\t "),
          out(Kind::notPlaced, QStringLiteral("No text to place. Thought kept.")), hello },
        { "untrusted", [&] { accessibility.trusted = false; }, big, out(Kind::notPlaced, choose), hello },
        { "password field", [&] { field->subrole = QStringLiteral("AXSecureTextField"); }, big,
          out(Kind::notPlaced, choose), hello },
        { "selected text not settable",
          [&] {
              workspace.frontmost = 7;
              field->selectedTextSettable = false;
          },
          big, out(Kind::notPlaced, choose), hello },
        { "write refused",
          [&] {
              workspace.frontmost = 7;
              field->setResult = 5;
          },
          big, out(Kind::sent, QStringLiteral("Placement unconfirmed. Thought kept.")), hello },
        { "write not shown",
          [&] {
              workspace.frontmost = 7;
              field->applyWrites = false;
          },
          big, out(Kind::sent, QStringLiteral("Placement unconfirmed. Thought kept.")), hello },
        { "no caret to check against",
          [&] {
              workspace.frontmost = 7;
              field->range.reset();
          },
          big, out(Kind::sent, QStringLiteral("Placement unconfirmed. Thought kept.")),
          QStringLiteral("Hello worldbig ") },
    };
    for (const Case& c : cases) {
        SetUp();
        c.arrange();
        const qint64 countBefore = board.changeCount();
        const int typesBefore = board.inner.typesCalls();
        std::optional<InsertionOutcome> result;
        service.insertFromClick(c.text, [&](const InsertionOutcome& o) { result = o; });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); })) << c.name;
        EXPECT_EQ(clock.activeTimerCount(), 0) << c.name << ": the accessibility road waits for nothing";
        EXPECT_EQ(*result, c.expected) << c.name;
        EXPECT_EQ(field->value, c.valueAfter) << c.name;
        EXPECT_FALSE(service.clickInsertionInProgress()) << c.name;
        EXPECT_EQ(board.changeCount(), countBefore) << c.name << ": the pasteboard was touched";
        EXPECT_EQ(board.inner.typesCalls(), typesBefore) << c.name;
        EXPECT_EQ(keys.pastes, 0) << c.name;
    }
}

TEST_F(TextInsertionFixture, TheUntrimmedTextIsPlaced)
{
    workspace.frontmost = 7;
    std::optional<InsertionOutcome> result;
    service.insertFromClick(QStringLiteral(" big\n"), [&](const InsertionOutcome& o) { result = o; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(field->writes, QStringList { " big\n" });

    workspace.frontmost = kEditor;
    outcomes.clear();
    place(QStringLiteral(" two\n"));
    EXPECT_EQ(describe(onPasteboardAtPaste),
              QStringList { "public.utf8-plain-text= two\n org.nspasteboard.TransientType=" });
}

TEST_F(TextInsertionFixture, WithoutKeyEventsThePasteboardIsNeverTouched)
{
    keys.canPost = false;
    const qint64 countBefore = board.changeCount();
    const InsertionOutcome result = place(QStringLiteral("big "));
    EXPECT_EQ(result, (out(Kind::notPlaced, QStringLiteral("Choose a text field. Thought kept."))));
    EXPECT_EQ(board.changeCount(), countBefore);
    EXPECT_EQ(describe(board.inner.items()), describe(userItems));
    EXPECT_FALSE(service.clickInsertionInProgress());
}

TEST_F(TextInsertionFixture, FailedWriteGivesTheUsersClipboardBack)
{
    const QString choose = QStringLiteral("Choose a text field. Thought kept.");
    // The pasteboard was cleared, then refused the text.
    board.refuseWrites = 1;
    EXPECT_EQ(place(QStringLiteral("big ")), (out(Kind::notPlaced, choose)));
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    EXPECT_EQ(keys.pastes, 0);
    EXPECT_FALSE(service.clickInsertionInProgress());

    // The pasteboard took the write but does not give the text back.
    SetUp();
    userItems = { item({ { kHtml, "<b>earlier</b>" } }) };
    board.inner.setItems(userItems);
    board.inner.undeliverable = { kPlain };
    outcomes.clear();
    EXPECT_EQ(place(QStringLiteral("big ")), (out(Kind::notPlaced, choose)));
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    EXPECT_EQ(keys.pastes, 0);
}

TEST_F(TextInsertionFixture, ThePasteWaitsUntilTheNewOwnerIsReportedButNotForever)
{
    board.hideChanges = true;
    click(QStringLiteral("big "));
    runToEnd([&](Platform::Duration passed) {
        if (passed <= 30ms) {
            EXPECT_EQ(keys.pastes, 0) << "pasted before the write was reported, at " << passed.count();
        }
        if (passed == 30ms)
            board.reveal();
    });
    EXPECT_EQ(outcomes.front().kind, Kind::pasted);
    // Reported between the checks at 30 and 40 ms; the first poll comes 50 ms after the chord.
    EXPECT_EQ(elapsed, 40ms + 50ms);
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));

    // A desktop that never reports the write: the paste goes ahead after half a second.
    SetUp();
    outcomes.clear();
    elapsed = {};
    keys.pastes = 0;
    board.hideChanges = true;
    EXPECT_EQ(place(QStringLiteral("big ")).kind, Kind::pasted);
    EXPECT_EQ(elapsed, 500ms + 50ms);
    EXPECT_EQ(keys.pastes, 1);
    EXPECT_EQ(describe(board.inner.items()), describe(restoredUserItems()));
    board.reveal();
}

TEST_F(TextInsertionFixture, AutomaticPlacementRefusesAChangedFocusWithTheFirstFailingReason)
{
    const QString couldNotPaste = QStringLiteral("Saved — couldn’t paste");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString reason;
    };
    const Case cases[] = {
        { "untrusted", [&] { accessibility.trusted = false; }, QStringLiteral("permission") },
        { "no focus", [&] { accessibility.focused = nullptr; }, QStringLiteral("no-editor") },
        { "password field now", [&] { field->subrole = QStringLiteral("AXSecureTextField"); },
          QStringLiteral("no-editor") },
        { "another program",
          [&] {
              auto other = accessibility.makeElement(77);
              other->value = field->value;
              other->range = field->range;
              accessibility.focused = other;
          },
          QStringLiteral("process-mismatch") },
        { "another field of the same program, same text",
          [&] {
              auto other = accessibility.makeElement(kEditor);
              other->value = field->value;
              other->range = field->range;
              accessibility.focused = other;
          },
          QStringLiteral("element-mismatch") },
        { "text changed, caret the same", [&] { field->value = QStringLiteral("Hello there"); },
          QStringLiteral("text-changed") },
        { "text became unreadable", [&] { field->value.reset(); }, QStringLiteral("text-changed") },
        { "text and caret changed",
          [&] {
              field->value = QStringLiteral("Hello there");
              field->range = TextRange { 2, 0 };
          },
          QStringLiteral("text-changed") },
        { "caret moved", [&] { field->range = TextRange { 2, 0 }; }, QStringLiteral("selection-changed") },
        { "selection grew", [&] { field->range = TextRange { 6, 2 }; }, QStringLiteral("selection-changed") },
        { "caret unreadable", [&] { field->range.reset(); }, QStringLiteral("selection-changed") },
    };
    for (const Case& c : cases) {
        SetUp();
        const auto kept = TextInsertionService::captureTarget(accessibility, workspace);
        ASSERT_TRUE(kept);
        c.arrange();
        TestSupport::LogCapture log;
        std::optional<InsertionOutcome> result;
        service.insertFromRecording(QStringLiteral("big "), *kept, [&](const InsertionOutcome& o) { result = o; });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); })) << c.name;
        const QString message = c.reason == QLatin1String("permission") ? QStringLiteral("Enable Accessibility to paste")
                                                                        : couldNotPaste;
        EXPECT_EQ(*result, (out(Kind::notPlaced, message, c.reason))) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("com.larkwen.quillvox.placement: auto-paste-rejected reason=") + c.reason))
            << c.name << ": " << log.lines().join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(keys.pastes, 0) << c.name;
        EXPECT_TRUE(field->writes.isEmpty()) << c.name;
        EXPECT_FALSE(service.clickInsertionInProgress()) << c.name;
    }
}

TEST_F(TextInsertionFixture, AutomaticPlacementIntoTheUnchangedFieldPastes)
{
    const auto kept = TextInsertionService::captureTarget(accessibility, workspace);
    ASSERT_TRUE(kept);
    service.insertFromRecording(QStringLiteral("big "), *kept, [this](const InsertionOutcome& o) { outcomes.push_back(o); });
    runToEnd();
    EXPECT_EQ(outcomes.front(), out(Kind::pasted));
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));

    // A field without value or caret matches itself (both absent on both sides).
    SetUp();
    outcomes.clear();
    field->value.reset();
    field->range.reset();
    const auto bare = TextInsertionService::captureTarget(accessibility, workspace);
    ASSERT_TRUE(bare);
    service.insertFromRecording(QStringLiteral("big "), *bare, [this](const InsertionOutcome& o) { outcomes.push_back(o); });
    runToEnd();
    EXPECT_EQ(outcomes.front(), (out(Kind::sent, QStringLiteral("Paste sent"))));
}

TEST_F(TextInsertionFixture, AServiceGoneMidPlacementAnswersNothingAndDoesNotCrash)
{
    auto own = std::make_unique<TextInsertionService>(accessibility, workspace, keys, board, clock);
    bool answered = false;
    own->insertFromClick(QStringLiteral("big "), [&](const InsertionOutcome&) { answered = true; });
    own.reset();
    TestSupport::drainEvents();
    clock.advance(1s);
    EXPECT_FALSE(answered);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

} // namespace
