#pragma once

#include "Platform/Clock.h"

namespace Platform {

// The real clock: steady time, the system's wall time, and QTimer-backed timers.
class SystemClock final : public Clock {
public:
    MonotonicTime monotonicNow() const override;
    QDateTime wallNow() const override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onFire) override;
};

} // namespace Platform
