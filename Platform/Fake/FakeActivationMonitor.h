#pragma once

#include "Platform/ActivationMonitor.h"

namespace Platform {

// An activation monitor a test makes speak.
class FakeActivationMonitor final : public ActivationMonitor {
    Q_OBJECT
public:
    using ActivationMonitor::ActivationMonitor;

    void activate() { emit activeWindowChanged(); }
};

} // namespace Platform
