// Updates in the three programs of the family: with the family's update feed set to a feed served
// on this computer, each program's status menu offers "Check for Updates…", and a check the user
// asks for compares the feed's version with the version the program was built as.
#include "Clipboard/StashwellProcessFixture.h"
#include "Dictation/DesktopUserFixture.h"
#include "Dictation/QuillvoxProcessFixture.h"
#include "LocalHttpServerFixture.h"
#include "Platform/Linux/DBusNotifier.h"
#include "Platform/TypedSettings.h"
#include "SnaprillDesktop/SnaprillProcessFixture.h"
#include "support/TestSupport.h"

namespace {

using TestSupport::LocalHttpServer;

// Tests look for this text among whole menu labels, so it must match the item exactly, including
// the single "…" character.
const QString kCheck = QStringLiteral("Check for Updates…");

// SetUp makes the three programs and writes their settings but starts none of them. That leaves
// each test free to call setFeed() before startAll(), or to change the feed while the programs
// run.
class FamilyUpdates : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These checks come before anything is made, so a skipped test leaves the three program
        // pointers null.
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
        TOVREN_REQUIRE(SnaprillUnderTest::missingProgram());
        // The status area has to be up before any program starts, because startAll() waits for
        // each program's icon to appear in it.
        const auto panel = statusArea.start();
        ASSERT_FALSE(panel) << panel->toStdString();

        // The reply is built anew for each request and reads `offered` at that moment. The version
        // goes into the JSON text unescaped, so it must hold no quote or backslash: 1.4 gives
        // {"version": "1.4"}.
        feed.respond = [this](const LocalHttpServer::Request&) {
            LocalHttpServer::Reply reply;
            reply.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("application/json")));
            reply.body = QByteArray("{\"version\": \"") + offered.toUtf8() + QByteArray("\"}");
            return reply;
        };
        // All three programs get the same root, so they run as one user and share the family's
        // settings.
        const QString root = dir.file(QStringLiteral("user"));
        quillvox = std::make_unique<QuillvoxUnderTest>(root);
        stashwell = std::make_unique<StashwellUnderTest>(root, QProcessEnvironment::systemEnvironment());
        snaprill = std::make_unique<SnaprillUnderTest>(root);
        quillvox->writeSettings(false, false);
        stashwell->writeSettings();
        snaprill->writeSettings();
    }

    void TearDown() override
    {
        // Skipped before the programs were made, there is none.
        for (ProgramUnderTest* program : programs()) {
            if (program && program->isRunning())
                program->terminate();
        }
    }

    // The family's one feed setting, in the shared suite all three programs read.
    void setFeed(const QString& address)
    {
        // The path comes from the dictation program, so SetUp must have made it; it need not be
        // running.
        Platform::TypedSettings family(QString::fromLatin1(Platform::TypedSettings::kFamilySuite),
            quillvox->configHome() + QStringLiteral("/larkwen"));
        family.setValue(QStringLiteral("updateFeedAddress"), address);
        family.sync();
    }

    void startAll()
    {
        // One program at a time: the next starts only once the icon of the one before is there.
        for (ProgramUnderTest* program : programs()) {
            const auto failure = program->start();
            ASSERT_FALSE(failure) << failure->toStdString();
            ASSERT_TRUE(statusArea.itemOf(program->pid(), 20000)) << "no status icon\n"
                                                                  << program->log().toStdString();
        }
    }

    // The pointers stay owned by the fixture and are null until SetUp has made the programs.
    QList<ProgramUnderTest*> programs() const { return { quillvox.get(), stashwell.get(), snaprill.get() }; }

    // Members are destroyed in reverse order, so the programs go before the feed, the status area
    // and the folder they use.
    TestSupport::TempDir dir;
    StatusAreaUnderTest statusArea;
    LocalHttpServer feed;
    QString offered = QStringLiteral(TOVREN_SHORT_VERSION);
    std::unique_ptr<QuillvoxUnderTest> quillvox;
    std::unique_ptr<StashwellUnderTest> stashwell;
    std::unique_ptr<SnaprillUnderTest> snaprill;
};

TEST_F(FamilyUpdates, EveryStatusMenuChecksTheFamilysFeedAgainstTheBuiltVersion)
{
    setFeed(feed.origin().toString() + QStringLiteral("/tovren.json"));
    startAll();
    const QList<std::pair<ProgramUnderTest*, QString>> named { { quillvox.get(), QStringLiteral("Quillvox") },
        { stashwell.get(), QStringLiteral("Stashwell") }, { snaprill.get(), QStringLiteral("Snaprill") } };
    for (const auto& [program, name] : named) {
        SCOPED_TRACE(name.toStdString());
        const auto labels = statusArea.menuLabels(program->pid());
        ASSERT_TRUE(labels);
        EXPECT_TRUE(labels->contains(kCheck)) << labels->join(QLatin1Char('|')).toStdString();
        // The missing item is already recorded as a failure; going on lets the remaining programs
        // be checked too.
        if (!labels->contains(kCheck))
            continue;

        // The feed names the version the programs were built as: each says it is the newest.
        const qsizetype asked = feed.requests.size();
        // The requests of all three programs add up in one list, so the count is taken before the
        // choice: with 2 requests so far, only a third shows that this program asked.
        const auto chosen = statusArea.choose(program->pid(), kCheck);
        ASSERT_FALSE(chosen) << chosen->toStdString();
        EXPECT_TRUE(TestSupport::waitUntil([&] { return feed.requests.size() > asked; }))
            << "the feed was not asked\n"
            << program->log().toStdString();
        // Built as 1.4, the first program must say "Quillvox 1.4 is the newest version."
        const QString said = name + QStringLiteral(" " TOVREN_SHORT_VERSION " is the newest version.");
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] { return controlName(program->pid(), QStringLiteral("label"), said).has_value(); },
            std::chrono::seconds(10)))
            << "no \"" << said.toStdString() << "\"\n"
            << program->log().toStdString();
    }
    // The dictation program's menu names the build.
    const auto labels = statusArea.menuLabels(quillvox->pid());
    ASSERT_TRUE(labels);
    // With version 1.4 and build 57 the whole entry reads "Quillvox 1.4 (57) · Alpha".
    EXPECT_TRUE(labels->contains(
        QStringLiteral("Quillvox " TOVREN_SHORT_VERSION " (" TOVREN_BUILD_NUMBER ") · Alpha")))
        << labels->join(QLatin1Char('|')).toStdString();
}

// The feed is set and cleared by another program while the three run: each menu follows the
// family's change announcement, without a restart.
TEST_F(FamilyUpdates, AFeedSetOrClearedWhileTheyRunShowsOrHidesTheItemInEveryMenu)
{
    // No feed has been set at this point, so the menus start without the item.
    startAll();
    // A menu that cannot be read counts as not offering the item.
    const auto offers = [this](ProgramUnderTest* program) {
        const auto labels = statusArea.menuLabels(program->pid());
        return labels && labels->contains(kCheck);
    };
    for (ProgramUnderTest* program : programs())
        EXPECT_FALSE(offers(program)) << program->log().toStdString();

    Platform::DBusNotifier notifier;
    // The value is written before it is announced; the other way round, a program could read the
    // old address on hearing the news.
    const auto announce = [&](const QString& address) {
        setFeed(address);
        notifier.postFamilyChanged();
    };
    announce(feed.origin().toString() + QStringLiteral("/tovren.json"));
    for (ProgramUnderTest* program : programs())
        EXPECT_TRUE(TestSupport::waitUntil([&] { return offers(program); }, std::chrono::seconds(10)))
            << "no update item after the feed was set\n"
            << program->log().toStdString();

    // The waits above must come first: a program that had not yet shown the item would pass the
    // check for its absence at once.
    announce(QString());
    for (ProgramUnderTest* program : programs())
        EXPECT_TRUE(TestSupport::waitUntil([&] { return !offers(program); }, std::chrono::seconds(10)))
            << "the update item stayed after the feed was cleared\n"
            << program->log().toStdString();
}

} // namespace
