#include "Quillvox/App/AppCoordinator.h"

#include "Platform/Clock.h"
#include "Platform/Pasteboard.h"
#include "Platform/Workspace.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"
#include "Quillvox/Services/Recording/RecordingCoordinator.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Services/Sound/RecordingAudioFeedback.h"
#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"
#include "Quillvox/Services/Speech/SpeechLatencyTrace.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QPushButton>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kMicrophoneRequired = QStringLiteral("Microphone access is required");
const QString kSpeechRequired = QStringLiteral("Speech Recognition access is required");
const QString kChooseTextField = QStringLiteral("Choose a text field. Thought kept.");
const QString kPlacedKept = QStringLiteral("Text placed. Thought kept in History.");
const QString kCouldNotFinish = QStringLiteral("Couldn’t finish. Open thoughts to retry.");

constexpr auto kFinishingDelay = std::chrono::milliseconds(700);
constexpr auto kManualPlacementDelay = std::chrono::milliseconds(150);

QString trimmed(const QString& text) { return text.trimmed(); }

} // namespace

QLocale AppCoordinator::dictationLocale(const QLocale& userLocale)
{
    // A desktop in a language without a model dictates in English rather than refusing every
    // dictation; only a language asked for by name is refused.
    if (!LocalSpeechLanguage::validate(userLocale))
        return userLocale;
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void AppCoordinator::toggleRecording()
{
    if (m_model->captureState().is(CaptureState::Case::recording)) {
        stopRecording();
        return;
    }
    if (recording().isPreparing() || m_pendingRecordingStart) {
        stopRecording();
        return;
    }
    if (m_settings->isPaused())
        return;
    m_startupTrace->begin();
    m_startupTrace->mark(QStringLiteral("requested"));
    beginRecordingStart();
}

void AppCoordinator::beginRecordingStart()
{
    const Platform::CancellationToken task;
    m_pendingRecordingStart = task;
    QPointer<AppCoordinator> self(this);
    ensureRecordingPermissions([self, task](bool granted) {
        if (!self || task.isCancelled())
            return;
        if (!granted) {
            self->m_pendingRecordingStart.reset();
            return;
        }
        self->m_playback->stop();
        self->m_model->setLiveTranscript(QString());
        self->m_model->setElapsed(0);
        self->m_model->setCaptureState(CaptureState::arming());
        // The pill opens before the microphone runs.
        if (OverlayCoordinator* overlays = self->overlays())
            overlays->show();
        if (task.isCancelled())
            return;
        self->m_pendingRecordingStart.reset();
        self->recording().start(dictationLocale());
    });
}

void AppCoordinator::ensureRecordingPermissions(std::function<void(bool)> done)
{
    m_permissions->refresh();
    QPointer<AppCoordinator> self(this);
    auto speech = [self, done] {
        if (!self)
            return;
        if (self->m_permissions->speechStatus() == PermissionCoordinator::SpeechStatus::authorized) {
            done(true);
            return;
        }
        self->m_permissions->requestSpeech([self, done](bool granted) {
            if (!self)
                return;
            if (!granted) {
                self->m_model->setTransientMessage(kSpeechRequired);
                self->m_permissions->openPrivacySettings(QStringLiteral("Privacy"));
            }
            done(granted);
        });
    };
    if (m_permissions->microphoneStatus() == PermissionCoordinator::MicrophoneStatus::authorized) {
        speech();
        return;
    }
    m_permissions->requestMicrophone([self, done, speech](bool granted) {
        if (!self)
            return;
        if (!granted) {
            self->m_model->setTransientMessage(kMicrophoneRequired);
            self->m_permissions->openPrivacySettings(QStringLiteral("Privacy"));
            done(false);
            return;
        }
        speech();
    });
}

void AppCoordinator::beginHeldRecording()
{
    if (m_model->captureState().is(CaptureState::Case::recording) || recording().isPreparing()
        || m_pendingRecordingStart || m_settings->isPaused())
        return;
    m_holdOwnsRecording = true;
    toggleRecording();
}

void AppCoordinator::heldRecordingReleased()
{
    if (!m_holdOwnsRecording)
        return;
    m_holdOwnsRecording = false;
    stopRecording();
}

void AppCoordinator::stopRecording()
{
    m_holdOwnsRecording = false;
    if (m_pendingRecordingStart) {
        m_pendingRecordingStart->cancel();
        m_pendingRecordingStart.reset();
    }
    if (m_model->captureState().is(CaptureState::Case::arming))
        m_model->setCaptureState(CaptureState::idle());
    if (m_settings->pasteOnStop()) {
        // The field focused at the stop wins; the one from the start stays when none is. It is
        // looked for while the recording is saved, not before.
        if (!m_capturePasteTarget)
            m_capturePasteTarget = std::make_shared<PasteTarget>();
        readPasteTarget(m_capturePasteTarget, true);
    } else {
        m_capturePasteTarget.reset();
    }
    recording().stop();
}

void AppCoordinator::discardCurrentRecording()
{
    m_holdOwnsRecording = false;
    if (m_pendingRecordingStart) {
        m_pendingRecordingStart->cancel();
        m_pendingRecordingStart.reset();
    }
    m_capturePasteTarget.reset();
    recording().discardActiveRecording();
}

void AppCoordinator::cancelRecordingWithEscape()
{
    m_holdOwnsRecording = false;
    if (recording().isPreparing() || m_pendingRecordingStart) {
        stopRecording();
        return;
    }
    if (!m_model->captureState().is(CaptureState::Case::recording) || m_cancellationPromptOpen)
        return;
    if (m_model->elapsed() < kDiscardPromptAfter) {
        discardCurrentRecording();
        return;
    }
    askToDiscard();
}

void AppCoordinator::askToDiscard()
{
    m_cancellationPromptOpen = true;
    // Not a nested event loop: the recording, its timers and the shortcut keep running while the
    // question is open.
    auto* prompt = new QMessageBox(QMessageBox::Question, QStringLiteral("Quillvox"),
        QStringLiteral("Discard this recording?"));
    prompt->setInformativeText(QStringLiteral("Recording continues until you decide."));
    QPushButton* keep = prompt->addButton(QStringLiteral("Keep recording"), QMessageBox::RejectRole);
    QPushButton* discard = prompt->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    prompt->setDefaultButton(keep);
    prompt->setEscapeButton(keep);
    prompt->setWindowModality(Qt::ApplicationModal);
    prompt->setWindowFlag(Qt::WindowStaysOnTopHint);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    m_discardPrompt = prompt;
    QPointer<AppCoordinator> self(this);
    // The question is about this recording only: once it ends (the shortcut, the menu, a sleep)
    // the prompt closes, and an answer that still comes never reaches a later recording.
    const quint64 askedAbout = m_captureSerial;
    connect(prompt, &QMessageBox::finished, this, [self, prompt, discard, askedAbout] {
        if (!self)
            return;
        self->m_cancellationPromptOpen = false;
        if (self->m_discardPrompt == prompt)
            self->m_discardPrompt.clear();
        if (prompt->clickedButton() == discard && askedAbout == self->m_captureSerial
            && self->m_model->captureState().is(CaptureState::Case::recording))
            self->discardCurrentRecording();
    });
    prompt->open();
}

// --- the recording coordinator's callbacks ---

void AppCoordinator::captureStarted()
{
    ++m_captureSerial;
    m_model->clearReceipt();
    m_audioFeedback->started(m_settings->muteWhileRecording(), m_settings->sound() != HoldSound::off);
    if (m_settings->pasteOnStop()) {
        m_capturePasteTarget = std::make_shared<PasteTarget>();
        readPasteTarget(m_capturePasteTarget, false);
    } else {
        m_capturePasteTarget.reset();
    }
    // The recorder takes its recording frame as soon as audio runs.
    if (OverlayCoordinator* overlays = this->overlays())
        overlays->positionPanels(false);
}

void AppCoordinator::readPasteTarget(const std::shared_ptr<PasteTarget>& into, bool atStop)
{
    ++into->reading;
    m_insertion->captureTargetAsync([into, atStop](std::optional<TextInsertionService::Target> found) {
        if (atStop) {
            if (found)
                into->atStop = std::move(found);
        } else {
            into->atStart = std::move(found);
        }
        if (--into->reading == 0 && into->whenRead)
            std::exchange(into->whenRead, nullptr)();
    });
}

void AppCoordinator::captureStopped()
{
    ++m_captureSerial;
    closeDiscardPrompt();
    m_audioFeedback->stopped(m_settings->sound() != HoldSound::off);
}

void AppCoordinator::closeDiscardPrompt()
{
    if (QPointer<QMessageBox> prompt = std::exchange(m_discardPrompt, nullptr)) {
        m_cancellationPromptOpen = false;
        // Closed without an answer: its finished handler sees no clicked button.
        prompt->disconnect(this);
        prompt->close();
    }
}

void AppCoordinator::cancelFinishingTask() { m_finishingTask.reset(); }

void AppCoordinator::setAutoPlacing(const QUuid& id, bool placing)
{
    QSet<QUuid> ids = m_model->autoPlacingThoughtIDs();
    if (placing)
        ids.insert(id);
    else
        ids.remove(id);
    m_model->setAutoPlacingThoughtIDs(ids);
}

void AppCoordinator::thoughtSaved(const Thought& thought)
{
    cancelFinishingTask();
    QPointer<AppCoordinator> self(this);
    const QUuid id = thought.id;
    m_finishingTask = m_services.clock.singleShot(kFinishingDelay, [self, id] {
        if (!self)
            return;
        if (self->m_model->pendingTranscriptionIDs().contains(id)
            && !self->m_model->captureState().is(CaptureState::Case::recording))
            self->m_model->setFinishing(true);
    });
    if (m_settings->copyOnStop())
        m_clipboardAtStop.insert(id, m_services.pasteboard.changeCount());
    if (m_capturePasteTarget && (m_capturePasteTarget->reading > 0 || m_capturePasteTarget->target())) {
        m_pasteTargets.insert(id, m_capturePasteTarget);
        setAutoPlacing(id, true);
    }
    m_capturePasteTarget.reset();
}

void AppCoordinator::thoughtDiscarded(const QUuid& id)
{
    m_pasteTargets.remove(id);
    m_clipboardAtStop.remove(id);
    cancelFinishingTask();
    m_model->setFinishing(false);
}

void AppCoordinator::thoughtReady(const Thought& thought)
{
    cancelFinishingTask();
    m_model->setFinishing(false);
    const QString text = trimmed(thought.transcript);

    // Nothing was said: nothing to report.
    if (text.isEmpty() && thought.errorMessage
        && thought.errorMessage->contains(QStringLiteral("no speech"), Qt::CaseInsensitive)) {
        m_pasteTargets.remove(thought.id);
        m_clipboardAtStop.remove(thought.id);
        setAutoPlacing(thought.id, false);
        m_model->clearReceipt();
        return;
    }

    const std::shared_ptr<PasteTarget> pending = m_pasteTargets.take(thought.id);
    const std::optional<qint64> stamp = m_clipboardAtStop.contains(thought.id)
        ? std::optional(m_clipboardAtStop.take(thought.id))
        : std::nullopt;
    if (pending && pending->reading > 0) {
        // The field is still being looked for (the text came within moments of the stop).
        QPointer<AppCoordinator> self(this);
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

void AppCoordinator::finishThought(const Thought& thought,
    const std::optional<TextInsertionService::Target>& target, const std::optional<qint64>& stamp, bool justRead)
{
    const QString text = trimmed(thought.transcript);
    const bool ready = thought.state == ThoughtState::ready;

    // Copy on stop, unless someone wrote the pasteboard since the stop: their copy wins.
    bool copied = false;
    if (ready && stamp && m_services.pasteboard.changeCount() == *stamp && !text.isEmpty()) {
        m_services.pasteboard.clearContents();
        Platform::PasteboardItem item;
        item.representations.emplace_back(
            QString::fromLatin1(TextInsertionService::kPlainTextType), thought.transcript.toUtf8());
        copied = m_services.pasteboard.writeItems({ item });
    }

    if (!target) {
        // Looked for, and no field found.
        setAutoPlacing(thought.id, false);
        if (ready)
            m_model->showReceipt(copied ? QStringLiteral("Copied") : QStringLiteral("Saved"), false, std::nullopt, false);
        else
            m_model->showReceipt(kCouldNotFinish, true, std::nullopt, false);
        return;
    }
    if (!ready) {
        m_latency->finish(thought.id, false);
        setAutoPlacing(thought.id, false);
        m_model->showReceipt(kCouldNotFinish, true, std::nullopt, false);
        return;
    }
    placeAutomatically(thought, *target, justRead);
}

void AppCoordinator::placeAutomatically(
    const Thought& thought, const TextInsertionService::Target& target, bool justRead)
{
    m_latency->mark(SpeechLatencyTrace::Stage::placementRequested, thought.id);
    QPointer<AppCoordinator> self(this);
    const QUuid id = thought.id;
    auto placed = [self, id](const InsertionOutcome& outcome) {
        if (!self)
            return;
        self->m_latency->finish(id, outcome.kind == InsertionOutcome::Kind::pasted);
        switch (outcome.kind) {
        case InsertionOutcome::Kind::pasted:
            // The text is where it belongs; a failure to mark it used changes nothing for the user.
            self->m_store->markUsed(id);
            self->m_model->showReceipt(QStringLiteral("Pasted"), false, std::nullopt, false);
            break;
        case InsertionOutcome::Kind::sent:
            self->m_model->showReceipt(QStringLiteral("Paste sent"), false, std::nullopt, false);
            break;
        case InsertionOutcome::Kind::copied:
        case InsertionOutcome::Kind::notPlaced:
            if (outcome.reason == QStringLiteral("permission"))
                self->m_model->showReceipt(QStringLiteral("Enable Accessibility to paste"), true, id, true);
            else
                self->m_model->showReceipt(QStringLiteral("Saved — couldn’t paste"), true, id, true);
            break;
        }
        self->setAutoPlacing(id, false);
    };
    if (justRead)
        m_insertion->insertInto(thought.transcript, target, std::move(placed));
    else
        m_insertion->insertFromRecording(thought.transcript, target, std::move(placed));
}

// --- manual placement ---

void AppCoordinator::insert(const Thought& thought)
{
    const QString destination = m_lastExternalApplication
        ? m_services.workspace.programIdentifier(*m_lastExternalApplication)
        : QString();
    qCDebug(lcApp).noquote() << QStringLiteral("Quillvox placement requested; active=%1 destination=%2")
                                    .arg(isActive() ? 1 : 0)
                                    .arg(destination.isEmpty() ? QStringLiteral("none") : destination);
    if (trimmed(thought.transcript).isEmpty())
        return;
    m_store->beginOutboxInteraction(thought.id);
    if (isActive() && m_lastExternalApplication) {
        // Give the focus back to the program the user came from, then place once it is in front.
        m_playback->stop();
        const qint64 destinationPid = *m_lastExternalApplication;
        m_services.workspace.activate(destinationPid);
        QPointer<AppCoordinator> self(this);
        std::erase_if(m_insertionDelays, [](const auto& timer) { return !timer->isActive(); });
        m_insertionDelays.push_back(m_services.clock.singleShot(kManualPlacementDelay, [self, thought, destinationPid] {
            if (!self)
                return;
            if (self->m_services.workspace.frontmostProcess() == destinationPid) {
                self->performInsertion(thought);
            } else {
                self->m_store->endOutboxInteraction(thought.id);
                self->m_model->setTransientMessage(kChooseTextField);
            }
        }));
        return;
    }
    performInsertion(thought);
}

void AppCoordinator::performInsertion(const Thought& thought)
{
    const QUuid id = thought.id;
    if (m_model->autoPlacingThoughtIDs().contains(id)) {
        m_store->endOutboxInteraction(id);
        return;
    }
    setAutoPlacing(id, true);
    QPointer<AppCoordinator> self(this);
    const QString text = thought.transcript;
    m_insertion->insertFromClick(text, [self, id, text](const InsertionOutcome& outcome) {
        if (!self)
            return;
        qCDebug(lcApp).noquote() << "Quillvox placement result:" << InsertionOutcome::toString(outcome.kind);
        self->m_model->setTransientMessage(outcome.message);
        if (outcome.kind == InsertionOutcome::Kind::pasted) {
            bool markFailed = false;
            for (const Thought& stored : self->m_store->thoughts()) {
                if (stored.id == id) {
                    if (stored.transcript == text)
                        markFailed = self->m_store->markUsed(id).has_value();
                    break;
                }
            }
            if (markFailed)
                self->m_model->setTransientMessage(kPlacedKept);
            else
                self->m_model->flash(QStringLiteral("checkmark"));
        }
        self->setAutoPlacing(id, false);
        self->m_store->endOutboxInteraction(id);
    });
}

void AppCoordinator::viewRecoveryNote(const QUuid& id)
{
    for (const Thought& thought : m_store->thoughts()) {
        if (thought.id == id) {
            m_model->setHistorySelectedThoughtID(id);
            m_model->setHistoryReadRequestID(QUuid::createUuid());
            openHistory();
            return;
        }
    }
    m_model->showReceipt(QStringLiteral("Note unavailable"), false, std::nullopt, false);
}

} // namespace Quillvox
