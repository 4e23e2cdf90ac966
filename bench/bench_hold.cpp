// The mouse hold of each program of the family under a processor load of twice the core count
// (stress-ng): each program runs alone, as its user runs it, with the editor in front, and 200
// still holds are made on the editor. Reported per program: the share of holds honoured (the
// wheel, or the screenshot program's selection, opened; the target is 100 %) and the longest time
// its main thread went without running its event loop ("TOVREN_MAIN_THREAD_PROBE"; the target is
// 16 ms at most). Beside each program, in the same session and under the same load, runs a
// program that does nothing but the probe (stall_reference): its stalls are what the machine does
// to a main thread with no work at all, and each stall of the program is told as one the
// reference had at the same moment or not.
//
// The load runs twice: in the programs' own session, and in a session of its own, as a build
// started from a terminal runs. The kernel shares the processors between sessions first
// (autogroup, on in Debian's kernel), so the second is what a user with a busy terminal meets.
#include "EditorFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/TypedSettings.h"
#include "tests/Clipboard/StashwellProcessFixture.h"
#include "tests/Dictation/QuillvoxProcessFixture.h"
#include "tests/SnaprillDesktop/SnaprillProcessFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr int kHolds = 200;

struct Stall {
    qint64 ms = 0;
    qint64 runningMs = 0;
    qint64 waitingMs = 0;
    // On the monotonic clock.
    qint64 endedAtMs = 0;

    bool overlaps(const Stall& other) const
    {
        return endedAtMs - ms < other.endedAtMs && other.endedAtMs - other.ms < endedAtMs;
    }
};

// A stall over a frame as the probe writes it.
std::optional<Stall> stallIn(const QString& line)
{
    static const QRegularExpression stall(
        QStringLiteral("Main-thread stall: (\\d+) ms \\(running (-?\\d+) ms, "
                       "waiting for a processor (-?\\d+) ms\\), ended at (\\d+) ms"));
    const QRegularExpressionMatch match = stall.match(line);
    if (!match.hasMatch())
        return std::nullopt;
    return Stall { match.captured(1).toLongLong(), match.captured(2).toLongLong(),
        match.captured(3).toLongLong(), match.captured(4).toLongLong() };
}

// The longest of `stalls`; none (0 ms) when there are none.
Stall longestOf(const std::vector<Stall>& stalls)
{
    const auto longest = std::max_element(
        stalls.begin(), stalls.end(), [](const Stall& a, const Stall& b) { return a.ms < b.ms; });
    return longest == stalls.end() ? Stall {} : *longest;
}

struct Outcome {
    int honoured = 0;
    int holds = 0;
    // Since the program started, and while the holds were made.
    qint64 longestStallMs = -1;
    Stall longestDuringHolds;
    int stallsDuringHolds = 0;
    qint64 medianStallMs = 0;
    // The holds (counted from 1) the stalls over a frame came in.
    std::vector<int> stalledHolds;
    // Of those stalls, how many the reference had at the same moment.
    int sharedWithReference = 0;
    // False when the reference did not run.
    bool referenceRan = false;
    // The reference's stalls over a frame during the holds.
    std::vector<Stall> reference;
};
std::map<std::string, Outcome> outcomes;

bool xte(const QString& command)
{
    return QProcess::execute(QStringLiteral("xte"), { command }) == 0;
}

qint64 longestStall(ProgramUnderTest& program)
{
    static const QRegularExpression stall(QStringLiteral("Longest main-thread stall: (\\d+) ms"));
    qint64 longest = -1;
    for (const LogLine& line : program.lines()) {
        const QRegularExpressionMatch match = stall.match(line.text);
        if (match.hasMatch())
            longest = std::max(longest, match.captured(1).toLongLong());
    }
    return longest;
}

// The stalls longer than a frame the program had during the holds, their median, the holds they came in.
struct Stalls {
    std::vector<Stall> all;
    qint64 medianMs = 0;
    std::vector<int> holds;
};
// `pressesMs` holds the moment (monotonic clock) each hold's press was made. A stall is placed by
// its own clock, not by where its line stands in the log: the log is read only while the
// benchmark waits for the program, so a stall the program had while the editor started can be
// read first after the first press.
Stalls stallsDuring(ProgramUnderTest& program, const std::vector<qint64>& pressesMs)
{
    Stalls stalls;
    if (pressesMs.empty())
        return stalls;
    for (const LogLine& line : program.lines()) {
        const std::optional<Stall> stall = stallIn(line.text);
        if (!stall || stall->endedAtMs <= pressesMs.front())
            continue;
        stalls.all.push_back(*stall);
        stalls.holds.push_back(
            int(std::upper_bound(pressesMs.begin(), pressesMs.end(), stall->endedAtMs) - pressesMs.begin()));
    }
    std::vector<qint64> lengths;
    for (const Stall& stall : stalls.all)
        lengths.push_back(stall.ms);
    if (!lengths.empty()) {
        const auto middle = lengths.begin() + std::ptrdiff_t(lengths.size() / 2);
        std::nth_element(lengths.begin(), middle, lengths.end());
        stalls.medianMs = *middle;
    }
    return stalls;
}

// The program that only runs the probe, for as long as the holds last.
class Reference {
public:
    Reference()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/stall_reference"), {});
        m_started = m_process.waitForStarted(5000);
    }
    ~Reference() { stop(); }
    // Started, and past its first turns: its probe has written its first report (after a second).
    bool started()
    {
        QDeadlineTimer deadline(5000);
        while (m_started && !m_output.contains("Longest main-thread stall") && !deadline.hasExpired()
            && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 1)));
            m_output += m_process.readAll();
        }
        return m_output.contains("Longest main-thread stall");
    }
    // Ends it; answers its stalls over a frame that ended after `fromMs` (monotonic clock), as the
    // program's are counted.
    std::vector<Stall> stop(qint64 fromMs = 0)
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(5000);
        }
        std::vector<Stall> stalls;
        m_output += m_process.readAll();
        for (const QByteArray& line : m_output.split('\n')) {
            const std::optional<Stall> stall = stallIn(QString::fromUtf8(line));
            if (stall && stall->endedAtMs > fromMs)
                stalls.push_back(*stall);
        }
        return stalls;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    bool m_started = false;
};

// The load: twice as many busy workers as the machine has cores, for as long as it runs; in a
// session of its own, or in this one.
class Load {
public:
    explicit Load(bool ownSession)
    {
        if (ownSession)
            m_process.setChildProcessModifier([] { ::setsid(); });
        m_process.start(QStringLiteral("stress-ng"),
            { QStringLiteral("--cpu"), QString::number(2 * QThread::idealThreadCount()),
                QStringLiteral("--quiet") });
        m_started = m_process.waitForStarted(5000);
    }
    ~Load()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool started() const { return m_started; }

private:
    QProcess m_process;
    bool m_started = false;
};

void runHolds(benchmark::State& state, std::string name,
    const std::function<std::unique_ptr<ProgramUnderTest>(const QString&)>& make, const QString& holding,
    const QString& completed)
{
    const bool ownSession = state.range(0) != 0;
    name += ownSession ? " (load in a session of its own)" : " (load in the same session)";
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("user"));
        std::unique_ptr<ProgramUnderTest> program = make(root);
        {
            Platform::TypedSettings family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
                program->configHome() + QStringLiteral("/larkwen"));
            family.setValue(QStringLiteral("family.ringDelay"), 0.1);
            family.setValue(QStringLiteral("family.ringFill"), 0.2);
            family.sync();
        }
        qputenv("TOVREN_MAIN_THREAD_PROBE", "1");
        const auto failed = program->start();
        qunsetenv("TOVREN_MAIN_THREAD_PROBE");
        if (failed) {
            state.SkipWithError(failed->toStdString().c_str());
            return;
        }
        if (!program->waitForLine(holding, 0, 30000)) {
            state.SkipWithError("the program never took the mouse hold");
            return;
        }
        Platform::EwmhWorkspace workspace;
        EditorUnderTest editor;
        if (const auto problem = editor.start(workspace)) {
            state.SkipWithError(problem->toStdString().c_str());
            return;
        }
        const QPoint spot = editor.where("area").toPoint();
        xte(QStringLiteral("mousemove %1 %2").arg(spot.x()).arg(spot.y()));

        Outcome outcome;
        std::vector<qint64> pressesMs;
        {
            Reference reference;
            outcome.referenceRan = reference.started();
            Load load(ownSession);
            if (!load.started()) {
                state.SkipWithError("stress-ng did not start");
                return;
            }
            for (int hold = 0; hold < kHolds; ++hold) {
                const int from = program->lineCount();
                pressesMs.push_back(ProgramUnderTest::nowMs());
                xte(QStringLiteral("mousedown 1"));
                if (program->waitForLine(completed, from, 3000))
                    ++outcome.honoured;
                xte(QStringLiteral("key Escape"));
                xte(QStringLiteral("mouseup 1"));
                ++outcome.holds;
            }
            // The reference's probe writes each stall as it ends.
            QThread::msleep(100);
            outcome.reference = reference.stop(pressesMs.empty() ? 0 : pressesMs.front());
        }
        // The probe writes once a second.
        QThread::msleep(1200);
        program->lineCount();
        outcome.longestStallMs = longestStall(*program);
        const Stalls stalls = stallsDuring(*program, pressesMs);
        outcome.longestDuringHolds = longestOf(stalls.all);
        outcome.stallsDuringHolds = int(stalls.all.size());
        for (const Stall& stall : stalls.all)
            outcome.sharedWithReference += std::any_of(outcome.reference.begin(), outcome.reference.end(),
                [&](const Stall& other) { return stall.overlaps(other); });
        outcome.medianStallMs = stalls.medianMs;
        outcome.stalledHolds = stalls.holds;
        outcomes[name] = outcome;
        state.counters["honoured_percent"] = 100.0 * outcome.honoured / std::max(outcome.holds, 1);
        state.counters["longest_stall_ms"] = double(outcome.longestStallMs);
        state.counters["holds_longest_stall_ms"] = double(outcome.longestDuringHolds.ms);
    }
}

void BM_HoldUnderLoad_Quillvox(benchmark::State& state)
{
    runHolds(
        state, "quillvox",
        [](const QString& root) {
            auto program = std::make_unique<QuillvoxUnderTest>(root);
            program->writeSettings(false, false);
            return program;
        },
        QStringLiteral("took the mouse hold"), QStringLiteral("Wheel open at"));
}
BENCHMARK(BM_HoldUnderLoad_Quillvox)
    ->ArgName("ownSession")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_HoldUnderLoad_Stashwell(benchmark::State& state)
{
    runHolds(
        state, "stashwell",
        [](const QString& root) {
            auto program
                = std::make_unique<StashwellUnderTest>(root, QProcessEnvironment::systemEnvironment());
            program->writeSettings();
            return program;
        },
        QStringLiteral("Took the mouse hold"), QStringLiteral("Wheel open at"));
}
BENCHMARK(BM_HoldUnderLoad_Stashwell)
    ->ArgName("ownSession")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

void BM_HoldUnderLoad_Snaprill(benchmark::State& state)
{
    runHolds(
        state, "snaprill",
        [](const QString& root) {
            auto program = std::make_unique<SnaprillUnderTest>(root);
            program->writeSettings();
            return program;
        },
        QStringLiteral("The mouse hold is ours"), QStringLiteral("Selection ready"));
}
BENCHMARK(BM_HoldUnderLoad_Snaprill)
    ->ArgName("ownSession")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [name, outcome] : outcomes) {
        std::printf("%s under load: %d of %d holds honoured (%.1f %%), longest main-thread stall %lld ms "
                    "since start\n",
            name.c_str(), outcome.honoured, outcome.holds,
            100.0 * outcome.honoured / std::max(outcome.holds, 1),
            static_cast<long long>(outcome.longestStallMs));
        std::printf("%s during the holds: %d stalls over 16 ms, median %lld ms, the longest %lld ms (running "
                    "%lld ms, waiting for a processor %lld ms)\n",
            name.c_str(), outcome.stallsDuringHolds, static_cast<long long>(outcome.medianStallMs),
            static_cast<long long>(outcome.longestDuringHolds.ms),
            static_cast<long long>(outcome.longestDuringHolds.runningMs),
            static_cast<long long>(outcome.longestDuringHolds.waitingMs));
        if (!outcome.stalledHolds.empty()) {
            std::string holds;
            for (const int hold : outcome.stalledHolds)
                holds += (holds.empty() ? "" : ", ") + std::to_string(hold);
            std::printf(
                "%s: the stalls came during holds %s (of %d)\n", name.c_str(), holds.c_str(), outcome.holds);
        }
        const Stall referenceLongest = longestOf(outcome.reference);
        if (outcome.referenceRan)
            std::printf(
                "%s: a program that only runs the probe, beside it: %zu stalls over 16 ms, the longest %lld "
                "ms (running %lld ms, waiting for a processor %lld ms); %d of the program's %d came while "
                "it stalled too\n",
                name.c_str(), outcome.reference.size(), static_cast<long long>(referenceLongest.ms),
                static_cast<long long>(referenceLongest.runningMs),
                static_cast<long long>(referenceLongest.waitingMs), outcome.sharedWithReference,
                outcome.stallsDuringHolds);
        else
            std::printf("%s: the program that only runs the probe did not start\n", name.c_str());
    }
    return 0;
}
