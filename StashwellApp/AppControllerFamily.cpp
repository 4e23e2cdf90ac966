// The clipboard program's side of the family link: what it does when the broker grants or
// revokes the mouse hold, when the screenshot program comes and goes, when the link is lost, when
// another program asks for the reactions panel, and when another program's wheel forwards a
// chooser session to be shown here; and the three questions the hold monitor asks at a press.
#include "Family/MouseGestureMonitor.h"
#include "Family/SystemHoldExclusions.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ClipWheelPanel.h"
#include "StashwellApp/ReactionController.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellApp/WheelSettings.h"

#include <QLoggingCategory>
#include <cmath>

namespace Stashwell {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

const QString kYieldKey = QStringLiteral("family.yieldToSystemHolds");
const QString kStillnessKey = QStringLiteral("family.stillnessTolerance");
constexpr double kDefaultStillness = 8;

// The paste destination a forwarded request names (its program; the field is read later); none
// for a process that is not one.
std::optional<PasteTarget> destinationOf(Platform::Workspace& workspace, std::int32_t pid)
{
    if (pid <= 0)
        return std::nullopt;
    return PasteTarget::front(workspace, pid);
}

} // namespace

void AppController::setupFamily()
{
    if (!m_services.peers || m_options.demo)
        return;
    m_family = std::make_unique<Family::TovrenFamilyRuntime>(Family::TovrenFamilyRuntime::Role::clip,
        m_services.familyFolder, m_services.clock, *m_services.peers);
    Family::TovrenFamilyRuntime& family = *m_family;
    QPointer<AppController> self(this);
    family.onGrant = [self](std::optional<QPointF>) { return self && self->grant(); };
    family.onRevoke = [self](std::function<void()> done) {
        if (self)
            self->revoke(std::move(done));
        else
            done();
    };
    family.onShotReady = [self](bool ready) {
        if (self)
            self->m_shotReady = ready;
    };
    family.onDisconnect = [self] {
        if (!self)
            return;
        qCDebug(lcApp) << "Lost the family link";
        self->m_ownsInput = false;
        self->pressDecisionChanged();
        self->m_chooserSession->dismiss();
    };
    family.onShowReactions = [self](QUuid, QPointF point, std::int32_t pid) {
        if (!self || !self->m_model->reactionsEnabled() || !self->m_presence.usable())
            return;
        self->m_reactions->show(point, destinationOf(self->m_services.workspace, pid), false);
    };
    family.onClipSession = [self](const Family::ClipboardEvent& event) {
        if (self)
            self->receive(event);
    };
    // The chooser of a forwarded session tells its owner where it is, so that the owner's wheel
    // keeps the pointer on the way to it.
    clipboardPrepared = [self](const QUuid& session, const QRectF& bounds) {
        if (self && self->m_family)
            self->m_family->clipboardPrepared(session, bounds);
    };
    // The family offers the reactions petal while they are available here.
    announceReactions = [self](bool available) {
        if (self && self->m_family)
            self->m_family->setReactionsEnabled(available);
    };
    // A refused session: this program's own wheel just forgets it, another program's hears of it.
    cancelClipboard = [self](const QUuid& session) {
        if (!self)
            return;
        if (self->localReactionSession && *self->localReactionSession == session) {
            self->localReactionSession.reset();
            return;
        }
        if (self->m_family)
            self->m_family->cancelClipboard(session);
    };
}

void AppController::setupMonitor()
{
    if (!m_services.events || !m_services.makeWheelPanel || m_options.demo)
        return;
    m_wheel = m_services.makeWheelPanel();
    if (!m_wheel)
        return;
    m_exclusions = std::make_unique<SystemHoldExclusions>(
        m_services.workspace, m_services.accessibility, m_services.clock, m_accessibilityQueue);
    m_monitor = std::make_unique<MouseGestureMonitor>(*m_services.events, m_services.clock);
    readHoldTimings();
    MouseGestureMonitor& monitor = *m_monitor;
    QPointer<AppController> self(this);
    // Another program's settings window changes the shared ring times, stillness, yield flag and
    // wheel size and announces it: read the suite again, so the next hold uses them.
    if (m_services.notifier && m_services.familyDefaults) {
        connect(m_services.notifier, &Platform::Notifier::familyChanged, this, [self] {
            if (!self || !self->m_services.familyDefaults)
                return;
            self->m_services.familyDefaults->sync();
            self->readHoldTimings();
            if (self->m_monitor)
                self->m_monitor->refreshPressDecision();
        });
    }
    // The press check carries the screens, so it is made again whenever they change.
    if (m_services.watchScreens)
        m_services.watchScreens(this, [self] {
            if (self)
                self->pressDecisionChanged();
        });
    monitor.canArm = [self] { return self && self->canArm(); };
    // The session monitor's thread decides each press by what the main thread knows now, so a
    // busy main thread never turns a hold into a click.
    monitor.makePressCheck = [self]() -> std::function<bool(QPointF, std::function<void()>)> {
        if (!self || !self->m_exclusions)
            return [](QPointF, std::function<void()>) { return true; };
        SystemHoldExclusions::Facts facts;
        facts.enabled = self->m_services.familyDefaults
            ? self->m_services.familyDefaults->boolValue(kYieldKey).value_or(true)
            : true;
        facts.excludeOwnWindows = true;
        facts.trusted = self->m_model->accessReady();
        facts.screens = self->m_exclusions->currentScreens();
        return self->m_exclusions->pressCheck(std::move(facts));
    };
    monitor.onPress = [self](QPointF point) {
        if (!self)
            return;
        self->m_reactions->cancelPendingSelection();
        self->m_chooserSession->setAnchor(point);
        self->m_chooserSession->setPoint(point);
        self->m_targets->take();
        self->prepareWheelView();
    };
    monitor.onArm = [self](double progress) {
        if (self)
            self->showProgress(progress);
    };
    monitor.onBegin = [self] {
        if (self)
            self->beginWheel();
    };
    monitor.onMove = [self](QPointF point) {
        if (self)
            self->move(point);
    };
    monitor.onReleasePoint = [self](QPointF point) {
        if (self)
            self->m_chooserSession->setPoint(point);
    };
    // After the monitor's own end-of-gesture work, which still sees the wheel as held.
    monitor.onEnd = [self] {
        Platform::postTo(self, [self] {
            if (self)
                self->release();
        });
    };
    monitor.onCancel = [self] {
        if (self)
            self->m_chooserSession->dismiss();
    };
    monitor.onDisarm = [self] {
        if (self)
            self->disarmed();
    };
}

void AppController::readHoldTimings()
{
    // Another program's settings window may change these at any time; a press takes them as they
    // are at its last tick.
    if (!m_monitor || !m_services.familyDefaults)
        return;
    const WheelSettings settings(*m_services.familyDefaults, [] {});
    const double stillness
        = m_services.familyDefaults->doubleValue(kStillnessKey).value_or(kDefaultStillness);
    // The ranges the shared settings window offers; a value written by hand outside them would
    // make the hold never complete or never show its ring.
    const auto within = [](double value, double low, double high) {
        return std::isfinite(value) ? std::clamp(value, low, high) : low;
    };
    const double delay = within(settings.delay(), 0.1, 0.4);
    m_monitor->appearDelay = delay;
    m_monitor->holdDuration = delay + within(settings.fill(), 0.2, 0.8);
    if (m_monitor->isGestureActive())
        return;
    const double tolerance = std::isfinite(stillness) ? std::clamp(stillness, 0.0, 100.0) : kDefaultStillness;
    if (tolerance != m_monitor->stillnessTolerance())
        m_monitor->setStillnessTolerance(tolerance);
}

qreal AppController::sharedWheelDiameter() const
{
    const std::optional<double> size = m_services.familyDefaults
        ? m_services.familyDefaults->doubleValue(QString::fromLatin1(WheelSettings::kSizeKey))
        : std::nullopt;
    // Any program of the user may write the size: one that cannot be drawn is not used.
    if (!size || !std::isfinite(*size) || *size <= 0)
        return kDefaultWheelDiameter;
    return std::min(*size, 2000.0);
}

bool AppController::grant()
{
    // Without accessibility the program could not paste what the wheel chooses: the broker is
    // told so and gives the hold to another program.
    if (!m_model->accessReady() || !m_monitor)
        return false;
    m_ownsInput = m_monitor->start();
    // The monitor handed its thread a decision while this program did not own the hold yet;
    // presses must arm from now on.
    pressDecisionChanged();
    qCDebug(lcApp) << (m_ownsInput ? "Took the mouse hold" : "Could not watch the mouse for the hold");
    return m_ownsInput;
}

void AppController::revoke(std::function<void()> done)
{
    if (m_monitor && m_monitor->isGestureActive()) {
        // Answered when the gesture ends; a later revoke replaces this one, whose answer the
        // family no longer waits for.
        m_pendingRevoke = std::move(done);
        return;
    }
    giveInputBack();
    done();
}

void AppController::giveInputBack()
{
    if (m_monitor)
        m_monitor->stop();
    m_ownsInput = false;
    pressDecisionChanged();
    qCDebug(lcApp) << "Gave the mouse hold back";
    m_chooserSession->dismiss();
}

void AppController::pressDecisionChanged()
{
    if (m_monitor)
        m_monitor->refreshPressDecision();
}

bool AppController::canArm() const
{
    if (!m_ownsInput || !m_presence.usable())
        return false;
    if (m_chooserSession->isOpen())
        return false;
    // A persistent reactions panel stays beside the user's work; any other one is in the way.
    if (m_reactions->isInTheWay())
        return false;
    return true;
}

void AppController::receive(const Family::ClipboardEvent& event)
{
    if (event.reactionPreview) {
        m_reactions->receivePreview(event);
        return;
    }
    using Phase = Family::ClipboardPhase;
    if (event.phase() == Phase::prepare) {
        m_reactions->cancelPendingSelection();
        m_chooserSession->dismiss();
        m_chooserSession->beginHeldSession(event.session(), event.point());
        m_chooserSession->remoteSession = true;
        visualCenterOffset = QPointF();
        wheelDiameter = sharedWheelDiameter();
        if (event.targetPID() > 0)
            m_targets->take(event.targetPID());
        else
            m_targets->assign(std::nullopt);
        qCDebug(lcApp) << "Showing the chooser for another program's wheel at" << event.point();
        m_chooserSession->exposeHeld(event.point());
        return;
    }
    if (!m_chooserSession->sessionID() || *m_chooserSession->sessionID() != event.session())
        return;
    switch (event.phase()) {
    case Phase::move:
        move(event.point());
        break;
    case Phase::release:
        m_chooserSession->setPoint(event.point());
        release();
        break;
    case Phase::cancel:
        m_chooserSession->dismiss();
        break;
    case Phase::prepare:
        break;
    }
}

} // namespace Stashwell
