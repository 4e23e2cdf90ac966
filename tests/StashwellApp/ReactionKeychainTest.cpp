/*
 * Checks how one reaction key is saved, loaded and removed through a secret store that answers by
 * callback. A fake store provides the failures, the desktop's keyring provides the real round trip
 * and the order of answers, and a child process shows what happens with no secret service to
 * reach. The helpers load, save and remove turn each callback into a plain return value by waiting
 * in the event loop, so a test that looks at timing calls ReactionKeychain directly instead.
 */
#include "StashwellApp/ReactionKeychain.h"

#include "Platform/Fake/FakeSecretStore.h"
#include "Platform/Linux/KeychainSecretStore.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTimer>
#include <stdexcept>
#include <vector>

namespace {

// Waits for the one answer of a key operation; fails the test if none comes or a second does.
template <typename Result> class Answer {
public:
    // The callback holds this, so the Answer has to live until the operation has answered.
    std::function<void(Result)> callback()
    {
        return [this](Result result) { m_results.push_back(std::move(result)); };
    }
    Result take()
    {
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !m_results.empty(); }, std::chrono::seconds(30)));
        // Runs whatever is still queued, so that a second answer close behind the first is counted
        // below.
        TestSupport::drainEvents();
        EXPECT_EQ(m_results.size(), 1u);
        // Kept in a list rather than an optional: the compiler cannot follow an optional's
        // engagement through the callback and warns of it as maybe uninitialised.
        if (m_results.empty())
            throw std::runtime_error("no answer came");
        Result result = std::move(m_results.front());
        // Emptied so that the same Answer could wait for another operation.
        m_results.clear();
        return result;
    }

private:
    std::vector<Result> m_results;
};

// The desktop's keyring under a service name of this test's own: tests that run side by side in
// other processes keep secrets of their own, and a user's stored key is never touched.
class OwnKeyring final : public Platform::SecretStore {
public:
    void read(const QString& service, const QString& account, ReadCallback done) override
    {
        m_keyring.read(own(service), account, std::move(done));
    }
    void write(const QString& service, const QString& account, const QByteArray& secret, Callback done) override
    {
        m_keyring.write(own(service), account, secret, std::move(done));
    }
    void remove(const QString& service, const QString& account, Callback done) override
    {
        m_keyring.remove(own(service), account, std::move(done));
    }

private:
    static QString own(const QString& service)
    {
        // There is no current test outside a running one, hence the fallback name. Within one test
        // the name is constant, so a load finds what an earlier save stored.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return service + QLatin1Char('.') + QString::fromLatin1(test ? test->name() : "test");
    }
    Platform::KeychainSecretStore m_keyring;
};

using Loaded = ReactionResult<std::optional<QString>>;
using Done = std::optional<ReactionError>;

// Three outcomes are told apart: a failure, success with nullopt when nothing is stored, and
// success with the key.
Loaded load(Platform::SecretStore& secrets)
{
    Answer<Loaded> answer;
    ReactionKeychain::load(secrets, answer.callback());
    return answer.take();
}

// For save and remove, nullopt means success and a value is the error.
Done save(Platform::SecretStore& secrets, const QString& key)
{
    Answer<Done> answer;
    ReactionKeychain::save(secrets, key, answer.callback());
    return answer.take();
}

Done remove(Platform::SecretStore& secrets)
{
    Answer<Done> answer;
    ReactionKeychain::remove(secrets, answer.callback());
    return answer.take();
}

} // namespace

TEST(ReactionKeychain, MissingIsNoFailureAndEveryOtherTroubleIsMissingKey)
{
    Platform::FakeSecretStore secrets;
    const auto nothing = load(secrets);
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(nothing.value(), std::nullopt);
    EXPECT_EQ(remove(secrets), std::nullopt);

    // Put straight into the fake's map, because save takes a QString and could not store these
    // bytes. 0xff and 0xfe never occur in UTF-8, so the secret cannot be read as text.
    secrets.secrets.insert(
        { ReactionKeychain::service, ReactionKeychain::account }, QByteArray("\xff\xfe not text"));
    const auto garbled = load(secrets);
    ASSERT_FALSE(garbled.ok());
    EXPECT_EQ(garbled.failure().reactionError(), ReactionError::missingAPIKey());

    secrets.failing = true;
    EXPECT_EQ(load(secrets).failure().reactionError(), ReactionError::missingAPIKey());
    EXPECT_EQ(save(secrets, QStringLiteral("k")), ReactionError::missingAPIKey());
    EXPECT_EQ(remove(secrets), ReactionError::missingAPIKey());
}

TEST(ReactionKeychain, RoundTripsThroughTheDesktopsSecretService)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    // Capturing starts before the first keyring call, so the check at the end covers every step.
    TestSupport::LogCapture logs;
    OwnKeyring secrets;
    // Clears what an interrupted earlier run may have left. It succeeds whether or not there was
    // an entry.
    ASSERT_EQ(remove(secrets), std::nullopt);
    ASSERT_EQ(save(secrets, QStringLiteral("first_Key-1")), std::nullopt);
    // Saving again must replace the first key, and the non-ASCII letters show that the text
    // survives being stored as bytes.
    ASSERT_EQ(save(secrets, QStringLiteral("ключ_2")), std::nullopt);
    const auto loaded = load(secrets);
    ASSERT_TRUE(loaded.ok()) << loaded.failure().message().toStdString();
    EXPECT_EQ(loaded.value(), QStringLiteral("ключ_2"));

    EXPECT_EQ(remove(secrets), std::nullopt);
    const auto gone = load(secrets);
    ASSERT_TRUE(gone.ok());
    EXPECT_EQ(gone.value(), std::nullopt);
    // Removed already (as by another program): still no failure.
    EXPECT_EQ(remove(secrets), std::nullopt);
    // No step above may have written the key to the log.
    for (const QString& line : logs.lines())
        EXPECT_FALSE(line.contains(QStringLiteral("ключ_2")));
}

TEST(ReactionKeychain, TheKeyringIsAskedWithoutWaitingInsideTheCall)
{
    TOVREN_REQUIRE(TestSupport::missingSessionBus());
    // Something already waiting in the event loop must not run inside the calls: they return at
    // once, and their answers come later, in the order asked.
    OwnKeyring secrets;
    bool queuedRan = false;
    // A zero timer fires as soon as events are processed. If a call below ran a nested event loop
    // to wait for the keyring, queuedRan would already be true when it returned.
    QTimer::singleShot(0, [&] { queuedRan = true; });
    QStringList order;
    // The three calls are made without waiting in between, so load finds the key only if save is
    // carried out first. The closing remove leaves no entry behind.
    ReactionKeychain::save(secrets, QStringLiteral("ordered_Key"), [&](Done error) {
        EXPECT_EQ(error, std::nullopt);
        order.append(QStringLiteral("save"));
    });
    ReactionKeychain::load(secrets, [&](Loaded loaded) {
        // A failed ASSERT leaves only this lambda. "load" is then never appended, and the wait for
        // three answers runs out.
        ASSERT_TRUE(loaded.ok());
        EXPECT_EQ(loaded.value(), QStringLiteral("ordered_Key"));
        order.append(QStringLiteral("load"));
    });
    ReactionKeychain::remove(secrets, [&](Done error) {
        EXPECT_EQ(error, std::nullopt);
        order.append(QStringLiteral("remove"));
    });
    // Checked before events are processed again, so anything that ran by now ran inside the calls.
    EXPECT_FALSE(queuedRan);
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(TestSupport::waitUntil([&] { return order.size() == 3; }, std::chrono::seconds(30)));
    EXPECT_EQ(
        order, (QStringList { QStringLiteral("save"), QStringLiteral("load"), QStringLiteral("remove") }));
}

TEST(ReactionKeychain, WithoutASecretServiceTheKeyIsMissing)
{
    // The bus address is changed for a child process only, which leaves this process's environment
    // and its own connection to the bus as they were.
    QProcess peer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/tovren-bus"));
    peer.setProcessEnvironment(environment);
    peer.start(TestSupport::siblingProgram(QStringLiteral("reaction_keychain_peer")), {});
    ASSERT_TRUE(peer.waitForFinished(30'000)) << peer.errorString().toStdString();
    // The peer reports the failure as text on its output and still exits with 0, so both are
    // checked.
    EXPECT_EQ(peer.exitCode(), 0);
    // Compared as UTF-8 bytes because of the curly apostrophe; trimming drops the line ending.
    EXPECT_EQ(peer.readAllStandardOutput().trimmed(),
        QStringLiteral("failed: GIF search isn\u2019t connected yet.").toUtf8());
}
