/*
 * Checks how the age of a thought in the outbox is worked out from two clocks: expired() takes the
 * thoughts, an interval in seconds, the wall time and the uptime, and returns the ids whose time
 * is over. A call also leaves an observation of the thoughts it can age, from which later calls
 * count by uptime. The order of calls within a test therefore matters, even where the result is
 * empty.
 */
#include "Quillvox/Store/OutboxAgeClock.h"

#include "Platform/Fake/ManualClock.h"
#include "Quillvox/Store/OutboxCompletionError.h"
#include "support/TestSupport.h"

#include <cmath>
#include <limits>

using namespace Quillvox;

namespace {

// The age clock driven by a manual clock: wall time can jump either way while the uptime only
// moves forward.
class OutboxAgeClockTest : public ::testing::Test {
protected:
    Platform::ManualClock clock { QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC) };
    OutboxAgeClock ageClock;

    double uptime() const { return Platform::Clock::seconds(clock.monotonicNow().time_since_epoch()); }

    Thought readyThought(double secondsAgo)
    {
        // Created an hour ago, so readyAt stays the later time for the ages used here, 1000
        // seconds at most.
        Thought thought;
        thought.id = QUuid::createUuid();
        thought.createdAt = clock.wallNow().addSecs(-3600);
        thought.updatedAt = thought.createdAt;
        thought.transcript = QStringLiteral("words");
        thought.state = ThoughtState::ready;
        thought.readyAt = clock.wallNow().addMSecs(static_cast<qint64>(-secondsAgo * 1000));
        return thought;
    }

    QSet<QUuid> expired(const QList<Thought>& thoughts, double after = 300)
    {
        return ageClock.expired(thoughts, after, clock.wallNow(), uptime());
    }
};

} // namespace

TEST_F(OutboxAgeClockTest, AgesByUptimeWhenTheWallClockIsSetBack)
{
    const Thought old = readyThought(301);
    const Thought fresh = readyThought(10);
    EXPECT_EQ(expired({ old, fresh }), QSet<QUuid>({ old.id }));

    // fresh was seen at 10 seconds old; 10 + 289 = 299 by uptime, still short of 300 although the
    // wall clock has gone back an hour. One more second makes exactly 300, which counts as
    // expired.
    clock.advanceSeconds(289);
    clock.setWallNow(clock.wallNow().addSecs(-3600));
    EXPECT_EQ(expired({ fresh }), QSet<QUuid>());
    clock.advanceSeconds(1);
    EXPECT_EQ(expired({ fresh }), QSet<QUuid>({ fresh.id }));
}

TEST_F(OutboxAgeClockTest, AWallClockJumpForwardCountsAtOnce)
{
    const Thought fresh = readyThought(10);
    EXPECT_TRUE(expired({ fresh }).isEmpty());
    clock.advanceSeconds(0.5);
    // By uptime the thought is only 10.5 seconds old, but by wall time it is past 300, and the
    // larger age decides.
    clock.setWallNow(clock.wallNow().addSecs(300));
    EXPECT_EQ(expired({ fresh }), QSet<QUuid>({ fresh.id }));
}

TEST_F(OutboxAgeClockTest, IntervalsThatNeverExpireStillObserve)
{
    const Thought old = readyThought(1000);
    for (double after : { 0.0, -5.0, std::numeric_limits<double>::infinity(), std::nan("") }) {
        EXPECT_TRUE(expired({ old }, after).isEmpty()) << after;
        EXPECT_TRUE(ageClock.observations.contains(old.id)) << after;
    }
    // A thought missing from the list loses its observation, so the map does not grow with
    // thoughts that are gone.
    EXPECT_TRUE(expired({}, 0).isEmpty());
    EXPECT_TRUE(ageClock.observations.isEmpty());
}

TEST_F(OutboxAgeClockTest, OnlyUnpinnedUnarchivedFinishedThoughtsExpire)
{
    Thought pinned = readyThought(1000);
    pinned.isPinned = true;
    Thought archived = readyThought(1000);
    archived.isArchived = true;
    Thought transcribing = readyThought(1000);
    transcribing.state = ThoughtState::transcribing;
    Thought failed = readyThought(1000);
    failed.state = ThoughtState::failed;
    Thought noReadyAt = readyThought(1000);
    // Without a readyAt there is no start to count from, even though the state is ready.
    noReadyAt.readyAt.reset();
    Thought used = readyThought(1000);
    used.state = ThoughtState::used;

    EXPECT_EQ(expired({ pinned, archived, transcribing, failed, noReadyAt, used }), QSet<QUuid>({ used.id }));
    // Pinned and archived thoughts are observed; the others are not.
    EXPECT_TRUE(ageClock.observations.contains(pinned.id));
    EXPECT_TRUE(ageClock.observations.contains(archived.id));
    EXPECT_FALSE(ageClock.observations.contains(transcribing.id));
    EXPECT_FALSE(ageClock.observations.contains(failed.id));
    EXPECT_FALSE(ageClock.observations.contains(noReadyAt.id));
}

TEST_F(OutboxAgeClockTest, TheOutboxStartsAtTheLaterOfReadyAndReentry)
{
    Thought enteredBefore = readyThought(301);
    // Entered 401 seconds ago but ready 301 seconds ago: the later time gives an age of 301, which
    // is expired. The other thought entered 10 seconds ago, so its age is 10.
    enteredBefore.outboxEnteredAt = *enteredBefore.readyAt - std::chrono::seconds(100);
    Thought enteredAfter = readyThought(301);
    enteredAfter.outboxEnteredAt = clock.wallNow().addSecs(-10);
    EXPECT_EQ(expired({ enteredBefore, enteredAfter }), QSet<QUuid>({ enteredBefore.id }));
}

TEST_F(OutboxAgeClockTest, ARestoredThoughtGetsAFullNewInterval)
{
    Thought thought = readyThought(0);
    EXPECT_TRUE(expired({ thought }).isEmpty());
    clock.advanceSeconds(250);
    EXPECT_TRUE(expired({ thought }).isEmpty());

    // Entering again moves the start to now. The 250 seconds already observed must not carry over,
    // or the check after 299 more would see 549 and expire the thought.
    thought.outboxEnteredAt = clock.wallNow();
    EXPECT_TRUE(expired({ thought }).isEmpty());
    clock.advanceSeconds(299);
    EXPECT_TRUE(expired({ thought }).isEmpty());
    clock.advanceSeconds(1);
    EXPECT_EQ(expired({ thought }), QSet<QUuid>({ thought.id }));
}

TEST(OutboxCompletionError, SaysNoSpeechWasDetected)
{
    EXPECT_EQ(message(OutboxCompletionError::emptyResult),
        QStringLiteral("No speech detected. Audio kept in History."));
}
