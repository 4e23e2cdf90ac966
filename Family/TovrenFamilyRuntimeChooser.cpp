// The broker's cross-program chooser session and its one-shot reaction requests.
#include "Family/TovrenFamilyRuntime.h"

#include <algorithm>

namespace Family {

namespace {

// How many ids each list of used sessions holds; an id pushed out by newer ones is no longer
// recognised as used.
constexpr std::size_t kRememberedSessions = 128;

// Keeps the most recent ids, oldest first.
void remember(std::deque<QUuid>& list, QUuid id)
{
    // Measured before the insertion: with 127 ids the list grows to 128, and with 128 the new id
    // makes 129 and the oldest is dropped, leaving 128 again.
    const bool full = list.size() >= kRememberedSessions;
    list.push_back(id);
    if (full)
        list.pop_front();
}

bool contains(const std::deque<QUuid>& list, QUuid id)
{
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

// Picks the first ready clip client that speaks the chooser protocol, in the order of the policy's
// client map; empty if there is none.
std::optional<QUuid> TovrenFamilyRuntime::chooserRenderer() const
{
    const auto& clients = m_policy.clients();
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        if (m_chooserPeers.contains(it.key()) && it->role == Role::clip && it->ready)
            return it.key();
    }
    return std::nullopt;
}

// Like `chooserRenderer()`, but the client must also have reactions switched on, as its last
// "ready" message told.
std::optional<QUuid> TovrenFamilyRuntime::reactionRenderer() const
{
    const auto& clients = m_policy.clients();
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        if (it->role == Role::clip && it->ready && m_enabledReactionPeers.contains(it.key()))
            return it.key();
    }
    return std::nullopt;
}

// Sends the renderer one step of the session, with the target and the latest point. The session
// comes by value, so the copy stays whole even if `m_chooser` is reset while the message goes out.
void TovrenFamilyRuntime::deliverChooser(const QString& kind, ChooserSession session)
{
    Message message(kind);
    message.session = session.id;
    message.targetPID = session.targetPID;
    message.x = session.point.x();
    message.y = session.point.y();
    message.reactionPreview = session.reactionPreview;
    sendTo(session.renderer, message);
}

// Ends the running session and tells both ends: the renderer gets "clipAbort", the owner
// "clipCancelled". Without a session it does nothing, so callers need not check first.
void TovrenFamilyRuntime::cancelChooser()
{
    if (!m_chooser)
        return;
    const ChooserSession ended = *m_chooser;
    // Reset before the sends: a send may close a connection, and a nested call must find no
    // session rather than end this one twice.
    m_chooser.reset();
    deliverChooser(QStringLiteral("clipAbort"), ended);
    Message cancelled(QStringLiteral("clipCancelled"));
    cancelled.session = ended.id;
    sendTo(ended.owner, cancelled);
}

// Runs the session's steps: "clipBegin" opens it, "clipPrepared" comes from the renderer, moves
// and the end come from the owner, and either end may cancel.
void TovrenFamilyRuntime::handleChooser(const Message& message, QUuid from)
{
    if (!m_chooserPeers.contains(from) || !message.session)
        return;
    const QUuid session = *message.session;
    const QString& kind = message.kind;

    if (kind == QLatin1String("clipBegin")) {
        const auto sender = m_policy.clients().constFind(from);
        const auto renderer = chooserRenderer();
        // The sender must be ready and hold the input, with no revoke under way and no screenshot
        // pending. The id must be unused, a renderer present, and the target and point acceptable.
        // A reaction preview also needs both ends to take part in reactions.
        const bool accepted = m_policy.owner() == from && !m_policy.revoking() && !m_policy.screenshotTarget()
            && sender != m_policy.clients().cend() && sender->ready && !contains(m_usedSessions, session)
            && renderer && message.hasAcceptableTarget() && message.hasAcceptablePoint()
            && (message.reactionPreview != true
                || (m_reactionPeers.contains(from) && m_enabledReactionPeers.contains(*renderer)));
        if (!accepted) {
            Message cancelled(QStringLiteral("clipCancelled"));
            cancelled.session = session;
            sendTo(from, cancelled);
            return;
        }
        // Only an accepted begin replaces a running session; a refused one returned above and left
        // it untouched.
        cancelChooser();
        // Only accepted ids are remembered, so a refused id may be sent again.
        remember(m_usedSessions, session);
        // The start time is stored with the session for its preparation limit. It begins
        // unprepared, so moves are not forwarded yet.
        m_chooser = ChooserSession { session, from, *renderer, *message.targetPID,
            QPointF(*message.x, *message.y), m_clock.monotonicNow(), message.reactionPreview == true, false };
        deliverChooser(QStringLiteral("clipPrepare"), *m_chooser);
        // The chooser has a limit to be prepared in, which the retry timer keeps.
        updateRetry();
        return;
    }

    // Late steps of an ended or replaced session are dropped here, such as a "clipMove" that
    // crossed with a cancellation.
    if (!m_chooser || m_chooser->id != session)
        return;
    if (kind == QLatin1String("clipPrepared")) {
        if (from != m_chooser->renderer)
            return;
        // From here on "clipMove" is forwarded; earlier moves only updated the stored point.
        m_chooser->prepared = true;
        Message accepted(QStringLiteral("clipAccepted"));
        accepted.session = session;
        // The bounds are passed on unchecked; the owner's `receive` checks them and does without
        // them if they do not fit.
        accepted.x = message.x;
        accepted.y = message.y;
        accepted.width = message.width;
        accepted.height = message.height;
        sendTo(m_chooser->owner, accepted);
    } else if (kind == QLatin1String("clipCancel")) {
        if (from == m_chooser->owner || from == m_chooser->renderer)
            cancelChooser();
    } else {
        // "clipMove" or "clipEnd": only the owner moves the pointer.
        if (from != m_chooser->owner)
            return;
        // A move or end without a usable point ends the session for both sides.
        if (!message.hasAcceptablePoint()) {
            cancelChooser();
            return;
        }
        m_chooser->point = QPointF(*message.x, *message.y);
        if (kind == QLatin1String("clipEnd")) {
            // Copied and reset before sending, so that the session is already over whatever the
            // send causes. A prepared renderer gets "clipRelease" at the final point, an
            // unprepared one "clipAbort"; the owner gets no answer.
            const ChooserSession ended = *m_chooser;
            m_chooser.reset();
            deliverChooser(
                ended.prepared ? QStringLiteral("clipRelease") : QStringLiteral("clipAbort"), ended);
        } else if (m_chooser->prepared) {
            deliverChooser(QStringLiteral("clipPointer"), *m_chooser);
        }
    }
}

// Passes one request on to the reaction renderer and keeps nothing but its id, so there are no
// later steps to track. A request without a session id is dropped, as a refusal could not name it.
void TovrenFamilyRuntime::handleReactions(const Message& message, QUuid from)
{
    if (!message.session)
        return;
    const QUuid session = *message.session;
    const bool speaksReactions = m_reactionPeers.contains(from);
    const auto sender = m_policy.clients().constFind(from);
    const auto renderer = reactionRenderer();
    // The conditions of "clipBegin", with one more: no chooser session may be running, since a
    // reaction request does not replace one.
    const bool accepted = speaksReactions && m_policy.owner() == from && !m_policy.revoking()
        && !m_policy.screenshotTarget() && !m_chooser && sender != m_policy.clients().cend() && sender->ready
        && !contains(m_usedReactionSessions, session) && renderer && message.hasAcceptableTarget()
        && message.hasAcceptablePoint();
    if (!accepted) {
        // A sender that does not speak the reactions protocol would not understand the answer.
        if (speaksReactions) {
            Message rejected(QStringLiteral("reactionsRejected"));
            rejected.session = session;
            sendTo(from, rejected);
        }
        return;
    }
    // Kept apart from the chooser's ids, so neither kind of session pushes out the other's.
    remember(m_usedReactionSessions, session);
    Message open(QStringLiteral("reactionsOpen"));
    open.session = session;
    open.targetPID = message.targetPID;
    open.x = message.x;
    open.y = message.y;
    sendTo(*renderer, open);
}

} // namespace Family
