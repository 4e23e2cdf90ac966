// The real components that later tests lean on are reachable from a test process.
#include "Platform/Fake/FakeNotifier.h"
#include "Platform/Linux/DBusNotifier.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

TEST(Environment, XServerWithAWindowManagerIsReachable)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    ASSERT_NE(QGuiApplication::primaryScreen(), nullptr);
    EXPECT_GT(QGuiApplication::primaryScreen()->geometry().width(), 0);
}

TEST(Environment, PulseAudioHasANullSinkAndAVirtualSource)
{
    TOVREN_REQUIRE(TestSupport::missingPulseAudio());
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sources")});
    ASSERT_TRUE(pactl.waitForFinished(5000));
    const QString sources = QString::fromUtf8(pactl.readAllStandardOutput());
    EXPECT_TRUE(sources.contains(QStringLiteral("tovren_mic"))) << sources.toStdString();
}

TEST(Environment, AtSpiBusIsUpAndEnabled)
{
    TOVREN_REQUIRE(TestSupport::missingAtSpi());
    QDBusInterface status(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                          QStringLiteral("org.freedesktop.DBus.Properties"),
                          QDBusConnection::sessionBus());
    QDBusReply<QDBusVariant> enabled =
        status.call(QStringLiteral("Get"), QStringLiteral("org.a11y.Status"), QStringLiteral("IsEnabled"));
    ASSERT_TRUE(enabled.isValid()) << enabled.error().message().toStdString();
    EXPECT_TRUE(enabled.value().variant().toBool());
    QDBusInterface bus(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                       QStringLiteral("org.a11y.Bus"), QDBusConnection::sessionBus());
    QDBusReply<QString> address = bus.call(QStringLiteral("GetAddress"));
    ASSERT_TRUE(address.isValid());
    EXPECT_FALSE(address.value().isEmpty());
}

TEST(FamilyChange, ASignalPostedByOneProcessReachesAnother)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    Platform::DBusNotifier notifier;
    ASSERT_TRUE(notifier.isConnected());
    QSignalSpy received(&notifier, &Platform::Notifier::familyChanged);

    // Another process posts; we receive.
    QProcess poster;
    poster.start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")), {QStringLiteral("post-change")});
    ASSERT_TRUE(poster.waitForFinished(10000));
    ASSERT_EQ(poster.exitCode(), 0);
    ASSERT_TRUE(TestSupport::waitForSignals(received));

    // We post; another process receives.
    QProcess listener;
    listener.start(TestSupport::siblingProgram(QStringLiteral("platform_test_peer")), {QStringLiteral("wait-change")});
    ASSERT_TRUE(listener.waitForReadyRead(10000));
    ASSERT_TRUE(listener.readLine().startsWith("listening"));
    notifier.postFamilyChanged();
    ASSERT_TRUE(listener.waitForFinished(10000));
    EXPECT_EQ(listener.exitCode(), 0);
    EXPECT_TRUE(listener.readAllStandardOutput().contains("changed"));
}

TEST(FamilyChange, TheFakeDeliversOwnAndRemotePosts)
{
    Platform::FakeNotifier fake;
    QSignalSpy received(&fake, &Platform::Notifier::familyChanged);
    fake.postFamilyChanged();
    fake.simulateRemotePost();
    EXPECT_EQ(fake.postCount, 1);
    EXPECT_EQ(received.count(), 2);
}

TEST(Environment, SecretServiceHasAnUnlockedDefaultCollection)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), QDBusConnection::sessionBus());
    QDBusReply<QDBusObjectPath> alias = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    if (!alias.isValid())
        GTEST_SKIP() << "needs a Secret Service (run under scripts/test)";
    ASSERT_NE(alias.value().path(), QStringLiteral("/"));
    QDBusInterface collection(QStringLiteral("org.freedesktop.secrets"), alias.value().path(),
                              QStringLiteral("org.freedesktop.DBus.Properties"), QDBusConnection::sessionBus());
    QDBusReply<QDBusVariant> locked =
        collection.call(QStringLiteral("Get"), QStringLiteral("org.freedesktop.Secret.Collection"), QStringLiteral("Locked"));
    ASSERT_TRUE(locked.isValid());
    EXPECT_FALSE(locked.value().variant().toBool());
}
