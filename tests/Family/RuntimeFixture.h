#pragma once

#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Fake/FakePeerIdentity.h"
#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// One family program in a test: a runtime with a fake identity for its role, and everything its
// callbacks reported.
struct TestProgram {
    using Role = Family::TovrenFamilyRuntime::Role;

    TestProgram(Role role, const QString& folder, Platform::Clock& clock, const QString& identifier);

    Platform::FakePeerIdentity identity;
    Family::TovrenFamilyRuntime runtime;

    bool grantAnswer = true;
    bool deferRevoke = false;
    std::vector<std::optional<QPointF>> grants;
    int revokes = 0;
    int disconnects = 0;
    bool owning = false;
    std::vector<std::function<void()>> pendingRevokes;
    std::optional<bool> shotReady, clipReady, reactionsReady;
    std::vector<Family::ClipboardEvent> clipEvents;
    std::vector<std::pair<QUuid, QRectF>> bounds;
    std::vector<QUuid> prepared, cancelled, rejected;
    std::vector<std::tuple<QUuid, QPointF, std::int32_t>> shownReactions;

    // Calls the deferred revoke completions, oldest first, as a program does when its gesture ends.
    void finishGesture();
};

class RuntimeFixture : public ::testing::Test {
protected:
    using Role = Family::TovrenFamilyRuntime::Role;

    RuntimeFixture()
        : folder(dir.file(QStringLiteral("family")))
    {
    }
    ~RuntimeFixture() override;

    static QString identifierOf(Role role);
    TestProgram& program(Role role, bool ready = true, bool start = true);
    // Lets posted work run everywhere: the transport queues and the main thread's events.
    void settle();
    // One retry period.
    void tick(int seconds = 1);
    // How many programs own the input right now.
    int owners() const;

    TestSupport::TempDir dir;
    QString folder;
    Platform::ManualClock clock;
    std::vector<std::unique_ptr<TestProgram>> programs;
};
