// The wheel re-selects on every pointer move while it is open; this measures one move.
#include "Family/FamilyWheelPolicy.h"

#include <benchmark/benchmark.h>
#include <cmath>

static void wheelSelectionPerMove(benchmark::State& state)
{
    const FamilyWheelPolicy policy {
        { FamilyWheelAction::voice, FamilyWheelAction::clipboard, FamilyWheelAction::screenshot,
            FamilyWheelAction::reactions },
        false,
        FamilyWheelAction::screenshot,
        FamilyWheelPolicy::Preferences(210, 20, 35, FamilyWheelPolicy::Reach::limited(180),
            FamilyWheelPolicy::CenterChoice::lastUsed(FamilyWheelAction::voice)),
        { 12, -30 },
    };
    std::optional<FamilyWheelPolicy::Selection> previous;
    double angle = 0;
    for (auto _ : state) {
        // A pointer circling across hub, petal boundaries and the rim.
        angle += 0.05;
        const double radius = 20 + 100 * (1 + std::sin(angle * 0.3));
        previous = policy.selection(QPointF(radius * std::cos(angle), radius * std::sin(angle)), previous);
        benchmark::DoNotOptimize(previous);
    }
}
BENCHMARK(wheelSelectionPerMove);

BENCHMARK_MAIN();
