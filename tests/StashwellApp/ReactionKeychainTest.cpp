#include "StashwellApp/ReactionKeychain.h"

#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Linux/KeychainSecretStore.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QProcess>

TEST(ReactionKeychain, MissingIsNoFailureAndEveryOtherTroubleIsMissingKey)
{
    Platform::FakeSecretStore secrets;
    const auto nothing = ReactionKeychain::load(secrets);
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(nothing.value(), std::nullopt);
    EXPECT_EQ(ReactionKeychain::remove(secrets), std::nullopt);

    secrets.secrets.insert(
        { ReactionKeychain::service, ReactionKeychain::account }, QByteArray("\xff\xfe not text"));
    const auto garbled = ReactionKeychain::load(secrets);
    ASSERT_FALSE(garbled.ok());
    EXPECT_EQ(garbled.failure().reactionError(), ReactionError::missingAPIKey());

    secrets.failing = true;
    EXPECT_EQ(ReactionKeychain::load(secrets).failure().reactionError(), ReactionError::missingAPIKey());
    EXPECT_EQ(ReactionKeychain::save(secrets, QStringLiteral("k")), ReactionError::missingAPIKey());
    EXPECT_EQ(ReactionKeychain::remove(secrets), ReactionError::missingAPIKey());
}

TEST(ReactionKeychain, RoundTripsThroughTheDesktopsSecretService)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    TestSupport::LogCapture logs;
    Platform::KeychainSecretStore secrets;
    ASSERT_EQ(ReactionKeychain::remove(secrets), std::nullopt);
    ASSERT_EQ(ReactionKeychain::save(secrets, QStringLiteral("first_Key-1")), std::nullopt);
    ASSERT_EQ(ReactionKeychain::save(secrets, QStringLiteral("ключ_2")), std::nullopt);
    const auto loaded = ReactionKeychain::load(secrets);
    ASSERT_TRUE(loaded.ok()) << loaded.failure().message().toStdString();
    EXPECT_EQ(loaded.value(), QStringLiteral("ключ_2"));

    EXPECT_EQ(ReactionKeychain::remove(secrets), std::nullopt);
    const auto gone = ReactionKeychain::load(secrets);
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(gone.value(), std::nullopt);
    // Removed already (as by another program): still no failure.
    EXPECT_EQ(ReactionKeychain::remove(secrets), std::nullopt);
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("ключ_2")));
}

TEST(ReactionKeychain, WithoutASecretServiceTheKeyIsMissing)
{
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tovren-bus"));
    peer.setProcessEnvironment(environment);
    peer.start(TestSupport::siblingProgram(QStringLiteral("reaction_keychain_peer")), {});
    ASSERT_TRUE(peer.waitForFinished(30'000)) << peer.errorString().toStdString();
    EXPECT_EQ(peer.exitCode(), 0);
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(),
        QStringLiteral("failed: GIF search isn\u2019t connected yet.").toUtf8());
}
