// How soon the dictation program's hold ring and wheel are on screen once the hold monitor asks
// for them: from the ring's first progress report (the ring's delay has passed) until the ring's
// window has presented its first frame, and from the hold's completion until the wheel's frame is
// presented. Both come on top of the delays the user sets. Real panels on the test desktop; the
// wheel's view is built after the press is answered, as in the program, and is not counted.
// Also the overlay's cost of one pointer move while the wheel is open (the hit test, the
// selection handed to the view; drawing happens later, on the render loop). The same two figures
// for the clipboard program's ring and wheel, through its own panel.
#include "Family/FamilyWheelPolicy.h"
#include "Family/Wheel/FamilyWheelPanel.h"
#include "Platform/Fake/FakeCueSounds.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11PanelWindows.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/App/GestureOverlayController.h"
#include "StashwellUI/QuickClipWheelPanel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <functional>

namespace {

// Runs the event loop until the panel has presented a frame since `since`; answers the ms taken.
double untilPresented(Family::FamilyWheelPanel& panel, const QElapsedTimer& since)
{
    bool presented = false;
    const auto connection
        = QObject::connect(&panel, &QQuickWindow::frameSwapped, &panel, [&] { presented = true; });
    while (!presented && since.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QObject::disconnect(connection);
    return since.nsecsElapsed() / 1e6;
}

// What a wheel's panel needs of the desktop: real panels on the test display, a view engine, the
// shared settings in a folder of their own, sounds that only record.
struct WheelDesk {
    WheelDesk() { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }
    QTemporaryDir dir;
    Platform::X11PanelWindows panels;
    QQmlEngine engine;
    Platform::FakeCueSounds sounds;
    Platform::TypedSettings family { QString::fromLatin1(Platform::TypedSettings::kFamilySuite), dir.path() };
    Platform::SystemClock clock;
};

// The steps of one hold as a program's wheel takes them: the view built at the press, the ring
// shown, filled, and replaced by the wheel; and everything hidden again.
struct HoldSteps {
    std::function<void()> press;
    std::function<void(double)> ring;
    std::function<void()> wheel;
    std::function<void()> end;
};

// The time from asking for the ring (or, with `showWheel`, the wheel) until its frame is on screen.
void measureHold(
    benchmark::State& state, Family::FamilyWheelPanel& panel, const HoldSteps& steps, bool showWheel)
{
    QCoreApplication::processEvents();
    for (auto _ : state) {
        steps.press();
        // The press has been answered and the wheel's view built, well within the ring's delay.
        while (!panel.hasPreparedWheel())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QElapsedTimer timer;
        timer.start();
        steps.ring(0.05);
        double ms = untilPresented(panel, timer);
        if (showWheel) {
            steps.ring(1);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            timer.restart();
            steps.wheel();
            ms = untilPresented(panel, timer);
        }
        state.SetIterationTime(ms / 1000);
        steps.end();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

void ringAndWheel(benchmark::State& state, bool showWheel)
{
    WheelDesk desk;
    Quillvox::GestureOverlayController overlay(
        desk.panels, desk.engine, desk.sounds, desk.family, desk.clock);
    const FamilyWheelPolicy policy { { FamilyWheelAction::voice, FamilyWheelAction::screenshot }, false,
        std::nullopt,
        FamilyWheelPolicy::Preferences(210, 20, 35, FamilyWheelPolicy::Reach::limited(180),
            FamilyWheelPolicy::CenterChoice::lastUsed(FamilyWheelAction::voice)),
        QPointF() };
    measureHold(state, overlay.panel(),
        { [&] { overlay.begin(QPointF(600, 400), policy); },
            [&](double progress) { overlay.showRing(progress); }, [&] { overlay.arm(); },
            [&] { overlay.cancel(); } },
        showWheel);
}

void BM_RingOnScreenAfterItsDelay(benchmark::State& state)
{
    ringAndWheel(state, false);
}
BENCHMARK(BM_RingOnScreenAfterItsDelay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_WheelOnScreenAfterTheHold(benchmark::State& state)
{
    ringAndWheel(state, true);
}
BENCHMARK(BM_WheelOnScreenAfterTheHold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_MoveWhileTheWheelIsOpen(benchmark::State& state)
{
    WheelDesk desk;
    Quillvox::GestureOverlayController overlay(
        desk.panels, desk.engine, desk.sounds, desk.family, desk.clock);
    overlay.begin(QPointF(600, 400),
        FamilyWheelPolicy { { FamilyWheelAction::voice, FamilyWheelAction::screenshot }, false, std::nullopt,
            FamilyWheelPolicy::Preferences(210, 20, 35, FamilyWheelPolicy::Reach::limited(180),
                FamilyWheelPolicy::CenterChoice::lastUsed(FamilyWheelAction::voice)),
            QPointF() });
    overlay.showRing(1);
    overlay.arm();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Small steps within one petal, and now and then into the next one.
    int step = 0;
    for (auto _ : state) {
        const double angle = (step++ % 360) * 3.14159265 / 180;
        overlay.move(QPointF(600 + 70 * std::cos(angle), 400 + 70 * std::sin(angle)));
    }
    overlay.cancel();
}
BENCHMARK(BM_MoveWhileTheWheelIsOpen);

void clipboardRingAndWheel(benchmark::State& state, bool showWheel)
{
    WheelDesk desk;
    StashwellUI::QuickClipWheelPanel wheel(desk.panels, desk.engine, desk.sounds, desk.family, desk.clock);
    const FamilyWheelPolicy policy { { FamilyWheelAction::recents, FamilyWheelAction::screenshot }, false,
        std::nullopt,
        FamilyWheelPolicy::Preferences(210, 20, 35, FamilyWheelPolicy::Reach::limited(180),
            FamilyWheelPolicy::CenterChoice::preferred(FamilyWheelAction::recents)),
        QPointF() };
    const FamilyWheelPolicy::Selection hub { FamilyWheelAction::recents, FamilyWheelPolicy::Region::center };
    measureHold(state, wheel.panel(),
        { [&] { wheel.prepare(policy, hub); },
            [&](double progress) { wheel.showRing(QRectF(565, 365, 70, 70), progress); },
            [&] { wheel.showWheel(QRectF(395, 195, 410, 410), policy, hub, false); },
            [&] { wheel.orderOut(); } },
        showWheel);
}

void BM_ClipboardRingOnScreenAfterItsDelay(benchmark::State& state)
{
    clipboardRingAndWheel(state, false);
}
BENCHMARK(BM_ClipboardRingOnScreenAfterItsDelay)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void BM_ClipboardWheelOnScreenAfterTheHold(benchmark::State& state)
{
    clipboardRingAndWheel(state, true);
}
BENCHMARK(BM_ClipboardWheelOnScreenAfterTheHold)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
