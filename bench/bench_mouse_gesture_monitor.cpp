// Every mouse event of the session passes through the hold monitor before any program sees it.
// Two kinds of figures:
//  - the handler's cost per event (an event it lets through, a move while the wheel is open, a
//    whole short click), driven through the fake session monitor;
//  - on the test desktop, with the real session monitor: how long a press waits for its fate,
//    from the moment it is made until a window of another connection receives it, with the main
//    thread idle and with the main thread blocked.
#include "Family/MouseGestureMonitor.h"
#include "Platform/Fake/FakeEventMonitor.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/XInputEventMonitor.h"

#include <QCoreApplication>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>
#include <poll.h>
#include <thread>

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

// A press held back and a release before the hold: the handler's whole share of a short click.
static void shortClick(benchmark::State& state)
{
    FakeEventMonitor events;
    Platform::ManualClock clock;
    MouseGestureMonitor monitor(events, clock);
    monitor.start();
    const auto press = FakeEventMonitor::press(QPointF(300, 200));
    const auto release = FakeEventMonitor::release(QPointF(300, 200));
    for (auto _ : state) {
        benchmark::DoNotOptimize(events.deliver(press));
        benchmark::DoNotOptimize(events.deliver(release));
        events.reposted.clear();
    }
}
BENCHMARK(shortClick);

namespace {

using Clock = std::chrono::steady_clock;

// A window of its own connection, read on a thread of its own, that notes when a press reaches it:
// it stands for another program, which never waits on our main thread.
class PressReceiver {
public:
    static constexpr int kLeft = 100, kTop = 100, kSize = 200;

    PressReceiver()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            return;
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.event_mask = ButtonPressMask | ButtonReleaseMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), kLeft, kTop, kSize, kSize, 0,
            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
        XMapRaised(m_display, m_window);
        XSync(m_display, False);
        m_reader = std::thread([this] { read(); });
    }
    ~PressReceiver()
    {
        m_quit = true;
        if (m_reader.joinable())
            m_reader.join();
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ready() const { return m_display != nullptr; }
    int presses() const { return m_presses; }
    Clock::time_point lastPress() const { return Clock::time_point(Clock::duration(m_lastPress.load())); }

private:
    void read()
    {
        while (!m_quit) {
            pollfd fd { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&fd, 1, 20);
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == ButtonPress) {
                    m_lastPress = Clock::now().time_since_epoch().count();
                    ++m_presses;
                }
            }
        }
    }

    Display* m_display = nullptr;
    Window m_window = 0;
    std::thread m_reader;
    std::atomic<bool> m_quit { false };
    std::atomic<int> m_presses { 0 };
    std::atomic<Clock::rep> m_lastPress { 0 };
};

// Presses and releases the left button over the receiver, as a mouse does (through XTEST).
class Mouse {
public:
    Mouse()
        : m_display(XOpenDisplay(nullptr))
    {
        if (m_display)
            XTestFakeMotionEvent(m_display, -1, PressReceiver::kLeft + PressReceiver::kSize / 2,
                PressReceiver::kTop + PressReceiver::kSize / 2, CurrentTime);
    }
    ~Mouse()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ready() const { return m_display != nullptr; }
    void button(bool down)
    {
        XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
        XFlush(m_display);
    }

private:
    Display* m_display;
};

void spin(std::chrono::milliseconds duration)
{
    const auto end = Clock::now() + duration;
    while (Clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

enum class MainThread { idle, blocked };
enum class Gesture { passedPress, click, heldPress };

// One press per iteration; the time is from the press until the receiver has it.
void pressToDecision(benchmark::State& state, MainThread main, Gesture gesture)
{
    PressReceiver receiver;
    Mouse mouse;
    if (!receiver.ready() || !mouse.ready()) {
        state.SkipWithError("no X display");
        return;
    }
    Platform::ManualClock clock;
    Platform::XInputEventMonitor events;
    MouseGestureMonitor monitor(events, clock);
    // A press the handler does not want is passed at once; one it wants is held for the wheel.
    monitor.canArm = [gesture] { return gesture != Gesture::passedPress; };
    if (!monitor.start()) {
        state.SkipWithError(qPrintable(events.lastError()));
        return;
    }
    spin(std::chrono::milliseconds(100));
    for (auto _ : state) {
        const int before = receiver.presses();
        const auto pressed = Clock::now();
        mouse.button(true);
        if (gesture == Gesture::click)
            mouse.button(false);
        if (main == MainThread::blocked)
            std::this_thread::sleep_for(std::chrono::milliseconds(300)); // nothing runs on it
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        while (receiver.presses() == before && Clock::now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (receiver.presses() == before) {
            state.SkipWithError("the press never arrived");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(receiver.lastPress() - pressed).count());
        if (gesture != Gesture::click)
            mouse.button(false);
        spin(std::chrono::milliseconds(30)); // the monitor catches up before the next press
    }
    monitor.stop();
}

} // namespace

// Median of a few dozen presses each; the figures are in the time column.
#define PRESS_BENCHMARK(name, main, gesture)                                                                 \
    static void name(benchmark::State& state)                                                                \
    {                                                                                                        \
        pressToDecision(state, main, gesture);                                                               \
    }                                                                                                        \
    BENCHMARK(name)                                                                                          \
        ->UseManualTime()                                                                                    \
        ->Unit(benchmark::kMillisecond)                                                                      \
        ->Iterations(30)                                                                                     \
        ->Repetitions(3)                                                                                     \
        ->ReportAggregatesOnly(true)

PRESS_BENCHMARK(pressPassedByTheHandler_idleMainThread, MainThread::idle, Gesture::passedPress);
PRESS_BENCHMARK(shortClickOnAHeldPress_idleMainThread, MainThread::idle, Gesture::click);
PRESS_BENCHMARK(shortClickOnAHeldPress_blockedMainThread, MainThread::blocked, Gesture::click);
PRESS_BENCHMARK(pressNobodyAnswersFor_blockedMainThread, MainThread::blocked, Gesture::heldPress);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
