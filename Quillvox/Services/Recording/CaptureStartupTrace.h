#pragma once

#include "Platform/Clock.h"

#include <QSet>
#include <QString>
#include <optional>

// How long a capture takes from the request until audio runs and the pill shows it: one log
// line per stage, each stage at most once per capture. Main thread. One per process, owned by
// the coordinator.
class CaptureStartupTrace {
public:
    explicit CaptureStartupTrace(Platform::Clock& clock)
        : m_clock(clock)
    {
    }

    // Starts the trace of a new capture.
    void begin();
    void mark(const QString& stage);

private:
    Platform::Clock& m_clock;
    std::optional<Platform::MonotonicTime> m_start;
    QSet<QString> m_marked;
};
