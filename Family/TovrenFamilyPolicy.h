#pragma once

#include <QHash>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

namespace Family {

// The broker's decision of which one program may run its mouse-hold detector. A plain value:
// each operation changes it and answers the effects the broker turns into "grant", "revoke"
// and "state" messages, in order. A new owner is never granted before the old one has let go.
class TovrenFamilyPolicy {
public:
    enum class Role { flow, clip, shot };

    struct Client {
        Role role;
        bool ready = false;
        bool operator==(const Client&) const = default;
    };

    struct Effect {
        enum class Kind { revoke, grant, state };
        Kind kind;
        QUuid peer; // null for `state`

        static Effect revoke(QUuid peer) { return { Kind::revoke, peer }; }
        static Effect grant(QUuid peer) { return { Kind::grant, peer }; }
        static Effect state() { return { Kind::state, {} }; }
        bool operator==(const Effect&) const = default;
    };
    using Effects = std::vector<Effect>;

    static QString toString(Role role);
    static std::optional<Role> roleFromString(const QString& text);

    // A peer announced its readiness (or its grant failed, which counts as not ready).
    Effects update(QUuid peer, Role role, bool ready);
    // A peer's connection closed.
    Effects remove(QUuid peer);
    // A peer let go of the input after a revoke.
    Effects acknowledge(QUuid peer);
    // A peer asks that the screenshot program take the input for one capture.
    Effects requestScreenshot(QUuid from);
    // The screenshot target's capture is over.
    Effects finishScreenshot(QUuid from);

    const QHash<QUuid, Client>& clients() const { return m_clients; }
    std::optional<QUuid> owner() const { return m_owner; }
    std::optional<QUuid> revoking() const { return m_revoking; }
    std::optional<QUuid> screenshotTarget() const { return m_screenshotTarget; }

private:
    std::optional<QUuid> candidate(Role role) const;
    Effects reconcile();

    QHash<QUuid, Client> m_clients;
    std::optional<QUuid> m_owner;
    std::optional<QUuid> m_revoking;
    std::optional<QUuid> m_screenshotTarget;
};

} // namespace Family
