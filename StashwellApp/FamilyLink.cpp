#include "StashwellApp/FamilyLink.h"

#include "Family/ClipboardEvent.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/MainThread.h"

#include <QLoggingCategory>
#include <QPointer>
#include <utility>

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

FamilyLink::FamilyLink(const AppServices& services, Links links)
    : m_services(services)
    , m_links(std::move(links))
{
}

FamilyLink::~FamilyLink() = default;

void FamilyLink::open()
{
    if (!m_services.peers)
        return;
    m_family = std::make_unique<Family::TovrenFamilyRuntime>(Family::TovrenFamilyRuntime::Role::clip,
        m_services.familyFolder, m_services.clock, *m_services.peers);
    Family::TovrenFamilyRuntime& family = *m_family;
    QPointer<FamilyLink> self(this);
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
        self->m_links.pressDecisionChanged();
        self->m_links.dismiss();
    };
    family.onShowReactions = [self](QUuid, QPointF point, std::int32_t pid) {
        if (!self || !self->m_links.reactionsWanted())
            return;
        self->m_links.showReactions(point, destinationOf(self->m_services.workspace, pid));
    };
    family.onClipSession = [self](const Family::ClipboardEvent& event) {
        if (self)
            self->m_links.clipSession(event);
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
        if (!self || self->m_links.forgetLocalSession(session))
            return;
        if (self->m_family)
            self->m_family->cancelClipboard(session);
    };
}

void FamilyLink::start(bool reactionsAvailable)
{
    if (!m_family)
        return;
    m_family->start();
    m_family->setReactionsEnabled(reactionsAvailable);
}

void FamilyLink::stop()
{
    if (m_family)
        m_family->stop();
    m_ownsInput = false;
}

void FamilyLink::setReady(bool ready)
{
    if (m_family)
        m_family->setReady(ready);
}

void FamilyLink::requestScreenshot(QPointF anchor)
{
    if (m_family)
        m_family->requestScreenshot(anchor);
}

void FamilyLink::cancelForwarded(const QUuid& session)
{
    if (m_family)
        m_family->cancelClipboard(session);
}

bool FamilyLink::grant()
{
    // Without accessibility the program could not paste what the wheel chooses: the broker is
    // told so and gives the hold to another program.
    if (!m_links.canTakeHold())
        return false;
    m_ownsInput = m_links.startWatching();
    // The monitor handed its thread a decision while this program did not own the hold yet;
    // presses must arm from now on.
    m_links.pressDecisionChanged();
    qCDebug(lcApp) << (m_ownsInput ? "Took the mouse hold" : "Could not watch the mouse for the hold");
    return m_ownsInput;
}

void FamilyLink::revoke(std::function<void()> done)
{
    if (m_links.gestureActive()) {
        // Answered when the gesture ends; a later revoke replaces this one, whose answer the
        // family no longer waits for.
        m_pendingRevoke = std::move(done);
        return;
    }
    giveInputBack();
    done();
}

void FamilyLink::revokeAfterGesture()
{
    if (!m_pendingRevoke)
        return;
    QPointer<FamilyLink> self(this);
    // After the monitor has finished with the gesture, never from inside its callback.
    Platform::postTo(this, [self] {
        if (!self || !self->m_pendingRevoke || self->m_links.gestureActive())
            return;
        std::function<void()> done = std::exchange(self->m_pendingRevoke, nullptr);
        self->giveInputBack();
        done();
    });
}

void FamilyLink::giveInputBack()
{
    m_links.stopWatching();
    m_ownsInput = false;
    m_links.pressDecisionChanged();
    qCDebug(lcApp) << "Gave the mouse hold back";
    m_links.dismiss();
}

} // namespace Stashwell
