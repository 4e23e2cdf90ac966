// What the family costs while nobody uses it, and how soon it is there when someone does,
// measured on the built programs on the test desktop (scripts/bench starts it there), side by
// side with programs of the same kind from Debian where they are installed (CopyQ, Flameshot):
//
// - BM_FamilyIdle: the three programs started as scripts/run starts them (the dictation program
//   first, so the broker, its speech model installed); after 10 s, each program's processor time
//   and context switches (voluntary and involuntary, every thread) over 60 s of rest, read from
//   /proc. Then the dictation program's anonymous memory after its first dictation and after its
//   fiftieth, in the same session, each pasted into an editor in front.
// - BM_StartAnswering: from the start of each of the three programs until its main loop answers a
//   call on the session bus (an introspection of the object it serves, which the main thread
//   answers), side by side with Flameshot's.
// - BM_CopyStored: from a copy of 100 bytes of text until the clipboard program has read it
//   (asked this process, the copy's owner, for the text), until its last read of any of the
//   copy's kinds, and until it is in its history file (the moment the new file takes the
//   history's name); CopyQ's reads beside it.
#include "Platform/Linux/X11Desktop.h"
#include "tests/Clipboard/StashwellProcessFixture.h"
#include "tests/Dictation/QuillvoxProcessFixture.h"
#include "tests/Dictation/SpokenPhraseFixture.h"
#include "tests/PlatformLinux/EditorFixture.h"
#include "tests/SnaprillDesktop/SnaprillProcessFixture.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kSettleMs = 10000;
constexpr int kRestMs = 60000;
constexpr int kDictations = 50;

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QByteArray readProc(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What one thread has used so far: processor time (ns) and context switches.
struct ThreadUsage {
    qint64 cpuNs = 0;
    qint64 switches = 0;
};

// Every thread of a process, by its id.
std::map<qint64, ThreadUsage> usageOf(qint64 pid)
{
    std::map<qint64, ThreadUsage> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        ThreadUsage usage;
        // The first figure is the time on the processor in ns, finer than the clock ticks of stat.
        const QList<QByteArray> sched
            = readProc(folder + QLatin1Char('/') + tid + QStringLiteral("/schedstat")).split(' ');
        if (!sched.isEmpty())
            usage.cpuNs = sched.front().toLongLong();
        for (const QByteArray& line :
            readProc(folder + QLatin1Char('/') + tid + QStringLiteral("/status")).split('\n')) {
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
        threads[tid.toLongLong()] = usage;
    }
    return threads;
}

// The use between two readings; a thread born in between counts from its birth.
ThreadUsage difference(
    const std::map<qint64, ThreadUsage>& before, const std::map<qint64, ThreadUsage>& after)
{
    ThreadUsage total;
    for (const auto& [tid, usage] : after) {
        const auto earlier = before.find(tid);
        const ThreadUsage base = earlier == before.end() ? ThreadUsage() : earlier->second;
        total.cpuNs += usage.cpuNs - base.cpuNs;
        total.switches += usage.switches - base.switches;
    }
    return total;
}

// A program from Debian run beside ours for comparison, with a home of its own.
struct Neighbour {
    QString name;
    QProcess process;
    QTemporaryDir home;

    bool start(const QString& program, const QStringList& arguments = {})
    {
        name = program;
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(QStandardPaths::findExecutable(program), arguments);
        return process.waitForStarted(10000);
    }
    ~Neighbour()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
            process.waitForFinished(5000);
        }
    }
};

struct IdleFigures {
    double cpuMs = 0;
    qint64 switches = 0;
};
std::vector<std::pair<std::string, IdleFigures>> idleFigures;
std::optional<ProcessMemory> afterFirst;
std::optional<ProcessMemory> afterAll;
int dictationsDone = 0;

void waitMs(int ms)
{
    QTest::qWait(ms);
}

void BM_FamilyIdle(benchmark::State& state)
{
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("user"));
        QuillvoxUnderTest quillvox(root);
        StashwellUnderTest stashwell(root, QProcessEnvironment::systemEnvironment());
        SnaprillUnderTest snaprill(root);
        if (const auto failed = quillvox.installSpeechModel()) {
            state.SkipWithError(failed->toStdString().c_str());
            return;
        }
        const QString wav = dir.filePath(QStringLiteral("phrase.wav"));
        if (const auto failed = SpokenPhrase::first().synthesise(wav)) {
            state.SkipWithError(failed->toStdString().c_str());
            return;
        }
        // Each dictation is pasted where the user types, as a user's are: the paste's reads of the
        // other program's interface are part of what a dictation may leave behind.
        quillvox.writeSettings(true, false);
        stashwell.writeSettings();
        snaprill.writeSettings();
        const std::vector<std::pair<std::string, ProgramUnderTest*>> programs { { "quillvox", &quillvox },
            { "stashwell", &stashwell }, { "snaprill", &snaprill } };
        for (const auto& [name, program] : programs) {
            if (const auto failed = program->start()) {
                state.SkipWithError(failed->toStdString().c_str());
                return;
            }
        }
        Neighbour copyq;
        Neighbour flameshot;
        std::vector<std::pair<std::string, qint64>> pids;
        for (const auto& [name, program] : programs)
            pids.emplace_back(name, program->pid());
        if (copyq.start(QStringLiteral("copyq")))
            pids.emplace_back("copyq (Debian)", copyq.process.processId());
        if (flameshot.start(QStringLiteral("flameshot")))
            pids.emplace_back("flameshot (Debian)", flameshot.process.processId());

        // Nothing touched from here on: this process only waits, its event loop idle.
        waitMs(kSettleMs);
        std::vector<std::map<qint64, ThreadUsage>> before;
        for (const auto& [name, pid] : pids)
            before.push_back(usageOf(pid));
        waitMs(kRestMs);
        idleFigures.clear();
        for (std::size_t i = 0; i < pids.size(); ++i) {
            const auto after = usageOf(pids[i].second);
            // A program whose threads cannot be read would pass for one that rests.
            if (before[i].empty() || after.empty()) {
                state.SkipWithError(("the threads of " + pids[i].first + " could not be read").c_str());
                return;
            }
            const ThreadUsage used = difference(before[i], after);
            idleFigures.push_back({ pids[i].first, { double(used.cpuNs) / 1e6, used.switches } });
            state.counters[pids[i].first.substr(0, pids[i].first.find(' ')) + "_cpu_ms"]
                = double(used.cpuNs) / 1e6;
            state.counters[pids[i].first.substr(0, pids[i].first.find(' ')) + "_wakeups"]
                = double(used.switches);
        }

        // Dictations, one after another in the same session, each pasted into an editor in front
        // and ended in its receipt.
        Platform::EwmhWorkspace workspace;
        EditorUnderTest editor;
        if (const auto failed = editor.start(workspace)) {
            state.SkipWithError(failed->toStdString().c_str());
            return;
        }
        for (int i = 0; i < kDictations; ++i) {
            const int from = quillvox.lineCount();
            QString error;
            if (!quillvox.dictate(wav, &error)) {
                state.SkipWithError(qPrintable(QStringLiteral("dictation %1: %2").arg(i + 1).arg(error)));
                return;
            }
            if (!quillvox.waitForLine(QStringLiteral("Receipt:"), from, 30000)) {
                state.SkipWithError("a dictation never ended in its receipt");
                return;
            }
            dictationsDone = i + 1;
            if (i == 0)
                afterFirst = quillvox.settledMemory(2000, 20000);
        }
        afterAll = quillvox.settledMemory(2000, 20000);
        if (afterFirst && afterAll)
            state.counters["quillvox_growth_MiB"]
                = double(afterAll->anonymous - afterFirst->anonymous) / 1024;
    }
}
BENCHMARK(BM_FamilyIdle)->Iterations(1)->Unit(benchmark::kSecond);

// The main loop answers: the object it serves on the bus is introspected, which the program's
// main thread does. Before the name is there the call fails at once and is asked again.
bool answers(const QString& service, const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    call.setAutoStartService(false);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

std::map<std::string, std::vector<double>> startMs;

// Times one start; nothing when the program did not answer within 30 s.
std::optional<double> timeStart(
    const std::function<bool()>& launch, const QString& service, const QString& path)
{
    const qint64 started = ProgramUnderTest::nowMs();
    if (!launch())
        return std::nullopt;
    while (ProgramUnderTest::nowMs() - started < 30000) {
        if (answers(service, path))
            return double(ProgramUnderTest::nowMs() - started);
        QThread::usleep(1000);
    }
    return std::nullopt;
}

bool nameGone(const QString& service)
{
    return QTest::qWaitFor(
        [&] { return !QDBusConnection::sessionBus().interface()->isServiceRegistered(service).value(); },
        10000);
}

void BM_StartAnswering(benchmark::State& state)
{
    for (auto _ : state) {
        {
            QTemporaryDir dir;
            QuillvoxUnderTest quillvox(dir.filePath(QStringLiteral("user")));
            if (const auto failed = quillvox.installSpeechModel()) {
                state.SkipWithError(failed->toStdString().c_str());
                return;
            }
            quillvox.writeSettings(false, false);
            if (const auto ms
                = timeStart([&] { return quillvox.launch(); }, QStringLiteral("com.larkwen.quillvox"),
                    QStringLiteral("/com/larkwen/quillvox/SingleInstance")))
                startMs["quillvox"].push_back(*ms);
            quillvox.terminate();
            nameGone(QStringLiteral("com.larkwen.quillvox"));
        }
        {
            QTemporaryDir dir;
            StashwellUnderTest stashwell(
                dir.filePath(QStringLiteral("user")), QProcessEnvironment::systemEnvironment());
            stashwell.writeSettings();
            if (const auto ms
                = timeStart([&] { return stashwell.launch(); }, QStringLiteral("dev.larkwen.stashwell"),
                    QStringLiteral("/dev/larkwen/stashwell/SingleInstance")))
                startMs["stashwell"].push_back(*ms);
            stashwell.terminate();
            nameGone(QStringLiteral("dev.larkwen.stashwell"));
        }
        {
            QTemporaryDir dir;
            SnaprillUnderTest snaprill(dir.filePath(QStringLiteral("user")));
            snaprill.writeSettings();
            if (const auto ms
                = timeStart([&] { return snaprill.launch(); }, QStringLiteral("dev.larkwen.snaprill"),
                    QStringLiteral("/dev/larkwen/snaprill/SingleInstance")))
                startMs["snaprill"].push_back(*ms);
            snaprill.terminate();
            nameGone(QStringLiteral("dev.larkwen.snaprill"));
        }
        {
            Neighbour flameshot;
            if (const auto ms = timeStart([&] { return flameshot.start(QStringLiteral("flameshot")); },
                    QStringLiteral("org.flameshot.Flameshot"), QStringLiteral("/")))
                startMs["flameshot (Debian)"].push_back(*ms);
        }
        nameGone(QStringLiteral("org.flameshot.Flameshot"));
        for (const auto& [name, times] : startMs)
            state.counters[name.substr(0, name.find(' ')) + "_ms"] = times.back();
    }
}
BENCHMARK(BM_StartAnswering)->Iterations(5)->Unit(benchmark::kMillisecond);

// Now in ms, finer than a whole ms: the figures below are a few ms each.
double preciseNowMs()
{
    return double(QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs()) / 1e6;
}

// A copy whose owner notes when a reader first asks for its text, and when it last asked for
// any of its kinds: a program keeps a copy only once it has read all it wants of it.
class TimedCopy : public QMimeData {
public:
    explicit TimedCopy(const QString& text) { setText(text); }
    mutable double firstReadMs = 0;
    mutable double lastReadMs = 0;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override
    {
        const double now = preciseNowMs();
        if (!firstReadMs && mimeType.startsWith(QStringLiteral("text/")))
            firstReadMs = now;
        lastReadMs = now;
        return QMimeData::retrieveData(mimeType, type);
    }
};

// When the history file took new content: every write puts a whole new file in its place by a
// rename, which a thread of its own notes as soon as the system reports it. Whether the content
// is the copy's is read from the file, by a loop that looks only every so often; the time is
// the rename's.
class HistoryRenames {
public:
    explicit HistoryRenames(const QString& path)
        : m_name(QFileInfo(path).fileName().toUtf8())
        , m_inotify(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (m_inotify < 0 || ::pipe2(m_stop, O_CLOEXEC) != 0
            || ::inotify_add_watch(
                   m_inotify, QFile::encodeName(QFileInfo(path).path()).constData(), IN_MOVED_TO)
                < 0)
            return;
        m_thread = std::thread([this] { watch(); });
    }
    ~HistoryRenames()
    {
        if (m_thread.joinable()) {
            [[maybe_unused]] const auto written = ::write(m_stop[1], "x", 1);
            m_thread.join();
        }
        for (int fd : { m_inotify, m_stop[0], m_stop[1] })
            if (fd >= 0)
                ::close(fd);
    }
    bool isWatching() const { return m_thread.joinable(); }
    std::size_t count() const
    {
        std::lock_guard guard(m_lock);
        return m_times.size();
    }
    // The time of rename `index` (from 0), once it has been noted.
    std::optional<double> at(std::size_t index) const
    {
        std::lock_guard guard(m_lock);
        return index < m_times.size() ? std::optional(m_times[index]) : std::nullopt;
    }

private:
    void watch()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd descriptors[2] = { { m_inotify, POLLIN, 0 }, { m_stop[0], POLLIN, 0 } };
            ::poll(descriptors, 2, -1);
            if (descriptors[1].revents)
                return;
            const double now = preciseNowMs();
            const ssize_t length = ::read(m_inotify, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len && m_name == event->name) {
                    std::lock_guard guard(m_lock);
                    m_times.push_back(now);
                }
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    const QByteArray m_name;
    int m_inotify;
    int m_stop[2] = { -1, -1 };
    mutable std::mutex m_lock;
    std::vector<double> m_times;
    std::thread m_thread;
};

std::map<std::string, std::vector<double>> readMs;
std::map<std::string, std::vector<double>> lastReadMs;
std::vector<double> storedMs;

// Copies a fresh 100-byte text; answers the copy (owned by the clipboard), its text (taken
// before, so that this process is not the first to read the copy) and when it was made.
struct Copied {
    TimedCopy* copy;
    QString text;
    double at;
};
Copied copyText(int n)
{
    QString text = QStringLiteral("copy %1 ").arg(n);
    text += QString(100 - text.size(), QLatin1Char('x'));
    auto* copy = new TimedCopy(text);
    const double at = preciseNowMs();
    QGuiApplication::clipboard()->setMimeData(copy);
    return { copy, text, at };
}

void BM_CopyStored(benchmark::State& state)
{
    QTemporaryDir dir;
    StashwellUnderTest stashwell(
        dir.filePath(QStringLiteral("user")), QProcessEnvironment::systemEnvironment());
    stashwell.writeSettings();
    if (const auto failed = stashwell.start()) {
        state.SkipWithError(failed->toStdString().c_str());
        return;
    }
    waitMs(2000);
    HistoryRenames renames(stashwell.historyPath());
    if (!renames.isWatching()) {
        state.SkipWithError("the history's folder cannot be watched");
        return;
    }
    int n = 0;
    for (auto _ : state) {
        const std::size_t before = renames.count();
        const auto [copy, text, at] = copyText(++n);
        bool inHistory = false;
        std::optional<double> stored;
        while (preciseNowMs() - at < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            // The file is read only once it has been written: reading it at every turn would
            // hold up this process's answers to the reads of the copy.
            inHistory
                = inHistory || (renames.count() > before && stashwell.previews().contains(text.simplified()));
            // The copy's record is the first write of the history since the copy.
            if (inHistory)
                stored = renames.at(before);
            if (stored && copy->firstReadMs)
                break;
            QThread::usleep(500);
        }
        if (!stored || !copy->firstReadMs) {
            std::fprintf(stderr, "copy %d: %s; the program's log:\n%s\n", n,
                inHistory ? "in the history, its write not seen" : "not in the history",
                qPrintable(stashwell.log()));
            state.SkipWithError("the copy was never stored");
            return;
        }
        readMs["stashwell"].push_back(copy->firstReadMs - at);
        storedMs.push_back(*stored - at);
        state.SetIterationTime((*stored - at) / 1000.0);
        waitMs(300);
        lastReadMs["stashwell"].push_back(copy->lastReadMs - at);
    }
    stashwell.terminate();

    Neighbour copyq;
    if (!copyq.start(QStringLiteral("copyq")))
        return;
    waitMs(3000);
    for (int i = 0; i < 10; ++i) {
        const auto [copy, text, at] = copyText(++n);
        while (!copy->firstReadMs && preciseNowMs() - at < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(500);
        }
        waitMs(300);
        if (copy->firstReadMs) {
            readMs["copyq (Debian)"].push_back(copy->firstReadMs - at);
            lastReadMs["copyq (Debian)"].push_back(copy->lastReadMs - at);
        }
    }
}
BENCHMARK(BM_CopyStored)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!idleFigures.empty()) {
        std::printf(
            "\nover %d s of rest, %d s after the start (targets: at most 10 ms and 60 wakeups a minute):\n",
            kRestMs / 1000, kSettleMs / 1000);
        std::printf("  %-20s %12s %12s\n", "program", "CPU ms", "wakeups");
        for (const auto& [name, figures] : idleFigures)
            std::printf("  %-20s %12.1f %12lld\n", name.c_str(), figures.cpuMs,
                static_cast<long long>(figures.switches));
    }
    if (afterFirst) {
        std::printf("quillvox anonymous memory after the first dictation: %.1f MiB\n",
            double(afterFirst->anonymous) / 1024);
        if (afterAll)
            std::printf("quillvox anonymous memory after %d dictations: %.1f MiB (growth %.1f MiB; target at "
                        "most 5)\n",
                dictationsDone, double(afterAll->anonymous) / 1024,
                double(afterAll->anonymous - afterFirst->anonymous) / 1024);
    }
    for (const auto& [name, times] : startMs)
        std::printf("%s start until its main loop answers, median of %d: %.0f ms\n", name.c_str(),
            int(times.size()), median(times));
    for (const char* program : { "quillvox", "stashwell", "snaprill" }) {
        if (!startMs[program].empty() && !startMs["flameshot (Debian)"].empty())
            std::printf("  %s / flameshot: %.2fx (target at most 1.2x)\n", program,
                median(startMs[program]) / median(startMs["flameshot (Debian)"]));
    }
    for (const auto& [name, times] : readMs)
        std::printf("%s copy until it read the text, median of %d: %.1f ms\n", name.c_str(),
            int(times.size()), median(times));
    for (const auto& [name, times] : lastReadMs)
        std::printf("%s copy until its last read of any kind, median of %d: %.1f ms\n", name.c_str(),
            int(times.size()), median(times));
    if (!storedMs.empty())
        std::printf("stashwell copy until stored in its history file, median of %d: %.1f ms\n",
            int(storedMs.size()), median(storedMs));
    // CopyQ's own files are not watched here: its first read is the earliest it could have the copy.
    if (!storedMs.empty() && !readMs["copyq (Debian)"].empty())
        std::printf("  stashwell stored / copyq first read: %.2fx (target at most 1x)\n",
            median(storedMs) / median(readMs["copyq (Debian)"]));
    return 0;
}
