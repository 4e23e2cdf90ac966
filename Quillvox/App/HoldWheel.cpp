#include "Quillvox/App/HoldWheel.h"

#include "Family/FamilyWheelPolicy.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/MainThread.h"
#include "Platform/Workspace.h"
#include "Quillvox/App/GestureOverlayController.h"
#include "Quillvox/Models/AppModel.h"
#include "Quillvox/Services/Settings/SettingsStore.h"
#include "Quillvox/Services/System/PermissionCoordinator.h"

#include <QLoggingCategory>
#include <QPointer>

namespace Quillvox {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

HoldWheel::HoldWheel(Environment environment, Actions actions, QObject* parent)
    : QObject(parent)
    , m_env(environment)
    , m_actions(std::move(actions))
    , m_monitor(std::make_unique<MouseGestureMonitor>(m_env.events, m_env.clock))
    , m_overlay(std::make_unique<GestureOverlayController>(
          m_env.panels, m_env.engine, m_env.cueSounds, m_env.familyDefaults, m_env.clock))
{
    QPointer<HoldWheel> self(this);
    Family::TovrenFamilyRuntime& family = m_env.family;
    family.onReactionsRejected = [self](QUuid session) {
        if (self)
            self->reactionsRejected(session);
    };
    family.onClipboardBounds = [self](QUuid session, QRectF bounds) {
        if (self)
            self->chooserBounds(session, bounds);
    };
    family.onClipboardCancelled = [self](QUuid session) {
        if (self)
            self->chooserCancelled(session);
    };
    family.onDisconnect = [self] {
        if (self)
            self->familyDisconnected();
    };
}

HoldWheel::~HoldWheel()
{
    // The hold ends before the wheel it drives.
    m_monitor->stop();
    m_overlay.reset();
}

FamilyWheelPolicy HoldWheel::policy() const
{
    using Policy = FamilyWheelPolicy;
    const SettingsStore& settings = m_env.settings;
    FamilyWheelActionSet actions { FamilyWheelAction::voice };
    // The chooser and the reactions paste into the program in front at the press: with none
    // known (a window that names no process) their petals could not act, so they are not offered.
    const bool pasteTarget = m_clipboardTargetPID > 0;
    const Siblings siblings = m_actions.siblings();
    if (siblings.clipboard && pasteTarget)
        actions.insert(FamilyWheelAction::clipboard);
    if (siblings.reactions && pasteTarget)
        actions.insert(FamilyWheelAction::reactions);
    if (siblings.screenshot)
        actions.insert(FamilyWheelAction::screenshot);
    if (m_actions.recentsAvailable())
        actions.insert(FamilyWheelAction::recents);

    Policy::Reach reach = Policy::Reach::limited(settings.reachDistance());
    if (settings.reach() == HoldReach::unlimited)
        reach = Policy::Reach::unlimited();
    else if (settings.reach() == HoldReach::icons)
        reach = Policy::Reach::onIcons();
    const FamilyWheelAction preferred = familyWheelActionFromString(toString(settings.preferredAction()))
                                            .value_or(FamilyWheelAction::voice);
    const Policy::CenterChoice center = settings.centerRelease() == CenterRelease::preferred
        ? Policy::CenterChoice::preferred(preferred)
        : Policy::CenterChoice::lastUsed(preferred);
    return Policy { actions, m_env.model.captureState().is(CaptureState::Case::recording),
        m_lastGestureAction,
        Policy::Preferences(settings.wheelSize(), settings.deadZone(), settings.glassBlur(), reach, center),
        QPointF() };
}

void HoldWheel::configure()
{
    QPointer<HoldWheel> self(this);
    MouseGestureMonitor& monitor = *m_monitor;
    GestureOverlayController& overlay = *m_overlay;
    SettingsStore& settings = m_env.settings;

    monitor.onRecordingEscape = [self] {
        if (!self || !self->m_actions.escapeCancelsRecording())
            return false;
        Platform::postTo(self, [self] {
            if (self)
                self->m_actions.cancelRecordingWithEscape();
        });
        return true;
    };

    monitor.setButtonNumber(settings.triggerButton());
    monitor.holdDuration = settings.holdDuration();
    monitor.appearDelay = settings.ringDelay();
    monitor.setStillnessTolerance(settings.stillnessTolerance());

    // The compatibility check runs when a screenshot program starts or ends, not at every press.
    monitor.canArm
        = [self] { return self && self->m_actions.ownsHold() && !self->m_actions.legacyScreenshotProgram(); };
    // The session monitor's thread decides each press by what the main thread knows now, so a
    // busy main thread never turns a hold into a click.
    monitor.makePressCheck = [self]() -> std::function<bool(QPointF, std::function<void()>)> {
        if (!self)
            return [](QPointF, std::function<void()>) { return true; };
        SystemHoldExclusions::Facts facts;
        facts.enabled = self->m_env.settings.yieldToSystemHolds();
        facts.excludeOwnWindows = true;
        facts.trusted = self->m_env.permissions.accessibilityTrusted();
        facts.screens = self->m_env.exclusions.currentScreens();
        return self->m_env.exclusions.pressCheck(std::move(facts));
    };
    monitor.onPress = [self](QPointF location) {
        if (!self)
            return;
        ++self->m_reactionGestureGeneration;
        self->m_pendingReactionRequest.reset();
        const std::optional<qint64> front = self->m_env.workspace.frontmostProcess();
        self->m_clipboardTargetPID = front && *front > 0 && *front <= INT32_MAX ? qint32(*front) : 0;
        self->m_overlay->begin(location, self->policy());
    };
    monitor.onArm = [self](double progress) {
        if (self && !self->m_overlay->didArm())
            self->m_overlay->showRing(progress);
    };
    monitor.onDisarm = [self] {
        if (self)
            self->disarmed();
    };
    monitor.onBegin = [self] {
        if (!self)
            return;
        qCDebug(lcApp) << "Wheel open at" << self->m_overlay->anchor();
        self->m_overlay->arm();
    };
    monitor.onMove = [self](QPointF location) {
        if (self)
            self->m_overlay->move(location);
    };
    monitor.onReleasePoint = [self](QPointF location) {
        if (self)
            self->m_overlay->release(location);
    };
    monitor.onEnd = [self] {
        if (self)
            self->m_overlay->commit();
    };
    monitor.onCancel = [self] {
        if (self)
            self->m_overlay->cancel();
    };

    overlay.onClipBegin = [self](QPointF centre, QPointF, bool reactionPreview) {
        return self && self->beginClipboardGesture(centre, reactionPreview);
    };
    overlay.onClipMove = [self](QPointF pointer) {
        if (self && self->m_clipboardGesture)
            self->m_env.family.moveClipboard(*self->m_clipboardGesture, pointer);
    };
    overlay.onClipEnd = [self](QPointF pointer) {
        if (!self || !self->m_clipboardGesture)
            return;
        const QUuid session = *std::exchange(self->m_clipboardGesture, std::nullopt);
        Platform::postTo(self, [self, session, pointer] {
            if (self)
                self->m_env.family.finishClipboard(session, pointer);
        });
    };
    overlay.onClipCancel = [self] {
        if (!self || !self->m_clipboardGesture)
            return;
        self->m_env.family.cancelClipboard(*std::exchange(self->m_clipboardGesture, std::nullopt));
    };
    overlay.onCommit = [self](FamilyWheelAction action, QPointF point) {
        if (self)
            self->commit(action, point);
    };

    if (m_actions.ownsHold())
        startWatching();
    m_actions.configured();
}

void HoldWheel::reconfigureWhenFree()
{
    if (m_monitor->isGestureActive()) {
        m_reconfigurePending = true;
        return;
    }
    m_reconfigurePending = false;
    configure();
}

void HoldWheel::refreshPressDecision()
{
    m_monitor->refreshPressDecision();
}

bool HoldWheel::startWatching()
{
    if (!m_monitor->start())
        return false;
    // Handed the hold, the first hold finds its wheel built: its view is only told that hold's wheel.
    if (!m_monitor->isGestureActive())
        m_overlay->prepareAhead(policy());
    return true;
}

void HoldWheel::giveBack(std::function<void()> done)
{
    refreshPressDecision();
    ++m_reactionGestureGeneration;
    m_pendingReactionRequest.reset();
    m_overlay->cancel();
    if (m_monitor->isGestureActive()) {
        // The monitor keeps the gesture's events until the button goes up; the end of the
        // gesture stops it and lets the input go.
        m_releaseHold = std::move(done);
        return;
    }
    m_monitor->stop();
    done();
}

void HoldWheel::stop()
{
    m_monitor->stop();
}

void HoldWheel::watchSettings()
{
    SettingsStore* settings = &m_env.settings;
    // Settings of the hold reach the monitor between gestures, never in the middle of one.
    for (auto changed : { &SettingsStore::triggerButtonChanged, &SettingsStore::holdDurationChanged,
             &SettingsStore::ringDelayChanged, &SettingsStore::stillnessToleranceChanged })
        connect(settings, changed, this, [this] { reconfigureWhenFree(); });
    connect(settings, &SettingsStore::yieldToSystemHoldsChanged, this, [this] { refreshPressDecision(); });
    // The press check carries the screens, so it is made again whenever they change.
    SystemHoldExclusions::watchScreens(this, [this] { refreshPressDecision(); });
}

void HoldWheel::siblingPetalsChanged()
{
    // The next press builds its wheel with the new set of petals.
    m_monitor->cancelCurrentGesture();
}

void HoldWheel::reactionsRejected(QUuid session)
{
    if (!m_pendingReactionRequest || m_pendingReactionRequest->session != session)
        return;
    const qint32 target = m_pendingReactionRequest->targetPID;
    m_pendingReactionRequest.reset();
    // Reactions are off: the settings say where they are turned on, if the user still looks at
    // the program the reaction was for.
    if (m_actions.ownsHold() && m_actions.sessionActive() && !m_monitor->isGestureActive()
        && isFrontmost(target))
        m_actions.openSettings();
}

void HoldWheel::chooserBounds(QUuid session, QRectF bounds)
{
    if (m_clipboardGesture == session && m_overlay->choosingClipboard())
        m_overlay->updateChooserBounds(bounds);
}

void HoldWheel::chooserCancelled(QUuid session)
{
    if (m_clipboardGesture != session)
        return;
    m_clipboardGesture.reset();
    m_overlay->chooserClosed();
}

void HoldWheel::familyDisconnected()
{
    m_clipboardGesture.reset();
    m_overlay->cancel();
    m_pendingReactionRequest.reset();
    ++m_reactionGestureGeneration;
}

bool HoldWheel::isBusy() const
{
    return m_monitor->isGestureActive() || m_clipboardGesture;
}

void HoldWheel::disarmed()
{
    m_overlay->cancel();
    QPointer<HoldWheel> self(this);
    // After the monitor has finished with the gesture: a give-back that waited for it completes,
    // or settings changed meanwhile take effect.
    Platform::postTo(this, [self] {
        if (!self || self->m_monitor->isGestureActive())
            return;
        if (self->m_releaseHold) {
            std::function<void()> done = std::exchange(self->m_releaseHold, nullptr);
            self->m_monitor->stop();
            done();
        } else if (self->m_reconfigurePending) {
            self->m_reconfigurePending = false;
            self->configure();
        }
    });
}

bool HoldWheel::beginClipboardGesture(QPointF centre, bool reactionPreview)
{
    // The chooser pastes into the program that was in front at the press; if that has changed,
    // there is nothing to paste into.
    if (!m_actions.siblings().clipboard || m_clipboardTargetPID <= 0 || !isFrontmost(m_clipboardTargetPID))
        return false;
    m_clipboardGesture = m_env.family.beginClipboard(centre, m_clipboardTargetPID, reactionPreview);
    return true;
}

void HoldWheel::commit(FamilyWheelAction action, QPointF point)
{
    qCDebug(lcApp).noquote() << "Wheel chose" << toString(action);
    switch (action) {
    case FamilyWheelAction::voice:
        m_lastGestureAction = FamilyWheelAction::voice;
        m_actions.toggleRecording();
        break;
    case FamilyWheelAction::stop:
        m_actions.stopRecording();
        break;
    case FamilyWheelAction::recents:
        m_lastGestureAction = FamilyWheelAction::recents;
        m_actions.openHistory();
        break;
    case FamilyWheelAction::screenshot:
        // The screenshot program starts its selection where the wheel was opened.
        m_lastGestureAction = FamilyWheelAction::screenshot;
        m_env.family.requestScreenshot(point);
        break;
    case FamilyWheelAction::settings:
        m_actions.openSettings();
        break;
    case FamilyWheelAction::reactions:
        requestReactions(point);
        break;
    case FamilyWheelAction::clipboard: // chosen through the chooser itself
    case FamilyWheelAction::cancel:
        break;
    }
}

void HoldWheel::requestReactions(QPointF point)
{
    const qint32 target = m_clipboardTargetPID;
    const int generation = m_reactionGestureGeneration;
    QPointer<HoldWheel> self(this);
    Platform::postTo(this, [self, target, generation, point] {
        if (!self || self->m_reactionGestureGeneration != generation || !self->m_actions.ownsHold()
            || !self->m_actions.sessionActive() || self->m_monitor->isGestureActive()
            || !self->isFrontmost(target))
            return;
        const std::optional<QUuid> session = self->m_env.family.showReactions(point, target);
        if (!session) {
            // Reactions are not available: the settings say how to turn them on.
            self->m_actions.openSettings();
            return;
        }
        self->m_pendingReactionRequest = ReactionRequest { *session, target };
    });
}

bool HoldWheel::isFrontmost(qint64 pid) const
{
    const std::optional<qint64> front = m_env.workspace.frontmostProcess();
    return pid > 0 && front && *front == pid;
}

} // namespace Quillvox
