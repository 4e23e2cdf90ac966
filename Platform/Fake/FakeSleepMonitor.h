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
    void resignSession() { emit sessionResignedActive(); }
    void activateSession() { emit sessionBecameActive(); }
};

} // namespace Platform
