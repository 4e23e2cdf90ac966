// The dictation program's recording wiring: the recording coordinator made at its first use, its
// steps handed to the recording flow (the triggers, the cues, the discard question) and to the
// placement of each finished thought, and the program's recording commands.
#include "Quillvox/App/AppCoordinator.h"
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

RecordingCoordinator& AppCoordinator::recording()
{
    if (!m_recording) {
        QPointer<AppCoordinator> self(this);
        RecordingCoordinator::Services services { m_services.clock, m_services.audioFiles,
            [self](const QLocale& locale, LiveSpeechSession::Update update,
                LiveSpeechSession::Warning warning) -> SpeechResult<std::shared_ptr<LiveSpeechSession>> {
                // The stream runs whatever the pill shows of it: it also gives the thought its
                // preview and, mostly, its final text. The "liveWords" setting only decides
                // whether the pill shows the words.
                if (!self)
                    return SpeechFailure::of(TranscriptionError::unavailable);
                return LiveSpeechSession::create(self->m_speechModels->engine(),
                    self->m_speechModels->modelFolder(), locale, std::move(update), std::move(warning));
            },
            m_latency.get(), m_startupTrace.get() };
        m_recording = std::make_unique<RecordingCoordinator>(
            *m_model, *m_store, *m_recorder, *m_transcriber, services);
    }
    return *m_recording;
}

void AppCoordinator::wireRecording()
{
    QPointer<AppCoordinator> self(this);
    RecordingCoordinator& recording = this->recording();
    recording.prepareCapture = [self](std::function<void(std::optional<QString>)> done) {
        if (!self) {
            done(std::nullopt);
            return;
        }
        self->m_recordingFlow->prepareCapture(std::move(done));
    };
    recording.onPreparationCancelled = [self] {
        if (self)
            self->m_audioFeedback->restore();
    };
    recording.onCaptureStarted = [self] {
        if (!self)
            return;
        self->m_recordingFlow->captureStarted();
        self->m_placement->captureStarted();
        // The recorder takes its recording frame as soon as audio runs.
        if (OverlayCoordinator* overlays = self->overlays())
            overlays->positionPanels(false);
    };
    recording.onCaptureStopped = [self] {
        if (self)
            self->m_recordingFlow->captureStopped();
    };
    recording.onThoughtSaved = [self](const Thought& thought) {
        if (self)
            self->m_placement->thoughtSaved(thought);
    };
    recording.onThoughtDiscarded = [self](const QUuid& id) {
        if (self)
            self->m_placement->thoughtDiscarded(id);
    };
    recording.onThoughtReady = [self](const Thought& thought) {
        if (self)
            self->m_placement->thoughtReady(thought);
    };
}

void AppCoordinator::toggleRecording()
{
    m_recordingFlow->toggle();
}

void AppCoordinator::beginHeldRecording()
{
    m_recordingFlow->beginHeld();
}

void AppCoordinator::heldRecordingReleased()
{
    m_recordingFlow->heldReleased();
}

void AppCoordinator::stopRecording()
{
    m_recordingFlow->stop();
}

void AppCoordinator::discardCurrentRecording()
{
    m_recordingFlow->discard();
}

void AppCoordinator::cancelRecordingWithEscape()
{
    m_recordingFlow->cancelWithEscape();
}

void AppCoordinator::insert(const Thought& thought)
{
    m_placement->insert(thought);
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
