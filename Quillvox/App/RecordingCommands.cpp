/*
 * Passes commands down to the recording flow or the placement, and brings the recording
 * coordinator's events back to them through the callbacks set in wire(). recording() builds the
 * coordinator once and keeps it; wire() calls it, so wiring also creates it. A coordinator used
 * before wire() has none of these callbacks from here. They hold a QPointer to this object, so one
 * that fires after its destruction touches none of its members.
 */
#include "Quillvox/App/RecordingCommands.h"

#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/App/RecordingFlow.h"
#include "Quillvox/App/ThoughtPlacement.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Models/Thought.h"
#include "Quillvox/Services/Recording/AudioRecorder.h"
#include "Quillvox/Services/Recording/RecordingCoordinator.h"
#include "Quillvox/Services/Sound/RecordingAudioFeedback.h"
#include "Quillvox/Services/Speech/LiveSpeechSession.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/Speech/LocalSpeechTranscriber.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QPointer>

namespace Quillvox {

// The environment holds references, so the objects behind them must outlive this one.
RecordingCommands::RecordingCommands(Environment environment, Actions actions, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_actions(std::move(actions))
{
}

RecordingCommands::~RecordingCommands() = default;

RecordingCoordinator& RecordingCommands::recording()
{
    if (!m_recording) {
        QPointer<RecordingCommands> self(this);
        RecordingCoordinator::Services services { m_env.clock, m_env.audioFiles,
            [self](const QLocale& locale, LiveSpeechSession::Update update,
                LiveSpeechSession::Warning warning) -> SpeechResult<std::shared_ptr<LiveSpeechSession>> {
                // The stream runs whatever the pill shows of it: it also gives the thought its
                // preview and, mostly, its final text. The "liveWords" setting only decides
                // whether the pill shows the words.
                if (!self)
                    return SpeechFailure::of(TranscriptionError::unavailable);
                // Engine and model folder are read for each session, not when the coordinator is
                // made.
                return LiveSpeechSession::create(self->m_env.speechModels.engine(),
                    self->m_env.speechModels.modelFolder(), locale, std::move(update), std::move(warning));
            },
            m_env.latency, m_env.startupTrace };
        m_recording = std::make_unique<RecordingCoordinator>(
            m_env.model, m_env.store, m_env.recorder, m_env.transcriber, services);
    }
    return *m_recording;
}

void RecordingCommands::wire()
{
    QPointer<RecordingCommands> self(this);
    RecordingCoordinator& recording = this->recording();
    // `done` is answered even when this object is gone, so the caller is not left waiting; nullopt
    // means no reason against starting.
    recording.prepareCapture = [self](std::function<void(std::optional<QString>)> done) {
        if (!self) {
            done(std::nullopt);
            return;
        }
        self->m_env.flow.prepareCapture(std::move(done));
    };
    // The flow's prepareCapture may already have muted other programs, so a cancelled preparation
    // gives their sound back.
    recording.onPreparationCancelled = [self] {
        if (self)
            self->m_env.feedback.restore();
    };
    recording.onCaptureStarted = [self] {
        if (!self)
            return;
        self->m_env.flow.captureStarted();
        self->m_env.placement.captureStarted();
        // The recorder takes its recording frame as soon as audio runs.
        if (OverlayCoordinator* overlays = self->m_actions.overlays())
            overlays->positionPanels(false);
    };
    // The flow raises its capture serial here and closes the discard question: asked at serial 1,
    // it no longer matches once the stop makes it 2.
    recording.onCaptureStopped = [self] {
        if (self)
            self->m_env.flow.captureStopped();
    };
    recording.onThoughtSaved = [self](const Thought& thought) {
        if (self)
            self->m_env.placement.thoughtSaved(thought);
    };
    recording.onThoughtDiscarded = [self](const QUuid& id) {
        if (self)
            self->m_env.placement.thoughtDiscarded(id);
    };
    recording.onThoughtReady = [self](const Thought& thought) {
        if (self)
            self->m_env.placement.thoughtReady(thought);
    };
}

void RecordingCommands::toggleRecording()
{
    m_env.flow.toggle();
}

// The flow ignores this while paused or when a recording is running or starting, and the later
// release then stops nothing.
void RecordingCommands::beginHeldRecording()
{
    m_env.flow.beginHeld();
}

void RecordingCommands::heldRecordingReleased()
{
    m_env.flow.heldReleased();
}

void RecordingCommands::stopRecording()
{
    m_env.flow.stop();
}

void RecordingCommands::discardCurrentRecording()
{
    m_env.flow.discard();
}

// A start still preparing is stopped; a running recording is discarded at 29 seconds, but from 30
// the user is asked first.
void RecordingCommands::cancelRecordingWithEscape()
{
    m_env.flow.cancelWithEscape();
}

void RecordingCommands::insert(const Thought& thought)
{
    m_env.placement.insert(thought);
}

void RecordingCommands::viewRecoveryNote(const QUuid& id)
{
    for (const Thought& thought : m_env.store.thoughts()) {
        if (thought.id == id) {
            m_env.model.setHistorySelectedThoughtID(id);
            // A fresh id makes a second request for the same note differ from the first.
            m_env.model.setHistoryReadRequestID(QUuid::createUuid());
            m_actions.openHistory();
            return;
        }
    }
    // Reached only when no stored thought has this id; selection and history stay untouched.
    m_env.model.showReceipt(QStringLiteral("Note unavailable"), false, std::nullopt, false);
}

} // namespace Quillvox
