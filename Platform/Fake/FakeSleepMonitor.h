/*
 * Lets a test raise sleep, session and screen-lock signals by hand; the methods only emit and keep
 * no state, so they need no pairing or order.
 */
#pragma once

#include "Platform/SleepMonitor.h"

namespace Platform {

// A sleep monitor a test makes speak.
class FakeSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    using SleepMonitor::SleepMonitor;

    void sleep() { emit willSleep(); }
    void wake() { emit didWake(); }
    void switchAway() { emit sessionResignedActive(); }
    void switchBack() { emit sessionBecameActive(); }
    void lock() { emit screenLocked(); }
    void unlock() { emit screenUnlocked(); }
};

} // namespace Platform
