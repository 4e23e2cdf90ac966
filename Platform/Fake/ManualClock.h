#pragma once

#include "Platform/Clock.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace Platform {

class ManualTimer;

// A clock that moves only when a test advances it. Timers fire in deadline order, each with
// the clock set to its own deadline, on the thread that calls advance().
//
// Code under test may read the time and make, start, stop and drop timers on threads of its own
// (a serial queue's timer) while the test advances the clock: those steps are serialised. What it
// may not do is drop a timer on another thread while advance() is firing that very timer.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime wallStart = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
    ~ManualClock() override;

    MonotonicTime monotonicNow() const override;
    QDateTime wallNow() const override;
    std::unique_ptr<Timer> createTimer(std::function<void()> onFire) override;

    void advance(Duration by);
    void advanceSeconds(double seconds) { advance(fromSeconds(seconds)); }
    // Sets the wall clock without moving monotonic time (a user changing the date).
    void setWallNow(const QDateTime& wall);
    // Timers that are started and not yet fired.
    int activeTimerCount() const;

private:
    friend class ManualTimer;
    void schedule(ManualTimer* timer, MonotonicTime deadline);
    void unschedule(ManualTimer* timer);

    mutable std::mutex m_mutex;
    MonotonicTime m_now{};
    QDateTime m_wallStart;
    Duration m_wallOffset{};
    std::uint64_t m_nextOrder = 0;
    std::multimap<std::pair<MonotonicTime, std::uint64_t>, ManualTimer*> m_queue;
};

} // namespace Platform
