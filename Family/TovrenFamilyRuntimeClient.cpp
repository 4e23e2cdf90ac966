// The client half: the program's operations, the broker's messages and the input lock.
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/MainThread.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Family {

namespace {

// How many ids of shown reaction requests `receive` keeps to recognise repeats.
constexpr std::size_t kRememberedReactions = 128;

} // namespace

// Sends from `m_queue`, where the link is looked up only when the task runs. If there is no link
// by then, the message is dropped and not kept for the next one.
void TovrenFamilyRuntime::sendOnLink(Message message)
{
    m_queue->post([this, message = std::move(message)] {
        if (auto link = m_client)
            link->send(message);
    });
}

// Stores the flag on `m_queue` and announces it only when it changes. The value is stored even
// without a link, so a later call with the same value sends nothing.
void TovrenFamilyRuntime::setReady(bool ready)
{
    m_queue->post([this, ready] {
        if (m_ready == ready)
            return;
        m_ready = ready;
        if (auto link = m_client)
            link->send(readyMessage());
    });
}

void TovrenFamilyRuntime::setReactionsEnabled(bool enabled)
{
    // Any role but clip stores false, whatever the caller asks for.
    const bool value = m_role == Role::clip && enabled;
    m_queue->post([this, value] {
        if (m_reactionsEnabled == value)
            return;
        m_reactionsEnabled = value;
        if (auto link = m_client)
            link->send(readyMessage());
    });
}

void TovrenFamilyRuntime::requestScreenshot(QPointF at)
{
    // The broker judges the range; here only what JSON can carry.
    if (!std::isfinite(at.x()) || !std::isfinite(at.y()))
        return;
    Message capture(QStringLiteral("capture"));
    capture.x = at.x();
    capture.y = at.y();
    sendOnLink(capture);
}

void TovrenFamilyRuntime::finishScreenshot()
{
    sendOnLink(Message(QStringLiteral("finished")));
}

// Returns a fresh id in every case. With an unacceptable point nothing is sent, so no answer will
// come for that id; otherwise the broker answers with "clipAccepted" or "clipCancelled" under the
// same id.
QUuid TovrenFamilyRuntime::beginClipboard(QPointF at, std::int32_t targetPID, bool reactionPreview)
{
    const QUuid session = QUuid::createUuid();
    if (Message::acceptablePoint(at.x(), at.y())) {
        Message begin(QStringLiteral("clipBegin"));
        begin.session = session;
        begin.targetPID = targetPID;
        begin.x = at.x();
        begin.y = at.y();
        begin.reactionPreview = reactionPreview;
        sendOnLink(begin);
    }
    return session;
}

// Sends a pointer step without checking the session here; the broker drops it unless the id is
// that of its running session and this program owns it.
void TovrenFamilyRuntime::moveClipboard(QUuid session, QPointF to)
{
    if (!Message::acceptablePoint(to.x(), to.y()))
        return;
    Message move(QStringLiteral("clipMove"));
    move.session = session;
    move.x = to.x();
    move.y = to.y();
    // The broker reads this flag only in "clipBegin" and keeps that value for the whole session.
    move.reactionPreview = false;
    sendOnLink(move);
}

// The broker turns this into a release if the renderer has reported itself prepared, and into an
// abort if it has not.
void TovrenFamilyRuntime::finishClipboard(QUuid session, QPointF at)
{
    if (!Message::acceptablePoint(at.x(), at.y()))
        return;
    Message end(QStringLiteral("clipEnd"));
    end.session = session;
    end.x = at.x();
    end.y = at.y();
    end.reactionPreview = false;
    sendOnLink(end);
}

// Either end of the session may call this. The broker then notifies both, so the caller hears back
// as well.
void TovrenFamilyRuntime::cancelClipboard(QUuid session)
{
    Message cancel(QStringLiteral("clipCancel"));
    cancel.session = session;
    cancel.reactionPreview = false;
    sendOnLink(cancel);
}

// The renderer's answer to the prepare step. Without bounds the four fields stay unset, and the
// owner is told only that the chooser is prepared.
void TovrenFamilyRuntime::clipboardPrepared(QUuid session, std::optional<QRectF> bounds)
{
    Message prepared(QStringLiteral("clipPrepared"));
    prepared.session = session;
    if (bounds) {
        prepared.x = bounds->x();
        prepared.y = bounds->y();
        prepared.width = bounds->width();
        prepared.height = bounds->height();
    }
    sendOnLink(prepared);
}

// An empty result means that nothing was sent. A returned id means only that the request was
// handed to the link: the broker may still refuse it, and `onReactionsRejected` then gets the same
// id.
std::optional<QUuid> TovrenFamilyRuntime::showReactions(QPointF at, std::int32_t targetPID)
{
    if (!m_reactionsAvailable || targetPID < 1 || !Message::acceptablePoint(at.x(), at.y()))
        return std::nullopt;
    const QUuid session = QUuid::createUuid();
    Message show(QStringLiteral("reactionsShow"));
    show.session = session;
    show.targetPID = targetPID;
    show.x = at.x();
    show.y = at.y();
    sendOnLink(show);
    return session;
}

// Handles one message from the broker. The program's callbacks are handed over with
// `Platform::postTo`, while `closeLink()` is called directly; `grantProcedure`, which runs after
// such a hand-over, has to post that call to `m_queue`.
void TovrenFamilyRuntime::receive(const Message& message)
{
    if (message.version != 1) {
        closeLink();
        return;
    }
    const QString& kind = message.kind;
    if (kind == QLatin1String("state")) {
        const bool shotReady = message.shotReady == true;
        // A feature counts as ready only if the broker names the same protocol and sets the flag;
        // a missing field means not ready.
        const bool clipReady
            = message.chooserProtocol == Message::kChooserProtocol && message.clipReady == true;
        const bool reactions
            = message.reactionsProtocol == Message::kReactionsProtocol && message.reactionsReady == true;
        Platform::postTo(this, [this, shotReady, clipReady, reactions] {
            onShotReady(shotReady);
            onClipReady(clipReady);
            // Set before the callback, so that a `showReactions` call made from within it already
            // sees the new value.
            m_reactionsAvailable = reactions;
            onReactionsReady(reactions);
        });
    } else if (kind == QLatin1String("reactionsOpen")) {
        if (m_role != Role::clip || !m_reactionsEnabled || !message.session)
            return;
        const QUuid session = *message.session;
        // A request is shown once: a repeated id is ignored for as long as it is remembered.
        if (std::find(m_receivedReactionSessions.begin(), m_receivedReactionSessions.end(), session)
            != m_receivedReactionSessions.end())
            return;
        if (!message.hasAcceptableTarget() || !message.hasAcceptablePoint())
            return;
        // Stored only after the target and point have passed, so a malformed request does not use
        // up its id. The 129th entry pushes out the oldest.
        m_receivedReactionSessions.push_back(session);
        if (m_receivedReactionSessions.size() > kRememberedReactions)
            m_receivedReactionSessions.pop_front();
        const QPointF point(*message.x, *message.y);
        const std::int32_t target = *message.targetPID;
        Platform::postTo(this, [this, session, point, target] { onShowReactions(session, point, target); });
    } else if (kind == QLatin1String("reactionsRejected")) {
        if (const auto session = message.session)
            Platform::postTo(this, [this, session = *session] { onReactionsRejected(session); });
    } else if (kind == QLatin1String("clipPrepare") || kind == QLatin1String("clipPointer")
        || kind == QLatin1String("clipRelease") || kind == QLatin1String("clipAbort")) {
        // A malformed step from the broker means the two ends no longer agree: start afresh.
        if (!message.session || !message.hasAcceptableTarget() || !message.hasAcceptablePoint()) {
            closeLink();
            return;
        }
        // The last branch can only be "clipAbort", as the condition above admits just these four
        // kinds.
        const ClipboardPhase phase = kind == QLatin1String("clipPrepare") ? ClipboardPhase::prepare
            : kind == QLatin1String("clipPointer")                        ? ClipboardPhase::move
            : kind == QLatin1String("clipRelease")                        ? ClipboardPhase::release
                                                                          : ClipboardPhase::cancel;
        const ClipboardEvent event(phase, *message.session, QPointF(*message.x, *message.y),
            *message.targetPID, message.reactionPreview.value_or(false));
        Platform::postTo(this, [this, event] { onClipSession(event); });
    } else if (kind == QLatin1String("clipAccepted")) {
        if (!message.session)
            return;
        // Both limits are excluded: 0.5 and 9999 fit, 0 and 10000 do not, nor does a missing
        // value.
        const auto fits
            = [](std::optional<double> v) { return v && std::isfinite(*v) && *v > 0 && *v < 10000; };
        std::optional<QRectF> bounds;
        if (message.hasAcceptablePoint() && fits(message.width) && fits(message.height))
            bounds = QRectF(*message.x, *message.y, *message.width, *message.height);
        // The bounds are reported first, so they are known when the owner hears that the chooser
        // is prepared. Unfit bounds are left out, but the preparation is still reported.
        Platform::postTo(this, [this, session = *message.session, bounds] {
            if (bounds)
                onClipboardBounds(session, *bounds);
            onClipboardPrepared(session);
        });
    } else if (kind == QLatin1String("clipCancelled")) {
        if (const auto session = message.session)
            Platform::postTo(this, [this, session = *session] { onClipboardCancelled(session); });
    } else if (kind == QLatin1String("grant")) {
        std::optional<QPointF> anchor;
        // Half a point is no anchor: both coordinates must be present.
        if (message.x && message.y)
            anchor = QPointF(*message.x, *message.y);
        Platform::postTo(this, [this, anchor] { grantProcedure(anchor); });
    } else if (kind == QLatin1String("revoke")) {
        Platform::postTo(this, [this] { revokeProcedure(); });
    } else {
        closeLink();
    }
}

// Closing the descriptor gives up the `flock` taken on it. The value -1 marks that no lock is
// held, which makes a second call harmless.
void TovrenFamilyRuntime::releaseInputLock()
{
    if (m_inputLock >= 0) {
        ::close(m_inputLock);
        m_inputLock = -1;
    }
}

// Takes the input lock and then lets the program start through `onGrant`. If the lock is already
// held, it is kept and `onGrant` is simply called again.
void TovrenFamilyRuntime::grantProcedure(std::optional<QPointF> anchor)
{
    // Makes the completion of any earlier revoke void, so that it cannot release the lock under
    // this grant.
    ++m_grantGeneration;
    if (m_inputLock < 0) {
        const int fd = openLock(QStringLiteral("input.lock"));
        // With LOCK_NB a lock held elsewhere fails at once instead of blocking this thread.
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (fd >= 0)
                ::close(fd);
            // Someone still holds the input: never run two hold detectors; start the link afresh.
            m_queue->post([this] { closeLink(); });
            return;
        }
        m_inputLock = fd;
    }
    if (onGrant(anchor))
        return;
    // The lock is given up before the failure is reported, since the broker may then grant the
    // input to another program, which needs this lock.
    releaseInputLock();
    sendOnLink(Message(QStringLiteral("grantFailed")));
}

// Asks the program to stop and finishes only when it calls back. Each grant, revoke or link loss
// raises the generation: if this revoke took 5 and a grant has made it 6, the callback does
// nothing.
void TovrenFamilyRuntime::revokeProcedure()
{
    const std::uint64_t generation = ++m_grantGeneration;
    onRevoke([guard = QPointer<TovrenFamilyRuntime>(this), generation] {
        // A later grant, revoke or link loss has superseded this revoke.
        if (!guard || guard->m_grantGeneration != generation)
            return;
        // The lock must be free before "released" goes out: the broker may answer by granting
        // another peer, whose attempt at the lock would otherwise fail.
        guard->releaseInputLock();
        guard->sendOnLink(Message(QStringLiteral("released")));
    });
}

// Withdraws all the features the broker had announced and stops the program's use of the input. No
// "released" is sent, as there is no broker left to hear it.
void TovrenFamilyRuntime::linkLossProcedure()
{
    ++m_grantGeneration;
    onShotReady(false);
    onClipReady(false);
    m_reactionsAvailable = false;
    onReactionsReady(false);
    onRevoke([guard = QPointer<TovrenFamilyRuntime>(this)] {
        if (!guard)
            return;
        guard->releaseInputLock();
        guard->onDisconnect();
        TovrenFamilyRuntime* runtime = guard.data();
        // Reconnecting is allowed only once the program has stopped and the lock is free, so a
        // grant on the new link does not meet the old hold. The flag is set on `m_queue`.
        runtime->m_queue->post([runtime] { runtime->m_reconnectAllowed = true; });
    });
}

} // namespace Family
