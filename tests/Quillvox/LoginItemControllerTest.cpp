/*
 * Checks the login item switch at two levels: a backend called directly, which returns its
 * outcome, and a controller that runs the same backend off the main thread and publishes the
 * outcome as properties. Each test shares its login item with the backend through a shared_ptr, so
 * it can prepare the item's state first and inspect its calls or its file afterwards. Apart from a
 * dropped request, whose callback runs before perform() returns, a controller's result has to be
 * waited for before it is read.
 */
#include "Quillvox/Services/System/LoginItemController.h"

#include "Platform/Fake/FakeLoginItems.h"
#include "Platform/Linux/XdgAutostartLoginItems.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSignalSpy>

using Platform::FakeLoginItems;
using Platform::LoginItems;
using Op = LoginItemBackend::Operation;

TEST(LoginItemBackend, SystemBackendRegistersOnlyWhatTheOperationNeeds)
{
    using S = LoginItems::Status;
    struct Case {
        const char* name;
        S before;
        Op operation;
        // Expected calls on the fake; 0, 0 means the operation only read the status.
        int registers, unregisters;
        bool enabledAfter;
    };
    // initialize and set(true) part ways at requiresApproval: initialize makes no call and reports
    // false, while set(true) registers once and reports true. Setting a state the item already has
    // makes no call either.
    const Case cases[] = {
        { "refresh reads only", S::enabled, Op::refresh(), 0, 0, true },
        { "refresh of nothing", S::notRegistered, Op::refresh(), 0, 0, false },
        { "initialize registers a new item", S::notRegistered, Op::initialize(), 1, 0, true },
        { "initialize leaves an item awaiting approval", S::requiresApproval, Op::initialize(), 0, 0, false },
        { "initialize leaves a missing program", S::notFound, Op::initialize(), 0, 0, false },
        { "initialize leaves an enabled item", S::enabled, Op::initialize(), 0, 0, true },
        { "set on when enabled", S::enabled, Op::set(true), 0, 0, true },
        { "set on when not registered", S::notRegistered, Op::set(true), 1, 0, true },
        { "set on when awaiting approval", S::requiresApproval, Op::set(true), 1, 0, true },
        { "set off when not registered", S::notRegistered, Op::set(false), 0, 0, false },
        { "set off when enabled", S::enabled, Op::set(false), 0, 1, false },
        { "set off when awaiting approval", S::requiresApproval, Op::set(false), 0, 1, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fake for each row, so the call counts start from zero.
        auto items = std::make_shared<FakeLoginItems>();
        items->setStatus(c.before);
        const LoginItemBackend backend = LoginItemBackend::system(items);
        const LoginItemBackend::Outcome outcome = backend.perform(c.operation);
        EXPECT_EQ(outcome.error, std::nullopt);
        EXPECT_EQ(outcome.enabled, c.enabledAfter);
        EXPECT_EQ(items->registerCalls(), c.registers);
        EXPECT_EQ(items->unregisterCalls(), c.unregisters);
    }

    auto refusing = std::make_shared<FakeLoginItems>();
    refusing->setFailure(QStringLiteral("Operation not permitted"));
    // A refusal comes back as text in the outcome, word for word, and does not have to be caught.
    const LoginItemBackend::Outcome outcome = LoginItemBackend::system(refusing).perform(Op::set(true));
    EXPECT_EQ(outcome.error, QStringLiteral("Operation not permitted"));
}

TEST(LoginItemController, AnOperationRunsOffTheMainThreadAndPublishesItsResult)
{
    auto items = std::make_shared<FakeLoginItems>();
    items->setStatus(LoginItems::Status::enabled);
    LoginItemController controller(LoginItemBackend::system(items));
    // The item is already enabled, but the controller has not asked yet: until hasStatus() is
    // true, a false enabled() means unknown, not off.
    EXPECT_FALSE(controller.hasStatus());
    EXPECT_FALSE(controller.enabled());

    QSignalSpy changed(&controller, &LoginItemController::changed);
    bool finished = false;
    controller.perform(Op::refresh(), [&] { finished = true; });
    // Busy is set before perform() returns, so it can be checked without waiting.
    EXPECT_TRUE(controller.busy());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished; }));
    EXPECT_FALSE(controller.busy());
    EXPECT_TRUE(controller.enabled());
    EXPECT_TRUE(controller.hasStatus());
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
    EXPECT_FALSE(items->calledOnMainThread());
    // A lower bound, so that two of the four changes may share one signal.
    EXPECT_GE(changed.count(), 3); // busy on, enabled, hasStatus, busy off
}

TEST(LoginItemController, ARequestWhileBusyIsDropped)
{
    auto items = std::make_shared<FakeLoginItems>();
    LoginItemController controller(LoginItemBackend::system(items));
    // Holds the first operation inside the fake, so it is still in flight when the second request
    // comes.
    items->hold();
    int finished = 0;
    controller.perform(Op::set(true), [&] { ++finished; });
    controller.perform(Op::set(true), [&] { ++finished; });
    // The one callback so far belongs to the second request; the first is still held.
    EXPECT_EQ(finished, 1) << "the dropped request finishes at once";
    EXPECT_TRUE(controller.busy());
    items->release();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return finished == 2; }));
    // Lets anything still queued run, so a second registration would show in the count below.
    TestSupport::drainEvents();
    EXPECT_EQ(items->registerCalls(), 1);
    EXPECT_TRUE(controller.enabled());
}

TEST(LoginItemController, AFailureKeepsTheKnownStateAndTheNextSuccessClearsIt)
{
    auto items = std::make_shared<FakeLoginItems>();
    LoginItemController controller(LoginItemBackend::system(items));
    bool done = false;
    // This refresh gives the controller a known state, off, for the later failure to preserve.
    controller.perform(Op::refresh(), [&] { done = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }));
    ASSERT_TRUE(controller.hasStatus());
    ASSERT_FALSE(controller.enabled());

    items->setFailure(QStringLiteral("The login item could not be registered."));
    // The flag is reused; left true, it would end the next wait at once.
    done = false;
    controller.perform(Op::set(true), [&] { done = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }));
    EXPECT_FALSE(controller.enabled());
    EXPECT_TRUE(controller.hasStatus());
    EXPECT_FALSE(controller.busy());
    EXPECT_EQ(controller.errorMessage(), QStringLiteral("The login item could not be registered."));
    // The same message read by property name, the way bindings reach it.
    EXPECT_EQ(controller.property("errorMessage").toString(),
        QStringLiteral("The login item could not be registered."));

    items->setFailure(std::nullopt);
    done = false;
    controller.perform(Op::set(true), [&] { done = true; });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }));
    EXPECT_TRUE(controller.enabled());
    EXPECT_EQ(controller.errorMessage(), std::nullopt);
}

TEST(LoginItemController, AControllerDestroyedMidOperationHearsNothing)
{
    auto items = std::make_shared<FakeLoginItems>();
    LoginItemBackend backend = LoginItemBackend::system(items);
    bool finished = false;
    {
        LoginItemController controller(backend);
        items->hold();
        controller.perform(Op::set(true), [&] { finished = true; });
    }
    // Released only after the controller's scope has closed: a destructor that waited for the
    // operation would hang before reaching this line.
    items->release();
    // The operation still runs to its end: an operation in flight is never cancelled.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return items->registerCalls() == 1; }));
    // A completion already queued for the main thread gets its turn here, so the check below is
    // not merely too early.
    TestSupport::drainEvents();
    EXPECT_FALSE(finished);
}

TEST(LoginItemController, TheAutostartEntryRoundTripsAndAWriteFailureLeavesTheStateAsItWas)
{
    TestSupport::TempDir dir;
    const QString folder = dir.file(QStringLiteral("autostart"));
    auto items = std::make_shared<Platform::XdgAutostartLoginItems>(QStringLiteral("com.larkwen.quillvox"),
        QStringLiteral("Quillvox"), QStringLiteral("/usr/bin/quillvox"), folder);
    // Returns whether the callback came in time, not whether the operation succeeded, so it is
    // also true for the failing set(true) below.
    const auto run = [](LoginItemController& controller, Op op) {
        bool done = false;
        controller.perform(op, [&] { done = true; });
        return TestSupport::waitUntil([&] { return done; });
    };

    LoginItemController controller(LoginItemBackend::system(items));
    ASSERT_TRUE(run(controller, Op::set(true)));
    EXPECT_TRUE(controller.enabled());
    EXPECT_TRUE(QFile::exists(items->filePath()));

    // A second controller starts with no state and learns that the item is on from the entry the
    // first one wrote.
    LoginItemController later(LoginItemBackend::system(items));
    ASSERT_TRUE(run(later, Op::refresh()));
    EXPECT_TRUE(later.enabled());
    ASSERT_TRUE(run(later, Op::set(false)));
    EXPECT_FALSE(later.enabled());
    EXPECT_FALSE(QFile::exists(items->filePath()));

    // Where the folder cannot be made, switching on fails with the reason and nothing else moves.
    {
        // A plain file now has the name of the parent folder, so "blocked/autostart" cannot be
        // created beneath it.
        QFile blocker(dir.file(QStringLiteral("blocked")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    auto blocked = std::make_shared<Platform::XdgAutostartLoginItems>(QStringLiteral("com.larkwen.quillvox"),
        QStringLiteral("Quillvox"), QStringLiteral("/usr/bin/quillvox"),
        dir.file(QStringLiteral("blocked/autostart")));
    LoginItemController failing(LoginItemBackend::system(blocked));
    // Reading works even without the folder, which gives hasStatus() a true value that the failed
    // write must keep.
    ASSERT_TRUE(run(failing, Op::refresh()));
    ASSERT_TRUE(run(failing, Op::set(true)));
    EXPECT_FALSE(failing.enabled());
    EXPECT_TRUE(failing.hasStatus());
    ASSERT_TRUE(failing.errorMessage().has_value());
    EXPECT_TRUE(failing.errorMessage()->contains(QStringLiteral("blocked/autostart")))
        << failing.errorMessage()->toStdString();
}
