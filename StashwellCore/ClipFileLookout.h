#pragma once

#include "Platform/BoundedCalls.h"
#include "StashwellCore/ClipFileAvailability.h"

#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Looks at the files of a file clip within a time limit. Asking for a path's status can hang for
// good (a network mount whose server has gone): each look runs on a thread of its own, and one
// that has not answered within the limit is left to finish alone while its files count as not
// there. At most `kMostStuck` looks hang at once; past that, files count as not there without
// being looked at, until one of them comes back. Any thread; the caller waits up to the limit.
class ClipFileLookout {
public:
    static constexpr int kMostStuck = Platform::BoundedCalls::kMostStuck;
    static constexpr std::chrono::milliseconds kDefaultLimit { 2000 };
    using Look = std::function<ClipFileAvailability(const std::optional<QUrl>&)>;

    explicit ClipFileLookout(
        std::chrono::milliseconds limit = kDefaultLimit, Look look = &ClipFileAvailability::of);
    ~ClipFileLookout();
    ClipFileLookout(const ClipFileLookout&) = delete;
    ClipFileLookout& operator=(const ClipFileLookout&) = delete;

    // What is at each URL now, in order.
    std::vector<ClipFileAvailability> look(const std::vector<std::optional<QUrl>>& urls) const;
    // Looks that passed the limit and have not come back yet.
    int stuck() const;

private:
    Look m_look;
    Platform::BoundedCalls m_calls;
};
