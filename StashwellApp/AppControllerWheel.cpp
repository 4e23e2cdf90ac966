// The clipboard program's own mouse-hold wheel: the ring at the press, the wheel around it, the
// pointer choosing a petal, a history row in the held chooser or a reaction, and what the release
// does. The same pointer and release logic serves a chooser session that another program's wheel
// forwards, which has no wheel here.
#include "Family/FamilyChooserGeometry.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/MainThread.h"
#include "StashwellApp/AppController.h"
#include "StashwellApp/ChooserPanel.h"
#include "StashwellApp/ClipAppModel.h"
#include "StashwellApp/ClipWheelPanel.h"
#include "StashwellApp/ReactionsPanel.h"
#include "StashwellApp/ScreenLookup.h"

#include <QLoggingCategory>
#include <cmath>

namespace Stashwell {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

using Action = FamilyWheelAction;
using Region = FamilyWheelPolicy::Region;
using WheelChoice = FamilyWheelPolicy::Selection;

namespace {

constexpr double kRingSide = 70;
constexpr double kDeadZone = 20;
constexpr double kGlassBlur = 35;
constexpr double kReach = 180;

double distance(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

} // namespace

FamilyWheelPolicy AppController::wheelPolicy() const
{
    using Policy = FamilyWheelPolicy;
    FamilyWheelActionSet actions { Action::recents };
    if (m_shotReady)
        actions.insert(Action::screenshot);
    if (m_model->reactionsEnabled() && m_reactions->controller() && m_presence.usable())
        actions.insert(Action::reactions);
    // This wheel keeps its own shape: the shared dead zone, reach, blur and centre settings are
    // the dictation program's.
    return Policy { actions, false, std::nullopt,
        Policy::Preferences(sharedWheelDiameter(), kDeadZone, kGlassBlur, Policy::Reach::limited(kReach),
            Policy::CenterChoice::preferred(Action::recents)),
        QPointF() };
}

WheelChoice AppController::choiceAt(QPointF pointer) const
{
    if (!m_policy)
        return { Action::cancel, Region::outside };
    return m_policy->selection(pointer - m_chooserSession->anchor(), m_selection);
}

void AppController::prepareWheelView()
{
    if (!m_wheel)
        return;
    const FamilyWheelPolicy policy = wheelPolicy();
    m_wheel->prepare(policy, policy.selection(QPointF(), std::nullopt));
}

void AppController::showProgress(double progress)
{
    if (!m_wheel || (m_chooserSession->isHeld() && !m_chooserSession->remoteSession))
        return;
    if (progress <= 0) {
        if (m_wheel->showsRing())
            m_wheel->orderOut();
        return;
    }
    const double half = kRingSide / 2;
    m_wheel->showRing(QRectF(m_chooserSession->anchor().x() - half, m_chooserSession->anchor().y() - half,
                          kRingSide, kRingSide),
        progress);
}

void AppController::beginWheel()
{
    if (!m_wheel)
        return;
    // A chooser still open from a forwarded session gives way to this program's own wheel.
    if (m_chooserSession->remoteSession)
        m_chooserSession->dismiss();
    m_chooserSession->beginHeldSession(QUuid::createUuid(), m_chooserSession->anchor());
    m_chooserSession->remoteSession = false;
    localReactionSession.reset();
    m_policy = wheelPolicy();
    m_selection = m_policy->selection(QPointF(), std::nullopt);
    const double diameter = m_policy->preferences.diameter();
    wheelDiameter = diameter;

    const std::optional<ScreenArea> screen = screenAt(m_chooserSession->anchor());
    const QPointF centre = screen
        ? FamilyChooserGeometry::wheelCenter(m_chooserSession->anchor(), screen->visibleFrame, diameter)
        : m_chooserSession->anchor();
    const double side = FamilyChooserGeometry::wheelPanelSide(diameter, m_wheel->devicePixelRatio());
    const QRectF frame(centre.x() - side / 2, centre.y() - side / 2, side, side);
    // Where the wheel is drawn, from the press point, once it was pushed inside the screen: the
    // petals, the distances and the chooser beside it all count from there.
    m_policy->visualCenterOffset = frame.center() - m_chooserSession->anchor();
    visualCenterOffset = m_policy->visualCenterOffset;
    m_wheel->showWheel(frame, *m_policy, m_selection, false);
    m_wheel->play(QStringLiteral("arm"));
    qCDebug(lcApp) << "Wheel open at" << m_chooserSession->anchor();
}

void AppController::renderWheel()
{
    if (m_wheel && m_policy && m_wheel->showsWheel() && !m_chooserSession->remoteSession)
        m_wheel->update(*m_policy, m_selection, m_chooserSession->isBrowsing());
}

void AppController::closeWheel()
{
    if (m_wheel && m_wheel->isVisible())
        m_wheel->orderOut();
    m_policy.reset();
    localReactionSession.reset();
}

void AppController::playRegionSound(Region before)
{
    if (m_chooserSession->remoteSession || !m_wheel || m_selection.region == before)
        return;
    if (m_selection.action == Action::cancel)
        m_wheel->play(QStringLiteral("cancel"));
    else if (m_selection.region == Region::center)
        m_wheel->play(QStringLiteral("center"));
    else
        m_wheel->play(QStringLiteral("move"));
}

void AppController::move(QPointF pointer)
{
    if (!m_chooserSession->isHeld())
        return;
    const Region before = m_selection.region;
    m_chooserSession->setPoint(pointer);
    const QPointF centre = m_chooserSession->anchor() + visualCenterOffset;
    const double diameter = wheelDiameter;
    const double radius = diameter / 2;
    const double away = distance(pointer, centre);
    const auto finish = [&] {
        renderWheel();
        playRegionSound(before);
    };
    const std::int32_t targetPID = target() ? std::int32_t(target()->pid) : 0;

    // The reactions preview keeps the pointer while it stays on the petal or goes to the panel.
    if (localReactionSession) {
        const WheelChoice choice = choiceAt(pointer);
        ReactionsPanel* panel = m_reactions->panel();
        const bool stays = panel && panel->isVisible()
            ? (away <= radius && choice.action == Action::reactions)
                || (away > radius
                    && FamilyChooserGeometry::contains(pointer, centre, diameter, panel->frame()))
            : away > radius || choice.action == Action::reactions;
        if (stays) {
            m_reactions->receivePreview(Family::ClipboardEvent(
                Family::ClipboardPhase::move, *localReactionSession, pointer, targetPID, true));
            m_selection = { Action::reactions, Region::west };
            finish();
            return;
        }
        localReactionSession.reset();
        m_reactions->dismiss();
    }

    if (!m_chooserSession->remoteSession) {
        const WheelChoice choice = choiceAt(pointer);
        if (choice.region == Region::settingsCog) {
            if (m_chooserSession->isBrowsing())
                m_chooserSession->closeHeldChooser();
            m_selection = { Action::settings, Region::settingsCog };
            finish();
            return;
        }
    }

    if (m_chooserSession->isBrowsing()) {
        bool onSession = false;
        if (away <= radius) {
            const WheelChoice choice = choiceAt(pointer);
            if (m_chooserSession->remoteSession || choice.region == Region::east) {
                onSession = true;
            } else {
                m_chooserSession->closeHeldChooser();
                m_selection = choice;
                finish();
                return;
            }
        } else {
            onSession = !m_chooserSession->chooserBody()
                || FamilyChooserGeometry::contains(
                    pointer, centre, diameter, *m_chooserSession->chooserBody());
        }
        if (onSession) {
            m_chooserSession->movePointer(pointer);
            if (m_chooserSession->remoteSession)
                return;
            const bool towardsChooser = away <= radius
                || (m_chooserSession->chooserBody()
                    && FamilyChooserGeometry::contains(
                        pointer, centre, diameter, *m_chooserSession->chooserBody()));
            m_selection = towardsChooser ? WheelChoice { Action::recents, Region::east }
                                         : WheelChoice { Action::cancel, Region::outside };
            finish();
            return;
        }
        // Beyond both the wheel and the chooser.
        if (m_chooserSession->remoteSession) {
            const std::optional<QUuid> session = m_chooserSession->sessionID();
            m_chooserSession->dismiss();
            if (session && m_family)
                m_family->cancelClipboard(*session);
            return;
        }
        m_chooserSession->closeHeldChooser();
        m_selection = { Action::cancel, Region::outside };
        finish();
        return;
    }

    if (m_chooserSession->remoteSession || !m_policy)
        return;
    m_selection = choiceAt(pointer);
    // The east petal counts only inside the wheel's disc.
    if (m_selection.region == Region::east && away > radius)
        m_selection = { Action::cancel, Region::outside };
    renderWheel();
    if (m_selection.region == Region::east) {
        m_chooserSession->exposeHeld(pointer);
    } else if (m_selection.action == Action::reactions && target()) {
        localReactionSession = QUuid::createUuid();
        m_reactions->receivePreview(Family::ClipboardEvent(
            Family::ClipboardPhase::prepare, *localReactionSession, centre, targetPID, true));
    }
    playRegionSound(before);
}

void AppController::release()
{
    if (!m_chooserSession->isHeld())
        return;
    const std::int32_t targetPID = target() ? std::int32_t(target()->pid) : 0;
    if (localReactionSession) {
        const QUuid session = *std::exchange(localReactionSession, std::nullopt);
        m_chooserSession->endHold();
        if (m_wheel)
            m_wheel->orderOut();
        m_reactions->receivePreview(Family::ClipboardEvent(
            Family::ClipboardPhase::release, session, m_chooserSession->point(), targetPID, true));
        return;
    }
    const std::optional<QString> picked = m_chooserSession->releasedRow();
    const WheelChoice choice = choiceAt(m_chooserSession->point());
    m_chooserSession->endHold();
    if (m_wheel && m_wheel->isVisible())
        m_wheel->orderOut();
    if (picked) {
        qCDebug(lcApp) << "Released over a row of the held chooser";
        m_chooserSession->choose(*picked, false);
        // A row that cannot be pasted now (its content gone, a paste still on its way) ends the
        // hold all the same: the held panel goes, and with it nothing stands in the next hold's
        // way. A paste already on its way is left to finish.
        if (m_chooserSession->chooser() && m_model->mode() == ClipChooserMode::held) {
            qCDebug(lcApp) << "The released row cannot be pasted now";
            m_chooserSession->closeHeldChooser();
            m_chooserSession->endSession();
            closeWheel();
        }
        return;
    }
    qCDebug(lcApp) << "Released at" << m_chooserSession->point() << "over no row";
    // A forwarded session has no wheel here: a release off the rows closes the chooser.
    if (m_chooserSession->remoteSession || !m_policy) {
        m_chooserSession->dismiss();
        return;
    }
    const bool inside = distance(m_chooserSession->point(), m_chooserSession->anchor() + visualCenterOffset)
        <= wheelDiameter / 2;
    if ((choice.action == Action::recents || choice.action == Action::clipboard) && inside) {
        m_chooserSession->latch();
        return;
    }
    if (!m_chooserSession->isBrowsing() || inside) {
        switch (choice.action) {
        case Action::screenshot: {
            const QPointF anchor = m_chooserSession->anchor();
            m_chooserSession->dismiss();
            // Where the wheel was opened, not where it was let go.
            qCDebug(lcApp) << "Asked for a screenshot at" << anchor;
            if (m_family)
                m_family->requestScreenshot(anchor);
            return;
        }
        case Action::reactions: {
            const std::optional<PasteTarget> target = m_targets->current();
            const QPointF anchor = m_chooserSession->anchor();
            m_chooserSession->dismiss();
            m_reactions->show(anchor, target, false);
            return;
        }
        case Action::settings:
            m_chooserSession->dismiss();
            m_windows->showSettings();
            return;
        default:
            break;
        }
    }
    m_chooserSession->dismiss();
}

void AppController::disarmed()
{
    // The ring of a press that did not become a wheel goes with the press.
    if (m_monitor && !m_monitor->isGestureActive() && !m_chooserSession->isHeld() && m_wheel
        && m_wheel->showsRing())
        m_wheel->orderOut();
    if (!m_pendingRevoke)
        return;
    QPointer<AppController> self(this);
    // After the monitor has finished with the gesture, never from inside its callback.
    Platform::postTo(this, [self] {
        if (!self || !self->m_pendingRevoke || (self->m_monitor && self->m_monitor->isGestureActive()))
            return;
        std::function<void()> done = std::exchange(self->m_pendingRevoke, nullptr);
        self->giveInputBack();
        done();
    });
}

} // namespace Stashwell
