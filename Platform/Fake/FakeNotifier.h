#pragma once

#include "Platform/Notifier.h"

namespace Platform {

// Delivers its own posts at once and lets a test play a post from another process.
class FakeNotifier final : public Notifier {
    Q_OBJECT
public:
    using Notifier::Notifier;
    void postFamilyChanged() override
    {
        ++postCount;
        emit familyChanged();
    }
    void simulateRemotePost() { emit familyChanged(); }
    int postCount = 0;
};

} // namespace Platform
