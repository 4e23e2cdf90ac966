// The wheel's gesture steps come from the hold monitor's callbacks, which this object sets up
// when it opens; a forwarded session's steps come through the family link.
#include "StashwellApp/HoldWheel.h"

#include "Family/ClipboardEvent.h"
#include "Family/FamilyChooserGeometry.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/SystemHoldExclusions.h"
#include "Platform/MainThread.h"
#include "Platform/Notifier.h"
#include "Platform/SerialQueue.h"
#include "Platform/TypedSettings.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ChooserSession.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ClipWheelPanel.h"
#include "StashwellApp/PasteTargets.h"
#include "StashwellApp/ReactionsLink.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellApp/ScreenLookup.h"
#include "StashwellApp/WheelSettings.h"

#include <QLoggingCategory>
#include <QPointer>
#include <algorithm>
#include <cmath>

namespace Stashwell {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

using Action = FamilyWheelAction;
using Region = FamilyWheelPolicy::Region;
using WheelChoice = FamilyWheelPolicy::Selection;

namespace {

// Both keys are read from the shared family settings: this one at each new press check, the one
// below in readHoldTimings.
const QString kYieldKey = QStringLiteral("family.yieldToSystemHolds");
const QString kStillnessKey = QStringLiteral("family.stillnessTolerance");
constexpr double kDefaultStillness = 8;
// The ring's square is centred on the press point, so it reaches 35 to each side of it.
constexpr double kRingSide = 70;
constexpr double kDeadZone = 20;
constexpr double kGlassBlur = 35;
constexpr double kReach = 180;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

// Construction only stores what it is given; the wheel, the exclusions and the monitor are made in
// open(). The model, chooser, reactions and targets are kept by reference, so they must outlive
// this object.
HoldWheel::HoldWheel(const AppServices& services, std::shared_ptr<Platform::SerialQueue> accessibilityQueue,
    ClipAppModel& model, ChooserSession& chooser, ReactionsLink& reactions, PasteTargets& targets,
    Links links)
    : m_services(services)
    , m_accessibilityQueue(std::move(accessibilityQueue))
    , m_model(model)
    , m_chooser(chooser)
    , m_reactions(reactions)
    , m_targets(targets)
    , m_links(std::move(links))
{
}

HoldWheel::~HoldWheel()
{
    // The monitor goes before the wheel because its callbacks draw on the wheel. Left to the
    // members' reverse order of declaration, the wheel would be destroyed first.
    closeMonitor();
    m_wheel.reset();
}

void HoldWheel::closeMonitor()
{
    // The monitor's press check is made from the exclusions, so the monitor goes first and they
    // follow.
    m_monitor.reset();
    m_exclusions.reset();
}

bool HoldWheel::startWatching()
{
    // There is no monitor until open() has succeeded, nor after closeMonitor(); both cases answer
    // false, like a monitor that fails to start.
    if (!m_monitor || !m_monitor->start())
        return false;
    // The first hold finds its wheel built: its view is only told that hold's wheel.
    if (!m_monitor->isGestureActive())
        prepareWheelView();
    return true;
}

void HoldWheel::stopWatching()
{
    if (m_monitor)
        m_monitor->stop();
}

bool HoldWheel::isGestureActive() const
{
    return m_monitor && m_monitor->isGestureActive();
}

void HoldWheel::cancelCurrentGesture()
{
    if (m_monitor)
        m_monitor->cancelCurrentGesture();
}

void HoldWheel::pressDecisionChanged()
{
    if (m_monitor)
        m_monitor->refreshPressDecision();
}

void HoldWheel::forwardedSessionBegins()
{
    // No wheel is drawn for a forwarded session, so its centre is the anchor itself. Without this
    // reset, move and release would still measure from the shifted centre of the last local wheel.
    visualCenterOffset = QPointF();
    wheelDiameter = sharedWheelDiameter();
}

FamilyWheelPolicy HoldWheel::wheelPolicy() const
{
    using Policy = FamilyWheelPolicy;
    // Recents is in every policy. The other two petals depend on what is usable at this moment,
    // which is why the policy is made again for each press and each wheel.
    FamilyWheelActionSet actions { Action::recents };
    if (m_links.shotReady())
        actions.insert(Action::screenshot);
    if (m_model.reactionsEnabled() && m_reactions.controller() && m_links.usable())
        actions.insert(Action::reactions);
    // This wheel keeps its own shape: the shared dead zone, reach, blur and centre settings are
    // the dictation program's.
    return Policy { actions, false, std::nullopt,
        Policy::Preferences(sharedWheelDiameter(), kDeadZone, kGlassBlur, Policy::Reach::limited(kReach),
            Policy::CenterChoice::preferred(Action::recents)),
        QPointF() };
}

// Turns a screen point into a petal. The policy works relative to the press point, so the anchor
// is subtracted, and it is also given the current selection. With no policy, as before the first
// wheel or after closeWheel, the answer is cancel.
WheelChoice HoldWheel::choiceAt(QPointF pointer) const
{
    if (!m_policy)
        return { Action::cancel, Region::outside };
    return m_policy->selection(pointer - m_chooser.anchor(), m_selection);
}

void HoldWheel::prepareWheelView()
{
    if (!m_wheel)
        return;
    const FamilyWheelPolicy policy = wheelPolicy();
    // The view is prepared with the selection for a pointer still on the press point, the same one
    // beginWheel starts from.
    m_wheel->prepare(policy, policy.selection(QPointF(), std::nullopt));
}

// Draws the ring while a press is held. Once a local session is held, the same window shows the
// wheel, so late progress is ignored; a forwarded session has no wheel here and does not block the
// ring.
void HoldWheel::showProgress(double progress)
{
    if (!m_wheel || (m_chooser.isHeld() && !m_chooser.remoteSession))
        return;
    // Only a ring is taken down here; a window showing something else stays as it is.
    if (progress <= 0) {
        if (m_wheel->showsRing())
            m_wheel->orderOut();
        return;
    }
    const double half = kRingSide / 2;
    m_wheel->showRing(
        QRectF(m_chooser.anchor().x() - half, m_chooser.anchor().y() - half, kRingSide, kRingSide), progress);
}

// Turns the held press into a wheel: starts a local session at the anchor that onPress stored,
// fixes the policy for this gesture, places the window and draws it.
void HoldWheel::beginWheel()
{
    if (!m_wheel)
        return;
    // A chooser still open from a forwarded session gives way to this program's own wheel.
    if (m_chooser.remoteSession)
        m_chooser.dismiss();
    m_chooser.beginHeldSession(QUuid::createUuid(), m_chooser.anchor());
    m_chooser.remoteSession = false;
    localReactionSession.reset();
    // Kept until the wheel closes or the next one begins, so a petal does not come or go under the
    // pointer while the user is choosing.
    m_policy = wheelPolicy();
    m_selection = m_policy->selection(QPointF(), std::nullopt);
    const double diameter = m_policy->preferences.diameter();
    wheelDiameter = diameter;

    // If no screen is found at the press point, the wheel is centred on the point unadjusted.
    const std::optional<ScreenArea> screen = screenAt(m_services.screens(), m_chooser.anchor());
    const QPointF centre = screen
        ? FamilyChooserGeometry::wheelCenter(m_chooser.anchor(), screen->visibleFrame, diameter)
        : m_chooser.anchor();
    const double side = FamilyChooserGeometry::wheelPanelSide(diameter, m_wheel->devicePixelRatio());
    const QRectF frame(centre.x() - side / 2, centre.y() - side / 2, side, side);
    // Where the wheel is drawn, from the press point, once it was pushed inside the screen: the
    // petals, the distances and the chooser beside it all count from there.
    m_policy->visualCenterOffset = frame.center() - m_chooser.anchor();
    // For a press at x 40 whose wheel is centred at x 110, the offset is 70. It is kept here as
    // well as in the policy because move and release measure distances from it even when there is
    // no policy.
    visualCenterOffset = m_policy->visualCenterOffset;
    m_wheel->showWheel(frame, *m_policy, m_selection, false);
    m_wheel->play(QStringLiteral("arm"));
    qCDebug(lcApp) << "Wheel open at" << m_chooser.anchor();
}

// Redraws the wheel from the current policy and selection. It does nothing while the window shows
// just the ring, or during a forwarded session.
void HoldWheel::renderWheel()
{
    if (m_wheel && m_policy && m_wheel->showsWheel() && !m_chooser.remoteSession)
        m_wheel->update(*m_policy, m_selection, m_chooser.isBrowsing());
}

// Hides the window, ring or wheel, and drops the policy, after which choiceAt answers cancel. The
// chooser is not touched here.
void HoldWheel::closeWheel()
{
    if (m_wheel && m_wheel->isVisible())
        m_wheel->orderOut();
    m_policy.reset();
    localReactionSession.reset();
}

// Plays one sound per change of region, so moving about inside a petal stays quiet. Cancel is
// tested first and so takes precedence over the region's own sound.
void HoldWheel::playRegionSound(Region before)
{
    if (m_chooser.remoteSession || !m_wheel || m_selection.region == before)
        return;
    if (m_selection.action == Action::cancel)
        m_wheel->play(QStringLiteral("cancel"));
    else if (m_selection.region == Region::center)
        m_wheel->play(QStringLiteral("center"));
    else
        m_wheel->play(QStringLiteral("move"));
}

// Handles one pointer step, local or forwarded. The cases are tried in a fixed order: a running
// reactions preview, the settings cog, an open chooser, and last a plain choice of petal. A case
// that claims the pointer returns, so the later ones don't see it.
void HoldWheel::move(QPointF pointer)
{
    if (!m_chooser.isHeld())
        return;
    // Taken before any branch changes the selection, since playRegionSound compares the two.
    const Region before = m_selection.region;
    m_chooser.setPoint(pointer);
    const QPointF centre = m_chooser.anchor() + visualCenterOffset;
    const double diameter = wheelDiameter;
    // Distances count from the drawn centre, not from the press point. With the default diameter
    // of 210 the radius is 105: a pointer 100 away is on the disc, one 110 away is off it.
    const double radius = diameter / 2;
    const double away = distance(pointer, centre);
    const auto finish = [&] {
        renderWheel();
        playRegionSound(before);
    };
    // A process id of 0 stands for no target in the events sent below.
    const std::int32_t targetPID = m_targets.current() ? std::int32_t(m_targets.current()->pid) : 0;

    // The reactions preview keeps the pointer while it stays on the petal or goes to the panel.
    if (localReactionSession) {
        const WheelChoice choice = choiceAt(pointer);
        ReactionsPanel* panel = m_reactions.panel();
        // With the panel visible, the pointer must be on the reactions petal inside the disc, or
        // outside it where the chooser geometry accepts it for the panel's frame. Before the panel
        // is visible there is no frame to test, so anywhere outside the disc keeps the preview.
        const bool stays = panel && panel->isVisible()
            ? (away <= radius && choice.action == Action::reactions)
                || (away > radius
                    && FamilyChooserGeometry::contains(pointer, centre, diameter, panel->frame()))
            : away > radius || choice.action == Action::reactions;
        if (stays) {
            m_reactions.receivePreview(Family::ClipboardEvent(
                Family::ClipboardPhase::move, *localReactionSession, pointer, targetPID, true));
            // Set by hand rather than taken from choiceAt, so the reactions petal stays selected
            // while the pointer is off the disc on its way to the panel.
            m_selection = { Action::reactions, Region::west };
            finish();
            return;
        }
        // The step does not return here: the same pointer goes on to the checks below and can
        // choose another petal at once.
        localReactionSession.reset();
        m_reactions.dismiss();
    }

    if (!m_chooser.remoteSession) {
        const WheelChoice choice = choiceAt(pointer);
        // Tested before the open chooser, so that pointing at the cog closes the chooser instead
        // of counting as movement within it.
        if (choice.region == Region::settingsCog) {
            if (m_chooser.isBrowsing())
                m_chooser.closeHeldChooser();
            m_selection = { Action::settings, Region::settingsCog };
            finish();
            return;
        }
    }

    if (m_chooser.isBrowsing()) {
        bool onSession = false;
        // Inside the disc a forwarded session keeps its chooser wherever the pointer is, as it has
        // no petals here. A local one keeps it only on the east petal; any other choice closes the
        // chooser and becomes the selection. If that choice is reactions, its preview starts at
        // the next move, because this step returns.
        if (away <= radius) {
            const WheelChoice choice = choiceAt(pointer);
            if (m_chooser.remoteSession || choice.region == Region::east) {
                onSession = true;
            } else {
                m_chooser.closeHeldChooser();
                m_selection = choice;
                finish();
                return;
            }
        } else {
            // While the chooser's body is not known there is nothing to measure against, so the
            // chooser stays open.
            onSession = !m_chooser.chooserBody()
                || FamilyChooserGeometry::contains(pointer, centre, diameter, *m_chooser.chooserBody());
        }
        if (onSession) {
            m_chooser.movePointer(pointer);
            if (m_chooser.remoteSession)
                return;
            // Keeping the chooser open and selecting recents are separate decisions. Off the disc
            // with no known body, the chooser stays but the wheel shows cancel.
            const bool towardsChooser = away <= radius
                || (m_chooser.chooserBody()
                    && FamilyChooserGeometry::contains(pointer, centre, diameter, *m_chooser.chooserBody()));
            m_selection = towardsChooser ? WheelChoice { Action::recents, Region::east }
                                         : WheelChoice { Action::cancel, Region::outside };
            finish();
            return;
        }
        // Beyond both the wheel and the chooser.
        if (m_chooser.remoteSession) {
            // The id is copied before the chooser is dismissed, so the session's owner can still
            // be told which one ended.
            const std::optional<QUuid> session = m_chooser.sessionID();
            m_chooser.dismiss();
            if (session)
                m_links.cancelForwarded(*session);
            return;
        }
        m_chooser.closeHeldChooser();
        m_selection = { Action::cancel, Region::outside };
        finish();
        return;
    }

    // From here on the step chooses a petal, which needs a local wheel and its policy.
    if (m_chooser.remoteSession || !m_policy)
        return;
    m_selection = choiceAt(pointer);
    // The east petal counts only inside the wheel's disc.
    if (m_selection.region == Region::east && away > radius)
        m_selection = { Action::cancel, Region::outside };
    renderWheel();
    if (m_selection.region == Region::east) {
        m_chooser.exposeHeld(pointer);
    } else if (m_selection.action == Action::reactions && m_targets.current()) {
        // One new id ties together the prepare, move and release events of this preview. It is
        // prepared at the wheel's centre, not at the pointer. Without a paste target no preview
        // starts, but the petal stays selected and release can still open the panel.
        localReactionSession = QUuid::createUuid();
        m_reactions.receivePreview(Family::ClipboardEvent(
            Family::ClipboardPhase::prepare, *localReactionSession, centre, targetPID, true));
    }
    playRegionSound(before);
}

// Acts on the last stored point, so callers set that point first. A running preview comes before
// everything, then a chooser row, then the petal under the pointer; whatever is left closes the
// chooser.
void HoldWheel::release()
{
    if (!m_chooser.isHeld())
        return;
    const std::int32_t targetPID = m_targets.current() ? std::int32_t(m_targets.current()->pid) : 0;
    if (localReactionSession) {
        // The id is moved out of the member, so the preview no longer counts as running here when
        // its release event is delivered.
        const QUuid session = *std::exchange(localReactionSession, std::nullopt);
        m_chooser.endHold();
        if (m_wheel)
            m_wheel->orderOut();
        m_reactions.receivePreview(Family::ClipboardEvent(
            Family::ClipboardPhase::release, session, m_chooser.point(), targetPID, true));
        return;
    }
    // The row and the petal are both read while the session is still held, before endHold.
    const std::optional<QString> picked = m_chooser.releasedRow();
    const WheelChoice choice = choiceAt(m_chooser.point());
    m_chooser.endHold();
    if (m_wheel && m_wheel->isVisible())
        m_wheel->orderOut();
    if (picked) {
        qCDebug(lcApp) << "Released over a row of the held chooser";
        m_chooser.choose(*picked, false);
        // A row that cannot be pasted now (its content gone, a paste still on its way) ends the
        // hold all the same: the held panel goes, and with it nothing stands in the next hold's
        // way. A paste already on its way is left to finish.
        if (m_chooser.chooser() && m_model.mode() == ClipChooserMode::held) {
            qCDebug(lcApp) << "The released row cannot be pasted now";
            m_chooser.closeHeldChooser();
            m_chooser.endSession();
            closeWheel();
        }
        return;
    }
    qCDebug(lcApp) << "Released at" << m_chooser.point() << "over no row";
    // A forwarded session has no wheel here: a release off the rows closes the chooser.
    if (m_chooser.remoteSession || !m_policy) {
        // Also taken when the wheel's policy is already gone, since there is no petal to act on.
        m_chooser.dismiss();
        return;
    }
    const bool inside
        = distance(m_chooser.point(), m_chooser.anchor() + visualCenterOffset) <= wheelDiameter / 2;
    // Letting go on recents inside the disc latches the chooser rather than dismissing it. The
    // same choice outside the disc ends in the dismissal at the bottom.
    if ((choice.action == Action::recents || choice.action == Action::clipboard) && inside) {
        m_chooser.latch();
        return;
    }
    // With the chooser open and the pointer off the disc, a release that hit no row just closes
    // it, whatever petal lies in that direction.
    if (!m_chooser.isBrowsing() || inside) {
        switch (choice.action) {
        case Action::screenshot: {
            // Copied before the dismissal, which ends the session the anchor belongs to.
            const QPointF anchor = m_chooser.anchor();
            m_chooser.dismiss();
            // Where the wheel was opened, not where it was let go.
            qCDebug(lcApp) << "Asked for a screenshot at" << anchor;
            m_links.requestScreenshot(anchor);
            return;
        }
        case Action::reactions: {
            // The target and the anchor are both copied first, so the panel gets the values of
            // this hold whatever the dismissal clears.
            const std::optional<PasteTarget> target = m_targets.current();
            const QPointF anchor = m_chooser.anchor();
            m_chooser.dismiss();
            m_reactions.show(anchor, target, false);
            return;
        }
        case Action::settings:
            m_chooser.dismiss();
            m_links.showSettings();
            return;
        default:
            break;
        }
    }
    m_chooser.dismiss();
}

void HoldWheel::disarmed()
{
    // The ring of a press that did not become a wheel goes with the press.
    if (m_monitor && !m_monitor->isGestureActive() && !m_chooser.isHeld() && m_wheel && m_wheel->showsRing())
        m_wheel->orderOut();
    // Passed on whether or not there was a ring to hide.
    m_links.disarmed();
}

// Builds the wheel, the exclusions and the monitor and connects the monitor's callbacks; watching
// begins later, in startWatching. If the mouse events or the wheel window are not available it
// returns early without a monitor, and startWatching then answers false.
void HoldWheel::open()
{
    if (!m_services.events || !m_services.makeWheelPanel)
        return;
    m_wheel = m_services.makeWheelPanel();
    if (!m_wheel)
        return;
    m_exclusions = std::make_unique<SystemHoldExclusions>(
        m_services.workspace, m_services.accessibility, m_services.clock, m_accessibilityQueue);
    m_monitor = std::make_unique<MouseGestureMonitor>(*m_services.events, m_services.clock);
    readHoldTimings();
    MouseGestureMonitor& monitor = *m_monitor;
    // Each callback tests this pointer, because some run from a queue and may come after this
    // object is gone.
    QPointer<HoldWheel> self(this);
    // Another program's settings window changes the shared ring times, stillness, yield flag and
    // wheel size and announces it: read the suite again, so the next hold uses them.
    if (m_services.notifier && m_services.familyDefaults) {
        connect(m_services.notifier, &Platform::Notifier::familyChanged, this, [self] {
            if (!self || !self->m_services.familyDefaults)
                return;
            // Synced before reading, so that the values another program has just written are the
            // ones used.
            self->m_services.familyDefaults->sync();
            self->readHoldTimings();
            // The yield flag is part of the facts built in makePressCheck, so a changed flag takes
            // effect only once the check is made again.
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
    monitor.canArm = [self] { return self && self->m_links.canArm(); };
    // The session monitor's thread decides each press by what the main thread knows now, so a
    // busy main thread never turns a hold into a click.
    monitor.makePressCheck = [self]() -> std::function<bool(QPointF, std::function<void()>)> {
        // Without the exclusions the check lets each press through.
        if (!self || !self->m_exclusions)
            return [](QPointF, std::function<void()>) { return true; };
        SystemHoldExclusions::Facts facts;
        // Yielding to system holds is on unless the shared settings turn it off.
        facts.enabled = self->m_services.familyDefaults
            ? self->m_services.familyDefaults->boolValue(kYieldKey).value_or(true)
            : true;
        facts.excludeOwnWindows = true;
        facts.trusted = self->m_model.accessReady();
        facts.screens = self->m_exclusions->currentScreens();
        return self->m_exclusions->pressCheck(std::move(facts));
    };
    monitor.onPress = [self](QPointF point) {
        if (!self)
            return;
        // The order follows the gesture: a pending reaction is dropped, the press point becomes
        // both anchor and pointer, and the paste target is taken before the ring or the wheel is
        // shown. For a local hold, move and release then only read that target.
        self->m_reactions.cancelPendingSelection();
        self->m_chooser.setAnchor(point);
        self->m_chooser.setPoint(point);
        self->m_targets.take();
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
            self->m_chooser.setPoint(point);
    };
    // After the monitor's own end-of-gesture work, which still sees the wheel as held.
    monitor.onEnd = [self] {
        // Release therefore runs in a later turn of the event loop, using the point that
        // onReleasePoint stored.
        Platform::postTo(self, [self] {
            if (self)
                self->release();
        });
    };
    monitor.onCancel = [self] {
        if (self)
            self->m_chooser.dismiss();
    };
    monitor.onDisarm = [self] {
        if (self)
            self->disarmed();
    };
}

void HoldWheel::readHoldTimings()
{
    if (!m_monitor || !m_services.familyDefaults)
        return;
    // The settings are only read here, so the change callback is left empty.
    const WheelSettings settings(*m_services.familyDefaults, [] {});
    const double stillness
        = m_services.familyDefaults->doubleValue(kStillnessKey).value_or(kDefaultStillness);
    // The ranges the shared settings window offers; a value written by hand outside them would
    // make the hold never complete or never show its ring.
    const auto within = [](double value, double low, double high) {
        // A value that is not a number, or is infinite, becomes the low end: clamp cannot order a
        // NaN.
        return std::isfinite(value) ? std::clamp(value, low, high) : low;
    };
    const double delay = within(settings.delay(), 0.1, 0.4);
    m_monitor->appearDelay = delay;
    // The hold lasts for the delay before the ring plus the time it takes to fill: 0.2 and 0.5
    // give 0.7. A stored delay of 0.05 and fill of 2 are first brought to 0.1 and 0.8, giving 0.9.
    m_monitor->holdDuration = delay + within(settings.fill(), 0.2, 0.8);
    // The times above are updated even during a gesture, but the tolerance is left alone until a
    // reading made when none is active.
    if (m_monitor->isGestureActive())
        return;
    // Unlike the times, an unusable tolerance falls back to the default of 8, not to the low end,
    // which would be 0.
    const double tolerance = std::isfinite(stillness) ? std::clamp(stillness, 0.0, 100.0) : kDefaultStillness;
    if (tolerance != m_monitor->stillnessTolerance())
        m_monitor->setStillnessTolerance(tolerance);
}

qreal HoldWheel::sharedWheelDiameter() const
{
    const std::optional<double> size = m_services.familyDefaults
        ? m_services.familyDefaults->doubleValue(QString::fromLatin1(WheelSettings::kSizeKey))
        : std::nullopt;
    // Any program of the user may write the size: one that cannot be drawn is not used.
    if (!size || !std::isfinite(*size) || *size <= 0)
        return kDefaultWheelDiameter;
    // Large sizes are capped, so a stored 5000 gives 2000; small positive ones are used as they
    // are.
    return std::min(*size, 2000.0);
}

void HoldWheel::receive(const Family::ClipboardEvent& event)
{
    // Previews go straight to the reactions and are not checked against the chooser's session.
    if (event.reactionPreview) {
        m_reactions.receivePreview(event);
        return;
    }
    using Phase = Family::ClipboardPhase;
    if (event.phase() == Phase::prepare) {
        m_reactions.cancelPendingSelection();
        // A new forwarded session replaces whatever chooser is open, local or forwarded, before
        // its own id and point are set.
        m_chooser.dismiss();
        m_chooser.beginHeldSession(event.session(), event.point());
        m_chooser.remoteSession = true;
        forwardedSessionBegins();
        // The sender names the destination by process id. Without one the old target is cleared,
        // so a row cannot be pasted into the program of an earlier hold.
        if (event.targetPID() > 0)
            m_targets.take(event.targetPID());
        else
            m_targets.assign(std::nullopt);
        qCDebug(lcApp) << "Showing the chooser for another program's wheel at" << event.point();
        m_chooser.exposeHeld(event.point());
        return;
    }
    // Steps that arrive after their session has ended or been replaced are dropped here, so they
    // cannot move or close the one now open.
    if (!m_chooser.sessionID() || *m_chooser.sessionID() != event.session())
        return;
    switch (event.phase()) {
    case Phase::move:
        move(event.point());
        break;
    case Phase::release:
        // Release takes its position from the chooser, so the event's point must be stored first.
        m_chooser.setPoint(event.point());
        release();
        break;
    case Phase::cancel:
        m_chooser.dismiss();
        break;
    // Already handled above; it is listed so that the switch names the phase.
    case Phase::prepare:
        break;
    }
}

} // namespace Stashwell
