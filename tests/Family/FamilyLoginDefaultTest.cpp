/*
 * Checks the one-time decision to register a program as a login item by default. apply weighs the
 * existing-user argument, two stored keys and the current item status, and asks for a registration
 * only when none of them speaks against it. It stores the initialized flag on the first call, and
 * that flag stops attempts in later calls. Settings in a temporary folder and a fake login item
 * service let the tests count registrations and reopen the settings as a second launch would.
 */
#include "Family/FamilyLoginDefault.h"

#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/TypedSettings.h"
#include "support/TestSupport.h"

using Platform::FakeLoginItems;
using Platform::LoginItems;
using Platform::TypedSettings;

namespace {

const QString kInitialized = QString::fromLatin1(FamilyLoginDefault::kInitializedKey);
const QString kExplicit = QString::fromLatin1(FamilyLoginDefault::kExplicitChoiceKey);

} // namespace

TEST(FamilyLoginDefault, ANewUserIsRegisteredOnceAndOnlyOnce)
{
    TestSupport::TempDir dir;
    TypedSettings defaults(QStringLiteral("dev.larkwen.stashwell"), dir.path());
    FakeLoginItems items;
    FamilyLoginDefault::apply(false, defaults, items);
    EXPECT_EQ(items.registerCalls(), 1);
    EXPECT_EQ(items.status(), LoginItems::Status::enabled);

    // The flag is on disk: a later launch (a new process) does nothing, even after the user
    // switched the item off again.
    items.setStatus(LoginItems::Status::notRegistered);
    // A second settings object on the same folder can find the flag only if the first one has
    // already written it out. The item is notRegistered again and the user is not an existing one,
    // so without the flag the next call would register a second time.
    TypedSettings relaunched(QStringLiteral("dev.larkwen.stashwell"), dir.path());
    EXPECT_EQ(relaunched.boolValue(kInitialized), true);
    FamilyLoginDefault::apply(false, relaunched, items);
    EXPECT_EQ(items.registerCalls(), 1);
}

TEST(FamilyLoginDefault, ExistingUsersChosenItemsAndItemsAlreadyThereAreLeftAlone)
{
    struct Case {
        const char* name;
        bool existingUser;
        bool explicitChoice;
        LoginItems::Status status;
        int registers;
    };
    const Case cases[] = {
        { "existing user", true, false, LoginItems::Status::notRegistered, 0 },
        { "user chose before the first call", false, true, LoginItems::Status::notRegistered, 0 },
        { "already enabled", false, false, LoginItems::Status::enabled, 0 },
        { "awaiting approval", false, false, LoginItems::Status::requiresApproval, 0 },
        { "program not found", false, false, LoginItems::Status::notFound, 0 },
        { "new user", false, false, LoginItems::Status::notRegistered, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSupport::TempDir dir;
        TypedSettings defaults(QStringLiteral("dev.larkwen.snaprill"), dir.path());
        // The choice is stored as false, so it is the presence of the key that counts; reading it
        // as a plain boolean would lose the difference from no choice at all.
        if (c.explicitChoice)
            defaults.setValue(kExplicit, false);
        FakeLoginItems items;
        items.setStatus(c.status);
        FamilyLoginDefault::apply(c.existingUser, defaults, items);
        EXPECT_EQ(items.registerCalls(), c.registers);
        EXPECT_EQ(defaults.boolValue(kInitialized), true) << "the flag is written whatever follows";
    }
}

TEST(FamilyLoginDefault, AFailedRegistrationIsNeverRetried)
{
    TestSupport::TempDir dir;
    TypedSettings defaults(QStringLiteral("dev.larkwen.stashwell"), dir.path());
    FakeLoginItems items;
    items.setFailure(QStringLiteral("refused"));
    FamilyLoginDefault::apply(false, defaults, items);
    // The failed first call has already stored the flag, so this one stops before it reaches the
    // service and the count stays at 1.
    FamilyLoginDefault::apply(false, defaults, items);
    EXPECT_EQ(items.registerCalls(), 1);
    EXPECT_EQ(defaults.boolValue(kInitialized), true);
}

TEST(FamilyLoginDefault, TheAsynchronousFormHandsOnlyTheRegistrationAway)
{
    TestSupport::TempDir dir;
    TypedSettings defaults(QStringLiteral("com.larkwen.quillvox"), dir.path());
    int initializeCalls = 0;
    std::function<void()> resume;
    bool done = false;
    FamilyLoginDefault::apply(
        false, defaults,
        [&](std::function<void()> r) {
            ++initializeCalls;
            // Keeping the continuation instead of calling it leaves the registration pending, so
            // the test can look at the state between its start and its end.
            resume = std::move(r);
        },
        [&] { done = true; });
    EXPECT_EQ(initializeCalls, 1);
    EXPECT_EQ(defaults.boolValue(kInitialized), true) << "written before the registration starts";
    EXPECT_FALSE(done) << "waits for the registration";
    resume();
    EXPECT_TRUE(done);

    // Second launch: nothing is handed away, and the caller goes on at once.
    done = false;
    FamilyLoginDefault::apply(
        false, defaults, [&](std::function<void()>) { ++initializeCalls; }, [&] { done = true; });
    EXPECT_EQ(initializeCalls, 1);
    EXPECT_TRUE(done);
}
