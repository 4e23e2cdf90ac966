#pragma once

#include <QObject>

namespace Platform {

// Tells when the machine is about to sleep and when it woke up, and when the user's session
// stops or starts being the one on screen (another user switched in) or its screen is locked and
// unlocked. Each change is said once. Where the desktop has no such news, nothing is ever said:
// the machine counts as awake, the session as active and the screen as unlocked.
class SleepMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepMonitor() override = default;

signals:
    void willSleep();
    void didWake();
    void sessionResignedActive();
    void sessionBecameActive();
    void screenLocked();
    void screenUnlocked();
};

} // namespace Platform
