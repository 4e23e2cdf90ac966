#pragma once

#include "Platform/Clock.h"

#include <QHash>
#include <QUuid>
#include <map>
#include <optional>

// How long each dictation takes from the end of the recording until its text is placed: one
// log line per thought. Holds at most 128 open traces, so thoughts that never finish cannot
// make it grow. Main thread. One per process, owned by the coordinator.
class SpeechLatencyTrace {
public:
    enum class Stage { queued, finalizationStarted, finalTextReady, placementRequested };
    static constexpr int kCapacity = 128;

    explicit SpeechLatencyTrace(Platform::Clock& clock)
        : m_clock(clock)
    {
    }

    void begin(const QUuid& id, Platform::MonotonicTime stopped);
    void mark(Stage stage, const QUuid& id);
    void finish(const QUuid& id, bool confirmed);

    int openTraces() const { return static_cast<int>(m_traces.size()); }

    static QString toString(Stage stage);
    static std::optional<Stage> fromString(const QString& text);

private:
    struct Trace {
        Platform::MonotonicTime stopped;
        std::map<Stage, Platform::MonotonicTime> stages;
    };
    Platform::Clock& m_clock;
    QHash<QUuid, Trace> m_traces;
};
