/*
 * Asks Linux for a shorter scheduling slice for one thread and reads the slice back from /proc.
 * Each request runs in a thread of its own, so the test's main thread keeps its settings and
 * serves as the comparison.
 */
#include "Platform/Linux/ShortTurns.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <optional>
#include <sched.h>
#include <thread>

namespace {

// The calling thread's turn as the kernel reports it, in nanoseconds; none where it does not say.
std::optional<long long> turnOfThisThread()
{
    // The thread-self path follows whichever thread opens it, so this must run in the thread being
    // measured.
    QFile file(QStringLiteral("/proc/thread-self/sched"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    static const QRegularExpression slice(QStringLiteral("se\\.slice\\s*:\\s*(\\d+)"));
    const QRegularExpressionMatch match = slice.match(QString::fromLatin1(file.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLongLong();
}

} // namespace

TEST(ShortTurns, theThreadThatAsksGetsItsTurnAndTheOthersKeepTheirs)
{
    std::optional<long long> before;
    std::optional<long long> asked;
    bool granted = false;
    int policy = -1;
    // The thread only collects values; after join() they can be read without a lock.
    std::thread([&] {
        before = turnOfThisThread();
        granted = Platform::askForShortTurns(std::chrono::microseconds(700));
        asked = turnOfThisThread();
        policy = sched_getscheduler(0);
    }).join();
    if (!granted || !asked)
        GTEST_SKIP() << "this kernel keeps the turns of ordinary threads to itself";
    // 700 microseconds are 700000 nanoseconds, the unit of the kernel's figure.
    EXPECT_EQ(*asked, 700000);
    EXPECT_NE(before, asked);
    EXPECT_EQ(policy, SCHED_OTHER);
    // Another thread, this one, keeps the kernel's turn.
    EXPECT_EQ(turnOfThisThread(), before);
}

TEST(ShortTurns, aThreadSetApartIsLeftAsItIs)
{
    // Starts as true, so a false afterwards can only come from the call.
    bool granted = true;
    int policy = -1;
    std::thread([&] {
        // SCHED_BATCH accepts no priority but 0, which the empty braces give.
        sched_param parameters {};
        ASSERT_EQ(sched_setscheduler(0, SCHED_BATCH, &parameters), 0);
        granted = Platform::askForShortTurns();
        policy = sched_getscheduler(0);
    }).join();
    EXPECT_FALSE(granted);
    EXPECT_EQ(policy, SCHED_BATCH);
}
