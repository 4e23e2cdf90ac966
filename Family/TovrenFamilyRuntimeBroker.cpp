// The broker's dispatch of its peers' messages and its "grant", "revoke" and "state" messages.
#include "Family/TovrenFamilyRuntime.h"

namespace Family {

// An id that is not in `m_peers` yields an empty handle, so a message to a peer that has gone is
// dropped silently.
void TovrenFamilyRuntime::sendTo(QUuid peer, const Message& message)
{
    // A copy of the handle: the send may close the connection, which drops it from `m_peers`.
    if (const auto socket = m_peers.value(peer))
        socket->send(message);
}

void TovrenFamilyRuntime::closePeer(QUuid peer)
{
    if (const auto socket = m_peers.value(peer))
        socket->close();
}

// Dispatches one message by its kind. A wrong version or an unknown kind closes the connection,
// whereas a "capture", "finished" or session message that does not fit the present state is
// dropped or answered with a refusal.
void TovrenFamilyRuntime::handle(const Message& message, QUuid from, Role role)
{
    if (message.version != 1) {
        closePeer(from);
        return;
    }
    const QString& kind = message.kind;
    if (kind == QLatin1String("ready")) {
        const bool speaksReactions = message.reactionsProtocol == Message::kReactionsProtocol;
        if (speaksReactions)
            m_reactionPeers.insert(from);
        else
            m_reactionPeers.remove(from);
        // Only a clip peer can enter this set. The flag is optional, so a message without it
        // counts as not enabled, and each new "ready" replaces what the last one announced.
        if (role == Role::clip && speaksReactions && message.reactionsEnabled == true)
            m_enabledReactionPeers.insert(from);
        else
            m_enabledReactionPeers.remove(from);
        if (message.chooserProtocol == Message::kChooserProtocol)
            m_chooserPeers.insert(from);
        else
            m_chooserPeers.remove(from);
        // A missing `ready` counts as not ready. A session needs both of its ends, so losing
        // either one ends it.
        if (message.ready != true && m_chooser && (m_chooser->owner == from || m_chooser->renderer == from))
            cancelChooser();
        // Comes after the sets above are updated, because the effects may include a state
        // broadcast, which reads them.
        apply(m_policy.update(from, role, message.ready.value_or(false)));
    } else if (kind == QLatin1String("released")) {
        apply(m_policy.acknowledge(from));
    } else if (kind == QLatin1String("capture")) {
        // A screenshot cannot be requested while a chooser session is running.
        if (m_chooser || !message.hasAcceptablePoint())
            return;
        const auto effects = m_policy.requestScreenshot(from);
        // The anchor must be stored before `apply`, which copies it into the grant for the
        // screenshot target. A request without effects leaves the stored anchor alone.
        if (m_policy.screenshotTarget() && !effects.empty())
            m_captureAnchor = QPointF(*message.x, *message.y);
        apply(effects);
    } else if (kind == QLatin1String("finished")) {
        if (m_policy.screenshotTarget() != from)
            return;
        // Cleared before the effects are applied, so that no grant among them can carry the
        // finished screenshot's point.
        m_captureAnchor.reset();
        apply(m_policy.finishScreenshot(from));
    } else if (kind == QLatin1String("clipBegin") || kind == QLatin1String("clipMove")
        || kind == QLatin1String("clipEnd") || kind == QLatin1String("clipCancel")
        || kind == QLatin1String("clipPrepared")) {
        handleChooser(message, from);
    } else if (kind == QLatin1String("reactionsShow")) {
        handleReactions(message, from);
    } else if (kind == QLatin1String("grantFailed")) {
        // A peer that could not take the grant is reported to the policy as not ready.
        apply(m_policy.update(from, role, false));
    } else {
        closePeer(from);
    }
}

void TovrenFamilyRuntime::apply(const TovrenFamilyPolicy::Effects& effects)
{
    for (const auto& effect : effects) {
        switch (effect.kind) {
        case TovrenFamilyPolicy::Effect::Kind::revoke:
            // The session ends first, so its owner receives "clipCancelled" before "revoke".
            if (m_chooser && m_chooser->owner == effect.peer)
                cancelChooser();
            sendTo(effect.peer, Message(QStringLiteral("revoke")));
            break;
        case TovrenFamilyPolicy::Effect::Kind::grant: {
            Message grant(QStringLiteral("grant"));
            // Only the screenshot target's grant carries a point. In any other grant x and y stay
            // unset, which the client reads as a grant without an anchor.
            if (m_policy.screenshotTarget() == effect.peer && m_captureAnchor) {
                grant.x = m_captureAnchor->x();
                grant.y = m_captureAnchor->y();
            }
            sendTo(effect.peer, grant);
            break;
        }
        case TovrenFamilyPolicy::Effect::Kind::state:
            broadcastState();
            break;
        }
    }
}

void TovrenFamilyRuntime::broadcastState()
{
    bool anyShot = false;
    bool anyChooserRenderer = false;
    bool anyReactionRenderer = false;
    const auto& clients = m_policy.clients();
    for (auto it = clients.cbegin(); it != clients.cend(); ++it) {
        // A client that is not ready adds to none of the three flags.
        if (!it->ready)
            continue;
        anyShot = anyShot || it->role == Role::shot;
        anyChooserRenderer
            = anyChooserRenderer || (it->role == Role::clip && m_chooserPeers.contains(it.key()));
        anyReactionRenderer
            = anyReactionRenderer || (it->role == Role::clip && m_enabledReactionPeers.contains(it.key()));
    }
    // A snapshot: a failed send closes its connection and removes it from the map mid-way.
    const auto peers = m_peers;
    for (auto it = peers.cbegin(); it != peers.cend(); ++it) {
        Message state(QStringLiteral("state"));
        state.shotReady = anyShot;
        state.chooserProtocol = Message::kChooserProtocol;
        // Differs from peer to peer: with a ready renderer connected, a peer that speaks the
        // chooser protocol is told true and one that does not is told false. `reactionsReady`
        // works the same way.
        state.clipReady = m_chooserPeers.contains(it.key()) && anyChooserRenderer;
        state.reactionsProtocol = Message::kReactionsProtocol;
        state.reactionsReady = m_reactionPeers.contains(it.key()) && anyReactionRenderer;
        it.value()->send(state);
    }
}

void TovrenFamilyRuntime::peerClosed(QUuid id)
{
    // Done while the peer is still registered; the session's other end learns here that it is
    // over.
    if (m_chooser && (m_chooser->owner == id || m_chooser->renderer == id))
        cancelChooser();
    m_chooserPeers.remove(id);
    m_reactionPeers.remove(id);
    m_enabledReactionPeers.remove(id);
    m_peers.remove(id);
    m_peerRoles.remove(id);
    if (m_policy.screenshotTarget() == id)
        m_captureAnchor.reset();
    // Comes last: the effects may broadcast a new state, which must neither count the closed peer
    // nor be sent to it.
    apply(m_policy.remove(id));
}

} // namespace Family
