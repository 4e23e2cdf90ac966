/*
 * Two timers on the thread that creates the probe share its state: the fast one measures how late
 * each tick came and keeps the maximum, the slow one logs that maximum when it has changed.
 * Scheduler times read at each tick split a long gap into running and waiting.
 */
#include "Family/MainThreadStallProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcProbe, "com.larkwen.tovren.family.probe", QtInfoMsg)

namespace {
constexpr int kTickMs = 2;
// A gap longer than one frame is written out on its own.
constexpr qint64 kFrameMs = 16;
} // namespace

MainThreadStallProbe::MainThreadStallProbe(QObject* parent)
    : QObject(parent)
{
    m_clock.start();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        // Ticks at 100 and 130 ms give 30 - 2 = 28 ms, which is over a frame and logged; an early
        // tick gives a negative gap, which never raises the maximum.
        const qint64 gap = now - m_last - kTickMs;
        const SchedulerTimes times = schedulerTimes();
        if (gap > kFrameMs) {
            qCInfo(lcProbe,
                "Main-thread stall: %lld ms (running %lld ms, waiting for a processor %lld ms), ended at "
                "%lld ms",
                static_cast<long long>(gap),
                static_cast<long long>((times.runningNs - m_lastTimes.runningNs) / 1000000),
                static_cast<long long>((times.waitingNs - m_lastTimes.waitingNs) / 1000000),
                static_cast<long long>(QDeadlineTimer::current(Qt::PreciseTimer).deadline()));
        }
        m_longest = std::max(m_longest, gap);
        m_last = now;
        m_lastTimes = times;
    });
    m_report.setInterval(1000);
    connect(&m_report, &QTimer::timeout, this, [this] {
        // The reported value starts at -1, so the first report is written even when the longest
        // stall is 0.
        if (m_longest == m_reported)
            return;
        m_reported = m_longest;
        qCInfo(lcProbe, "Longest main-thread stall: %lld ms", static_cast<long long>(m_longest));
    });
    // Baselines are taken before the timers start, so the first tick measures from here.
    m_last = m_clock.elapsed();
    m_lastTimes = schedulerTimes();
    m_tick.start();
    m_report.start();
}

// The descriptor stays bound to the thread that makes the first call, here the constructor's. A
// failed read or parse yields zeros.
MainThreadStallProbe::SchedulerTimes MainThreadStallProbe::schedulerTimes()
{
    // The main thread's "schedstat": time on a processor, time runnable but waiting for one (ns).
    // Kept open and read from its start on each tick, so the probe costs little itself.
    static const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    SchedulerTimes times;
    char text[128];
    const ssize_t read = fd >= 0 ? ::pread(fd, text, sizeof text - 1, 0) : -1;
    if (read <= 0)
        return times;
    text[read] = 0;
    long long running = 0;
    long long waiting = 0;
    if (std::sscanf(text, "%lld %lld", &running, &waiting) == 2)
        times = { running, waiting };
    return times;
}

void MainThreadStallProbe::startIfAsked()
{
    static bool started = false;
    // A call before the application object exists leaves the flag unset, so a later call can still
    // start the probe.
    if (started || !qEnvironmentVariableIsSet("TOVREN_MAIN_THREAD_PROBE") || !QCoreApplication::instance())
        return;
    started = true;
    new MainThreadStallProbe(QCoreApplication::instance());
}
