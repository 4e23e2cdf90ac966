#pragma once

#include "Platform/SleepMonitor.h"

#include <QDBusConnection>

namespace Platform {

// logind's PrepareForSleep signal: true before the machine sleeps, false once it woke up.
class LogindSleepMonitor final : public SleepMonitor {
    Q_OBJECT
public:
    // The system bus by default; tests give a bus of their own.
    explicit LogindSleepMonitor(
        QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);

    bool isListening() const { return m_listening; }

private slots:
    void prepareForSleep(bool start);

private:
    bool m_listening = false;
};

} // namespace Platform
