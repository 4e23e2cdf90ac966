#include "StashwellApp/PasteDispatcher.h"

#include "Platform/InputState.h"
#include "Platform/KeySender.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPaste, "dev.larkwen.stashwell.paste", QtInfoMsg)

using namespace std::chrono_literals;

namespace {
constexpr auto kPollInterval = 25ms;
constexpr int kSettlePolls = 20;
constexpr int kVerifyReads = 12;

const QString kBusyText = QStringLiteral("A paste is finishing. Please select your item again.");
const QString kNoDestinationText = QStringLiteral("Choose a destination, then try again. Your clip is kept.");
const QString kNotTrustedText = QStringLiteral("Enable Accessibility for automatic paste. Copy is still available.");
const QString kChangedText = QStringLiteral("The destination changed. Your clip is kept.");
const QString kPrepareFailedText = QStringLiteral("This clip could not be copied. Your history is kept.");
const QString kChangedAfterWriteText = QStringLiteral("Copied. Choose your destination and press Ctrl+V.");
const QString kPressPasteText = QStringLiteral("Copied. Press Ctrl+V to paste.");
const QString kPastedText = QStringLiteral("Pasted");
const QString kSentText = QStringLiteral("Paste sent");
} // namespace

struct PasteDispatcher::Procedure {
    PasteTarget target;
    std::optional<QString> text;
    std::function<bool()> prepare;
    std::function<void(const QString&)> completion;
    int polls = 0;
    int stableInARow = 0;
    std::optional<QString> expected;
    int reads = 0;
    std::unique_ptr<Platform::Timer> timer;
};

PasteDispatcher::PasteDispatcher(Platform::Accessibility& accessibility, Platform::Workspace& workspace,
                                 Platform::InputState& input, Platform::KeySender& keys,
                                 Platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_workspace(workspace)
    , m_input(input)
    , m_keys(keys)
    , m_clock(clock)
{
}

PasteDispatcher::~PasteDispatcher() = default;

void PasteDispatcher::paste(const std::optional<PasteTarget>& target, bool allowActivation,
    const std::optional<QString>& text, bool /*emoji*/, std::function<bool()> prepare,
    std::function<void(const QString&)> completion)
{
    if (m_busy) {
        completion(kBusyText);
        return;
    }
    if (!target || target->secure || !m_workspace.isRunning(target->pid)) {
        completion(kNoDestinationText);
        return;
    }
    if (!m_accessibility.isTrusted()) {
        completion(kNotTrustedText);
        return;
    }
    m_busy = true;
    qCDebug(lcPaste, "begin pid=%lld activation=%s", static_cast<long long>(target->pid),
        allowActivation ? "true" : "false");

    if (allowActivation) {
        m_workspace.activate(target->pid);
    } else if (target->focusFailure(m_accessibility, m_workspace)) {
        m_busy = false;
        completion(kChangedText);
        return;
    }

    m_procedure = std::make_unique<Procedure>();
    m_procedure->target = *target;
    m_procedure->text = text;
    m_procedure->prepare = std::move(prepare);
    m_procedure->completion = std::move(completion);
    // The first poll runs at once, but after the caller's stack unwinds, like every later one.
    m_procedure->timer = m_clock.singleShot(Platform::Duration::zero(), [this] { settlePoll(); });
}

void PasteDispatcher::schedule(void (PasteDispatcher::*step)())
{
    m_procedure->timer = m_clock.singleShot(kPollInterval, [this, step] { (this->*step)(); });
}

bool PasteDispatcher::inputIsIdle()
{
    return !m_input.isLeftButtonDown() && !m_input.isModifierHeld();
}

void PasteDispatcher::settlePoll()
{
    Procedure& p = *m_procedure;
    ++p.polls;
    const bool stable = inputIsIdle() && !p.target.focusFailure(m_accessibility, m_workspace);
    p.stableInARow = stable ? p.stableInARow + 1 : 0;
    if (p.stableInARow >= 2) {
        // Settled: one last look right before the write.
        if (inputIsIdle() && !p.target.focusFailure(m_accessibility, m_workspace))
            writeAndRecheck();
        else
            refuseBeforeWrite();
        return;
    }
    if (p.polls >= kSettlePolls) {
        schedule(&PasteDispatcher::refuseBeforeWrite);
        return;
    }
    schedule(&PasteDispatcher::settlePoll);
}

void PasteDispatcher::refuseBeforeWrite()
{
    const auto reason = m_procedure->target.focusFailure(m_accessibility, m_workspace);
    qCDebug(lcPaste, "reject phase=before-write reason=%s",
        qPrintable(reason.value_or(QStringLiteral("input-or-unstable-focus"))));
    finish(kChangedText);
}

void PasteDispatcher::writeAndRecheck()
{
    Procedure& p = *m_procedure;
    if (p.target.element && p.text && p.target.selection) {
        const auto value = m_accessibility.value(p.target.element);
        const auto& sel = *p.target.selection;
        if (value && sel.location >= 0 && sel.length >= 0 && sel.location + sel.length <= value->size())
            p.expected = QString(*value).replace(sel.location, sel.length, *p.text);
    }
    if (!p.prepare()) {
        finish(kPrepareFailedText);
        return;
    }
    qCDebug(lcPaste, "clipboard-written");
    if (p.target.focusFailure(m_accessibility, m_workspace) || !inputIsIdle()) {
        finish(kChangedAfterWriteText);
        return;
    }
    commandVRoute();
}

void PasteDispatcher::commandVRoute()
{
    if (!m_keys.postPaste()) {
        finish(kPressPasteText);
        return;
    }
    qCDebug(lcPaste, "key-events-posted");
    schedule(&PasteDispatcher::commandVPoll);
}

void PasteDispatcher::commandVPoll()
{
    Procedure& p = *m_procedure;
    ++p.reads;
    if (p.expected && p.target.element && m_accessibility.value(p.target.element) == p.expected) {
        qCDebug(lcPaste, "insertion-verified");
        finish(kPastedText);
        return;
    }
    if (p.reads >= kVerifyReads) {
        qCDebug(lcPaste, "insertion-unverified");
        finish(kSentText);
        return;
    }
    schedule(&PasteDispatcher::commandVPoll);
}

void PasteDispatcher::finish(const QString& text)
{
    // The procedure (and its pending timer) goes first, so the completion may start a new paste;
    // busy clears only after the completion returns.
    std::unique_ptr<Procedure> done = std::move(m_procedure);
    auto completion = std::move(done->completion);
    done.reset();
    completion(text);
    m_busy = false;
}
