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

#include <QLoggingCategory>
#include <cmath>

namespace Stashwell {

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {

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
        self->m_holdWheel->pressDecisionChanged();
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
        std::optional<QUuid>& local = self->m_holdWheel->localReactionSession;
        if (local && *local == session) {
            local.reset();
            return;
        }
        if (self->m_family)
            self->m_family->cancelClipboard(session);
    };
}

bool AppController::grant()
{
    // Without accessibility the program could not paste what the wheel chooses: the broker is
    // told so and gives the hold to another program.
    if (!m_model->accessReady() || !m_holdWheel->holdMonitor())
        return false;
    m_ownsInput = m_holdWheel->startWatching();
    // The monitor handed its thread a decision while this program did not own the hold yet;
    // presses must arm from now on.
    m_holdWheel->pressDecisionChanged();
    qCDebug(lcApp) << (m_ownsInput ? "Took the mouse hold" : "Could not watch the mouse for the hold");
    return m_ownsInput;
}

void AppController::revoke(std::function<void()> done)
{
    if (m_holdWheel->isGestureActive()) {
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
    m_holdWheel->stopWatching();
    m_ownsInput = false;
    m_holdWheel->pressDecisionChanged();
    qCDebug(lcApp) << "Gave the mouse hold back";
    m_chooserSession->dismiss();
}

void AppController::revokeAfterGesture()
{
    if (!m_pendingRevoke)
        return;
    QPointer<AppController> self(this);
    // After the monitor has finished with the gesture, never from inside its callback.
    Platform::postTo(this, [self] {
        if (!self || !self->m_pendingRevoke || self->m_holdWheel->isGestureActive())
            return;
        std::function<void()> done = std::exchange(self->m_pendingRevoke, nullptr);
        self->giveInputBack();
        done();
    });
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
        m_holdWheel->forwardedSessionBegins();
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
        m_holdWheel->move(event.point());
        break;
    case Phase::release:
        m_chooserSession->setPoint(event.point());
        m_holdWheel->release();
        break;
    case Phase::cancel:
        m_chooserSession->dismiss();
        break;
    case Phase::prepare:
        break;
    }
}

} // namespace Stashwell
