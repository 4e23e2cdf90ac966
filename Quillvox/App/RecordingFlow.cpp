#include "Quillvox/App/RecordingFlow.h"

#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"
#include "Quillvox/Services/Recording/RecordingCoordinator.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/Sound/HistoryPlaybackController.h"
#include "Quillvox/Services/Sound/RecordingAudioFeedback.h"
#include "Quillvox/Services/Speech/LocalSpeechLanguage.h"
#include "Quillvox/Services/Speech/LocalSpeechModelStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QPushButton>

namespace Quillvox {

namespace {

const QString kMicrophoneRequired = QStringLiteral("Microphone access is required");
const QString kSpeechRequired = QStringLiteral("Speech Recognition access is required");

} // namespace

RecordingFlow::RecordingFlow(Environment environment, Actions actions, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_actions(std::move(actions))
{
}

RecordingFlow::~RecordingFlow()
{
    if (m_discardPrompt)
        delete m_discardPrompt.data();
}

QLocale RecordingFlow::dictationLocale(const QLocale& userLocale)
{
    // A desktop in a language without a model dictates in English rather than refusing every
    // dictation; only a language asked for by name is refused.
    if (!LocalSpeechLanguage::validate(userLocale))
        return userLocale;
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void RecordingFlow::toggle()
{
    if (m_env.model.captureState().is(CaptureState::Case::recording)) {
        stop();
        return;
    }
    if (m_actions.recording().isPreparing() || m_pendingStart) {
        stop();
        return;
    }
    if (m_env.settings.isPaused())
        return;
    if (m_env.model.captureState().is(CaptureState::Case::saving)) {
        // The last dictation waits for the thoughts to be read before it is kept: the recording
        // coordinator refuses and says so. Shown as arming, a new recording would run beside
        // that save, which would end it and take the field it is to go into.
        m_holdOwnsRecording = false;
        m_actions.recording().start(dictationLocale());
        return;
    }
    m_env.startupTrace.begin();
    m_env.startupTrace.mark(QStringLiteral("requested"));
    beginStart();
}

void RecordingFlow::beginStart()
{
    const Platform::CancellationToken task;
    m_pendingStart = task;
    QPointer<RecordingFlow> self(this);
    ensurePermissions([self, task](bool granted) {
        if (!self || task.isCancelled())
            return;
        if (!granted) {
            self->m_pendingStart.reset();
            return;
        }
        self->m_env.playback.stop();
        self->m_env.model.setLiveTranscript(QString());
        self->m_env.model.setElapsed(0);
        self->m_env.model.setCaptureState(CaptureState::arming());
        // The pill opens before the microphone runs.
        self->m_actions.showPill();
        if (task.isCancelled())
            return;
        self->m_pendingStart.reset();
        RecordingCoordinator& recording = self->m_actions.recording();
        recording.start(dictationLocale());
        // Refused at once (the microphone of a withdrawn start is still coming up): no attempt
        // runs that would ever leave the arming shown above, so it is taken back.
        if (!recording.isPreparing() && self->m_env.model.captureState().is(CaptureState::Case::arming))
            self->m_env.model.setCaptureState(CaptureState::idle());
    });
}

void RecordingFlow::ensurePermissions(std::function<void(bool)> done)
{
    PermissionCoordinator& permissions = m_env.permissions;
    permissions.refresh();
    QPointer<RecordingFlow> self(this);
    auto speech = [self, done] {
        if (!self)
            return;
        if (self->m_env.permissions.speechStatus() == PermissionCoordinator::SpeechStatus::authorized) {
            done(true);
            return;
        }
        self->m_env.permissions.requestSpeech([self, done](bool granted) {
            if (!self)
                return;
            if (!granted) {
                self->m_env.model.setTransientMessage(kSpeechRequired);
                self->m_env.permissions.openPrivacySettings(QStringLiteral("Privacy"));
            }
            done(granted);
        });
    };
    if (permissions.microphoneStatus() == PermissionCoordinator::MicrophoneStatus::authorized) {
        speech();
        return;
    }
    permissions.requestMicrophone([self, done, speech](bool granted) {
        if (!self)
            return;
        if (!granted) {
            self->m_env.model.setTransientMessage(kMicrophoneRequired);
            self->m_env.permissions.openPrivacySettings(QStringLiteral("Privacy"));
            done(false);
            return;
        }
        speech();
    });
}

void RecordingFlow::prepareCapture(std::function<void(std::optional<QString>)> done)
{
    QPointer<RecordingFlow> self(this);
    m_env.feedback.prepare(m_env.settings.muteWhileRecording(), [self, done](bool cancelled) {
        if (!self) {
            done(std::nullopt);
            return;
        }
        if (cancelled) {
            done(QStringLiteral("The recording was cancelled."));
            return;
        }
        if (const auto unsupported = LocalSpeechLanguage::validate(dictationLocale())) {
            done(unsupported->message());
            return;
        }
        self->m_env.speechModels.prepare([done](std::optional<SpeechFailure> failure) {
            if (failure)
                done(failure->message());
            else
                done(std::nullopt);
        });
    });
}

void RecordingFlow::beginHeld()
{
    if (m_env.model.captureState().is(CaptureState::Case::recording) || m_actions.recording().isPreparing()
        || m_pendingStart || m_env.settings.isPaused())
        return;
    m_holdOwnsRecording = true;
    toggle();
}

void RecordingFlow::heldReleased()
{
    if (!m_holdOwnsRecording)
        return;
    m_holdOwnsRecording = false;
    stop();
}

void RecordingFlow::cancelPendingStart()
{
    if (m_pendingStart) {
        m_pendingStart->cancel();
        m_pendingStart.reset();
    }
}

void RecordingFlow::stop()
{
    m_holdOwnsRecording = false;
    cancelPendingStart();
    if (m_env.model.captureState().is(CaptureState::Case::arming))
        m_env.model.setCaptureState(CaptureState::idle());
    m_actions.stopping();
    m_actions.recording().stop();
}

void RecordingFlow::discard()
{
    m_holdOwnsRecording = false;
    cancelPendingStart();
    m_actions.discarding();
    m_actions.recording().discardActiveRecording();
}

bool RecordingFlow::escapeCancels() const
{
    const bool underWay = m_env.model.captureState().is(CaptureState::Case::recording)
        || m_actions.recording().isPreparing() || m_pendingStart.has_value();
    return underWay && !m_promptOpen;
}

void RecordingFlow::cancelWithEscape()
{
    m_holdOwnsRecording = false;
    if (m_actions.recording().isPreparing() || m_pendingStart) {
        stop();
        return;
    }
    if (!m_env.model.captureState().is(CaptureState::Case::recording) || m_promptOpen)
        return;
    if (m_env.model.elapsed() < kDiscardPromptAfter) {
        discard();
        return;
    }
    askToDiscard();
}

void RecordingFlow::askToDiscard()
{
    m_promptOpen = true;
    // Not a nested event loop: the recording, its timers and the shortcut keep running while the
    // question is open.
    auto* prompt = new QMessageBox(
        QMessageBox::Question, QStringLiteral("Quillvox"), QStringLiteral("Discard this recording?"));
    prompt->setInformativeText(QStringLiteral("Recording continues until you decide."));
    QPushButton* keep = prompt->addButton(QStringLiteral("Keep recording"), QMessageBox::RejectRole);
    QPushButton* discard = prompt->addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
    prompt->setDefaultButton(keep);
    prompt->setEscapeButton(keep);
    prompt->setWindowModality(Qt::ApplicationModal);
    prompt->setWindowFlag(Qt::WindowStaysOnTopHint);
    prompt->setAttribute(Qt::WA_DeleteOnClose);
    m_discardPrompt = prompt;
    QPointer<RecordingFlow> self(this);
    // The question is about this recording only: once it ends (the shortcut, the menu, a sleep)
    // the prompt closes, and an answer that still comes never reaches a later recording.
    const quint64 askedAbout = m_captureSerial;
    connect(prompt, &QMessageBox::finished, this, [self, prompt, discard, askedAbout] {
        if (!self)
            return;
        self->m_promptOpen = false;
        if (self->m_discardPrompt == prompt)
            self->m_discardPrompt.clear();
        if (prompt->clickedButton() == discard && askedAbout == self->m_captureSerial
            && self->m_env.model.captureState().is(CaptureState::Case::recording))
            self->discard();
    });
    prompt->open();
}

void RecordingFlow::captureStarted()
{
    ++m_captureSerial;
    m_env.model.clearReceipt();
    m_env.feedback.started(m_env.settings.muteWhileRecording(), m_env.settings.sound() != HoldSound::off);
}

void RecordingFlow::captureStopped()
{
    ++m_captureSerial;
    closeDiscardPrompt();
    m_env.feedback.stopped(m_env.settings.sound() != HoldSound::off);
}

void RecordingFlow::closeDiscardPrompt()
{
    if (QPointer<QMessageBox> prompt = std::exchange(m_discardPrompt, nullptr)) {
        m_promptOpen = false;
        // Closed without an answer: its finished handler sees no clicked button.
        prompt->disconnect(this);
        prompt->close();
    }
}

} // namespace Quillvox
