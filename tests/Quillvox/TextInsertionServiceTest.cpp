// Placing a finished dictation: which field is taken, the road through accessibility, and the
// automatic placement into the field found at the stop.
#include "TextInsertionFixture.h"

using namespace TextInsertionTesting;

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
        { "rich text whose role is read whole only the second time",
            [&] {
                field->role = QStringLiteral("AXTextArea");
                field->roleReadsFailing = 1;
            },
            true },
        { "rich text whose role cannot be read", [&] { field->roleReadsFailing = 2; }, false },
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
        { "caret moved",
            [&] {
                field->range = TextRange { 2, 0 };
            },
            QStringLiteral("selection-changed") },
        { "selection grew",
            [&] {
                field->range = TextRange { 6, 2 };
            },
            QStringLiteral("selection-changed") },
        { "caret unreadable", [&] { field->range.reset(); }, QStringLiteral("selection-changed") },
    };
    for (const Case& c : cases) {
        SetUp();
        const auto kept = TextInsertionService::captureTarget(accessibility, workspace);
        ASSERT_TRUE(kept);
        c.arrange();
        TestSupport::LogCapture log;
        std::optional<InsertionOutcome> result;
        service.insertFromRecording(
            QStringLiteral("big "), *kept, [&](const InsertionOutcome& o) { result = o; });
        ASSERT_TRUE(TestSupport::waitUntil([&] { return result.has_value(); })) << c.name;
        const QString message = c.reason == QLatin1String("permission")
            ? QStringLiteral("Enable Accessibility to paste")
            : couldNotPaste;
        EXPECT_EQ(*result, (out(Kind::notPlaced, message, c.reason))) << c.name;
        EXPECT_TRUE(log.contains(
            QStringLiteral("com.larkwen.quillvox.placement: auto-paste-rejected reason=") + c.reason))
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
    service.insertFromRecording(
        QStringLiteral("big "), *kept, [this](const InsertionOutcome& o) { outcomes.push_back(o); });
    runToEnd();
    EXPECT_EQ(outcomes.front(), out(Kind::pasted));
    EXPECT_EQ(field->value, QStringLiteral("Hello big world"));

    // A read at the stop that answers nothing once (a call timed out in a busy program) is asked
    // again, and the field still takes the text.
    struct Failing {
        const char* name;
        std::function<void()> arrange;
    };
    const std::vector<Failing> failing {
        { "the focus", [&] { accessibility.focusReadsFailing = 1; } },
        { "the text", [&] { field->valueReadsFailing = 1; } },
        { "the caret", [&] { field->rangeReadsFailing = 1; } },
        // A browser's page tells no caret, or another one, for a moment after the shortcut: a look
        // that does not find the kept field as it was is made again.
        { "the text, for a whole look", [&] { field->valueReadsFailing = 2; } },
        { "the caret, for a whole look", [&] { field->rangeReadsFailing = 2; } },
        { "the caret, elsewhere for a whole look",
            [&] {
                accessibility.onValueRead
                    = [reads = 0, kept = field->range](Platform::FakeAccessibility::Element& e) mutable {
                          e.range = ++reads <= 2 ? std::optional(Platform::TextRange { 0, 0 }) : kept;
                      };
            } },
    };
    for (const Failing& f : failing) {
        accessibility.onValueRead = nullptr;
        SetUp();
        outcomes.clear();
        const auto read = TextInsertionService::captureTarget(accessibility, workspace);
        ASSERT_TRUE(read);
        f.arrange();
        service.insertFromRecording(
            QStringLiteral("big "), *read, [this](const InsertionOutcome& o) { outcomes.push_back(o); });
        runToEnd();
        EXPECT_EQ(outcomes.front(), out(Kind::pasted)) << f.name;
        EXPECT_EQ(field->value, QStringLiteral("Hello big world")) << f.name;
    }

    // A field without value or caret matches itself (both absent on both sides).
    SetUp();
    outcomes.clear();
    field->value.reset();
    field->range.reset();
    const auto bare = TextInsertionService::captureTarget(accessibility, workspace);
    ASSERT_TRUE(bare);
    service.insertFromRecording(
        QStringLiteral("big "), *bare, [this](const InsertionOutcome& o) { outcomes.push_back(o); });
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
