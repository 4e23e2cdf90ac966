#pragma once

#include <QObject>

namespace Platform {

// Tells when the machine is about to sleep and when it woke up, and when the user's login session
// stops or starts being the active one (another user took the seat, or came back). Where the
// desktop has no such news, nothing is ever said: the machine counts as awake and the session as
// active.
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
};

} // namespace Platform
