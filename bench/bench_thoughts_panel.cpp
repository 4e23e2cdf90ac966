// The Thoughts panel over a library of 1,000 thoughts, in its real window on the test desktop
// (scripts/bench starts it there): how long from the command that opens it to its first frame on
// screen, and from a keystroke in its search to the redrawn list.
#include "Quillvox/Overlays/FlowOverlayPanel.h"
#include "Quillvox/Overlays/RecorderPresentation.h"
#include "Quillvox/Overlays/ThoughtsPanelController.h"
#include "tests/Overlays/OverlayStage.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

using namespace Quillvox;

namespace {

// Runs the event loop until `done` holds or `ms` have passed; answers whether it holds.
bool runUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer wall;
    wall.start();
    while (!done() && wall.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The seconds from `act` to the window's next frame on screen; nothing when none came.
std::optional<double> toNextFrame(FlowOverlayPanel& window, const std::function<void()>& act)
{
    bool swapped = false;
    QElapsedTimer clock;
    double seconds = 0;
    const auto connection = QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window,
        [&] {
            if (!swapped)
                seconds = double(clock.nsecsElapsed()) / 1e9;
            swapped = true;
        },
        Qt::DirectConnection);
    clock.start();
    act();
    const bool drawn = runUntil([&] { return swapped; }, 2000);
    QObject::disconnect(connection);
    return drawn ? std::optional(seconds) : std::nullopt;
}

struct Stage {
    Stage()
        : stage(OverlayStage::sampleThoughts(1000))
        , window(dynamic_cast<FlowOverlayPanel*>(stage.overlays.stackPanel()))
    {
    }
    OverlayStage stage;
    FlowOverlayPanel* window;
};

void BM_ThoughtsPanelOpen(benchmark::State& state)
{
    Stage s;
    if (!s.window) {
        state.SkipWithError("no Thoughts panel window");
        return;
    }
    OverlayCoordinator& overlays = s.stage.overlays;
    for (auto _ : state) {
        overlays.minimize();
        if (!runUntil([&] { return !s.window->isVisible(); }, 3000)) {
            state.SkipWithError("the panel never closed");
            return;
        }
        runUntil([] { return false; }, 50);
        const auto seconds = toNextFrame(*s.window, [&] {
            overlays.presentation().setLibraryExpanded(true);
            overlays.revealForActivity();
        });
        if (!seconds) {
            state.SkipWithError("the panel never drew");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["thoughts"] = double(s.stage.store.thoughts().size());
}
BENCHMARK(BM_ThoughtsPanelOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ThoughtsSearchKeystroke(benchmark::State& state)
{
    Stage s;
    if (!s.window) {
        state.SkipWithError("no Thoughts panel window");
        return;
    }
    OverlayCoordinator& overlays = s.stage.overlays;
    ThoughtsPanelController& panel = overlays.thoughtsPanel();
    overlays.presentation().setLibraryExpanded(true);
    overlays.revealForActivity();
    runUntil([&] { return s.window->isVisible(); }, 3000);
    runUntil([] { return false; }, 600);
    // Typing "oak sill" and taking it back again, a key at a time.
    const QString typed = QStringLiteral("oak sill");
    int step = 0;
    for (auto _ : state) {
        const int phase = step % (2 * int(typed.size()));
        const int length = phase < typed.size() ? phase + 1 : 2 * int(typed.size()) - phase - 1;
        ++step;
        const auto seconds = toNextFrame(*s.window, [&] { panel.setQuery(typed.left(length)); });
        if (!seconds) {
            state.SkipWithError("the list was not redrawn");
            return;
        }
        state.SetIterationTime(*seconds);
    }
}
BENCHMARK(BM_ThoughtsSearchKeystroke)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(64);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
