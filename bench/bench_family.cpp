// The family wire: how many "clipPointer" messages per second one program can encode and
// decode, and how many can cross a local socket and come back; and how long the input stays
// with no one after the broker dies.
#include "Family/FamilyMessage.h"
#include "Family/FamilySocket.h"
#include "Family/TovrenFamilyRuntime.h"
#include "Platform/Fake/FakePeerIdentity.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/SystemClock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

using Family::FamilyMessage;
using Family::FamilySocket;

namespace {

FamilyMessage pointerMessage()
{
    FamilyMessage message(QStringLiteral("clipPointer"));
    message.session = QUuid::createUuid();
    message.targetPID = 48213;
    message.x = 1184.5;
    message.y = 702.25;
    message.reactionPreview = false;
    return message;
}

void EncodeDecodeClipPointer(benchmark::State& state)
{
    const FamilyMessage message = pointerMessage();
    for (auto _ : state) {
        const auto line = message.encode();
        auto decoded = FamilyMessage::decode(*line);
        benchmark::DoNotOptimize(decoded);
    }
    state.counters["messages/s"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EncodeDecodeClipPointer);

// One end sends, the other end echoes every message back; each iteration is one round trip.
void RoundTripOverSocketPair(benchmark::State& state)
{
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("socketpair failed");
        return;
    }
    auto near = FamilySocket::create(fds[0]);
    auto far = FamilySocket::create(fds[1]);
    std::weak_ptr<FamilySocket> farWeak = far;
    int arrived = 0;
    far->onMessage = [farWeak](const FamilyMessage& m) {
        if (auto s = farWeak.lock())
            s->send(m);
    };
    near->onMessage = [&arrived](const FamilyMessage&) { ++arrived; };
    near->start();
    far->start();
    const FamilyMessage message = pointerMessage();
    for (auto _ : state) {
        const int before = arrived;
        near->send(message);
        while (arrived == before) {
            far->read();
            near->read();
        }
    }
    state.counters["round trips/s"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    near->close();
    far->close();
}
BENCHMARK(RoundTripOverSocketPair);

bool pumpUntil(const std::function<bool()>& condition)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > 10000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The broker (the dictation program, owning the input) stops; the clipboard program has to
// notice, elect itself, link to itself and be granted. With the real clock the figure includes
// the wait for the survivor's next retry tick (up to one second); with a manual clock advanced
// at once it is the work alone.
void BrokerDeathToGrant(benchmark::State& state)
{
    using Role = Family::TovrenFamilyRuntime::Role;
    const bool realClock = state.range(0) == 1;
    Platform::SystemClock systemClock;
    Platform::ManualClock manualClock;
    Platform::Clock& clock = realClock ? static_cast<Platform::Clock&>(systemClock) : manualClock;
    Platform::FakePeerIdentity flowIdentity(QStringLiteral("com.larkwen.quillvox"));
    Platform::FakePeerIdentity clipIdentity(QStringLiteral("dev.larkwen.stashwell"));
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("family"));
        Family::TovrenFamilyRuntime broker(Role::flow, folder, clock, flowIdentity);
        Family::TovrenFamilyRuntime survivor(Role::clip, folder, clock, clipIdentity);
        bool brokerOwns = false;
        bool survivorOwns = false;
        bool survivorLinked = false;
        broker.onGrant = [&](std::optional<QPointF>) { return brokerOwns = true; };
        survivor.onGrant = [&](std::optional<QPointF>) { return survivorOwns = true; };
        survivor.onClipReady = [&](bool ready) { survivorLinked = ready; };
        broker.setReady(true);
        survivor.setReady(true);
        broker.start();
        broker.waitForTransport();
        survivor.start();
        if (!pumpUntil([&] { return brokerOwns && survivorLinked; })) {
            state.SkipWithError("the family did not form");
            return;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        broker.stop();
        if (!realClock) {
            pumpUntil([&] { return !survivorLinked; });
            manualClock.advanceSeconds(1);
        }
        if (!pumpUntil([&] { return survivorOwns; })) {
            state.SkipWithError("the survivor was never granted");
            return;
        }
        state.SetIterationTime(double(elapsed.nsecsElapsed()) / 1e9);
        survivor.stop();
    }
}
BENCHMARK(BrokerDeathToGrant)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("realClock")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
