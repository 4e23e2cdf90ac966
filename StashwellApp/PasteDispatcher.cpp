#include "StashwellApp/PasteDispatcher.h"

#include "Platform/InputState.h"
#include "Platform/KeySender.h"
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcPaste, "dev.larkwen.stashwell.paste", QtInfoMsg)

using namespace std::chrono_literals;

namespace {
constexpr auto kPollInterval = 25ms;
constexpr int kSettlePolls = 20;
constexpr int kVerifyReads = 12;
// Looks at the field after the write when the program leaves a read unanswered.
constexpr int kRecheckLooks = 3;

const QString kBusyText = QStringLiteral("A paste is finishing. Please select your item again.");
const QString kNoDestinationText = QStringLiteral("Choose a destination, then try again. Your clip is kept.");
const QString kNotTrustedText
    = QStringLiteral("Enable Accessibility for automatic paste. Copy is still available.");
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
    int rechecks = 0;
    std::unique_ptr<Platform::Timer> timer;
};

PasteDispatcher::PasteDispatcher(Platform::Accessibility& accessibility, Platform::Workspace& workspace,
    Platform::InputState& input, Platform::KeySender& keys, Platform::Clock& clock, QObject* parent)
    : QObject(parent)
    , m_accessibility(accessibility)
    , m_workspace(workspace)
    , m_input(input)
    , m_keys(keys)
    , m_clock(clock)
{
}

PasteDispatcher::~PasteDispatcher() = default;

void PasteDispatcher::setQueue(std::shared_ptr<Platform::SerialQueue> queue)
{
    m_queue = std::move(queue);
}

void PasteDispatcher::ask(std::function<Answers(Platform::Accessibility&, PasteTarget&)> question,
    std::function<void(const Answers&)> then)
{
    Procedure& p = *m_procedure;
    if (!m_queue) {
        then(question(m_accessibility, p.target));
        return;
    }
    // The program's answers may take a while (a big window): they are asked on the
    // accessibility queue, and the step goes on when they come, unless the paste ended meanwhile.
    const quint64 serial = m_serial;
    QPointer<PasteDispatcher> self(this);
    Platform::Accessibility& accessibility = m_accessibility;
    m_queue->post([self, serial, &accessibility, target = p.target, question = std::move(question),
                      then = std::move(then)]() mutable {
        const Answers answers = question(accessibility, target);
        Platform::postToMain([self, serial, target = std::move(target), answers, then = std::move(then)] {
            if (!self || !self->m_procedure || self->m_serial != serial)
                return;
            // What the program told about its focus (a target known only by its program) joins.
            self->m_procedure->target = target;
            then(answers);
        });
    });
}

void PasteDispatcher::checkFocus(std::function<void(std::optional<QString>)> then)
{
    if (auto failure = m_procedure->target.programFailure(m_workspace)) {
        then(failure);
        return;
    }
    ask(
        [](Platform::Accessibility& accessibility, PasteTarget& target) {
            Answers answers;
            // A program that had not told its focus yet tells it now that it is in front again:
            // its field then is the destination.
            if (!target.focusKnown)
                target.readFocus(accessibility);
            answers.failure = target.fieldFailure(accessibility);
            return answers;
        },
        [then = std::move(then)](const Answers& answers) { then(answers.failure); });
}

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
    m_busy = true;
    ++m_serial;
    m_procedure = std::make_unique<Procedure>();
    m_procedure->target = *target;
    m_procedure->text = text;
    m_procedure->prepare = std::move(prepare);
    m_procedure->completion = std::move(completion);

    // Trust, and a target known only by its program, are asked first.
    ask(
        [](Platform::Accessibility& accessibility, PasteTarget& target) {
            Answers answers;
            answers.trusted = accessibility.isTrusted();
            if (answers.trusted && !target.focusKnown)
                target.readFocus(accessibility);
            return answers;
        },
        [this, allowActivation](const Answers& answers) {
            if (!answers.trusted) {
                finish(kNotTrustedText);
                return;
            }
            const PasteTarget& target = m_procedure->target;
            if (target.secure) {
                finish(kNoDestinationText);
                return;
            }
            qCDebug(lcPaste, "begin pid=%lld activation=%s", static_cast<long long>(target.pid),
                allowActivation ? "true" : "false");
            if (allowActivation) {
                m_workspace.activate(target.pid);
                startSettling();
                return;
            }
            checkFocus([this](std::optional<QString> failure) {
                if (failure)
                    finish(kChangedText);
                else
                    startSettling();
            });
        });
}

void PasteDispatcher::startSettling()
{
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
    ++m_procedure->polls;
    checkFocus([this](std::optional<QString> failure) {
        Procedure& p = *m_procedure;
        const bool stable = inputIsIdle() && !failure;
        p.stableInARow = stable ? p.stableInARow + 1 : 0;
        if (p.stableInARow >= 2) {
            // Settled: one last look right before the write. A look that catches the program
            // between two states (GTK names no window for a moment as it takes the keys back)
            // sends the paste back to settling while its time lasts.
            checkFocus([this](std::optional<QString> last) {
                Procedure& settled = *m_procedure;
                if (inputIsIdle() && !last) {
                    writeAndRecheck();
                } else if (settled.polls >= kSettlePolls) {
                    refuseBeforeWrite(last);
                } else {
                    settled.stableInARow = 0;
                    schedule(&PasteDispatcher::settlePoll);
                }
            });
            return;
        }
        if (p.polls >= kSettlePolls) {
            p.timer = m_clock.singleShot(kPollInterval, [this, failure] { refuseBeforeWrite(failure); });
            return;
        }
        schedule(&PasteDispatcher::settlePoll);
    });
}

void PasteDispatcher::refuseBeforeWrite(std::optional<QString> reason)
{
    qCDebug(lcPaste, "reject phase=before-write reason=%s",
        qPrintable(reason.value_or(QStringLiteral("input-or-unstable-focus"))));
    finish(kChangedText);
}

void PasteDispatcher::writeAndRecheck()
{
    // What the field holds now, so that the paste can be seen to have landed.
    const std::optional<QString> text = m_procedure->text;
    ask(
        [text](Platform::Accessibility& accessibility, PasteTarget& target) {
            Answers answers;
            if (target.element && text && target.selection) {
                const auto value = accessibility.value(target.element);
                const auto& sel = *target.selection;
                if (value && sel.location >= 0 && sel.length >= 0
                    && sel.location + sel.length <= value->size())
                    answers.value = QString(*value).replace(sel.location, sel.length, *text);
            }
            return answers;
        },
        [this](const Answers& answers) {
            Procedure& p = *m_procedure;
            p.expected = answers.value;
            if (!p.prepare()) {
                finish(kPrepareFailedText);
                return;
            }
            qCDebug(lcPaste, "clipboard-written");
            if (p.target.programFailure(m_workspace) || !inputIsIdle()) {
                finish(kChangedAfterWriteText);
                return;
            }
            recheckAfterWrite();
        });
}

void PasteDispatcher::recheckAfterWrite()
{
    checkFocus([this](std::optional<QString> failure) {
        if (!failure && inputIsIdle()) {
            commandVRoute();
            return;
        }
        // A busy program may let a read of its field or caret go unanswered: that says nothing
        // changed, so it is asked again a few times; anything it did say is final.
        const bool unanswered = failure == QLatin1String("window-unavailable")
            || failure == QLatin1String("editor-unavailable")
            || failure == QLatin1String("selection-unavailable");
        if (unanswered && inputIsIdle() && ++m_procedure->rechecks < kRecheckLooks) {
            schedule(&PasteDispatcher::recheckAfterWrite);
            return;
        }
        qCDebug(lcPaste, "reject phase=after-write reason=%s",
            qPrintable(failure.value_or(QStringLiteral("input"))));
        finish(kChangedAfterWriteText);
    });
}

void PasteDispatcher::readValue(std::function<void(std::optional<QString>)> then)
{
    ask(
        [](Platform::Accessibility& accessibility, PasteTarget& target) {
            Answers answers;
            if (target.element)
                answers.value = accessibility.value(target.element);
            return answers;
        },
        [then = std::move(then)](const Answers& answers) { then(answers.value); });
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
    ++m_procedure->reads;
    if (!m_procedure->expected || !m_procedure->target.element) {
        verifyCommandV(std::nullopt);
        return;
    }
    readValue([this](std::optional<QString> value) { verifyCommandV(value); });
}

void PasteDispatcher::verifyCommandV(const std::optional<QString>& value)
{
    Procedure& p = *m_procedure;
    if (p.expected && p.target.element && value == p.expected) {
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
