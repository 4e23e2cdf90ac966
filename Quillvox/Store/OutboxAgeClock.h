#pragma once

#include "Quillvox/Models/Thought.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>
#include <optional>

namespace Quillvox {

// Decides which finished thoughts have been in the outbox for their whole interval. Each age is
// measured by the wall clock and by the monotonic uptime, and the larger wins: setting the wall
// clock back does not hold a thought in the outbox, and time while the program was not running
// still counts.
struct OutboxAgeClock {
    struct Observation {
        QDateTime date; // the outbox start when it was observed
        double age = 0; // its wall-clock age then, never negative
        double uptime = 0; // the uptime then

        bool operator==(const Observation&) const = default;
    };

    QHash<QUuid, Observation> observations;

    // The ids whose outbox time is over. Also records and forgets observations, so it is called
    // with the whole list each time.
    QSet<QUuid> expired(const QList<Thought>& thoughts, double after, const QDateTime& now, double uptime);

    // The later of readyAt and outboxEnteredAt, for a ready or used thought with a readyAt.
    static std::optional<QDateTime> outboxStart(const Thought& thought);
};

} // namespace Quillvox
