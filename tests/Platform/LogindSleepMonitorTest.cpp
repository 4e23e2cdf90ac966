#include "Platform/Linux/LogindSleepMonitor.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// logind's announcement, sent on the private session bus the monitor is given.
void announce(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << start;
    QDBusConnection::sessionBus().send(signal);
}

TEST(LogindSleepMonitor, ReportsSleepAndWakeFromLogind)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    // This process plays logind on the private bus: only logind's own announcements count.
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    Platform::LogindSleepMonitor monitor(bus);
    ASSERT_TRUE(monitor.isListening());
    QSignalSpy sleeping(&monitor, &Platform::SleepMonitor::willSleep);
    QSignalSpy waking(&monitor, &Platform::SleepMonitor::didWake);
    announce(true);
    ASSERT_TRUE(TestSupport::waitForSignals(sleeping));
    EXPECT_EQ(waking.count(), 0);
    announce(false);
    ASSERT_TRUE(TestSupport::waitForSignals(waking));
    EXPECT_EQ(sleeping.count(), 1);
    bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
}

TEST(LogindSleepMonitor, WithoutABusNothingIsReported)
{
    Platform::LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_FALSE(monitor.isListening());
}

} // namespace
