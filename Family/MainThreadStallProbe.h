#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the main thread goes without running its event loop, for the hold benchmark
// ("TOVREN_MAIN_THREAD_PROBE" set): a quick timer notes the longest gap between its ticks beyond
// its own interval, and once a second the longest so far is written to the log, as
// "Longest main-thread stall: N ms". Each gap longer than a frame is written too, with how much of
// it the thread spent running and how much waiting for a processor (from the kernel's scheduler
// statistics) and the moment it ended on the monotonic clock (ms), so that a stall can be told
// apart from a machine that gave the thread no time, and set beside another process's stalls.
// Made by the hold's owners; without the variable it does nothing.
class MainThreadStallProbe : public QObject {
    Q_OBJECT
public:
    explicit MainThreadStallProbe(QObject* parent = nullptr);
    // Starts the probe when the environment asks for it; at most one per process.
    static void startIfAsked();

private:
    struct SchedulerTimes {
        qint64 runningNs = 0;
        qint64 waitingNs = 0;
    };
    static SchedulerTimes schedulerTimes();

    QTimer m_tick;
    QTimer m_report;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    SchedulerTimes m_lastTimes;
    qint64 m_longest = 0;
    qint64 m_reported = -1;
};
