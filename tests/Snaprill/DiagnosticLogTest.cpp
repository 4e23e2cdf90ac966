// The opt-in diagnostics log: bounded, off by default, and its report's exact form.
#include "Snaprill/DiagnosticLog.h"

#include "Platform/Fake/ManualClock.h"

#include <gtest/gtest.h>

using Snaprill::DiagnosticLog;

TEST(DiagnosticLog, KeepsTheNewest200OutcomesOnlyWhileRecording)
{
    // The clock moves only when the test advances it, so the seconds below are exact.
    Platform::ManualClock clock;
    DiagnosticLog log(clock);
    // Recording is off until setEnabled(true), so this event is dropped, not kept for later.
    log.record(DiagnosticLog::Event::holdStarted);
    EXPECT_TRUE(log.entries().empty());
    clock.advanceSeconds(5);
    log.setEnabled(true);
    // Seconds count from the moment recording began, whole seconds truncated.
    clock.advanceSeconds(1.9);
    log.record(DiagnosticLog::Event::moved);
    // One moved and 200 short clicks make 201 entries. The oldest goes first, so moved is the one
    // missing.
    for (int i = 0; i < 200; ++i)
        log.record(DiagnosticLog::Event::shortClick);
    ASSERT_EQ(log.entries().size(), 200u);
    EXPECT_EQ(log.entries().front().event, DiagnosticLog::Event::shortClick);
    // 1.9 seconds truncate to 1. Counting from construction would give 6.
    EXPECT_EQ(log.entries().back().seconds, 1);
    // Turning recording off also discards what was kept.
    log.setEnabled(false);
    EXPECT_TRUE(log.entries().empty());
}

TEST(DiagnosticLog, TheReportHasAHeaderAndOneLinePerOutcome)
{
    Platform::ManualClock clock;
    DiagnosticLog log(clock);
    const QString header = QStringLiteral(
        "Snaprill local beta diagnostics\nOnly event reasons and elapsed seconds. No captured content.\n\n");
    // An empty log still gives the header, then one newline.
    EXPECT_EQ(log.exportReport(), header + QStringLiteral("\n"));
    log.setEnabled(true);
    log.record(DiagnosticLog::Event::holdStarted);
    clock.advanceSeconds(12.5);
    log.record(DiagnosticLog::Event::copied);
    EXPECT_EQ(log.exportReport(), header + QStringLiteral("+0s  Hold started\n+12s  Copied successfully\n"));
}
