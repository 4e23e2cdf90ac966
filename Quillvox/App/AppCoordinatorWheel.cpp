// The dictation program's mouse-hold wheel: the hold settings copied into the monitor, the
// monitor's callbacks driving the wheel overlay, the wheel built at each press from the settings
// and the siblings' readiness, and the chosen petal turned into a recording, the settings, a
// screenshot by the screenshot program or the clipboard program's chooser or reactions.
#include "Family/FamilyWheelPolicy.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/MainThread.h"
#include "Platform/Workspace.h"
#include "Quillvox/App/AppCoordinator.h"
#include "Quillvox/App/GestureOverlayController.h"
#include "Quillvox/App/OverlayCoordinator.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Recording/RecordingCoordinator.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"
#include "Quillvox/Store/ThoughtStore.h"

#include <QLoggingCategory>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

bool AppCoordinator::historyAvailable() const
{
    // The history lives in the Thoughts panel: without its window (no panels on this desktop)
    // neither the petal nor the menu items would open anything.
    return m_overlays && m_overlays->stackPanel();
}

FamilyWheelPolicy AppCoordinator::wheelPolicy() const
{
    using Policy = FamilyWheelPolicy;
    FamilyWheelActionSet actions { FamilyWheelAction::voice };
    // The chooser and the reactions paste into the program in front at the press: with none
    // known (a window that names no process) their petals could not act, so they are not offered.
    const bool pasteTarget = m_clipboardTargetPID > 0;
    if (m_familyClipReady && pasteTarget)
        actions.insert(FamilyWheelAction::clipboard);
    if (m_familyReactionsReady && pasteTarget)
        actions.insert(FamilyWheelAction::reactions);
    if (m_familyShotReady)
        actions.insert(FamilyWheelAction::screenshot);
    if (historyAvailable() && !m_store->thoughts().isEmpty())
        actions.insert(FamilyWheelAction::recents);

    Policy::Reach reach = Policy::Reach::limited(m_settings->reachDistance());
    if (m_settings->reach() == HoldReach::unlimited)
        reach = Policy::Reach::unlimited();
    else if (m_settings->reach() == HoldReach::icons)
        reach = Policy::Reach::onIcons();
    const FamilyWheelAction preferred = familyWheelActionFromString(toString(m_settings->preferredAction()))
                                            .value_or(FamilyWheelAction::voice);
    const Policy::CenterChoice center = m_settings->centerRelease() == CenterRelease::preferred
        ? Policy::CenterChoice::preferred(preferred)
        : Policy::CenterChoice::lastUsed(preferred);
    return Policy { actions, m_model->captureState().is(CaptureState::Case::recording), m_lastGestureAction,
        Policy::Preferences(
            m_settings->wheelSize(), m_settings->deadZone(), m_settings->glassBlur(), reach, center),
        QPointF() };
}

void AppCoordinator::configureGestureMonitor()
{
    QPointer<AppCoordinator> self(this);
    MouseGestureMonitor& monitor = *m_gestureMonitor;
    GestureOverlayController& overlay = *m_gestureOverlay;

    monitor.onRecordingEscape = [self] {
        if (!self)
            return false;
        const bool underWay = self->m_model->captureState().is(CaptureState::Case::recording)
            || self->recording().isPreparing() || self->m_pendingRecordingStart.has_value();
        if (!underWay || self->m_cancellationPromptOpen)
            return false;
        Platform::postTo(self, [self] {
            if (self)
                self->cancelRecordingWithEscape();
        });
        return true;
    };

    monitor.setButtonNumber(m_settings->triggerButton());
    monitor.holdDuration = m_settings->holdDuration();
    monitor.appearDelay = m_settings->ringDelay();
    monitor.setStillnessTolerance(m_settings->stillnessTolerance());

    // The compatibility check runs when a screenshot program starts or ends, not at every press.
    monitor.canArm = [self] { return self && self->m_familyOwnsInput && !self->m_legacySnaprill; };
    // The session monitor's thread decides each press by what the main thread knows now, so a
    // busy main thread never turns a hold into a click.
    monitor.makePressCheck = [self]() -> std::function<bool(QPointF, std::function<void()>)> {
        if (!self)
            return [](QPointF, std::function<void()>) { return true; };
        SystemHoldExclusions::Facts facts;
        facts.enabled = self->m_settings->yieldToSystemHolds();
        facts.excludeOwnWindows = true;
        facts.trusted = self->m_permissions->accessibilityTrusted();
        facts.screens = self->m_exclusions->currentScreens();
        return self->m_exclusions->pressCheck(std::move(facts));
    };
    monitor.onPress = [self](QPointF location) {
        if (!self)
            return;
        ++self->m_reactionGestureGeneration;
        self->m_pendingReactionRequest.reset();
        const std::optional<qint64> front = self->m_services.workspace.frontmostProcess();
        self->m_clipboardTargetPID = front && *front > 0 && *front <= INT32_MAX ? qint32(*front) : 0;
        self->m_gestureOverlay->begin(location, self->wheelPolicy());
    };
    monitor.onArm = [self](double progress) {
        if (self && !self->m_gestureOverlay->didArm())
            self->m_gestureOverlay->showRing(progress);
    };
    monitor.onDisarm = [self] {
        if (self)
            self->gestureDisarmed();
    };
    monitor.onBegin = [self] {
        if (!self)
            return;
        qCDebug(lcApp) << "Wheel open at" << self->m_gestureOverlay->anchor();
        self->m_gestureOverlay->arm();
    };
    monitor.onMove = [self](QPointF location) {
        if (self)
            self->m_gestureOverlay->move(location);
    };
    monitor.onReleasePoint = [self](QPointF location) {
        if (self)
            self->m_gestureOverlay->release(location);
    };
    monitor.onEnd = [self] {
        if (self)
            self->m_gestureOverlay->commit();
    };
    monitor.onCancel = [self] {
        if (self)
            self->m_gestureOverlay->cancel();
    };

    overlay.onClipBegin = [self](QPointF centre, QPointF, bool reactionPreview) {
        return self && self->beginClipboardGesture(centre, reactionPreview);
    };
    overlay.onClipMove = [self](QPointF pointer) {
        if (self && self->m_clipboardGesture)
            self->m_family->moveClipboard(*self->m_clipboardGesture, pointer);
    };
    overlay.onClipEnd = [self](QPointF pointer) {
        if (!self || !self->m_clipboardGesture)
            return;
        const QUuid session = *std::exchange(self->m_clipboardGesture, std::nullopt);
        Platform::postTo(self, [self, session, pointer] {
            if (self)
                self->m_family->finishClipboard(session, pointer);
        });
    };
    overlay.onClipCancel = [self] {
        if (!self || !self->m_clipboardGesture)
            return;
        self->m_family->cancelClipboard(*std::exchange(self->m_clipboardGesture, std::nullopt));
    };
    overlay.onCommit = [self](FamilyWheelAction action, QPointF point) {
        if (self)
            self->commitWheel(action, point);
    };

    if (m_familyOwnsInput)
        monitor.start();
    sendReadiness();
}

void AppCoordinator::gestureDisarmed()
{
    m_gestureOverlay->cancel();
    QPointer<AppCoordinator> self(this);
    // After the monitor has finished with the gesture: a revoke that waited for it completes, or
    // settings changed meanwhile take effect.
    Platform::postTo(this, [self] {
        if (!self || self->m_gestureMonitor->isGestureActive())
            return;
        if (self->m_releaseFamilyLease) {
            std::function<void()> done = std::exchange(self->m_releaseFamilyLease, nullptr);
            self->m_gestureMonitor->stop();
            done();
        } else if (self->m_gestureReconfigurePending) {
            self->m_gestureReconfigurePending = false;
            self->configureGestureMonitor();
        }
    });
}

bool AppCoordinator::beginClipboardGesture(QPointF centre, bool reactionPreview)
{
    // The chooser pastes into the program that was in front at the press; if that has changed,
    // there is nothing to paste into.
    if (!m_familyClipReady || m_clipboardTargetPID <= 0 || !isFrontmost(m_clipboardTargetPID))
        return false;
    m_clipboardGesture = m_family->beginClipboard(centre, m_clipboardTargetPID, reactionPreview);
    return true;
}

void AppCoordinator::commitWheel(FamilyWheelAction action, QPointF point)
{
    qCDebug(lcApp).noquote() << "Wheel chose" << toString(action);
    switch (action) {
    case FamilyWheelAction::voice:
        m_lastGestureAction = FamilyWheelAction::voice;
        toggleRecording();
        break;
    case FamilyWheelAction::stop:
        stopRecording();
        break;
    case FamilyWheelAction::recents:
        m_lastGestureAction = FamilyWheelAction::recents;
        openHistory();
        break;
    case FamilyWheelAction::screenshot:
        // The screenshot program starts its selection where the wheel was opened.
        m_lastGestureAction = FamilyWheelAction::screenshot;
        m_family->requestScreenshot(point);
        break;
    case FamilyWheelAction::settings:
        openSettings();
        break;
    case FamilyWheelAction::reactions:
        requestReactions(point);
        break;
    case FamilyWheelAction::clipboard: // chosen through the chooser itself
    case FamilyWheelAction::cancel:
        break;
    }
}

void AppCoordinator::requestReactions(QPointF point)
{
    const qint32 target = m_clipboardTargetPID;
    const int generation = m_reactionGestureGeneration;
    QPointer<AppCoordinator> self(this);
    Platform::postTo(this, [self, target, generation, point] {
        if (!self || self->m_reactionGestureGeneration != generation || !self->m_familyOwnsInput
            || !self->m_familySessionActive || self->m_gestureMonitor->isGestureActive()
            || !self->isFrontmost(target))
            return;
        const std::optional<QUuid> session = self->m_family->showReactions(point, target);
        if (!session) {
            // Reactions are not available: the settings say how to turn them on.
            self->openSettings();
            return;
        }
        self->m_pendingReactionRequest = ReactionRequest { *session, target };
    });
}

} // namespace Quillvox
