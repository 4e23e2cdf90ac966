#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <memory>

namespace Platform {

using Duration = std::chrono::nanoseconds;
using MonotonicTime = std::chrono::steady_clock::time_point;

// A timer made by a Clock. Destroying it cancels it. It fires on the thread that created it
// (the real clock) or on the thread that advances the clock (the manual clock).
class Timer {
public:
    virtual ~Timer() = default;
    virtual void start(Duration interval, bool repeating = false) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Time and timers behind one door, so that code which waits or ticks can be driven by a
// manual clock in tests instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    virtual MonotonicTime monotonicNow() const = 0;
    virtual QDateTime wallNow() const = 0;
    virtual std::unique_ptr<Timer> createTimer(std::function<void()> onFire) = 0;

    // A started single-shot timer; keep the handle for as long as it may fire.
    std::unique_ptr<Timer> singleShot(Duration delay, std::function<void()> onFire);
    // A started repeating timer.
    std::unique_ptr<Timer> repeating(Duration interval, std::function<void()> onFire);

    // Seconds between two monotonic instants, as a double (the unit most rules are written in).
    static double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
    static Duration fromSeconds(double s)
    {
        return std::chrono::duration_cast<Duration>(std::chrono::duration<double>(s));
    }
};

} // namespace Platform
