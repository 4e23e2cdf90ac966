// What asking for the frontmost process costs the asking thread, with the editor in front: each
// call timed, idle and under a processor load of twice the core count (stress-ng). Reported per
// call: the mean, and the longest single call ("worst_us").
#include "Platform/Linux/X11Desktop.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

struct Desk {
    Platform::EwmhWorkspace workspace;
    EditorUnderTest editor;
    std::optional<QString> failure = editor.start(workspace);
};

std::unique_ptr<Desk> theDesk;

Desk& desk()
{
    if (!theDesk)
        theDesk = std::make_unique<Desk>();
    return *theDesk;
}

void frontmostProcess(benchmark::State& state)
{
    Desk& here = desk();
    if (here.failure) {
        state.SkipWithError(here.failure->toStdString().c_str());
        return;
    }
    QProcess load;
    if (state.range(0)) {
        load.start(QStringLiteral("stress-ng"),
            { QStringLiteral("--cpu"), QString::number(2 * QThread::idealThreadCount()),
                QStringLiteral("--quiet") });
        if (!load.waitForStarted(5000)) {
            state.SkipWithError("stress-ng did not start");
            return;
        }
        QThread::sleep(1);
    }
    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto front = here.workspace.frontmostProcess();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        worst = std::max(worst, took.count());
        benchmark::DoNotOptimize(front);
        if (front != here.editor.pid()) {
            state.SkipWithError("another program came to the front");
            break;
        }
    }
    state.counters["worst_us"] = worst;
    if (state.range(0)) {
        load.terminate();
        load.waitForFinished(5000);
    }
}
BENCHMARK(frontmostProcess)
    ->ArgName("loaded")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theDesk.reset();
    return 0;
}
