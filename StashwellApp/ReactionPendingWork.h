#pragma once

#include "Platform/Clock.h"
#include "StashwellCore/ReactionGIFProvider.h"

#include <memory>

// One request of the reactions model in flight: its cancellation flag (shared with the answer's
// handler), the provider's task and the timer that delays it. Cancelling drops all three.
struct ReactionPendingWork {
    std::shared_ptr<bool> cancelled;
    ReactionTask task;
    std::unique_ptr<Platform::Timer> timer;

    void cancel()
    {
        if (cancelled)
            *cancelled = true;
        timer.reset();
        task.cancel();
        cancelled.reset();
        task = ReactionTask();
    }
};
