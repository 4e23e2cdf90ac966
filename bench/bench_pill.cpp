// The recorder pill while a dictation runs: how often its window redraws and how busy the main
// thread is while the level (50 times a second), the elapsed time (10 times a second) and the
// live words (4 times a second) stream in; and the figures of the built-in responsiveness
// check. Runs on the test desktop (scripts/bench starts it there) with the real panel windows.
#include "Platform/Linux/LinuxPlatform.h"
#include "Quillvox/App/FlowUIResponsivenessCheck.h"
#include "Quillvox/Overlays/FlowOverlayPanel.h"
#include "tests/Overlays/OverlayStage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <ctime>

using namespace Quillvox;

namespace {

// CPU time the calling thread has used, in seconds: 2 s and 500,000,000 ns give 2.5. Sleep in the
// event loop does not count, so the difference of two readings over the wall time between them is
// the share the thread was busy.
double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The same clock for the threads of the process together, so its share of the wall time can pass
// 1: two threads busy through 3 s have used 6 s, shown as 200 %.
double processSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs the event loop for `ms`, calling `tick` every 20 ms.
void runFor(int ms, const std::function<void(int)>& tick)
{
    QEventLoop loop;
    QTimer ticks;
    // Qt's default coarse timer may be off by 5 % of its interval; a precise one keeps close to
    // the 20 ms, about 150 ticks in 3 s.
    ticks.setTimerType(Qt::PreciseTimer);
    int n = 0;
    // The captures by reference hold because `exec` blocks until the quit below, and the timer
    // dies with this call.
    QObject::connect(&ticks, &QTimer::timeout, [&] { tick(n++); });
    ticks.start(20);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_PillWhileRecording(benchmark::State& state)
{
    OverlayStage stage;
    AppModel& model = stage.model;
    OverlayCoordinator& overlays = stage.overlays;
    auto* pill = dynamic_cast<FlowOverlayPanel*>(overlays.pebblePanel());
    if (!pill) {
        state.SkipWithError("no pill window");
        return;
    }
    // Atomic and connected directly because a threaded renderer emits `frameSwapped` on its own
    // thread; a queued call would add work to the main thread being measured.
    std::atomic<int> frames { 0 };
    QObject::connect(
        pill, &QQuickWindow::frameSwapped, pill, [&frames] { frames.fetch_add(1); }, Qt::DirectConnection);
    model.setCaptureState(CaptureState::recording(QDateTime::currentDateTimeUtc()));
    overlays.show();
    // One second without input for the window to appear; its frames are left out, as the loop
    // below takes its own starting count.
    runFor(1000, [](int) {});

    double redraws = 0, mainBusy = 0, processBusy = 0, seconds = 0;
    for (auto _ : state) {
        const int before = frames.load();
        const double mainBefore = threadSeconds();
        const double processBefore = processSeconds();
        QElapsedTimer wall;
        wall.start();
        QString words;
        runFor(3000, [&](int n) {
            // Every 20 ms a level; every 100 ms the time; every 250 ms another word.
            model.setAudioLevel(0.5 + 0.4 * std::sin(n * 0.7));
            if (n % 5 == 0)
                model.setElapsed(n * 0.02);
            // Twelve ticks are 240 ms and n = 0 counts too, so 3 s bring about 13 words and the
            // text to lay out keeps growing.
            if (n % 12 == 0) {
                words += QStringLiteral(" word");
                model.setLiveTranscript(words.trimmed());
            }
        });
        // The rates use the time measured, not the 3000 ms asked for, since the loop may end late.
        seconds = double(wall.nsecsElapsed()) / 1e9;
        redraws = (frames.load() - before) / seconds;
        mainBusy = (threadSeconds() - mainBefore) / seconds;
        processBusy = (processSeconds() - processBefore) / seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["redraws_per_s"] = redraws;
    state.counters["main_busy_pct"] = mainBusy * 100;
    state.counters["process_busy_pct"] = processBusy * 100;
    model.setCaptureState(CaptureState::idle());
}
BENCHMARK(BM_PillWhileRecording)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ResponsivenessCheck(benchmark::State& state)
{
    QTemporaryDir dir;
    Platform::LinuxPlatform platform(
        QStringLiteral("com.larkwen.quillvox"), QStringLiteral("Quillvox"), dir.path());
    for (auto _ : state) {
        FlowUIResponsivenessCheck::Report report;
        QEventLoop loop;
        auto run = FlowUIResponsivenessCheck::run(
            { platform.clock(), platform.panels(), platform.permissions(), platform.speech(),
                platform.audioFiles(), dir.path(), dir.path() },
            [&](const FlowUIResponsivenessCheck::Report& r) {
                report = r;
                loop.quit();
            });
        loop.exec();
        // The check is let go here; the figures below come from the copy its callback made.
        run.reset();
        if (!report.passed) {
            state.SkipWithError(qPrintable(FlowUIResponsivenessCheck::failLine(report)));
            return;
        }
        // Manual time is given in seconds: 2500 ms become 2.5.
        state.SetIterationTime(report.totalMilliseconds / 1000);
        for (int i = 0; i < report.series.size(); ++i) {
            const auto& series = report.series[i];
            const std::string n = std::to_string(i);
            state.counters["series" + n + "_ms"] = series.milliseconds;
            state.counters["series" + n + "_settings_frames"] = series.settingsFrames;
            state.counters["series" + n + "_receipt_frames"] = series.receiptFrames;
            state.counters["series" + n + "_recorder_frames"] = series.recorderFrames;
        }
        state.counters["settings_frames_after_change"] = report.settingsFramesAfterChange;
        state.counters["receipt_frames_after_change"] = report.receiptFramesAfterChange;
    }
}
BENCHMARK(BM_ResponsivenessCheck)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    // As the program draws its panels.
    FlowOverlayPanel::chooseRenderer();
    // QApplication has already taken its own options out of argv; this takes the library's.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
