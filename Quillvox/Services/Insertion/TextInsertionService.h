#pragma once

#include "Quillvox/Services/Insertion/InsertionOutcome.h"

#include "Platform/Accessibility.h"
#include "Platform/Clock.h"
#include "Platform/Pasteboard.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class KeySender;
class SerialQueue;
class Workspace;
} // namespace Platform

// Places a finished dictation into the text field that has the keyboard focus in another
// program: by the pasteboard and Ctrl+V (the user's pasteboard saved first and written back
// afterwards), or by an accessibility write. Every call ends in one InsertionOutcome, given to
// the completion on the main thread exactly once; the thought itself always stays with the caller.
//
// Lives on the main thread. Reading the pasteboard can block until its owner answers, and the
// owner may be this very program (our own earlier copy, or the text just written), which answers
// only from the main thread's event loop; accessibility calls are synchronous calls into other
// programs too. So every pasteboard read and every accessibility call runs on one worker queue,
// in order, and the placement continues on the main thread when it comes back.
class TextInsertionService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool clickInsertionInProgress READ clickInsertionInProgress NOTIFY clickInsertionInProgressChanged)
public:
    // The focused field as it was at one moment.
    struct Target {
        Platform::ElementRef element;
        qint64 pid = 0;
        std::optional<QString> value;
        std::optional<Platform::TextRange> selection;
        // A terminal, which pastes with its own chord.
        bool terminal = false;
    };
    // The user's pasteboard: its items, each with its (type, data) pairs, in order.
    using PasteboardSnapshot = std::vector<Platform::PasteboardItem>;
    using AccessibilityWriter = std::function<AccessibilityInsertionResult(const QString&)>;
    using Completion = std::function<void(const InsertionOutcome&)>;

    static constexpr const char* kPlainTextType = "public.utf8-plain-text";
    static constexpr const char* kTransientType = "org.nspasteboard.TransientType";
    static constexpr const char* kRestoredType = "org.nspasteboard.RestoredType";

    // Without a writer, the service writes through insertUsingAccessibility().
    TextInsertionService(Platform::Accessibility& accessibility, Platform::Workspace& workspace,
                         Platform::KeySender& keys, Platform::Pasteboard& pasteboard, Platform::Clock& clock,
                         AccessibilityWriter accessibilityWriter = {}, QObject* parent = nullptr);
    ~TextInsertionService() override;

    bool clickInsertionInProgress() const { return m_clickInsertionInProgress; }

    // The focused editable field of another program; never a password field. Synchronous: for
    // a caller on a thread of its own.
    static std::optional<Target> captureTarget(Platform::Accessibility& accessibility,
                                               Platform::Workspace& workspace);
    // Why the field read now is not the one kept at the start of a dictation (another program,
    // another field, another text or caret); nothing when it is the same.
    static std::optional<QString> changedSince(const Target& now, const Target& kept);
    // The same, found on the worker; `done` runs on the main thread once the answer is back.
    // Like every answer of the service it is dropped with the service, which lives as long as
    // the owner that asks.
    void captureTargetAsync(std::function<void(std::optional<Target>)> done);

    // Places the text only when the focus is still exactly where `kept` was captured.
    void insertFromRecording(const QString& text, const Target& kept, Completion completion);
    // Places the text into whatever field has the focus now.
    void insertFromClick(const QString& text, Completion completion);
    // Places the text into `current`, a field found to have the focus just now (a look at the
    // focus that ended after the text was ready).
    void insertInto(const QString& text, const Target& current, Completion completion);

    static AccessibilityInsertionResult insertUsingAccessibility(Platform::Accessibility& accessibility,
                                                                 Platform::Workspace& workspace,
                                                                 const QString& text);
    // What the field should show once `text` replaces `selection` (UTF-16 units) of `before`;
    // nothing when the selection lies outside the value.
    static std::optional<QString> expectedValue(const QString& before, Platform::TextRange selection,
                                                const QString& text);
    // Puts exactly this text on the pasteboard and reads it back. The read-back asks the owner,
    // so on the desktop call it off the main thread.
    static bool writeClipboard(const QString& text, Platform::Pasteboard& pasteboard, bool transient);
    // Puts this text on the pasteboard; answers whether the system took it.
    static bool writeTextItem(const QString& text, Platform::Pasteboard& pasteboard, bool transient);
    static std::vector<Platform::PasteboardItem> restoredClipboardItems(const PasteboardSnapshot& snapshot);
    // The user's clipboard as it is kept over a paste, at most `maximumBytes` in all, as much as
    // the clipboard program records of one copy: each value is read only up to what is left of
    // the bound, and a value too large for it is left out (it cannot come back after the paste).
    static constexpr qint64 kMaxSavedClipboardBytes = 32 * 1024 * 1024;
    static PasteboardSnapshot snapshot(
        Platform::Pasteboard& pasteboard, qint64 maximumBytes = kMaxSavedClipboardBytes);

signals:
    void clickInsertionInProgressChanged();

private:
    struct Placement;
    static Platform::PasteboardItem textItem(const QString& text, bool transient);
    static bool holdsText(Platform::Pasteboard& pasteboard, const QString& text);

    void placeAt(const QString& text, std::optional<Target> target, Completion completion);
    void accessibilityPlacement(const QString& text, Completion completion);
    void setInProgress(bool inProgress);
    // Runs `read` on the worker queue and `then` with its answer on the main thread.
    void readOffMain(std::function<bool()> read, std::function<void(bool)> then);
    // The same for any answer.
    template <typename T> void onWorker(std::function<T()> work, std::function<void(T)> then);
    void snapshotTaken();
    void waitForOwner();
    void writeReadBack(bool holdsText);
    void poll();
    void polled();
    void restore();
    void restoreAfterFailedWrite();
    void finish(const InsertionOutcome& outcome);

    Platform::Accessibility& m_accessibility;
    Platform::Workspace& m_workspace;
    Platform::KeySender& m_keys;
    Platform::Pasteboard& m_pasteboard;
    Platform::Clock& m_clock;
    AccessibilityWriter m_accessibilityWriter;
    bool m_clickInsertionInProgress = false;
    std::unique_ptr<Placement> m_placement;
    // Where other programs' fields are asked: the process's one accessibility queue, shared with
    // the hold's checks, since the accessibility library serves one thread at a time.
    std::shared_ptr<Platform::SerialQueue> m_accessibilityQueue;
    // Last, so it is joined first: its jobs (pasteboard reads) use the members above.
    std::unique_ptr<Platform::SerialQueue> m_readQueue;
};
