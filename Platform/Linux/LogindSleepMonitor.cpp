#include "Platform/Linux/LogindSleepMonitor.h"

#include <QLoggingCategory>

namespace Platform {

namespace {
Q_LOGGING_CATEGORY(lcSleep, "com.larkwen.platform.sleep")
}

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent)
    : SleepMonitor(parent)
{
    // A machine without logind (or without a system bus) simply never reports sleep.
    if (!bus.isConnected()) {
        qCInfo(lcSleep) << "No system bus; sleep is not reported.";
        return;
    }
    m_listening = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
        SLOT(prepareForSleep(bool)));
}

void LogindSleepMonitor::prepareForSleep(bool start)
{
    if (start)
        emit willSleep();
    else
        emit didWake();
}

} // namespace Platform
