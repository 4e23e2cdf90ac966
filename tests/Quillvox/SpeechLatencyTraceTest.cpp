#include "Quillvox/Services/Speech/SpeechLatencyTrace.h"

#include "Platform/Fake/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

namespace {

QStringList latencyLines(const TestSupport::LogCapture& log)
{
    QStringList lines;
    for (const QString& line : log.lines()) {
        if (line.startsWith(QStringLiteral("dev.larkwen.quillvox.SpeechLatency")))
            lines.append(line);
    }
    return lines;
}

TEST(SpeechLatencyTrace, logsEachMarkedStageFromTheStopInOneLine)
{
    Platform::ManualClock clock;
    SpeechLatencyTrace trace(clock);
    TestSupport::LogCapture log;
    const QUuid id = QUuid::createUuid();
    trace.begin(id, clock.monotonicNow());
    clock.advance(std::chrono::microseconds(12'900));
    trace.mark(SpeechLatencyTrace::Stage::queued, id);
    clock.advance(std::chrono::milliseconds(20));
    trace.mark(SpeechLatencyTrace::Stage::finalizationStarted, id);
    clock.advance(std::chrono::milliseconds(500));
    trace.mark(SpeechLatencyTrace::Stage::finalTextReady, id);
    trace.mark(SpeechLatencyTrace::Stage::queued, id); // a repeated mark overwrites
    clock.advance(std::chrono::milliseconds(7));
    trace.finish(id, true);
    trace.finish(id, true); // gone: nothing more

    EXPECT_EQ(latencyLines(log),
        QStringList { QStringLiteral("dev.larkwen.quillvox.SpeechLatency: finalTextReady=532ms "
                                     "finalizationStarted=32ms queued=532ms stopToPlacementResult=539ms "
                                     "confirmed=true") });
}

TEST(SpeechLatencyTrace, unknownIdsAndTheOldestBeyondCapacityLogNothing)
{
    Platform::ManualClock clock;
    SpeechLatencyTrace trace(clock);
    TestSupport::LogCapture log;
    trace.mark(SpeechLatencyTrace::Stage::queued, QUuid::createUuid());
    trace.finish(QUuid::createUuid(), false);
    EXPECT_TRUE(latencyLines(log).isEmpty());

    QList<QUuid> ids;
    const auto base = clock.monotonicNow();
    for (int i = 0; i < SpeechLatencyTrace::kCapacity; ++i) {
        ids.append(QUuid::createUuid());
        // Begun out of order: the earliest stop is the 10th begun.
        trace.begin(ids.last(), base + std::chrono::seconds(i == 9 ? 0 : i + 1));
    }
    const QUuid newest = QUuid::createUuid();
    trace.begin(newest, base + std::chrono::seconds(500));
    EXPECT_EQ(trace.openTraces(), SpeechLatencyTrace::kCapacity);
    trace.finish(ids[9], false);
    EXPECT_TRUE(latencyLines(log).isEmpty());
    clock.advance(std::chrono::seconds(501));
    trace.finish(newest, false);
    EXPECT_EQ(latencyLines(log),
        QStringList { QStringLiteral(
            "dev.larkwen.quillvox.SpeechLatency:  stopToPlacementResult=1000ms confirmed=false") });
}

} // namespace
