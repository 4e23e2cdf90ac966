#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Measures how long the main thread goes without running its event loop, for the hold benchmark
// ("TOVREN_MAIN_THREAD_PROBE" set): a quick timer notes the longest gap between its ticks beyond
// its own interval, and once a second the longest so far is written to the log, as
// "Longest main-thread stall: N ms". Made by the hold's owners; without the variable it does
// nothing.
class MainThreadStallProbe : public QObject {
    Q_OBJECT
public:
    explicit MainThreadStallProbe(QObject* parent = nullptr);
    // Starts the probe when the environment asks for it; at most one per process.
    static void startIfAsked();

private:
    QTimer m_tick;
    QTimer m_report;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    qint64 m_reported = -1;
};
