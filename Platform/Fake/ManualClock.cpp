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
        stop();
        m_interval = std::max(interval, Duration::zero());
        m_repeating = repeating;
        m_active = true;
        m_clock->schedule(this, m_clock->m_now + m_interval);
    }
    void stop() override
    {
        if (m_active)
            m_clock->unschedule(this);
        m_active = false;
    }
    bool isActive() const override { return m_active; }

    void fire(MonotonicTime deadline)
    {
        if (m_repeating)
            m_clock->schedule(this, deadline + std::max(m_interval, Duration(1)));
        else
            m_active = false;
        // The callback may destroy this timer; copy what we need first.
        auto fire = m_fire;
        fire();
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

QDateTime ManualClock::wallNow() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        m_now.time_since_epoch() + m_wallOffset);
    return m_wallStart.addMSecs(ms.count());
}

void ManualClock::setWallNow(const QDateTime& wall)
{
    m_wallOffset = std::chrono::milliseconds(m_wallStart.msecsTo(wall)) - m_now.time_since_epoch();
}

std::unique_ptr<Timer> ManualClock::createTimer(std::function<void()> onFire)
{
    return std::make_unique<ManualTimer>(this, std::move(onFire));
}

void ManualClock::schedule(ManualTimer* timer, MonotonicTime deadline)
{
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
    const MonotonicTime target = m_now + std::max(by, Duration::zero());
    while (!m_queue.empty() && m_queue.begin()->first.first <= target) {
        auto it = m_queue.begin();
        const MonotonicTime deadline = it->first.first;
        ManualTimer* timer = it->second;
        m_queue.erase(it);
        m_now = std::max(m_now, deadline);
        timer->fire(deadline);
    }
    m_now = target;
}

int ManualClock::activeTimerCount() const { return static_cast<int>(m_queue.size()); }

} // namespace Platform
