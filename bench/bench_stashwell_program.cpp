// What the clipboard program costs the user's machine, measured on the built program on the
// test desktop (scripts/bench starts it there): how long it takes to start (until it holds its
// name on the session bus), what memory it keeps while it waits (empty and with 500 clips), how
// much processor it uses while nothing happens, and how quickly the chooser is on screen after the
// shortcut.
//
// One file of about 600 lines on purpose: every benchmark here drives the same built program on
// one test desktop through the same helpers (the started program, the keyboard, the window look-ups
// and the main-thread ping), and main() reports all of their medians together.
#include "Platform/TypedSettings.h"
#include "StashwellCore/ClipStore.h"
#include "tests/Clipboard/StashwellProcessFixture.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace {

qint64 nowUs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() / 1000;
}

// The process's resident memory in MB and its processor time in seconds, from /proc.
double residentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

QProcessEnvironment desktopEnvironment()
{
    return QProcessEnvironment::systemEnvironment();
}

// A history of `count` text clips, written by the program's own store, for the program to open.
void fillHistory(const QString& dataHome, int count)
{
    ClipStore store(dataHome + QStringLiteral("/Stashwell"), ClipStoreConfiguration::standard(7, {}));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        const QString text
            = QStringLiteral("Clip number %1: some words a user copied from somewhere.").arg(i);
        store.capture(
            ClipSnapshot { { ClipItem { { { QStringLiteral("public.utf8-plain-text"), text.toUtf8() } } } },
                now.addSecs(i - count), QStringLiteral("org.gnome.TextEditor") },
            now.addSecs(i - count));
    }
}

// The program started for one measurement, on a history of `clips` clips of its own; nothing
// (and why, in `state`) when it did not start.
std::unique_ptr<StashwellUnderTest> startedWith(const QTemporaryDir& dir, int clips, benchmark::State& state)
{
    auto stashwell
        = std::make_unique<StashwellUnderTest>(dir.filePath(QStringLiteral("user")), desktopEnvironment());
    if (clips > 0)
        fillHistory(stashwell->dataHome(), clips);
    stashwell->writeSettings();
    if (auto failed = stashwell->start()) {
        state.SkipWithError(qPrintable(*failed));
        return nullptr;
    }
    return stashwell;
}

// The keyboard of the display, driven through XTest as the user's fingers would.
class Keyboard {
public:
    Keyboard()
        : m_display(XOpenDisplay(nullptr))
    {
    }
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool ok() const { return m_display; }
    Display* display() const { return m_display; }
    // Presses and releases the keys together, the first held while the next go down.
    void chord(std::initializer_list<KeySym> keys)
    {
        for (KeySym key : keys)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, key), True, 0);
        for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
            XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, *it), False, 0);
        XFlush(m_display);
    }
    // Waits for a map or unmap of `window`; answers when it came (µs), or 0.
    qint64 waitFor(Window window, int type, int timeoutMs)
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == type && event.xany.window == window)
                    return nowUs();
            }
            pollfd descriptor { ConnectionNumber(m_display), POLLIN, 0 };
            ::poll(&descriptor, 1, int(std::max<qint64>(1, deadline.remainingTime())));
        }
        return 0;
    }
    void watch(Window window) { XSelectInput(m_display, window, StructureNotifyMask); }

private:
    Display* m_display;
};

// Whether the program is built and the display is there to drive it; says why not in `state`.
bool canDrive(const Keyboard& keyboard, benchmark::State& state)
{
    if (auto missing = StashwellUnderTest::missingProgram()) {
        state.SkipWithError(qPrintable(*missing));
        return false;
    }
    if (!keyboard.ok()) {
        state.SkipWithError("no display");
        return false;
    }
    return true;
}

std::optional<Window> chooserWindow()
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
            QStringLiteral("^Stashwell$") });
    if (!search.waitForFinished(5000))
        return std::nullopt;
    const QByteArray out = search.readAllStandardOutput().trimmed();
    if (out.isEmpty())
        return std::nullopt;
    return Window(out.split('\n').first().toULong());
}

std::vector<double> startMs;

void BM_StashwellStartToBusName(benchmark::State& state)
{
    if (auto missing = StashwellUnderTest::missingProgram()) {
        state.SkipWithError(qPrintable(*missing));
        return;
    }
    for (auto _ : state) {
        QTemporaryDir dir;
        StashwellUnderTest stashwell(dir.filePath(QStringLiteral("user")), desktopEnvironment());
        stashwell.writeSettings();
        QDBusServiceWatcher watcher(QString::fromLatin1(StashwellUnderTest::kDBusName),
            QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
        qint64 named = 0;
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, &loop, [&] {
            named = nowUs();
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        const qint64 started = nowUs();
        if (!stashwell.launch()) {
            state.SkipWithError("stashwell did not start");
            return;
        }
        loop.exec();
        if (!named) {
            state.SkipWithError(qPrintable(QStringLiteral("the name was never taken:\n") + stashwell.log()));
            return;
        }
        startMs.push_back((named - started) / 1000.0);
        state.SetIterationTime(startMs.back() / 1000.0);
        // The next start must find the name free.
        stashwell.terminate();
        const bool freed = QTest::qWaitFor([] {
            return !QDBusConnection::sessionBus().interface()->isServiceRegistered(
                QString::fromLatin1(StashwellUnderTest::kDBusName));
        });
        if (!freed) {
            state.SkipWithError("the name was not given up at the end");
            return;
        }
    }
}
BENCHMARK(BM_StashwellStartToBusName)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true);

// Memory after start, empty and with 500 clips, and processor time over a minute of waiting.
void BM_StashwellIdle(benchmark::State& state)
{
    if (auto missing = StashwellUnderTest::missingProgram()) {
        state.SkipWithError(qPrintable(*missing));
        return;
    }
    const int clips = int(state.range(0));
    for (auto _ : state) {
        QTemporaryDir dir;
        auto stashwell = startedWith(dir, clips, state);
        if (!stashwell)
            return;
        QTest::qWait(3000);
        state.counters["rss_mb"] = residentMB(stashwell->pid());
        const double before = cpuSeconds(stashwell->pid());
        QTest::qWait(60000);
        const double used = cpuSeconds(stashwell->pid()) - before;
        state.counters["idle_cpu_percent"] = used / 60.0 * 100.0;
        // 120 ticks ran in that minute; everything else the program did is in the figure too.
        state.counters["cpu_ms_per_tick"] = used * 1000.0 / 120.0;
        state.counters["rss_mb_after_minute"] = residentMB(stashwell->pid());
        stashwell->terminate();
    }
}
BENCHMARK(BM_StashwellIdle)->Arg(0)->Arg(500)->Iterations(1)->Unit(benchmark::kSecond);

// A viewable top-level window named "Stashwell" among the window manager's clients, if any.
std::optional<Window> viewableChooser(Display* display)
{
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 1024, False, XA_WINDOW, &type,
            &format, &count, &after, &data)
            != Success
        || !data)
        return std::nullopt;
    std::optional<Window> found;
    const auto* windows = reinterpret_cast<Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes {};
        if (XFetchName(display, windows[i], &name) && name && QByteArray(name) == "Stashwell"
            && XGetWindowAttributes(display, windows[i], &attributes) && attributes.map_state == IsViewable)
            found = windows[i];
        if (name)
            XFree(name);
    }
    XFree(data);
    return found;
}

std::vector<double> firstOpenMs;
// With "TOVREN_MAIN_THREAD_PROBE" set: the longest stall from the program's start to the
// shortcut, and from the shortcut until the first chooser has been on screen for half a second.
std::vector<double> startStallMs;
std::vector<double> firstOpenStallMs;

// The longest "Main-thread stall" the program wrote from line `from` on (up to line `to`, when
// given), in ms (0: none).
double longestStallFrom(StashwellUnderTest& program, int from, int to = -1)
{
    static const QRegularExpression stall(QStringLiteral("Main-thread stall: (\\d+) ms"));
    double longest = 0;
    for (const LogLine& line : program.lines().mid(from, to < 0 ? -1 : to - from)) {
        const QRegularExpressionMatch match = stall.match(line.text);
        if (match.hasMatch()) {
            longest = std::max(longest, match.captured(1).toDouble());
            std::fprintf(stderr, "  %s\n", qPrintable(line.text));
        }
    }
    return longest;
}

// The first opening after a start, when the chooser's window and views are made: from the
// shortcut to the window on screen, with 500 clips.
void BM_ChooserFirstOpen(benchmark::State& state)
{
    Keyboard keyboard;
    if (!canDrive(keyboard, state))
        return;
    for (auto _ : state) {
        QTemporaryDir dir;
        auto stashwell = startedWith(dir, 500, state);
        if (!stashwell)
            return;
        // The key grab is in place once the program has run its launch.
        if (!stashwell->waitForLine(QStringLiteral("Registered the clipboard shortcut"), 0, 10000)) {
            state.SkipWithError("the shortcut was never registered");
            return;
        }
        QTest::qWait(500);
        const int pressedLine = stashwell->lineCount();
        const qint64 pressed = nowUs();
        keyboard.chord({ XK_Super_L, XK_Shift_L, XK_v });
        qint64 shown = 0;
        const QDeadlineTimer deadline(5000);
        while (!shown && !deadline.hasExpired()) {
            if (viewableChooser(keyboard.display()))
                shown = nowUs();
            else
                QThread::usleep(200);
        }
        if (!shown) {
            state.SkipWithError(qPrintable(QStringLiteral("the chooser never opened:\n") + stashwell->log()));
            return;
        }
        firstOpenMs.push_back((shown - pressed) / 1000.0);
        state.SetIterationTime(firstOpenMs.back() / 1000.0);
        if (qEnvironmentVariableIsSet("TOVREN_MAIN_THREAD_PROBE")) {
            // The panel is made and drawn in the start's first turns, before the shortcut.
            QTest::qWait(500);
            std::fprintf(stderr, "  from the start to the shortcut:\n");
            startStallMs.push_back(longestStallFrom(*stashwell, 0, pressedLine));
            std::fprintf(stderr, "  from the shortcut on:\n");
            firstOpenStallMs.push_back(longestStallFrom(*stashwell, pressedLine));
        }
        stashwell->terminate();
    }
}
BENCHMARK(BM_ChooserFirstOpen)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

std::vector<double> visibleMs;
// With "TOVREN_MAIN_THREAD_PROBE" set: the program's longest main-thread stall over a frame from
// each opening's key press until the chooser is closed again (0 where there was none).
std::vector<double> openingStallMs;

// From the shortcut's key press (through XTest) to the chooser's window on screen, with 500 clips,
// once the window has been made.
void BM_ChooserVisibleAfterShortcut(benchmark::State& state)
{
    const bool probed = qEnvironmentVariableIsSet("TOVREN_MAIN_THREAD_PROBE");
    Keyboard keyboard;
    if (!canDrive(keyboard, state))
        return;
    QTemporaryDir dir;
    auto stashwell = startedWith(dir, 500, state);
    if (!stashwell)
        return;
    // The first opening finds the window; it is the same one every time after.
    std::optional<Window> window;
    for (int attempt = 0; attempt < 10 && !window; ++attempt) {
        keyboard.chord({ XK_Super_L, XK_Shift_L, XK_v });
        (void)QTest::qWaitFor([&] { return (window = chooserWindow()).has_value(); }, 1000);
    }
    if (!window) {
        state.SkipWithError(qPrintable(QStringLiteral("the chooser never opened:\n") + stashwell->log()));
        return;
    }
    keyboard.watch(*window);
    QTest::qWait(500);
    keyboard.chord({ XK_Escape });
    keyboard.waitFor(*window, UnmapNotify, 3000);
    for (auto _ : state) {
        QTest::qWait(300);
        const int firstLine = stashwell->lineCount();
        const qint64 pressed = nowUs();
        keyboard.chord({ XK_Super_L, XK_Shift_L, XK_v });
        const qint64 mapped = keyboard.waitFor(*window, MapNotify, 3000);
        if (!mapped) {
            state.SkipWithError("the chooser did not come back");
            return;
        }
        visibleMs.push_back((mapped - pressed) / 1000.0);
        state.SetIterationTime(visibleMs.back() / 1000.0);
        // Closed with Escape once it has the keys.
        QTest::qWait(300);
        keyboard.chord({ XK_Escape });
        keyboard.waitFor(*window, UnmapNotify, 3000);
        if (probed) {
            // The program's log reaches this process's buffer only while its event loop runs.
            QTest::qWait(200);
            openingStallMs.push_back(longestStallFrom(*stashwell, firstLine));
        }
    }
    stashwell->terminate();
}
BENCHMARK(BM_ChooserVisibleAfterShortcut)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// A viewable managed window named `title`, if any.
std::optional<Window> viewableWindow(Display* display, const QByteArray& title)
{
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 1024, False, XA_WINDOW, &type,
            &format, &count, &after, &data)
            != Success
        || !data)
        return std::nullopt;
    std::optional<Window> found;
    const auto* windows = reinterpret_cast<Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        XWindowAttributes attributes {};
        if (XFetchName(display, windows[i], &name) && name && QByteArray(name) == title
            && XGetWindowAttributes(display, windows[i], &attributes) && attributes.map_state == IsViewable)
            found = windows[i];
        if (name)
            XFree(name);
    }
    XFree(data);
    return found;
}

// Asks a window of the program whether its main thread is there (_NET_WM_PING, which the
// program answers from its main thread) every few milliseconds, and keeps the longest wait.
// Qt sends the answer to the root window for clients that watch the root's own structure (and
// the window manager): a client watching only its substructure never sees one, and every ping
// would look unanswered until the measurement ended.
class MainThreadPing {
public:
    MainThreadPing(Display* display, Window window)
        : m_display(display)
        , m_window(window)
        , m_protocols(XInternAtom(display, "WM_PROTOCOLS", False))
        , m_ping(XInternAtom(display, "_NET_WM_PING", False))
    {
        XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
    }
    // Sends a ping when none is waiting, and reads the answers there are.
    void step()
    {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == m_ping
                && event.xclient.data.l[1] == long(m_sequence) && m_sentUs) {
                m_longestUs = std::max(m_longestUs, nowUs() - m_sentUs);
                m_sentUs = 0;
                ++m_answered;
            }
        }
        if (m_sentUs) {
            m_longestUs = std::max(m_longestUs, nowUs() - m_sentUs);
            return;
        }
        XEvent ping {};
        ping.xclient.type = ClientMessage;
        ping.xclient.window = m_window;
        ping.xclient.message_type = m_protocols;
        ping.xclient.format = 32;
        ping.xclient.data.l[0] = long(m_ping);
        ping.xclient.data.l[1] = long(++m_sequence);
        ping.xclient.data.l[2] = long(m_window);
        XSendEvent(m_display, m_window, False, NoEventMask, &ping);
        XFlush(m_display);
        m_sentUs = nowUs();
    }
    double longestMs() const { return m_longestUs / 1000.0; }
    int answered() const { return m_answered; }

private:
    Display* m_display;
    Window m_window;
    Atom m_protocols;
    Atom m_ping;
    unsigned long m_sequence = 0;
    qint64 m_sentUs = 0;
    qint64 m_longestUs = 0;
    int m_answered = 0;
};

// Per size of the clip: the time to show its detail and the longest unanswered ping, each round.
std::map<qint64, std::vector<double>> detailMs;
std::map<qint64, std::vector<double>> detailStallMs;

// Space on a clip of 20 MB of text (the argument: its size in bytes) in the latched chooser, to
// the preview window on screen; and the longest the program's main thread left a ping unanswered
// from the key until half a second after the window showed. A clip of 2 KB beside it tells the
// cost of any preview from the cost of a large one. With "TOVREN_MAIN_THREAD_PROBE" set, the
// program's own account of each stall in that time is printed too.
void BM_DetailOfTwentyMegabytes(benchmark::State& state)
{
    const qint64 bytes = state.range(0);
    const bool probed = qEnvironmentVariableIsSet("TOVREN_MAIN_THREAD_PROBE");
    Keyboard keyboard;
    if (!canDrive(keyboard, state))
        return;
    QTemporaryDir dir;
    auto stashwell
        = std::make_unique<StashwellUnderTest>(dir.filePath(QStringLiteral("user")), desktopEnvironment());
    {
        ClipStore store(
            stashwell->dataHome() + QStringLiteral("/Stashwell"), ClipStoreConfiguration::standard(7, {}));
        const QByteArray line = "A clip of twenty megabytes, one line after another.\n";
        const QByteArray huge = line.repeated(bytes / line.size() + 1).left(bytes);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        store.capture(ClipSnapshot { { ClipItem { { { QStringLiteral("public.utf8-plain-text"), huge } } } },
                          now, QStringLiteral("org.gnome.TextEditor") },
            now);
    }
    stashwell->writeSettings();
    if (auto failed = stashwell->start()) {
        state.SkipWithError(qPrintable(*failed));
        return;
    }
    if (!stashwell->waitForLine(QStringLiteral("Registered the clipboard shortcut"), 0, 10000)) {
        state.SkipWithError("the shortcut was never registered");
        return;
    }
    for (auto _ : state) {
        std::optional<Window> chooser;
        for (int attempt = 0; attempt < 10 && !chooser; ++attempt) {
            keyboard.chord({ XK_Super_L, XK_Shift_L, XK_v });
            (void)QTest::qWaitFor([&] { return (chooser = chooserWindow()).has_value(); }, 1000);
        }
        if (!chooser) {
            state.SkipWithError(qPrintable(QStringLiteral("the chooser never opened:\n") + stashwell->log()));
            return;
        }
        QTest::qWait(500);
        keyboard.chord({ XK_Down });
        QTest::qWait(300);
        MainThreadPing ping(keyboard.display(), *chooser);
        const int firstLine = stashwell->lineCount();
        const qint64 pressed = nowUs();
        keyboard.chord({ XK_space });
        qint64 shown = 0;
        const QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && (!shown || nowUs() - shown < 500'000)) {
            ping.step();
            if (!shown && viewableWindow(keyboard.display(), "Clip preview"))
                shown = nowUs();
            QThread::usleep(500);
        }
        if (!shown) {
            state.SkipWithError(qPrintable(QStringLiteral("the preview never showed:\n") + stashwell->log()));
            return;
        }
        if (!ping.answered()) {
            state.SkipWithError("the program answered no ping");
            return;
        }
        if (probed) {
            // The program's log reaches this process's buffer only while its event loop runs.
            QTest::qWait(200);
            for (const LogLine& line : stashwell->lines().mid(firstLine)) {
                if (line.text.contains(QLatin1String("Main-thread stall:")))
                    std::fprintf(stderr, "  %s\n", qPrintable(line.text));
            }
        }
        detailMs[bytes].push_back((shown - pressed) / 1000.0);
        detailStallMs[bytes].push_back(ping.longestMs());
        state.SetIterationTime(detailMs[bytes].back() / 1000.0);
        state.counters["longest_unanswered_ms"] = ping.longestMs();
        // The preview and the chooser go before the next round.
        keyboard.chord({ XK_Escape });
        if (const auto preview = viewableWindow(keyboard.display(), "Clip preview")) {
            XEvent close {};
            close.xclient.type = ClientMessage;
            close.xclient.window = *preview;
            close.xclient.message_type = XInternAtom(keyboard.display(), "_NET_CLOSE_WINDOW", False);
            close.xclient.format = 32;
            close.xclient.data.l[1] = 2;
            XSendEvent(keyboard.display(), DefaultRootWindow(keyboard.display()), False,
                SubstructureRedirectMask | SubstructureNotifyMask, &close);
            XFlush(keyboard.display());
        }
        QTest::qWait(500);
        keyboard.chord({ XK_Escape });
        (void)QTest::qWaitFor([&] { return !chooserWindow(); }, 3000);
        QTest::qWait(300);
    }
    stashwell->terminate();
}
BENCHMARK(BM_DetailOfTwentyMegabytes)
    ->Arg(20'000'000)
    ->Arg(2'000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!startMs.empty())
        std::printf(
            "stashwell start to its bus name, median of %d: %.1f ms\n", int(startMs.size()), median(startMs));
    if (!firstOpenMs.empty())
        std::printf(
            "chooser on screen after the shortcut, first opening after a start, median of %d: %.1f ms\n",
            int(firstOpenMs.size()), median(firstOpenMs));
    if (!firstOpenStallMs.empty()) {
        std::printf("longest main-thread stall over a frame from the start to the shortcut, median of %d: "
                    "%.1f ms, worst %.1f ms\n",
            int(startStallMs.size()), median(startStallMs),
            *std::max_element(startStallMs.begin(), startStallMs.end()));
        std::printf(
            "longest main-thread stall over a frame from the shortcut to the first chooser, median of "
            "%d: %.1f ms, worst %.1f ms\n",
            int(firstOpenStallMs.size()), median(firstOpenStallMs),
            *std::max_element(firstOpenStallMs.begin(), firstOpenStallMs.end()));
    }
    for (const auto& [bytes, shown] : detailMs) {
        const std::vector<double>& stalls = detailStallMs[bytes];
        std::printf("detail of a %lld-byte clip on screen after Space, median of %d: %.1f ms\n",
            static_cast<long long>(bytes), int(shown.size()), median(shown));
        std::printf(
            "longest the main thread left a ping unanswered meanwhile, median %.1f ms, worst %.1f ms\n",
            median(stalls), *std::max_element(stalls.begin(), stalls.end()));
    }
    if (!visibleMs.empty())
        std::printf("chooser on screen after the shortcut, median of %d: %.1f ms\n", int(visibleMs.size()),
            median(visibleMs));
    if (!openingStallMs.empty())
        std::printf("longest main-thread stall over a frame while the chooser opened and closed, median of "
                    "%d: %.1f ms, worst %.1f ms\n",
            int(openingStallMs.size()), median(openingStallMs),
            *std::max_element(openingStallMs.begin(), openingStallMs.end()));
    return 0;
}
