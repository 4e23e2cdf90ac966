/*
 * Turns a clock's own createTimer() into timers that are already started, so real and manual
 * clocks share this code and differ only in the timer they make.
 */
#include "Platform/Clock.h"

namespace Platform {

std::unique_ptr<Timer> Clock::singleShot(Duration delay, std::function<void()> onFire)
{
    auto timer = createTimer(std::move(onFire));
    timer->start(delay, false);
    return timer;
}

std::unique_ptr<Timer> Clock::repeating(Duration interval, std::function<void()> onFire)
{
    auto timer = createTimer(std::move(onFire));
    timer->start(interval, true);
    return timer;
}

} // namespace Platform
