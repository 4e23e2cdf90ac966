#pragma once

#include <QString>
#include <optional>

namespace Platform {

// The program's own open-at-login item. Every call is synchronous and may block on the file
// system, so callers run it off the main thread; an implementation must be safe to call from
// any thread (though never from two at once: callers serialise).
class LoginItems {
public:
    enum class Status {
        notRegistered,
        enabled,
        requiresApproval, // registered, but the system waits for the user to allow it
        notFound, // the system cannot find the program
    };

    virtual ~LoginItems() = default;
    virtual Status status() = 0;
    // Each answers the failure text, or nothing on success.
    virtual std::optional<QString> registerItem() = 0;
    virtual std::optional<QString> unregisterItem() = 0;
};

} // namespace Platform
