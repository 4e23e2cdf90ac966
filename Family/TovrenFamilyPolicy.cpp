/*
 * Works out which peer should hold the input and returns the next step towards it. The public
 * operations edit the shared client table, owner, pending revoke and screenshot target, then
 * reconcile() compares owner with wanted peer. A handover takes two calls: one returns the revoke,
 * and acknowledge() or remove() for that peer returns the grant.
 */
#include "Family/TovrenFamilyPolicy.h"

namespace Family {

QString TovrenFamilyPolicy::toString(Role role)
{
    switch (role) {
    case Role::flow:
        return QStringLiteral("flow");
    case Role::clip:
        return QStringLiteral("clip");
    case Role::shot:
        return QStringLiteral("shot");
    }
    return {};
}

std::optional<TovrenFamilyPolicy::Role> TovrenFamilyPolicy::roleFromString(const QString& text)
{
    for (auto role : { Role::flow, Role::clip, Role::shot }) {
        if (toString(role) == text)
            return role;
    }
    return std::nullopt;
}

std::optional<QUuid> TovrenFamilyPolicy::candidate(Role role) const
{
    // At most one peer per role is ever connected, so iteration order never picks between two.
    for (auto it = m_clients.cbegin(); it != m_clients.cend(); ++it) {
        if (it->role == role && it->ready)
            return it.key();
    }
    return std::nullopt;
}

TovrenFamilyPolicy::Effects TovrenFamilyPolicy::reconcile()
{
    std::optional<QUuid> desired = m_screenshotTarget;
    for (auto role : { Role::flow, Role::clip, Role::shot }) {
        if (desired)
            break;
        desired = candidate(role);
    }
    // While a revoke is pending no further step is issued; the wanted peer is worked out afresh
    // once the old owner acknowledges or disconnects.
    if (m_revoking)
        return {};
    if (m_owner == desired)
        return {};
    // Owner and desired differ here, so an empty owner means desired holds a value and can be
    // dereferenced.
    if (!m_owner) {
        m_owner = desired;
        return { Effect::grant(*desired) };
    }
    m_revoking = m_owner;
    return { Effect::revoke(*m_owner) };
}

TovrenFamilyPolicy::Effects TovrenFamilyPolicy::update(QUuid peer, Role role, bool ready)
{
    m_clients.insert(peer, Client { role, ready });
    if (m_screenshotTarget == peer && !ready)
        m_screenshotTarget.reset();
    Effects effects = reconcile();
    effects.push_back(Effect::state());
    return effects;
}

TovrenFamilyPolicy::Effects TovrenFamilyPolicy::remove(QUuid peer)
{
    m_clients.remove(peer);
    if (m_owner == peer)
        m_owner.reset();
    // A departed peer cannot acknowledge, so its pending revoke ends here; otherwise reconcile()
    // would keep returning nothing.
    if (m_revoking == peer)
        m_revoking.reset();
    if (m_screenshotTarget == peer)
        m_screenshotTarget.reset();
    Effects effects = reconcile();
    effects.push_back(Effect::state());
    return effects;
}

TovrenFamilyPolicy::Effects TovrenFamilyPolicy::acknowledge(QUuid peer)
{
    if (m_revoking != peer)
        return {};
    m_owner.reset();
    m_revoking.reset();
    return reconcile();
}

TovrenFamilyPolicy::Effects TovrenFamilyPolicy::requestScreenshot(QUuid from)
{
    if (m_revoking || m_screenshotTarget)
        return {};
    const auto requester = m_clients.constFind(from);
    if (requester == m_clients.cend())
        return {};
    const bool ownerAsking
        = m_owner == from && (requester->role == Role::flow || requester->role == Role::clip);
    const bool readyShotAsking = requester->role == Role::shot && requester->ready;
    if (!ownerAsking && !readyShotAsking)
        return {};
    const auto shot = candidate(Role::shot);
    if (!shot)
        return {};
    // Set before reconcile() so that it outranks the role order: with flow owning and shot ready,
    // this returns revoke(flow), and flow's acknowledge then grants shot.
    m_screenshotTarget = shot;
    return reconcile();
}

TovrenFamilyPolicy::Effects TovrenFamilyPolicy::finishScreenshot(QUuid from)
{
    if (m_screenshotTarget != from)
        return {};
    // The role order applies again: an owning shot is revoked, and its acknowledge grants a ready
    // flow.
    m_screenshotTarget.reset();
    return reconcile();
}

} // namespace Family
