/*
 * Settles once whether a new user's program is registered to open at login, and starts that
 * registration. Both apply forms go through claimFirstLaunch, which uses up the single chance as
 * it answers, so a repeated call on the same settings gets false.
 */
#include "Family/FamilyLoginDefault.h"

#include "Platform/LoginItems.h"
#include "Platform/TypedSettings.h"

bool FamilyLoginDefault::claimFirstLaunch(bool existingUser, Platform::TypedSettings& defaults)
{
    const QString initialized = QString::fromLatin1(kInitializedKey);
    // Settings that cannot be read belong to someone who has run the program before; their
    // choices are unknown, so nothing is decided for them.
    if (defaults.isDamaged() || defaults.contains(initialized))
        return false;
    defaults.setDerivedValue(initialized, true);
    defaults.sync();
    // Tested after the flag is written, so an existing user counts as decided too.
    if (existingUser)
        return false;
    return !defaults.contains(QString::fromLatin1(kExplicitChoiceKey));
}

void FamilyLoginDefault::apply(
    bool existingUser, Platform::TypedSettings& defaults, Platform::LoginItems& items)
{
    if (!claimFirstLaunch(existingUser, defaults))
        return;
    if (items.status() == Platform::LoginItems::Status::notRegistered)
        (void)items.registerItem();
}

void FamilyLoginDefault::apply(bool existingUser, Platform::TypedSettings& defaults,
    const std::function<void(std::function<void()> resume)>& initialize, std::function<void()> done)
{
    // claimFirstLaunch stands first, so the flag is written even when initialize is empty.
    if (!claimFirstLaunch(existingUser, defaults) || !initialize) {
        if (done)
            done();
        return;
    }
    initialize([done = std::move(done)] {
        if (done)
            done();
    });
}
