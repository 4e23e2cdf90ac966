#pragma once

#include "Platform/SingleInstance.h"

#include <QStringList>

namespace Platform {

// A test decides whether another copy is running; a claim then answers "not first" and counts
// the activation it would have sent. simulateActivation() plays a later copy starting.
class FakeSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    using SingleInstance::SingleInstance;

    bool otherCopyRunning = false;
    QStringList claims;
    int activationsSent = 0;

    bool claim(const QString& identifier) override
    {
        claims.append(identifier);
        if (identifier.isEmpty() || !otherCopyRunning)
            return true;
        ++activationsSent;
        setActivatedRunningCopy(true);
        return false;
    }
    void simulateActivation() { emit activated(); }
};

} // namespace Platform
