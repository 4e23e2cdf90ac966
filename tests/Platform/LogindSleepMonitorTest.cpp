#include "Platform/Linux/LogindSleepMonitor.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <gtest/gtest.h>

// logind's manager and one session, played on the private bus.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList askedFor;
public slots:
    QDBusObjectPath GetSession(const QString& id)
    {
        askedFor.append(id);
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/login1/session/_3") + id);
    }
};

class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
public:
    bool active() const { return isActive; }
    bool isActive = true;
};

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

namespace {

void announceActive(const QString& path, const QVariantMap& changed, const QStringList& invalidated = {})
{
    QDBusMessage signal = QDBusMessage::createSignal(
        path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.freedesktop.login1.Session") << changed << invalidated;
    QDBusConnection::sessionBus().send(signal);
}

TEST(LogindSleepMonitor, FollowsWhetherItsLoginSessionIsTheActiveOne)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeLoginManager manager;
    FakeLoginSession session;
    const QString path = QStringLiteral("/org/freedesktop/login1/session/_37");
    ASSERT_TRUE(bus.registerObject(
        QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerObject(path, &session, QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.login1")));
    const QByteArray previous = qgetenv("XDG_SESSION_ID");
    qputenv("XDG_SESSION_ID", "7");

    // Another session took the seat before the monitor was made: it says so once it has looked.
    session.isActive = false;
    Platform::LogindSleepMonitor monitor(bus);
    QSignalSpy resigned(&monitor, &Platform::SleepMonitor::sessionResignedActive);
    QSignalSpy became(&monitor, &Platform::SleepMonitor::sessionBecameActive);
    ASSERT_TRUE(TestSupport::waitForSignals(resigned));
    EXPECT_EQ(manager.askedFor, QStringList { QStringLiteral("7") });
    EXPECT_EQ(monitor.sessionPath(), path);

    // Changes as logind announces them: with the value, or only as "changed, ask again".
    announceActive(path, { { QStringLiteral("Active"), true } });
    ASSERT_TRUE(TestSupport::waitForSignals(became));
    session.isActive = false;
    announceActive(path, {}, { QStringLiteral("Active") });
    ASSERT_TRUE(TestSupport::waitForSignals(resigned, 2));
    // A repeated state and other properties say nothing new.
    announceActive(path, { { QStringLiteral("Active"), false }, { QStringLiteral("IdleHint"), true } });
    announceActive(path, { { QStringLiteral("Active"), true } });
    ASSERT_TRUE(TestSupport::waitForSignals(became, 2));
    EXPECT_EQ(resigned.count(), 2);

    if (previous.isNull())
        qunsetenv("XDG_SESSION_ID");
    else
        qputenv("XDG_SESSION_ID", previous);
    bus.unregisterService(QStringLiteral("org.freedesktop.login1"));
    bus.unregisterObject(path);
    bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
}

} // namespace

#include "LogindSleepMonitorTest.moc"
