#include "Platform/Linux/LogindSleepMonitor.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/_31");

// logind's manager as the monitor asks it: which session a process belongs to.
class FakeLoginManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    qint64 askedFor = 0;
public slots:
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        askedFor = pid;
        return QDBusObjectPath(kSessionPath);
    }
};

// One login session with the two properties the monitor follows.
class FakeLoginSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
    Q_PROPERTY(bool LockedHint READ lockedHint)
public:
    bool active() const { return m_active; }
    bool lockedHint() const { return m_locked; }
    bool m_active = true;
    bool m_locked = false;
};

// logind's announcements, sent on the private session bus the monitor is given.
void announceSleep(bool start)
{
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"));
    signal << start;
    QDBusConnection::sessionBus().send(signal);
}

void announceSession(const QVariantMap& changed, const QStringList& invalidated = {})
{
    QDBusMessage signal = QDBusMessage::createSignal(
        kSessionPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.freedesktop.login1.Session") << changed << invalidated;
    QDBusConnection::sessionBus().send(signal);
}

// This process plays logind on the private bus: only logind's own announcements count.
class LogindOnTheSessionBus : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        // The test desktop's bus is shared with this suite's other processes, which play logind
        // too: the name is taken in turn, for one test at a time.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return bus.registerService(kLogind); }, std::chrono::seconds(30)));
        ASSERT_TRUE(bus.registerObject(
            QStringLiteral("/org/freedesktop/login1"), &manager, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerObject(kSessionPath, &session, QDBusConnection::ExportAllProperties));
    }
    void TearDown() override
    {
        bus.unregisterObject(kSessionPath);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        bus.unregisterService(kLogind);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeLoginManager manager;
    FakeLoginSession session;
};

TEST_F(LogindOnTheSessionBus, ReportsSleepAndWake)
{
    Platform::LogindSleepMonitor monitor(bus);
    ASSERT_TRUE(monitor.isListening());
    QSignalSpy sleeping(&monitor, &Platform::SleepMonitor::willSleep);
    QSignalSpy waking(&monitor, &Platform::SleepMonitor::didWake);
    announceSleep(true);
    ASSERT_TRUE(TestSupport::waitForSignals(sleeping));
    EXPECT_EQ(waking.count(), 0);
    announceSleep(false);
    ASSERT_TRUE(TestSupport::waitForSignals(waking));
    EXPECT_EQ(sleeping.count(), 1);
}

TEST_F(LogindOnTheSessionBus, FollowsItsSessionBeingSwitchedAwayAndLockedOncePerChange)
{
    Platform::LogindSleepMonitor monitor(bus, 4321);
    QSignalSpy found(&monitor, &Platform::LogindSleepMonitor::sessionFound);
    ASSERT_TRUE(TestSupport::waitForSignals(found));
    EXPECT_EQ(manager.askedFor, 4321);
    EXPECT_EQ(monitor.sessionPath(), kSessionPath);
    QSignalSpy away(&monitor, &Platform::SleepMonitor::sessionResignedActive);
    QSignalSpy back(&monitor, &Platform::SleepMonitor::sessionBecameActive);
    QSignalSpy locked(&monitor, &Platform::SleepMonitor::screenLocked);
    QSignalSpy unlocked(&monitor, &Platform::SleepMonitor::screenUnlocked);

    // As logind does, the session's properties hold what was announced: the monitor's first
    // read may be answered only after an announcement.
    session.m_locked = true;
    announceSession({ { QStringLiteral("LockedHint"), true } });
    ASSERT_TRUE(TestSupport::waitForSignals(locked));
    // The same value again is no news.
    announceSession({ { QStringLiteral("LockedHint"), true } });
    session.m_active = false;
    announceSession({ { QStringLiteral("Active"), false } });
    ASSERT_TRUE(TestSupport::waitForSignals(away));
    // Named without a value: the monitor reads the session again.
    session.m_active = true;
    session.m_locked = false;
    announceSession({}, { QStringLiteral("Active"), QStringLiteral("LockedHint") });
    ASSERT_TRUE(TestSupport::waitForSignals(back));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return unlocked.count() == 1; }));
    TestSupport::drainEvents();
    EXPECT_EQ(locked.count(), 1);
    EXPECT_EQ(away.count(), 1);
    EXPECT_EQ(back.count(), 1);
}

TEST(LogindSleepMonitor, WithoutABusNothingIsReported)
{
    Platform::LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("not connected")));
    EXPECT_FALSE(monitor.isListening());
}

} // namespace

#include "LogindSleepMonitorTest.moc"
