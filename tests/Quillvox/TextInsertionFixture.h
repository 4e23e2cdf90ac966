// Placing a finished dictation: the scripted desktop and pasteboard every test of the insertion
// service drives it through, with the waits driven by a manual clock.
#pragma once

#include "Platform/Fake/FakeAccessibility.h"
#include "Platform/Fake/FakeDesktop.h"
#include "Platform/Fake/FakePasteboard.h"
#include "Platform/Fake/ManualClock.h"
#include "Quillvox/Services/Insertion/TextInsertionService.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <atomic>

namespace TextInsertionTesting {

using namespace std::chrono_literals;
using Platform::PasteboardItem;
using Platform::TextRange;
using Kind = InsertionOutcome::Kind;

inline const QString kPlain = QStringLiteral("public.utf8-plain-text");
inline const QString kHtml = QStringLiteral("public.html");
inline const QString kTransient = QStringLiteral("org.nspasteboard.TransientType");
inline const QString kRestored = QStringLiteral("org.nspasteboard.RestoredType");

inline InsertionOutcome out(
    Kind kind, std::optional<QString> message = std::nullopt, std::optional<QString> reason = std::nullopt)
{
    return InsertionOutcome { kind, std::move(message), std::move(reason) };
}

inline PasteboardItem item(std::vector<std::pair<QString, QByteArray>> representations)
{
    return PasteboardItem { std::move(representations) };
}

inline QStringList describe(const std::vector<PasteboardItem>& items)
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
            ASSERT_TRUE(TestSupport::waitUntil([&] {
                return !outcomes.empty() || clock.activeTimerCount() > 0;
            })) << "the placement stopped without an outcome";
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

} // namespace TextInsertionTesting
