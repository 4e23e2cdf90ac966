#include "Quillvox/Services/Insertion/TextInsertionService.h"

#include "Platform/KeySender.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"
#include "Platform/Workspace.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <limits>
#include <thread>

Q_LOGGING_CATEGORY(lcPlacement, "com.larkwen.quillvox.placement", QtInfoMsg)

using namespace std::chrono_literals;
using Platform::PasteboardItem;

namespace {

constexpr auto kPollInterval = 50ms;
constexpr int kPolls = 12;
// The desktop reports a new pasteboard owner a moment after the write; the change count is
// recorded once it has moved, or after this long at most.
constexpr auto kOwnerCheckInterval = 10ms;
constexpr int kOwnerChecks = 50;
// How many times the field kept for a dictation is looked for at the paste before it counts as
// gone or changed (each look asks twice, each time within the lookup's own budget), and the pause
// between two looks, on the worker.
constexpr int kRecheckLooks = 3;
constexpr auto kRecheckPause = std::chrono::milliseconds(60);

const QString kPasteSent = QStringLiteral("Paste sent");
const QString kUnconfirmed = QStringLiteral("Placement unconfirmed. Thought kept.");
const QString kBusy = QStringLiteral("Finishing the previous paste. Thought kept.");
const QString kNoText = QStringLiteral("No text to place. Thought kept.");
const QString kChooseField = QStringLiteral("Choose a text field. Thought kept.");
const QString kEnableAccessibility = QStringLiteral("Enable Accessibility to paste");
const QString kCouldNotPaste = QStringLiteral("Saved — couldn’t paste");

InsertionOutcome outcome(InsertionOutcome::Kind kind, std::optional<QString> message = std::nullopt,
    std::optional<QString> reason = std::nullopt)
{
    return InsertionOutcome { kind, std::move(message), std::move(reason) };
}

bool isFieldRole(const QString& role)
{
    for (const char* field : { Platform::Accessibility::kTextArea, Platform::Accessibility::kTextField,
             Platform::Accessibility::kComboBox, Platform::Accessibility::kTerminal,
             Platform::Accessibility::kWebArea }) {
        if (role == QLatin1String(field))
            return true;
    }
    return false;
}

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

} // namespace

struct TextInsertionService::Placement {
    QString text;
    Target target;
    Completion completion;
    PasteboardSnapshot snapshot;
    qint64 countBeforeWrite = 0;
    qint64 recordedCount = 0;
    int ownerChecks = 0;
    std::optional<QString> expected;
    int polls = 0;
    bool confirmed = false;
    std::unique_ptr<Platform::Timer> timer;
};

TextInsertionService::TextInsertionService(Platform::Accessibility& accessibility,
    Platform::Workspace& workspace, Platform::KeySender& keys, Platform::Pasteboard& pasteboard,
    Platform::Clock& clock, AccessibilityWriter accessibilityWriter, QObject* parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_workspace(workspace)
    , m_keys(keys)
    , m_pasteboard(pasteboard)
    , m_clock(clock)
    , m_accessibilityWriter(std::move(accessibilityWriter))
    , m_accessibilityQueue(Platform::accessibilityQueue())
    , m_readQueue(std::make_unique<Platform::SerialQueue>(QStringLiteral("com.larkwen.quillvox.placement")))
{
    if (!m_accessibilityWriter) {
        // The ports outlive the service, which owns this writer.
        m_accessibilityWriter = [&accessibility, &workspace](const QString& text) {
            return insertUsingAccessibility(accessibility, workspace, text);
        };
    }
}

TextInsertionService::~TextInsertionService()
{
    // The accessibility queue is the process's and outlives this service: what this service
    // asked there (naming its ports) finishes first; what it posts back is dropped. (While the
    // application is torn down nothing posted is run any more, so nothing is waited for.)
    if (QCoreApplication::instance() && !QCoreApplication::closingDown())
        m_accessibilityQueue->drain();
}

std::optional<QString> TextInsertionService::changedSince(const Target& now, const Target& kept)
{
    if (now.pid != kept.pid)
        return QStringLiteral("process-mismatch");
    if (!Platform::sameElement(now.element, kept.element))
        return QStringLiteral("element-mismatch");
    if (now.value != kept.value)
        return QStringLiteral("text-changed");
    if (now.selection != kept.selection)
        return QStringLiteral("selection-changed");
    return std::nullopt;
}

std::optional<TextInsertionService::Target> TextInsertionService::captureTarget(
    Platform::Accessibility& accessibility, Platform::Workspace& workspace)
{
    if (!accessibility.isTrusted())
        return std::nullopt;
    Platform::ElementRef element = accessibility.focusedElement();
    // A busy program lets a call time out now and then: a field not found is looked for once more.
    if (!element)
        element = accessibility.focusedElement();
    if (!element)
        return std::nullopt;
    const auto pid = accessibility.processId(element);
    if (!pid || *pid == workspace.currentProcess())
        return std::nullopt;
    if (accessibility.subrole(element) == QLatin1String(Platform::Accessibility::kSecureTextField))
        return std::nullopt;
    // The same for a text or a caret that could not be read: either counts in the comparison
    // between the start and the stop.
    auto value = accessibility.value(element);
    if (!value)
        value = accessibility.value(element);
    auto selection = accessibility.selectedRange(element);
    if (!selection)
        selection = accessibility.selectedRange(element);
    // A rich text's role is told from plain text by its state, which is read too: a busy program
    // (an office document's, just after the shortcut's release) lets that call time out now and
    // then, and a field would pass for plain text. A role that is not a field's is read once more.
    QString role = accessibility.role(element);
    if (!isFieldRole(role))
        role = accessibility.role(element);
    const bool valueSettable = accessibility.isValueSettable(element);
    const bool selectedTextSettable = accessibility.isSelectedTextSettable(element);
    const bool terminal = role == QLatin1String(Platform::Accessibility::kTerminal);
    // A web page's area is a field only where its text can be set.
    const bool accepted = isFieldRole(role)
        && (role != QLatin1String(Platform::Accessibility::kWebArea) || valueSettable
            || selectedTextSettable);
    if (!accepted)
        return std::nullopt;
    return Target { std::move(element), *pid, std::move(value), selection, terminal };
}

void TextInsertionService::captureTargetAsync(std::function<void(std::optional<Target>)> done)
{
    onWorker<std::optional<Target>>(
        [&accessibility = m_accessibility, &workspace = m_workspace] {
            return captureTarget(accessibility, workspace);
        },
        std::move(done));
}

void TextInsertionService::insertFromRecording(const QString& text, const Target& kept, Completion completion)
{
    struct Now {
        bool trusted = false;
        std::optional<Target> target;
    };
    if (m_clickInsertionInProgress) {
        completion(outcome(InsertionOutcome::Kind::notPlaced, kBusy));
        return;
    }
    // The placement is under way from here on, while the field is looked at again, so that a
    // click's insertion cannot start beside it.
    setInProgress(true);
    onWorker<Now>(
        [&accessibility = m_accessibility, &workspace = m_workspace, kept] {
            Now now;
            now.trusted = accessibility.isTrusted();
            // The field was there a moment ago: one not found now, or not as it was, is looked at
            // a while longer, as a busy program takes its time to say it has the keys back after
            // the shortcut (a browser's page, for one, tells no caret or another one for a moment).
            for (int look = 0; now.trusted && look < kRecheckLooks; ++look) {
                if (look > 0)
                    std::this_thread::sleep_for(kRecheckPause);
                now.target = captureTarget(accessibility, workspace);
                if (now.target && !changedSince(*now.target, kept))
                    break;
            }
            return now;
        },
        [this, text, kept, completion = std::move(completion)](Now now) mutable {
            std::optional<QString> reason;
            if (!now.trusted)
                reason = QStringLiteral("permission");
            else if (!now.target)
                reason = QStringLiteral("no-editor");
            else
                reason = changedSince(*now.target, kept);
            if (!reason) {
                // The field just read is the one to paste into: no second look is needed.
                placeAt(
                    text, isBlank(text) ? std::nullopt : std::optional(*now.target), std::move(completion));
                return;
            }
            qCDebug(lcPlacement, "auto-paste-rejected reason=%s", qPrintable(*reason));
            if (*reason == QLatin1String("selection-changed")) {
                const auto said = [](const std::optional<Platform::TextRange>& range) {
                    return range ? QStringLiteral("%1+%2").arg(range->location).arg(range->length)
                                 : QStringLiteral("unread");
                };
                qCDebug(lcPlacement, "selection at the start %s, now %s", qPrintable(said(kept.selection)),
                    qPrintable(said(now.target->selection)));
            } else if (*reason == QLatin1String("text-changed")) {
                // How long, never what: the text is the user's.
                const auto said = [](const std::optional<QString>& value) {
                    return value ? QStringLiteral("%1 characters").arg(value->size())
                                 : QStringLiteral("unread");
                };
                qCDebug(lcPlacement, "text at the start %s, now %s", qPrintable(said(kept.value)),
                    qPrintable(said(now.target->value)));
            }
            setInProgress(false);
            completion(outcome(InsertionOutcome::Kind::notPlaced,
                *reason == QLatin1String("permission") ? kEnableAccessibility : kCouldNotPaste, reason));
        });
}

void TextInsertionService::insertInto(const QString& text, const Target& current, Completion completion)
{
    if (m_clickInsertionInProgress) {
        completion(outcome(InsertionOutcome::Kind::notPlaced, kBusy));
        return;
    }
    setInProgress(true);
    placeAt(text, isBlank(text) ? std::nullopt : std::optional(current), std::move(completion));
}

void TextInsertionService::insertFromClick(const QString& text, Completion completion)
{
    if (m_clickInsertionInProgress) {
        completion(outcome(InsertionOutcome::Kind::notPlaced, kBusy));
        return;
    }
    setInProgress(true);
    if (isBlank(text)) {
        placeAt(text, std::nullopt, std::move(completion));
        return;
    }
    onWorker<std::optional<Target>>(
        [&accessibility = m_accessibility, &workspace = m_workspace] {
            return accessibility.isTrusted() ? captureTarget(accessibility, workspace) : std::nullopt;
        },
        [this, text, completion = std::move(completion)](std::optional<Target> target) mutable {
            placeAt(text, std::move(target), std::move(completion));
        });
}

void TextInsertionService::placeAt(const QString& text, std::optional<Target> target, Completion completion)
{
    const auto front = target ? m_workspace.frontmostProcess() : std::nullopt;
    if (!target || !front || *front != target->pid) {
        accessibilityPlacement(text, std::move(completion));
        return;
    }

    m_placement = std::make_unique<Placement>();
    m_placement->text = text;
    m_placement->target = std::move(*target);
    m_placement->completion = std::move(completion);

    auto taken = std::make_shared<PasteboardSnapshot>();
    readOffMain(
        [&board = m_pasteboard, taken] {
            *taken = snapshot(board);
            return true;
        },
        [this, taken](bool) {
            m_placement->snapshot = std::move(*taken);
            snapshotTaken();
        });
}

void TextInsertionService::accessibilityPlacement(const QString& text, Completion completion)
{
    const auto finished = [this, completion = std::move(completion)](const InsertionOutcome& result) {
        setInProgress(false);
        completion(result);
    };
    if (isBlank(text)) {
        finished(outcome(InsertionOutcome::Kind::notPlaced, kNoText));
        return;
    }
    onWorker<AccessibilityInsertionResult>([writer = m_accessibilityWriter, text] { return writer(text); },
        [finished](AccessibilityInsertionResult written) {
            switch (written) {
            case AccessibilityInsertionResult::verified:
                return finished(outcome(InsertionOutcome::Kind::pasted));
            case AccessibilityInsertionResult::unverified:
                return finished(outcome(InsertionOutcome::Kind::sent, kUnconfirmed));
            case AccessibilityInsertionResult::unavailable:
                break;
            }
            finished(outcome(InsertionOutcome::Kind::notPlaced, kChooseField));
        });
}

template <typename T>
void TextInsertionService::onWorker(std::function<T()> work, std::function<void(T)> then)
{
    QPointer<TextInsertionService> self(this);
    m_accessibilityQueue->post([self, work = std::move(work), then = std::move(then)]() mutable {
        T answer = work();
        // postTo runs nothing once the service is gone.
        Platform::postTo(self.data(),
            [then = std::move(then), answer = std::move(answer)]() mutable { then(std::move(answer)); });
    });
}

void TextInsertionService::readOffMain(std::function<bool()> read, std::function<void(bool)> then)
{
    QPointer<TextInsertionService> self(this);
    m_readQueue->post([self, read = std::move(read), then = std::move(then)]() mutable {
        const bool answer = read();
        // postTo runs nothing once the service is gone.
        Platform::postTo(self.data(), [then = std::move(then), answer] { then(answer); });
    });
}

void TextInsertionService::snapshotTaken()
{
    Placement& p = *m_placement;
    if (!m_keys.canPostPaste()) {
        finish(outcome(InsertionOutcome::Kind::notPlaced, kChooseField));
        return;
    }
    p.countBeforeWrite = m_pasteboard.changeCount();
    if (!writeTextItem(p.text, m_pasteboard, true)) {
        qCDebug(lcPlacement, "clipboard-write-failed");
        restoreAfterFailedWrite();
        finish(outcome(InsertionOutcome::Kind::notPlaced, kChooseField));
        return;
    }
    waitForOwner();
}

void TextInsertionService::waitForOwner()
{
    Placement& p = *m_placement;
    if (m_pasteboard.changeCount() == p.countBeforeWrite && p.ownerChecks < kOwnerChecks) {
        ++p.ownerChecks;
        p.timer = m_clock.singleShot(kOwnerCheckInterval, [this] { waitForOwner(); });
        return;
    }
    p.recordedCount = m_pasteboard.changeCount();
    readOffMain([&board = m_pasteboard, text = p.text] { return holdsText(board, text); },
        [this](bool holds) { writeReadBack(holds); });
}

void TextInsertionService::writeReadBack(bool holds)
{
    Placement& p = *m_placement;
    if (!holds) {
        qCDebug(lcPlacement, "clipboard-write-unconfirmed");
        // Someone else's copy since our write is theirs to keep.
        if (m_pasteboard.changeCount() == p.recordedCount)
            restoreAfterFailedWrite();
        finish(outcome(InsertionOutcome::Kind::notPlaced, kChooseField));
        return;
    }
    // Counted now, not when the count first moved: clearing and writing are two owner changes on
    // the desktop, reported one by one, and a later report must not pass for someone else's copy.
    // By the time the text has been read back, our own changes have been reported.
    p.recordedCount = m_pasteboard.changeCount();
    if (!m_keys.postPaste(p.target.terminal ? Platform::KeySender::PasteChord::terminal
                                            : Platform::KeySender::PasteChord::standard)) {
        // The keyboard went away since the check: nothing was sent, so the user's content goes back.
        restoreAfterFailedWrite();
        finish(outcome(InsertionOutcome::Kind::notPlaced, kChooseField));
        return;
    }
    if (p.target.value && p.target.selection)
        p.expected = expectedValue(*p.target.value, *p.target.selection, p.text);
    p.timer = m_clock.singleShot(kPollInterval, [this] { poll(); });
}

void TextInsertionService::poll()
{
    Placement& p = *m_placement;
    ++p.polls;
    // Without an expected value that differs from the value before, nothing can be confirmed,
    // and the user's content stays off the pasteboard for the whole poll, so the target has
    // had time to take the paste.
    if (p.expected && p.expected != p.target.value) {
        onWorker<bool>(
            [&accessibility = m_accessibility, element = p.target.element, expected = *p.expected] {
                const auto value = accessibility.value(element);
                return value && *value == expected;
            },
            [this](bool confirmed) {
                m_placement->confirmed = confirmed;
                polled();
            });
        return;
    }
    polled();
}

void TextInsertionService::polled()
{
    Placement& p = *m_placement;
    if (p.confirmed || p.polls >= kPolls) {
        restore();
        finish(p.confirmed ? outcome(InsertionOutcome::Kind::pasted)
                           : outcome(InsertionOutcome::Kind::sent, kPasteSent));
        return;
    }
    p.timer = m_clock.singleShot(kPollInterval, [this] { poll(); });
}

void TextInsertionService::restore()
{
    Placement& p = *m_placement;
    if (m_pasteboard.changeCount() != p.recordedCount) {
        qCDebug(lcPlacement, "clipboard-restore-skipped changed=true");
        return;
    }
    m_pasteboard.clearContents();
    const auto items = restoredClipboardItems(p.snapshot);
    if (!items.empty())
        m_pasteboard.writeItems(items);
}

void TextInsertionService::restoreAfterFailedWrite()
{
    // The write may have cleared the pasteboard before it failed; the user's content goes back.
    const auto items = restoredClipboardItems(m_placement->snapshot);
    if (items.empty())
        return;
    m_pasteboard.clearContents();
    m_pasteboard.writeItems(items);
}

void TextInsertionService::finish(const InsertionOutcome& result)
{
    // The placement (and any pending timer) goes first, so the completion may start a new one;
    // the busy flag clears before the completion runs, as on every other way out.
    std::unique_ptr<Placement> done = std::move(m_placement);
    Completion completion = std::move(done->completion);
    done.reset();
    setInProgress(false);
    completion(result);
}

void TextInsertionService::setInProgress(bool inProgress)
{
    if (m_clickInsertionInProgress == inProgress)
        return;
    m_clickInsertionInProgress = inProgress;
    emit clickInsertionInProgressChanged();
}

AccessibilityInsertionResult TextInsertionService::insertUsingAccessibility(
    Platform::Accessibility& accessibility, Platform::Workspace& workspace, const QString& text)
{
    if (!accessibility.isTrusted())
        return AccessibilityInsertionResult::unavailable;
    const Platform::ElementRef element = accessibility.focusedElement();
    if (!element)
        return AccessibilityInsertionResult::unavailable;
    const auto pid = accessibility.processId(element);
    if (!pid || *pid == workspace.currentProcess()
        || accessibility.subrole(element) == QLatin1String(Platform::Accessibility::kSecureTextField)
        || !accessibility.isSelectedTextSettable(element))
        return AccessibilityInsertionResult::unavailable;

    const auto before = accessibility.value(element);
    const auto selection = accessibility.selectedRange(element);
    std::optional<QString> expected;
    if (before && selection)
        expected = expectedValue(*before, *selection, text);

    if (accessibility.setSelectedText(element, text) != 0)
        return AccessibilityInsertionResult::unverified;
    if (!expected || !before || *expected == *before)
        return AccessibilityInsertionResult::unverified;
    const auto after = accessibility.value(element);
    return after && *after == *expected ? AccessibilityInsertionResult::verified
                                        : AccessibilityInsertionResult::unverified;
}

std::optional<QString> TextInsertionService::expectedValue(
    const QString& before, Platform::TextRange selection, const QString& text)
{
    const qint64 length = before.size();
    if (selection.location < 0 || selection.length < 0 || selection.location > length
        || selection.length > length - selection.location)
        return std::nullopt;
    return QString(before).replace(
        static_cast<qsizetype>(selection.location), static_cast<qsizetype>(selection.length), text);
}

PasteboardItem TextInsertionService::textItem(const QString& text, bool transient)
{
    PasteboardItem item;
    item.representations.emplace_back(QString::fromLatin1(kPlainTextType), text.toUtf8());
    if (transient)
        item.representations.emplace_back(QString::fromLatin1(kTransientType), QByteArray());
    return item;
}

bool TextInsertionService::writeTextItem(
    const QString& text, Platform::Pasteboard& pasteboard, bool transient)
{
    pasteboard.clearContents();
    return pasteboard.writeItems({ textItem(text, transient) });
}

bool TextInsertionService::holdsText(Platform::Pasteboard& pasteboard, const QString& text)
{
    // A read begins with the offered types, which fixes the items the data reads address.
    pasteboard.types();
    pasteboard.itemTypes();
    const QByteArray expected = text.toUtf8();
    // Anything longer is not our text: no need to read it whole.
    const auto read = pasteboard.data(0, QString::fromLatin1(kPlainTextType), expected.size());
    return read.status == Platform::PasteboardData::Status::delivered && read.bytes == expected;
}

bool TextInsertionService::writeClipboard(
    const QString& text, Platform::Pasteboard& pasteboard, bool transient)
{
    return writeTextItem(text, pasteboard, transient) && holdsText(pasteboard, text);
}

TextInsertionService::PasteboardSnapshot TextInsertionService::snapshot(
    Platform::Pasteboard& pasteboard, qint64 maximumBytes)
{
    pasteboard.types();
    PasteboardSnapshot saved;
    qint64 left = std::max<qint64>(0, maximumBytes);
    const std::vector<QStringList> items = pasteboard.itemTypes();
    for (int index = 0; index < static_cast<int>(items.size()); ++index) {
        PasteboardItem item;
        for (const QString& type : items[static_cast<size_t>(index)]) {
            auto read = pasteboard.data(index, type, left);
            if (read.status != Platform::PasteboardData::Status::delivered || read.bytes.size() > left) {
                if (read.status == Platform::PasteboardData::Status::tooLarge)
                    qCDebug(lcPlacement, "clipboard-save-skipped type=%s", qPrintable(type));
                continue;
            }
            left -= read.bytes.size();
            item.representations.emplace_back(type, std::move(read.bytes));
        }
        if (!item.representations.empty())
            saved.push_back(std::move(item));
    }
    return saved;
}

std::vector<PasteboardItem> TextInsertionService::restoredClipboardItems(const PasteboardSnapshot& snapshot)
{
    std::vector<PasteboardItem> items;
    items.reserve(snapshot.size());
    for (const PasteboardItem& saved : snapshot) {
        PasteboardItem item = saved;
        item.representations.emplace_back(QString::fromLatin1(kRestoredType), QByteArray());
        items.push_back(std::move(item));
    }
    return items;
}
