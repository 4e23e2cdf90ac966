// The family wire: how many "clipPointer" messages per second one program can encode and
// decode, and how many can cross a local socket and come back.
#include "Family/FamilyMessage.h"
#include "Family/FamilySocket.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
