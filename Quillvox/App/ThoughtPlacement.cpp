/*
 * Takes a dictation's text to where it belongs: the field that had the focus, the pasteboard, or
 * the history alone. captureStarted() and stopping() look up the field, thoughtSaved() ties it to
 * the thought's id, and thoughtReady() takes it out again and queues the completion that copies,
 * pastes and shows a receipt. Lookups and completions share one queue, run in order by runSteps(),
 * so they never overlap a paste under way. insert() is the separate path for a thought the user
 * places by hand; the model's set of auto-placing ids keeps it from placing a thought that is
 * already being placed.
 */
#include "Quillvox/App/ThoughtPlacement.h"

#include "Platform/Clock.h"
#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Services/Speech/SpeechLatencyTrace.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QLoggingCategory>
#include <QPointer>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kChooseTextField = QStringLiteral("Choose a text field. Thought kept.");
const QString kPlacedKept = QStringLiteral("Text placed. Thought kept in History.");
const QString kCouldNotFinish = QStringLiteral("Couldn’t finish. Open thoughts to retry.");

constexpr auto kFinishingDelay = std::chrono::milliseconds(700);
constexpr auto kManualPlacementDelay = std::chrono::milliseconds(150);

QString trimmed(const QString& text)
{
    return text.trimmed();
}

} // namespace

ThoughtPlacement::ThoughtPlacement(Environment environment, QObject* parent)
    : QObject(parent)
    , m_env(environment)
{
    // These are the two conditions runSteps() waits on. Without these signals a step held back by
    // a paste or a recording would stay queued until something else was enqueued.
    connect(&m_env.model, &AppModel::captureStateChanged, this, &ThoughtPlacement::runSteps);
    connect(&m_env.insertion, &TextInsertionService::clickInsertionInProgressChanged, this,
        &ThoughtPlacement::runSteps);
}

ThoughtPlacement::~ThoughtPlacement() = default;

bool ThoughtPlacement::isActive() const
{
    // With no known front process the answer is false, and insert() then places at once instead of
    // handing the focus back.
    const auto front = m_env.workspace.frontmostProcess();
    return front && *front == m_env.workspace.currentProcess();
}

void ThoughtPlacement::enqueue(Step step)
{
    m_steps.push_back(std::move(step));
    // With an empty queue and nothing to wait for, the step runs before this returns, so callers
    // must have their own state ready first.
    runSteps();
}

void ThoughtPlacement::runSteps()
{
    // Each step waits for the paste under way: a field read meanwhile would not hold its text yet
    // (the next dictation's paste would then find the field changed), and a second paste would be
    // refused. A completion also waits for the recording under way: its shortcut may be held
    // down, and a held shortcut holds the keyboard, so a paste chord would reach this program
    // instead of the field; nor is a receipt shown while recording, where it would count down
    // unseen. What comes after a step that waits, waits with it.
    while (!m_steps.empty() && !m_env.insertion.clickInsertionInProgress()
        && !(m_steps.front().completes && m_env.model.captureState().isActive())) {
        // The step leaves the queue before it runs, because it may enqueue another or cause a
        // signal that enters runSteps() again; left in place it would run twice. The conditions
        // are tested anew for each step, so one that starts a paste holds back those behind it.
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        step.run();
    }
}

void ThoughtPlacement::captureStarted()
{
    if (m_env.settings.pasteOnStop()) {
        // A new object for each recording: a late answer for an earlier one still lands in the old
        // object and cannot change this one.
        m_capturePasteTarget = std::make_shared<PasteTarget>();
        readPasteTarget(m_capturePasteTarget, false);
    } else {
        m_capturePasteTarget.reset();
    }
}

void ThoughtPlacement::stopping()
{
    if (m_env.settings.pasteOnStop()) {
        // The field focused at the stop wins; the one from the start stays when none is. It is
        // looked for while the recording is saved, not before.
        if (!m_capturePasteTarget)
            m_capturePasteTarget = std::make_shared<PasteTarget>();
        readPasteTarget(m_capturePasteTarget, true);
    } else {
        m_capturePasteTarget.reset();
    }
}

void ThoughtPlacement::forgetCaptureTarget()
{
    m_capturePasteTarget.reset();
}

void ThoughtPlacement::readPasteTarget(const std::shared_ptr<PasteTarget>& into, bool atStop)
{
    // Counted before the step is queued, so thoughtSaved() and thoughtReady() see a lookup as
    // pending even while it waits its turn. With the start and stop lookups both open the count is
    // 2, and whenRead runs only when the second answer brings it to 0.
    ++into->reading;
    auto found = [into, atStop](std::optional<TextInsertionService::Target> target) {
        if (atStop) {
            // An empty answer at the stop is ignored, so it does not wipe out a field found at the
            // stop; the one from the start is kept apart in atStart.
            if (target)
                into->atStop = std::move(target);
        } else {
            into->atStart = std::move(target);
        }
        // The callback is taken out before it is called, so it runs once. It also holds a
        // reference to this same object, and taking it out breaks that cycle so both can be freed.
        if (--into->reading == 0 && into->whenRead)
            std::exchange(into->whenRead, nullptr)();
    };
    QPointer<ThoughtPlacement> self(this);
    auto look = [self, found = std::move(found)] {
        if (self)
            self->m_env.insertion.captureTargetAsync(found);
    };
    // Marked as not completing, so it waits for a paste but not for the recording: the field at
    // the start has to be read while the recording is on.
    enqueue(Step { false, std::move(look) });
}

void ThoughtPlacement::cancelFinishingTask()
{
    m_finishingTask.reset();
}

void ThoughtPlacement::setAutoPlacing(const QUuid& id, bool placing)
{
    QSet<QUuid> ids = m_env.model.autoPlacingThoughtIDs();
    if (placing)
        ids.insert(id);
    else
        ids.remove(id);
    m_env.model.setAutoPlacingThoughtIDs(ids);
}

void ThoughtPlacement::thoughtSaved(const Thought& thought)
{
    cancelFinishingTask();
    QPointer<ThoughtPlacement> self(this);
    const QUuid id = thought.id;
    // The finishing sign appears only when transcription is slow. Text that is ready after 400 ms
    // cancels this timer in thoughtReady(), and a new recording started in the meantime also keeps
    // the sign away.
    m_finishingTask = m_env.clock.singleShot(kFinishingDelay, [self, id] {
        if (!self)
            return;
        if (self->m_env.model.pendingTranscriptionIDs().contains(id)
            && !self->m_env.model.captureState().is(CaptureState::Case::recording))
            self->m_env.model.setFinishing(true);
    });
    // Remembers the pasteboard's change count at the stop; completeThought() compares it to see
    // whether anything was written since.
    if (m_env.settings.copyOnStop())
        m_clipboardAtStop.insert(id, m_env.pasteboard.changeCount());
    // A lookup that is still open counts as a possible field. If there is none and none is being
    // looked for, no entry is made, and thoughtReady() goes on without a target.
    if (m_capturePasteTarget && (m_capturePasteTarget->reading > 0 || m_capturePasteTarget->target())) {
        m_pasteTargets.insert(id, m_capturePasteTarget);
        setAutoPlacing(id, true);
    }
    // The entry in m_pasteTargets keeps the object alive from here on; letting go of it stops the
    // next recording from inheriting this field.
    m_capturePasteTarget.reset();
}

void ThoughtPlacement::thoughtDiscarded(const QUuid& id)
{
    m_pasteTargets.remove(id);
    m_clipboardAtStop.remove(id);
    cancelFinishingTask();
    m_env.model.setFinishing(false);
}

void ThoughtPlacement::thoughtReady(const Thought& thought)
{
    cancelFinishingTask();
    m_env.model.setFinishing(false);
    const QString text = trimmed(thought.transcript);

    // Nothing was said: nothing to report.
    if (text.isEmpty() && thought.errorMessage
        && thought.errorMessage->contains(QStringLiteral("no speech"), Qt::CaseInsensitive)) {
        // Leaving early skips completeThought(), so the entries and the auto-placing mark made in
        // thoughtSaved() are cleared here.
        m_pasteTargets.remove(thought.id);
        m_clipboardAtStop.remove(thought.id);
        setAutoPlacing(thought.id, false);
        m_env.model.clearReceipt();
        return;
    }

    // Both entries are taken out, not just read, so a second call for the same thought finds
    // neither a field nor a stamp and cannot paste or copy again.
    const std::shared_ptr<PasteTarget> pending = m_pasteTargets.take(thought.id);
    const std::optional<qint64> stamp = m_clipboardAtStop.contains(thought.id)
        ? std::optional(m_clipboardAtStop.take(thought.id))
        : std::nullopt;
    if (pending && pending->reading > 0) {
        // The field is still being looked for (the text came within moments of the stop).
        QPointer<ThoughtPlacement> self(this);
        // The last open lookup calls this. The stamp was taken out of the map above and travels
        // along in the capture, as it could not be found there later.
        pending->whenRead = [self, thought, pending, stamp] {
            // A field found at the stop was found after the text was ready: it is where the
            // focus is now, and needs no second look.
            if (self)
                self->finishThought(thought, pending->target(), stamp, pending->atStop.has_value());
        };
        return;
    }
    finishThought(thought, pending ? pending->target() : std::nullopt, stamp, false);
}

void ThoughtPlacement::finishThought(const Thought& thought,
    const std::optional<TextInsertionService::Target>& target, const std::optional<qint64>& stamp,
    bool justRead)
{
    QPointer<ThoughtPlacement> self(this);
    auto complete = [self, thought, target, stamp, justRead] {
        if (self)
            self->completeThought(thought, target, stamp, justRead);
    };
    // Marked as completing, so it also waits for a recording to end. The thought, target and stamp
    // are captured by value because the caller's references may be gone when the step runs.
    enqueue(Step { true, std::move(complete) });
}

void ThoughtPlacement::completeThought(const Thought& thought,
    const std::optional<TextInsertionService::Target>& target, const std::optional<qint64>& stamp,
    bool justRead)
{
    const QString text = trimmed(thought.transcript);
    const bool ready = thought.state == ThoughtState::ready;

    // Copy on stop, unless someone wrote the pasteboard since the stop: their copy wins.
    bool copied = false;
    // With a count of 41 at the stop, 41 now means nobody has written since and the text is
    // copied; 42 means someone has, and it is left alone. Emptiness is judged on the trimmed text,
    // but the transcript is copied untrimmed.
    if (ready && stamp && m_env.pasteboard.changeCount() == *stamp && !text.isEmpty()) {
        m_env.pasteboard.clearContents();
        Platform::PasteboardItem item;
        item.representations.emplace_back(
            QString::fromLatin1(TextInsertionService::kPlainTextType), thought.transcript.toUtf8());
        copied = m_env.pasteboard.writeItems({ item });
    }

    if (!target) {
        // Looked for, and no field found.
        setAutoPlacing(thought.id, false);
        if (ready)
            m_env.model.showReceipt(
                copied ? QStringLiteral("Copied") : QStringLiteral("Saved"), false, std::nullopt, false);
        else
            m_env.model.showReceipt(kCouldNotFinish, true, std::nullopt, false);
        return;
    }
    // A field was found but the transcription failed, so nothing is pasted: the latency trace is
    // closed as unsuccessful and the thought is released for placing by hand.
    if (!ready) {
        m_env.latency.finish(thought.id, false);
        setAutoPlacing(thought.id, false);
        m_env.model.showReceipt(kCouldNotFinish, true, std::nullopt, false);
        return;
    }
    placeAutomatically(thought, *target, justRead);
}

void ThoughtPlacement::placeAutomatically(
    const Thought& thought, const TextInsertionService::Target& target, bool justRead)
{
    m_env.latency.mark(SpeechLatencyTrace::Stage::placementRequested, thought.id);
    QPointer<ThoughtPlacement> self(this);
    const QUuid id = thought.id;
    auto placed = [self, id](const InsertionOutcome& outcome) {
        if (!self)
            return;
        self->m_env.latency.finish(id, outcome.kind == InsertionOutcome::Kind::pasted);
        switch (outcome.kind) {
        case InsertionOutcome::Kind::pasted:
            // The text is where it belongs; a failure to mark it used changes nothing for the user.
            self->m_env.store.markUsed(id);
            self->m_env.model.showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
            break;
        case InsertionOutcome::Kind::sent:
            self->m_env.model.showReceipt(QStringLiteral("Paste sent"), false, std::nullopt, false);
            break;
        // Text that only reached the pasteboard and text that was not placed at all are reported
        // alike; the reason alone decides whether the receipt points to the Accessibility
        // permission.
        case InsertionOutcome::Kind::copied:
        case InsertionOutcome::Kind::notPlaced:
            if (outcome.reason == QStringLiteral("permission"))
                self->m_env.model.showReceipt(
                    QStringLiteral("Enable Accessibility to paste"), true, id, true);
            else
                self->m_env.model.showReceipt(QStringLiteral("Saved — couldn’t paste"), true, id, true);
            break;
        }
        // Released on every outcome; otherwise performInsertion() would go on turning this thought
        // away.
        self->setAutoPlacing(id, false);
    };
    // A field read only after the text was ready is used as it is; one read earlier goes through
    // insertFromRecording(), as the focus may have moved since.
    if (justRead)
        m_env.insertion.insertInto(thought.transcript, target, std::move(placed));
    else
        m_env.insertion.insertFromRecording(thought.transcript, target, std::move(placed));
}

void ThoughtPlacement::insert(const Thought& thought)
{
    const std::optional<qint64> lastExternal = lastExternalApplication();
    const QString destination = lastExternal ? m_env.workspace.programIdentifier(*lastExternal) : QString();
    qCDebug(lcApp).noquote() << QStringLiteral("Quillvox placement requested; active=%1 destination=%2")
                                    .arg(isActive() ? 1 : 0)
                                    .arg(destination.isEmpty() ? QStringLiteral("none") : destination);
    if (trimmed(thought.transcript).isEmpty())
        return;
    // From here each way out has to end the interaction: the wrong program in front, a thought
    // already being placed, or the insertion's answer. The empty transcript returns before it
    // begins.
    m_env.store.beginOutboxInteraction(thought.id);
    if (isActive() && lastExternal) {
        // Give the focus back to the program the user came from, then place once it is in front.
        m_env.playback.stop();
        const qint64 destinationPid = *lastExternal;
        m_env.workspace.activate(destinationPid);
        QPointer<ThoughtPlacement> self(this);
        // Timers that have fired are removed only here, when the next one is added. It is a list,
        // so a second thought placed within the 150 ms does not cancel the first.
        std::erase_if(m_insertionDelays, [](const auto& timer) { return !timer->isActive(); });
        m_insertionDelays.push_back(
            m_env.clock.singleShot(kManualPlacementDelay, [self, thought, destinationPid] {
                if (!self)
                    return;
                // Activation is a request that may fail or be overtaken by the user, so the front
                // program is checked after the delay; if it is another one, nothing is pasted and
                // the user is asked to choose a field.
                if (self->m_env.workspace.frontmostProcess() == destinationPid) {
                    self->performInsertion(thought);
                } else {
                    self->m_env.store.endOutboxInteraction(thought.id);
                    self->m_env.model.setTransientMessage(kChooseTextField);
                }
            }));
        return;
    }
    performInsertion(thought);
}

void ThoughtPlacement::performInsertion(const Thought& thought)
{
    const QUuid id = thought.id;
    // A second request for the same thought, by hand or while its automatic paste is pending, ends
    // here, so the text is not pasted twice.
    if (m_env.model.autoPlacingThoughtIDs().contains(id)) {
        m_env.store.endOutboxInteraction(id);
        return;
    }
    setAutoPlacing(id, true);
    QPointer<ThoughtPlacement> self(this);
    const QString text = thought.transcript;
    m_env.insertion.insertFromClick(text, [self, id, text](const InsertionOutcome& outcome) {
        if (!self)
            return;
        qCDebug(lcApp).noquote() << "Quillvox placement result:" << InsertionOutcome::toString(outcome.kind);
        self->m_env.model.setTransientMessage(outcome.message);
        if (outcome.kind == InsertionOutcome::Kind::pasted) {
            bool markFailed = false;
            // The thought may have been edited or removed while the paste ran, so it is looked up
            // again and marked used only if it still holds the text that was placed. markUsed()
            // returns a value when it fails, and that message then replaces the outcome's own;
            // otherwise a check mark flashes.
            for (const Thought& stored : self->m_env.store.thoughts()) {
                if (stored.id == id) {
                    if (stored.transcript == text)
                        markFailed = self->m_env.store.markUsed(id).has_value();
                    break;
                }
            }
            if (markFailed)
                self->m_env.model.setTransientMessage(kPlacedKept);
            else
                self->m_env.model.flash(QStringLiteral("checkmark"));
        }
        self->setAutoPlacing(id, false);
        self->m_env.store.endOutboxInteraction(id);
    });
}

} // namespace Quillvox
