/*
 * Collects time stamps per thought and writes them as one log line when the thought is done. A
 * trace must be opened with begin; mark and finish ignore an id they do not know, and finish
 * removes the trace.
 */
#include "Quillvox/Services/Speech/SpeechLatencyTrace.h"

#include <QLoggingCategory>
#include <QStringList>
#include <chrono>

Q_LOGGING_CATEGORY(lcSpeechLatency, "dev.larkwen.quillvox.SpeechLatency", QtInfoMsg)

namespace {
qint64 wholeMilliseconds(Platform::Duration d)
{
    // Truncates toward zero: 1.9 ms counts as 1.
    return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}
} // namespace

void SpeechLatencyTrace::begin(const QUuid& id, Platform::MonotonicTime stopped)
{
    // Restarting a known id needs no room, so nothing is evicted for it. Otherwise the trace with
    // the earliest stop time goes, found by a scan of the whole table.
    if (m_traces.size() >= kCapacity && !m_traces.contains(id)) {
        auto oldest = m_traces.begin();
        for (auto it = m_traces.begin(); it != m_traces.end(); ++it) {
            if (it->stopped < oldest->stopped)
                oldest = it;
        }
        m_traces.erase(oldest);
    }
    m_traces.insert(id, Trace { stopped, {} });
}

void SpeechLatencyTrace::mark(Stage stage, const QUuid& id)
{
    auto it = m_traces.find(id);
    if (it == m_traces.end())
        return;
    // Marking a stage twice keeps the later time.
    it->stages[stage] = m_clock.monotonicNow();
}

void SpeechLatencyTrace::finish(const QUuid& id, bool confirmed)
{
    auto it = m_traces.find(id);
    if (it == m_traces.end())
        return;
    // Copied because erasing invalidates the iterator.
    const Trace trace = *it;
    m_traces.erase(it);
    const auto now = m_clock.monotonicNow();
    QStringList parts;
    // Each figure counts from the stop, not from the stage before: stopped at 10.000 s and queued
    // at 10.012 s gives queued=12ms.
    for (const auto& [stage, at] : trace.stages)
        parts.append(
            QStringLiteral("%1=%2ms").arg(toString(stage)).arg(wholeMilliseconds(at - trace.stopped)));
    // Sorts by name, not by time: finalTextReady comes before finalizationStarted, and queued
    // last.
    parts.sort();
    const QString line = parts.join(QLatin1Char(' ')) + QStringLiteral(" stopToPlacementResult=")
        + QString::number(wholeMilliseconds(now - trace.stopped)) + QStringLiteral("ms confirmed=")
        + (confirmed ? QStringLiteral("true") : QStringLiteral("false"));
    // The category starts at info level, so this debug line appears only once debug output is
    // enabled for it.
    qCDebug(lcSpeechLatency, "%s", qPrintable(line));
}

QString SpeechLatencyTrace::toString(Stage stage)
{
    switch (stage) {
    case Stage::queued:
        return QStringLiteral("queued");
    case Stage::finalizationStarted:
        return QStringLiteral("finalizationStarted");
    case Stage::finalTextReady:
        return QStringLiteral("finalTextReady");
    case Stage::placementRequested:
        return QStringLiteral("placementRequested");
    }
    return {};
}

std::optional<SpeechLatencyTrace::Stage> SpeechLatencyTrace::fromString(const QString& text)
{
    // The stages are listed by hand; a new one must be added here as well as in toString.
    for (auto stage :
        { Stage::queued, Stage::finalizationStarted, Stage::finalTextReady, Stage::placementRequested }) {
        if (toString(stage) == text)
            return stage;
    }
    return std::nullopt;
}
