#pragma once

#include <functional>

namespace Platform {
class LoginItems;
class TypedSettings;
} // namespace Platform

// A family program opens at login by default for a new user: on its first launch it registers
// itself unless the user used an earlier version or already chose in its settings. This is
// decided once per program and user, under the program's own standard defaults.
class FamilyLoginDefault {
public:
    FamilyLoginDefault() = delete;

    // Written true on the first call; once it holds anything, later calls do nothing.
    static constexpr const char* kInitializedKey = "loginDefaultInitialized";
    // Written by the program's open-at-login setting; any value means the user decided.
    static constexpr const char* kExplicitChoiceKey = "loginExplicitChoice";

    // Records the first launch and answers whether the item should now be registered (when
    // it is not registered yet). The flag is written first, so a failure later on is never
    // retried. Defaults that cannot be read decide nothing and are not written.
    static bool claimFirstLaunch(bool existingUser, Platform::TypedSettings& defaults);

    // The synchronous form: registers through `items` right away when the item is not
    // registered. A failure is dropped: the user can still switch the setting on.
    static void apply(bool existingUser, Platform::TypedSettings& defaults, Platform::LoginItems& items);

    // The asynchronous form: `initialize` performs the registration off the main thread
    // (registering only an unregistered item) and calls its argument when it is done, whatever
    // the outcome; `done` then runs. Both run at once when nothing is to be registered.
    static void apply(bool existingUser, Platform::TypedSettings& defaults,
        const std::function<void(std::function<void()> resume)>& initialize, std::function<void()> done);
};
