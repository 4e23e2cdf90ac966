// How the screenshot program keeps its user waiting and what it costs, measured on the built
// program on the test desktop (scripts/bench starts it there):
// - from the release of a 1920 × 1080 selection until the PNG is on the clipboard, over a plain
//   screen and over a screen of random pixels (the hardest picture to compress). The program
//   waits 0.12 s after the release before it reads the screen, so that the selection overlay is
//   gone from it; that wait is reported apart from the work. Taken from the program's own
//   monotonic log stamps; the time another program then takes to read the PNG is reported too.
// - from the press of a hold until the selection overlay is on screen (the dimming read back
//   from the screen), against the configured ring delay plus fill;
// - from the program's start until it holds its name on the session bus;
// - its resident memory while idle, and after captures.
#include "Platform/Linux/XcbScreenCapture.h"
#include "SnaprillProcessFixture.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double residentMegabytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

// CPU time the process has used, all its threads together, in ms (the kernel counts in ticks).
double cpuMilliseconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // Fields after the command's closing parenthesis: state is the 3rd, utime the 14th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

struct Capture {
    double total = 0; // release to the PNG on the clipboard
    double wait = 0; // release to the screen being read: the fixed wait
    double work = 0; // the screen read, encoded and on the clipboard
    double readBack = 0; // another program has the whole PNG
    double kilobytes = 0;
    double cpu = 0; // the program's CPU time for the whole capture
};

std::map<std::string, std::vector<Capture>> captures;
std::vector<double> startToName;
std::vector<double> pressToOverlay;
// The family's default hold: ring delay 0.2 s plus ring fill 0.4 s.
constexpr double kConfiguredHoldMs = 600;
double idleRss = 0;
double rssAfterCaptures = 0;

// One selection of the whole screen by holding still, dragging and releasing.
std::optional<Capture> captureScreen(SnaprillUnderTest& snaprill, QString* error)
{
    QGuiApplication::clipboard()->clear();
    const int from = snaprill.lineCount();
    const double cpuBefore = cpuMilliseconds(snaprill.pid());
    snaprill.xte(QStringLiteral("mousemove 0 0"));
    snaprill.xte(QStringLiteral("mousedown 1"));
    if (!snaprill.waitForLine(QStringLiteral("Selection ready"), from)) {
        snaprill.xte(QStringLiteral("mouseup 1"));
        *error = QStringLiteral("the hold did not become a selection:\n%1").arg(snaprill.log());
        return std::nullopt;
    }
    snaprill.xte(QStringLiteral("mousemove 960 540"));
    snaprill.xte(QStringLiteral("mousemove 1919 1079"));
    snaprill.xte(QStringLiteral("mouseup 1"));
    if (!snaprill.waitForLine(QStringLiteral("Copied"), from, 20000)) {
        *error = QStringLiteral("nothing was copied:\n%1").arg(snaprill.log());
        return std::nullopt;
    }
    const auto released = snaprill.lineTime(QStringLiteral("Selection released"), from);
    const auto reading = snaprill.lineTime(QStringLiteral("Reading the screen"), from);
    const auto copied = snaprill.lineTime(QStringLiteral("Copied"), from);
    if (!released || !reading || !copied) {
        *error = QStringLiteral("the program's log lacks a stage:\n%1").arg(snaprill.log());
        return std::nullopt;
    }
    Capture capture;
    capture.cpu = cpuMilliseconds(snaprill.pid()) - cpuBefore;
    capture.total = double(*copied - *released);
    capture.wait = double(*reading - *released);
    capture.work = double(*copied - *reading);
    QElapsedTimer read;
    read.start();
    QByteArray png;
    const bool readBack = QTest::qWaitFor(
        [&] {
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (data && data->hasFormat(QStringLiteral("image/png")))
                png = data->data(QStringLiteral("image/png"));
            return !png.isEmpty();
        },
        10000);
    if (!readBack) {
        *error = QStringLiteral("another program could not read the PNG from the clipboard");
        return std::nullopt;
    }
    capture.readBack = double(read.elapsed());
    capture.kilobytes = png.size() / 1024.0;
    // The receipt goes before the next selection starts.
    QTest::qWait(2500);
    return capture;
}

struct Session {
    QTemporaryDir dir;
    std::unique_ptr<SnaprillUnderTest> snaprill;

    std::optional<QString> start()
    {
        if (auto missing = SnaprillUnderTest::missingProgram())
            return missing;
        snaprill = std::make_unique<SnaprillUnderTest>(dir.filePath(QStringLiteral("user")));
        snaprill->writeSettings();
        return snaprill->start();
    }
};

void BM_SnaprillReleaseToClipboard(benchmark::State& state, const char* screen)
{
    Session session;
    if (const auto failed = session.start()) {
        state.SkipWithError(qPrintable(*failed));
        return;
    }
    PatternWindowUnderTest window(QRect(), QString(), QString::fromLatin1(screen));
    if (!window.waitUntilShown()) {
        state.SkipWithError("the screen's window did not come up");
        return;
    }
    if (idleRss == 0) {
        QTest::qWait(2000);
        idleRss = residentMegabytes(session.snaprill->pid());
    }
    for (auto _ : state) {
        QString error;
        const auto capture = captureScreen(*session.snaprill, &error);
        if (!capture) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        captures[screen].push_back(*capture);
        state.SetIterationTime(capture->work / 1000.0);
        state.counters["wait_ms"] = capture->wait;
        state.counters["total_ms"] = capture->total;
        state.counters["png_kB"] = capture->kilobytes;
    }
    rssAfterCaptures = std::max(rssAfterCaptures, residentMegabytes(session.snaprill->pid()));
}
// The time is the work after the fixed wait: reading, encoding and writing the clipboard.
BENCHMARK_CAPTURE(BM_SnaprillReleaseToClipboard, plain, "plain")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_SnaprillReleaseToClipboard, noisy, "noise")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->ReportAggregatesOnly(true);

// Press to overlay: the test's own clock from just before the press until a pixel up and left of
// the press reads darker than the plain window (the overlay's dimming, composited). Not the pixel
// under the press: the empty selection's outline is drawn there, lighter than the plain window.
void BM_SnaprillPressToOverlay(benchmark::State& state)
{
    Session session;
    if (const auto failed = session.start()) {
        state.SkipWithError(qPrintable(*failed));
        return;
    }
    PatternWindowUnderTest window(QRect(), QString(), QStringLiteral("plain"));
    if (!window.waitUntilShown()) {
        state.SkipWithError("the screen's window did not come up");
        return;
    }
    Platform::XcbScreenCapture screen;
    // Clear of the ring (32 points around the press) and of the size badge (below and right).
    const QRect probe(240, 240, 1, 1);
    const auto plainGrey = [&]() -> int {
        const auto pixel = screen.grab(probe);
        return pixel ? qGray(pixel->pixel(0, 0)) : -1;
    };
    QTest::qWait(1000);
    const int plain = plainGrey();
    SnaprillUnderTest& snaprill = *session.snaprill;
    snaprill.xte(QStringLiteral("mousemove 300 300"));
    for (auto _ : state) {
        const int from = snaprill.lineCount();
        QElapsedTimer clock;
        clock.start();
        snaprill.xte(QStringLiteral("mousedown 1"));
        qint64 shown = -1;
        while (clock.elapsed() < 5000) {
            const int grey = plainGrey();
            if (grey >= 0 && grey < plain - 4) {
                shown = clock.elapsed();
                break;
            }
            QTest::qWait(1);
        }
        snaprill.xte(QStringLiteral("mouseup 1"));
        if (shown < 0) {
            state.SkipWithError(
                qPrintable(QStringLiteral("the overlay never showed:\n%1").arg(snaprill.log().right(2000))));
            return;
        }
        pressToOverlay.push_back(double(shown));
        state.SetIterationTime(double(shown) / 1000.0);
        state.counters["beyond_hold_ms"] = double(shown) - kConfiguredHoldMs;
        snaprill.waitForLine(QStringLiteral("Selection released"), from);
        // A release without a drag captures nothing; the next hold starts from idle.
        QTest::qWait(700);
    }
}
BENCHMARK(BM_SnaprillPressToOverlay)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SnaprillStartToBusName(benchmark::State& state)
{
    if (auto missing = SnaprillUnderTest::missingProgram()) {
        state.SkipWithError(qPrintable(*missing));
        return;
    }
    QTemporaryDir dir;
    for (auto _ : state) {
        SnaprillUnderTest snaprill(dir.filePath(QStringLiteral("user")));
        snaprill.writeSettings();
        QDBusServiceWatcher watcher(QString::fromLatin1(SnaprillUnderTest::kDBusName),
            QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
        QElapsedTimer clock;
        qint64 named = -1;
        QObject::connect(&watcher, &QDBusServiceWatcher::serviceRegistered, [&] { named = clock.elapsed(); });
        clock.start();
        if (const auto failed = snaprill.start()) {
            state.SkipWithError(qPrintable(*failed));
            return;
        }
        if (!QTest::qWaitFor([&] { return named >= 0; }, 5000)) {
            state.SkipWithError("the bus never said the name was taken");
            return;
        }
        startToName.push_back(double(named));
        state.SetIterationTime(named / 1000.0);
        snaprill.terminate();
    }
}
BENCHMARK(BM_SnaprillStartToBusName)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Every figure here is wall time on a shared machine: the load says how much it waited.
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf(
            "load average during the run: %.1f (cores: %ld)\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
    for (const auto& [screen, runs] : captures) {
        std::vector<double> total, wait, work, readBack, size, cpu;
        for (const Capture& c : runs) {
            total.push_back(c.total);
            wait.push_back(c.wait);
            work.push_back(c.work);
            readBack.push_back(c.readBack);
            size.push_back(c.kilobytes);
            cpu.push_back(c.cpu);
        }
        std::printf(
            "1919 x 1079 selection over a %s screen, medians of %d: release to PNG on the clipboard "
            "%.0f ms = fixed wait %.0f ms + reading, encoding and writing %.0f ms; PNG %.0f kB, read "
            "back by another program in %.0f ms; the program's CPU time for the whole hold and capture "
            "%.0f ms\n",
            screen.c_str(), int(runs.size()), median(total), median(wait), median(work), median(size),
            median(readBack), median(cpu));
    }
    if (!pressToOverlay.empty())
        std::printf("press to the selection overlay on screen, median of %d: %.0f ms (configured hold "
                    "%.0f ms, so %.0f ms beyond it; slowest %.0f ms)\n",
            int(pressToOverlay.size()), median(pressToOverlay), kConfiguredHoldMs,
            median(pressToOverlay) - kConfiguredHoldMs,
            *std::max_element(pressToOverlay.begin(), pressToOverlay.end()));
    if (!startToName.empty())
        std::printf("start to the name on the session bus, median of %d: %.0f ms\n", int(startToName.size()),
            median(startToName));
    if (idleRss > 0)
        std::printf("resident memory: idle %.1f MB; after captures %.1f MB\n", idleRss, rssAfterCaptures);
    return 0;
}
