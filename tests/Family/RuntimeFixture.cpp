/*
 * Runs several family runtimes in one test process, sharing a folder and a manual clock. Each
 * TestProgram records what its runtime's callbacks report and tracks in owning whether it holds
 * the input. Tests change state, then call settle() or tick() to let the runtimes exchange
 * messages before looking at the records.
 */
#include "RuntimeFixture.h"

using Family::TovrenFamilyRuntime;

TestProgram::TestProgram(Role role, const QString& folder, Platform::Clock& clock, const QString& identifier)
    : identity(identifier)
    , runtime(role, folder, clock, identity)
{
    runtime.onGrant = [this](std::optional<QPointF> anchor) {
        grants.push_back(anchor);
        owning = grantAnswer;
        return grantAnswer;
    };
    runtime.onRevoke = [this](std::function<void()> done) {
        ++revokes;
        // A deferred revoke leaves owning true until finishGesture() runs the stored completion.
        if (deferRevoke) {
            pendingRevokes.push_back(std::move(done));
            return;
        }
        owning = false;
        done();
    };
    runtime.onDisconnect = [this] { ++disconnects; };
    runtime.onShotReady = [this](bool v) { shotReady = v; };
    runtime.onClipReady = [this](bool v) { clipReady = v; };
    runtime.onReactionsReady = [this](bool v) { reactionsReady = v; };
    runtime.onClipSession = [this](const Family::ClipboardEvent& e) { clipEvents.push_back(e); };
    runtime.onClipboardBounds = [this](QUuid id, QRectF r) { bounds.emplace_back(id, r); };
    runtime.onClipboardPrepared = [this](QUuid id) { prepared.push_back(id); };
    runtime.onClipboardCancelled = [this](QUuid id) { cancelled.push_back(id); };
    runtime.onReactionsRejected = [this](QUuid id) { rejected.push_back(id); };
    runtime.onShowReactions
        = [this](QUuid id, QPointF p, std::int32_t pid) { shownReactions.emplace_back(id, p, pid); };
}

void TestProgram::finishGesture()
{
    owning = false;
    // The list is emptied before the calls, so a revoke deferred during one of them joins a fresh
    // list instead of changing the one being walked.
    for (auto& done : std::exchange(pendingRevokes, {}))
        done();
}

RuntimeFixture::~RuntimeFixture()
{
    // Every runtime is stopped before the first one is destroyed.
    for (auto& p : programs)
        p->runtime.stop();
    programs.clear();
}

QString RuntimeFixture::identifierOf(Role role)
{
    switch (role) {
    case Role::flow:
        return QStringLiteral("com.larkwen.quillvox");
    case Role::clip:
        return QStringLiteral("dev.larkwen.stashwell");
    case Role::shot:
        return QStringLiteral("dev.larkwen.snaprill");
    }
    return {};
}

TestProgram& RuntimeFixture::program(Role role, bool ready, bool start)
{
    programs.push_back(std::make_unique<TestProgram>(role, folder, clock, identifierOf(role)));
    auto& p = *programs.back();
    // Readiness is set before start(), so the runtime starts out with it.
    p.runtime.setReady(ready);
    if (start) {
        p.runtime.start();
        settle();
    }
    return p;
}

void RuntimeFixture::settle()
{
    // Events handled on the main thread can queue new transport work, so both are drained
    // repeatedly, for a fixed three rounds.
    for (int round = 0; round < 3; ++round) {
        for (auto& p : programs)
            p->runtime.waitForTransport();
        TestSupport::drainEvents();
    }
}

void RuntimeFixture::tick(int seconds)
{
    for (int i = 0; i < seconds; ++i) {
        // Pending work finishes at the old time first; the second call delivers what the new
        // second caused.
        settle();
        clock.advanceSeconds(1);
        settle();
    }
}

int RuntimeFixture::owners() const
{
    int count = 0;
    for (const auto& p : programs)
        count += p->owning ? 1 : 0;
    return count;
}
