/*
 * Started timers wait in one queue owned by the clock, and time moves only through advance(),
 * which takes out the due entries, gets each callback from due() and runs it on the calling
 * thread. The clock's mutex guards the queue, the time and the timers' own state, and is released
 * while a callback runs. Timers keep a plain pointer to the clock, so it must outlive them.
 */
#include "Platform/Fake/ManualClock.h"

#include <algorithm>
#include <vector>

namespace Platform {

class ManualTimer final : public Timer {
public:
    ManualTimer(ManualClock* clock, std::function<void()> onFire)
        : m_clock(clock), m_fire(std::move(onFire)) {}
    ~ManualTimer() override { stop(); }
    void start(Duration interval, bool repeating) override
    {
        std::lock_guard lock(m_clock->m_mutex);
        // A restart replaces the pending entry; otherwise the timer would be queued twice.
        m_clock->unschedule(this);
        m_interval = std::max(interval, Duration::zero());
        m_repeating = repeating;
        m_active = true;
        m_clock->schedule(this, m_clock->m_now + m_interval);
    }
    void stop() override
    {
        std::lock_guard lock(m_clock->m_mutex);
        m_clock->unschedule(this);
        m_active = false;
    }
    bool isActive() const override
    {
        std::lock_guard lock(m_clock->m_mutex);
        return m_active;
    }

    // Called with the clock's lock held; answers what to run once it is let go.
    std::function<void()> due(MonotonicTime deadline)
    {
        // Counted from the old deadline, not from where advance() is heading: a 10 ms timer
        // advanced by 35 ms fires at 10, 20 and 30. A zero interval still moves one tick, or
        // advance() would loop forever.
        if (m_repeating)
            m_clock->schedule(this, deadline + std::max(m_interval, Duration(1)));
        else
            m_active = false;
        // The callback may destroy this timer: it runs from a copy.
        return m_fire;
    }

private:
    ManualClock* m_clock;
    std::function<void()> m_fire;
    Duration m_interval{};
    bool m_repeating = false;
    bool m_active = false;
};

ManualClock::ManualClock(QDateTime wallStart)
    : m_wallStart(std::move(wallStart))
{
}

ManualClock::~ManualClock() = default;

MonotonicTime ManualClock::monotonicNow() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

QDateTime ManualClock::wallNow() const
{
    std::lock_guard lock(m_mutex);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_now.time_since_epoch() + m_wallOffset);
    return m_wallStart.addMSecs(ms.count());
}

void ManualClock::setWallNow(const QDateTime& wall)
{
    std::lock_guard lock(m_mutex);
    // With 5 s elapsed and the wall set 60 s past its start, the offset is 55 s.
    m_wallOffset = std::chrono::milliseconds(m_wallStart.msecsTo(wall)) - m_now.time_since_epoch();
}

std::unique_ptr<Timer> ManualClock::createTimer(std::function<void()> onFire)
{
    return std::make_unique<ManualTimer>(this, std::move(onFire));
}

void ManualClock::schedule(ManualTimer* timer, MonotonicTime deadline)
{
    // The running number makes equal deadlines fire in the order they were scheduled.
    m_queue.emplace(std::make_pair(deadline, m_nextOrder++), timer);
}

void ManualClock::unschedule(ManualTimer* timer)
{
    for (auto it = m_queue.begin(); it != m_queue.end();) {
        if (it->second == timer)
            it = m_queue.erase(it);
        else
            ++it;
    }
}

void ManualClock::advance(Duration by)
{
    std::unique_lock lock(m_mutex);
    const MonotonicTime target = m_now + std::max(by, Duration::zero());
    // The queue is read afresh each round, so a timer started by a callback also fires if due by
    // the target.
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        auto it = m_queue.begin();
        const MonotonicTime deadline = it->first.first;
        ManualTimer* timer = it->second;
        m_queue.erase(it);
        m_now = std::max(m_now, deadline);
        const std::function<void()> fire = timer->due(deadline);
        // Callbacks read the clock and start or drop timers, this one included.
        lock.unlock();
        fire();
        lock.lock();
    }
    m_now = target;
}

int ManualClock::activeTimerCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

} // namespace Platform
