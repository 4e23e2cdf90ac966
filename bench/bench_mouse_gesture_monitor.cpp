// Every mouse event of the session passes through the monitor's handler before any program
// sees it; this measures the handler for the two common cases: an event the monitor lets
// through, and a move while the wheel is open.
#include "Family/MouseGestureMonitor.h"
#include "Platform/Fake/FakeEventMonitor.h"
#include "Platform/Fake/ManualClock.h"

#include <benchmark/benchmark.h>

using Platform::FakeEventMonitor;

static void passingMoveWhileIdle(benchmark::State& state)
{
    FakeEventMonitor events;
    Platform::ManualClock clock;
    MouseGestureMonitor monitor(events, clock);
    monitor.start();
    const auto drag = FakeEventMonitor::drag(QPointF(300, 200));
    for (auto _ : state)
        benchmark::DoNotOptimize(events.deliver(drag));
}
BENCHMARK(passingMoveWhileIdle);

static void moveWhileTheWheelIsOpen(benchmark::State& state)
{
    FakeEventMonitor events;
    Platform::ManualClock clock;
    MouseGestureMonitor monitor(events, clock);
    double x = 0;
    monitor.onMove = [&](QPointF p) { x = p.x(); };
    monitor.start();
    events.deliver(FakeEventMonitor::press(QPointF(300, 200)));
    clock.advanceSeconds(1);
    double offset = 0;
    for (auto _ : state) {
        offset = offset > 100 ? 0 : offset + 1;
        benchmark::DoNotOptimize(events.deliver(FakeEventMonitor::drag(QPointF(300 + offset, 200))));
    }
    benchmark::DoNotOptimize(x);
}
BENCHMARK(moveWhileTheWheelIsOpen);

BENCHMARK_MAIN();
