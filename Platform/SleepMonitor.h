#pragma once

#include <QObject>

namespace Platform {

// Tells when the machine is about to sleep and when it woke up. Where the desktop has no such
// news, nothing is ever said: the machine counts as awake.
class SleepMonitor : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SleepMonitor() override = default;

signals:
    void willSleep();
    void didWake();
};

} // namespace Platform
