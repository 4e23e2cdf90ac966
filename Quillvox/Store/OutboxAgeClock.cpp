/*
 * Works out which thoughts have outstayed the outbox interval. A call first forgets the
 * observations of thoughts no longer in the list, then notes start, age and uptime for newly seen
 * ones, and weighs the age by wall clock against the age by uptime.
 */
#include "Quillvox/Store/OutboxAgeClock.h"

#include <cmath>

namespace Quillvox {

namespace {

double secondsBetween(const QDateTime& from, const QDateTime& to)
{
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

double nonNegative(double seconds)
{
    return (std::isnan(seconds) || seconds < 0) ? 0 : seconds;
}

} // namespace

std::optional<QDateTime> OutboxAgeClock::outboxStart(const Thought& thought)
{
    if (thought.state != ThoughtState::ready && thought.state != ThoughtState::used)
        return std::nullopt;
    if (!thought.readyAt)
        return std::nullopt;
    const QDateTime entered = thought.outboxEnteredAt.value_or(*thought.readyAt);
    return std::max(*thought.readyAt, entered);
}

QSet<QUuid> OutboxAgeClock::expired(
    const QList<Thought>& thoughts, double after, const QDateTime& now, double uptime)
{
    QSet<QUuid> present;
    for (const Thought& thought : thoughts)
        present.insert(thought.id);
    observations.removeIf([&](const auto& entry) { return !present.contains(entry.key()); });

    const bool intervalCounts = std::isfinite(after) && after > 0;
    QSet<QUuid> result;
    for (const Thought& thought : thoughts) {
        const auto start = outboxStart(thought);
        if (!start)
            continue;
        auto entry = observations.find(thought.id);
        // A changed start replaces the observation, so age gained under the old start does not
        // count. Pinned and archived thoughts are observed too, before the check below skips them.
        if (entry == observations.end() || entry->date != *start)
            entry = observations.insert(
                thought.id, { *start, nonNegative(secondsBetween(*start, now)), uptime });
        if (!intervalCounts || thought.archived() || thought.isPinned)
            continue;

        const double wallAge = nonNegative(secondsBetween(*start, now));
        const double uptimeDifference = uptime - entry->uptime;
        // Observed at age 100 with uptime 50 and asked again at uptime 250: 100 + 200 = 300,
        // enough for an interval of 300 even if the wall clock now gives 0. A lower uptime than
        // the observed one adds nothing.
        const double monotonicAge = uptimeDifference >= 0 ? entry->age + uptimeDifference : entry->age;
        const double age = wallAge <= monotonicAge ? monotonicAge : wallAge;
        if (age >= after)
            result.insert(thought.id);
    }
    return result;
}

} // namespace Quillvox
