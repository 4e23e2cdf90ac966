// The Linux updater against a feed served on this computer: which addresses it accepts, what the
// user is told for each outcome, quiet reminders from scheduled checks, and a busy program.
#include "Platform/Linux/FeedUpdater.h"

#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/NetworkHttpTransport.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/TypedSettings.h"
#include "Quillvox/LocalHubFixture.h"
#include "support/TestSupport.h"

namespace {

struct RecordingDelegate : Platform::UpdaterDelegate {
    QStringList events;
    std::optional<Platform::UpdateRefusal> refusal;

    std::optional<Platform::UpdateRefusal> mayPerformUpdateCheck() override
    {
        events.append(QStringLiteral("may check"));
        return refusal;
    }
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    void willShowUpdate(const Platform::UpdateOffer& offer) override
    {
        events.append(QStringLiteral("offer ") + offer.version);
    }
    void willFinishUpdateSession() override { events.append(QStringLiteral("finished")); }
    bool shouldPostponeRelaunch(std::function<void()>) override
    {
        events.append(QStringLiteral("relaunch?"));
        return false;
    }
};

class FeedUpdaterTest : public ::testing::Test {
protected:
    FeedUpdaterTest()
    {
        updater.setDelegate(&delegate);
        updater.presentMessage
            = [this](const QString& title, const QString& text, std::function<void()> closed) {
                  messages.append(title + QStringLiteral(": ") + text);
                  close = std::move(closed);
              };
    }
    void feed(const QString& path, LocalHub::Response response)
    {
        hub.serve(path, std::move(response));
        settings.setValue(QStringLiteral("updateFeedAddress"), hub.address() + path.mid(1));
        settings.sync();
    }
    bool waitForMessages(int count)
    {
        return TestSupport::waitUntil([&] { return messages.size() >= count; });
    }

    TestSupport::TempDir dir;
    Platform::TypedSettings settings { QStringLiteral("com.larkwen.quillvox"), dir.path() };
    Platform::SystemClock realClock;
    Platform::NetworkHttpTransport http { realClock };
    Platform::ManualClock clock;
    LocalHub hub;
    RecordingDelegate delegate;
    Platform::FeedUpdater updater { settings, http, clock, QStringLiteral("Quillvox"),
        QStringLiteral("1.3.0") };
    QStringList messages;
    std::function<void()> close;
};

TEST_F(FeedUpdaterTest, OnlyAnAddressNobodyCanTamperWithIsAFeed)
{
    EXPECT_FALSE(updater.hasFeed()) << "no feed by default";
    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        { "https://updates.example.org/quillvox.json", true },
        { "http://127.0.0.1:8080/feed.json", true },
        { "http://localhost/feed.json", true },
        { "http://updates.example.org/quillvox.json", false },
        { "ftp://updates.example.org/quillvox.json", false },
        { "file:///tmp/feed.json", false },
        { "https://user:secret@updates.example.org/feed.json", false },
        { "not an address", false },
        { "   ", false },
    };
    for (const Case& c : cases) {
        settings.setValue(QStringLiteral("updateFeedAddress"), QString::fromLatin1(c.address));
        EXPECT_EQ(updater.hasFeed(), c.accepted) << c.address;
    }
    EXPECT_TRUE(Platform::FeedUpdater::isNewer(QStringLiteral("1.10"), QStringLiteral("1.9.5")));
    EXPECT_FALSE(Platform::FeedUpdater::isNewer(QStringLiteral("1.3"), QStringLiteral("1.3.0")));
    EXPECT_FALSE(Platform::FeedUpdater::isNewer(QStringLiteral("beta"), QStringLiteral("1.0")));
}

TEST_F(FeedUpdaterTest, AUserCheckTellsWhatItFoundAndNeverInstalls)
{
    feed(QStringLiteral("/feed.json"), { 200, R"({"version": "1.4.0"})" });
    updater.checkForUpdates();
    ASSERT_TRUE(waitForMessages(1));
    EXPECT_EQ(messages.last(),
        QStringLiteral("Update available: Quillvox 1.4.0 is available; you have 1.3.0. Install it with your "
                       "system's package manager."));
    EXPECT_EQ(delegate.events, (QStringList { QStringLiteral("may check"), QStringLiteral("offer 1.4.0") }));
    ASSERT_TRUE(close);
    close();
    EXPECT_EQ(delegate.events.last(), QStringLiteral("finished"));
    EXPECT_FALSE(delegate.events.contains(QStringLiteral("relaunch?")));

    feed(QStringLiteral("/same.json"), { 200, R"({"version": "1.3"})" });
    updater.checkForUpdates();
    ASSERT_TRUE(waitForMessages(2));
    EXPECT_EQ(messages.last(), QStringLiteral("Check for Updates: Quillvox 1.3.0 is the newest version."));
}

TEST_F(FeedUpdaterTest, AFailedCheckSaysWhyOnce)
{
    struct Case {
        LocalHub::Response response;
        const char* reason;
    };
    const Case cases[] = {
        { { 404, "gone" }, "the feed answered with status 404" },
        { { 200, "<html>hello</html>" }, "the feed does not name a version" },
        { { 200, R"({"version": "soon"})" }, "the feed does not name a version" },
        { { 200, QByteArray(100 * 1024, ' ') }, "the feed is larger than an update feed can be" },
    };
    int index = 0;
    for (const Case& c : cases) {
        const QString path = QStringLiteral("/case%1.json").arg(index++);
        feed(path, c.response);
        const qsizetype before = messages.size();
        updater.checkForUpdates();
        ASSERT_TRUE(waitForMessages(int(before) + 1)) << c.reason;
        EXPECT_EQ(messages.last(),
            QStringLiteral("Check for Updates: The update check failed: %1.").arg(QLatin1String(c.reason)));
        TestSupport::drainEvents();
        EXPECT_EQ(messages.size(), before + 1) << "one answer per check: " << c.reason;
    }
    EXPECT_FALSE(delegate.events.filter(QStringLiteral("offer")).size());
}

TEST_F(FeedUpdaterTest, AScheduledCheckRemindsQuietlyUntilTheUserLooks)
{
    feed(QStringLiteral("/feed.json"), { 200, R"({"version": "2.0"})" });
    updater.setAutomaticCheckInterval(std::chrono::hours(24));
    updater.start();
    clock.advanceSeconds(29);
    EXPECT_TRUE(hub.requested().isEmpty());
    clock.advanceSeconds(1);
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return delegate.events.contains(QStringLiteral("offer 2.0")); }));
    EXPECT_TRUE(messages.isEmpty()) << "no window for a scheduled find";

    // The user opens the item: the offer shows without asking the feed again.
    updater.checkForUpdates();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().startsWith(QStringLiteral("Update available: Quillvox 2.0 is available")));
    EXPECT_EQ(hub.requested().size(), 1);

    // The next turn comes a day after the first.
    clock.advanceSeconds(24 * 3600 - 1);
    TestSupport::drainEvents();
    EXPECT_EQ(hub.requested().size(), 1);
    clock.advanceSeconds(1);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return hub.requested().size() == 2; }));
}

TEST_F(FeedUpdaterTest, ABusyProgramRefusesTheCheckWithItsReason)
{
    feed(QStringLiteral("/feed.json"), { 200, R"({"version": "2.0"})" });
    delegate.refusal = Platform::UpdateRefusal { QStringLiteral("TovrenFamily.Update"), 1,
        QStringLiteral("Finish your current action, then check for updates.") };
    updater.checkForUpdates();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages.first(),
        QStringLiteral("Check for Updates: Finish your current action, then check for updates."));
    // A scheduled turn is skipped quietly.
    updater.start();
    clock.advanceSeconds(30);
    TestSupport::drainEvents();
    EXPECT_TRUE(hub.requested().isEmpty());
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
