/*
 * Checks on a hand-moved clock that a stage is logged once per capture, with the time since that
 * capture began.
 */
#include "Quillvox/Services/Recording/CaptureStartupTrace.h"

#include "Platform/Fake/ManualClock.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

TEST(CaptureStartupTrace, eachStageOncePerCapture)
{
    Platform::ManualClock clock;
    CaptureStartupTrace trace(clock);
    TestSupport::LogCapture log;
    trace.mark(QStringLiteral("audioReady")); // no capture yet
    trace.begin();
    trace.mark(QStringLiteral("requested"));
    // 42,500 microseconds are logged as 42.500000 ms.
    clock.advance(std::chrono::microseconds(42'500));
    trace.mark(QStringLiteral("audioReady"));
    // Already logged for this capture, so it adds no line.
    trace.mark(QStringLiteral("audioReady"));
    // Resets the start time and the stages seen: audioReady is logged again, at 3 ms and not 45.5.
    trace.begin();
    clock.advance(std::chrono::milliseconds(3));
    trace.mark(QStringLiteral("audioReady"));

    QStringList lines;
    for (const QString& line : log.lines()) {
        if (line.startsWith(QStringLiteral("com.larkwen.quillvox.CaptureStartup")))
            lines.append(line);
    }
    EXPECT_EQ(lines,
        (QStringList {
            QStringLiteral("com.larkwen.quillvox.CaptureStartup: stage=requested elapsedMs=0.000000"),
            QStringLiteral("com.larkwen.quillvox.CaptureStartup: stage=audioReady elapsedMs=42.500000"),
            QStringLiteral("com.larkwen.quillvox.CaptureStartup: stage=audioReady elapsedMs=3.000000"),
        }));
}
