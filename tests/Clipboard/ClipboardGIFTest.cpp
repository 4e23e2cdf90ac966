// GIF reactions end to end: the clipboard program, built with the GIF service's hosts routed to
// local servers that stand in for the service, searches GIFs as the user types, pastes the chosen
// GIF into the editor as a GIF, and shows on its tile a download the service refused.
#include "DesktopFixture.h"
#include "LocalHttpServerFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/X11Pasteboard.h"
#include "StashwellProcessFixture.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>

namespace {

using TestSupport::LocalHttpServer;

const QString kProgram = QStringLiteral("stashwell_routed");
// A two-frame 2 × 2 GIF, red then blue.
const QByteArray kGIF
    = QByteArray::fromHex("474946383961020002008000"
                          "00ff00000000ff"
                          "21f904000a0000002c000000000200020000020284510021f904000a0000002c0000"
                          "0000020002000002028c51003b");

// One result of the service: a small rendition for the tile and a large one that is pasted.
QJsonObject result(int id)
{
    const auto rendition = [id](const char* size, int width, int height) {
        return QJsonObject { { QStringLiteral("gif"),
            QJsonObject {
                { QStringLiteral("url"),
                    QStringLiteral("https://static.klipy.com/%1/%2.gif").arg(id).arg(QLatin1String(size)) },
                { QStringLiteral("width"), width }, { QStringLiteral("height"), height } } } };
    };
    return QJsonObject { { QStringLiteral("id"), id },
        { QStringLiteral("slug"), QStringLiteral("cat-%1").arg(id) },
        { QStringLiteral("title"), QStringLiteral("Cat %1").arg(id) },
        { QStringLiteral("type"), QStringLiteral("gif") },
        { QStringLiteral("file"),
            QJsonObject { { QStringLiteral("hd"), rendition("hd", 498, 280) },
                { QStringLiteral("xs"), rendition("xs", 90, 50) } } } };
}

QByteArray page(const QList<int>& ids)
{
    QJsonArray items;
    for (int id : ids)
        items.append(result(id));
    return QJsonDocument(
        QJsonObject { { QStringLiteral("result"), true },
            { QStringLiteral("data"),
                QJsonObject { { QStringLiteral("data"), items }, { QStringLiteral("current_page"), 1 },
                    { QStringLiteral("has_next"), false } } } })
        .toJson(QJsonDocument::Compact);
}

class ClipboardGIF : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram(kProgram));
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        desktop = TestDesktop::shared();
        TOVREN_REQUIRE(desktop->missing());
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        ASSERT_TRUE(
            desktop->xdotool({ QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1") }));

        // Trending at the opening, search results for what is typed: cats 10 and 20. The service
        // refuses the large rendition of 20.
        api.respond = [](const LocalHttpServer::Request& request) {
            LocalHttpServer::Reply reply;
            reply.body
                = page(request.target.contains("/gifs/search") ? QList<int> { 10, 20 } : QList<int> { 30 });
            return reply;
        };
        media.respond = [this](const LocalHttpServer::Request& request) {
            LocalHttpServer::Reply reply;
            if (request.target == "/20/hd.gif" || (refuseAll && request.target.endsWith("hd.gif"))) {
                reply.status = 403;
                reply.body = "Forbidden";
                return reply;
            }
            reply.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("image/gif")));
            reply.body = kGIF;
            return reply;
        };

        stashwell = std::make_unique<StashwellUnderTest>(
            dir.file(QStringLiteral("user")), desktop->environment(), kProgram);
        stashwell->writeSettings();
        const auto started = stashwell->start(
            { QStringLiteral("--route"), QStringLiteral("api.klipy.com=") + api.origin().toString(),
                QStringLiteral("--route"), QStringLiteral("static.klipy.com=") + media.origin().toString(),
                QStringLiteral("--gif-key"), QStringLiteral("Test_key-1") });
        ASSERT_FALSE(started) << started->toStdString();
        const auto failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
        ASSERT_FALSE(failure) << failure->toStdString();
    }
    void TearDown() override
    {
        if (stashwell)
            stashwell->terminate();
    }

    bool key(const QString& name) { return desktop->xdotool({ QStringLiteral("key"), name }).has_value(); }
    bool requested(LocalHttpServer& server, const char* part)
    {
        return TestSupport::waitUntil(
            [&] {
                for (const auto& request : server.requests)
                    if (request.target.contains(part))
                        return true;
                return false;
            },
            std::chrono::seconds(10));
    }
    // The panel as the user sees it.
    void saveShot(const QString& name)
    {
        EXPECT_FALSE(desktop
                         ->settledShot(QStringLiteral("Reactions"),
                             QStringLiteral(TOVREN_TEST_OUTPUT "/gif-") + name + QStringLiteral(".png"))
                         .isNull())
            << name.toStdString();
    }
    bool clickTile(int index)
    {
        const auto frame = desktop->windowFrame(QStringLiteral("Reactions"));
        if (!frame)
            return false;
        // The tiles' row lies under the title, the search field and the section's heading: each
        // tile 135 wide with 8 between, the row's middle 196 under the panel's top.
        const QPoint middle = frame->topLeft() + QPoint(20 + 67 + index * 143, 196);
        return desktop
            ->xdotool({ QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                QStringLiteral("click"), QStringLiteral("1") })
            .has_value();
    }

    int requestsOf(LocalHttpServer& server, const char* part)
    {
        int count = 0;
        for (const auto& request : server.requests)
            count += request.target.contains(part) ? 1 : 0;
        return count;
    }
    // Opens the clipboard chooser over the editor, Down to the newest row, Return.
    bool chooseNewestClip()
    {
        if (!desktop->openWith(QStringLiteral("super+shift+v"), *stashwell,
                QStringLiteral("Showing the chooser latched"), QStringLiteral("Stashwell")))
            return false;
        return key(QStringLiteral("Down")) && key(QStringLiteral("Return"));
    }

    TestSupport::TempDir dir;
    std::atomic<bool> refuseAll = false;
    LocalHttpServer api;
    LocalHttpServer media;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    std::unique_ptr<StashwellUnderTest> stashwell;
    EditorUnderTest editor;
};

TEST_F(ClipboardGIF, ASearchShowsTilesAChosenGIFIsPastedAsAGIFAndARefusedDownloadShowsOnItsTile)
{
    ASSERT_TRUE(desktop->openWith(QStringLiteral("super+shift+r"), *stashwell,
        QStringLiteral("Showing reactions persistent"), QStringLiteral("Reactions")))
        << stashwell->log().toStdString();
    ASSERT_TRUE(requested(api, "/api/v1/Test_key-1/gifs/trending")) << stashwell->log().toStdString();

    // Typing in the focused GIF search asks the service once the typing pauses.
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("type"), QStringLiteral("cats") }));
    ASSERT_TRUE(requested(api, "q=cats")) << stashwell->log().toStdString();
    ASSERT_TRUE(requested(media, "/10/xs.gif") && requested(media, "/20/xs.gif"));
    saveShot(QStringLiteral("results"));

    // The first tile: its large rendition is fetched and pasted into the editor as a GIF.
    ASSERT_TRUE(clickTile(0));
    ASSERT_TRUE(requested(media, "/10/hd.gif")) << stashwell->log().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return editor.ask("pasted") == QByteArray("pasted 1 ") + QByteArray::number(kGIF.size()); },
        std::chrono::seconds(10)))
        << editor.ask("pasted").toStdString() << stashwell->log().toStdString();
    const QSet<QString> types = desktop->onThisDisplay([] { return Platform::X11Pasteboard().types(); });
    EXPECT_TRUE(types.contains(QStringLiteral("com.compuserve.gif")))
        << QStringList(types.values()).join(' ').toStdString();
    saveShot(QStringLiteral("delivered"));

    // The second tile's download is refused: its tile says so and nothing is pasted.
    const int before = stashwell->lineCount();
    ASSERT_TRUE(clickTile(1));
    ASSERT_TRUE(requested(media, "/20/hd.gif")) << stashwell->log().toStdString();
    EXPECT_TRUE(stashwell->waitForLine(QStringLiteral("download-failed"), before, 10000))
        << stashwell->log().toStdString();
    saveShot(QStringLiteral("download-failed"));
    EXPECT_EQ(editor.ask("pasted"), QByteArray("pasted 1 ") + QByteArray::number(kGIF.size()));
}

// A GIF pasted from the reactions panel is kept in the history as a reference to the service's
// GIF; chosen again from the clipboard chooser it is downloaded again and pasted as a GIF, and a
// download the service refuses pastes nothing and says so.
TEST_F(ClipboardGIF, AGIFChosenFromTheHistoryIsDownloadedAgainAndPastedAsAGIF)
{
    ASSERT_TRUE(desktop->openWith(QStringLiteral("super+shift+r"), *stashwell,
        QStringLiteral("Showing reactions persistent"), QStringLiteral("Reactions")))
        << stashwell->log().toStdString();
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("type"), QStringLiteral("cats") }));
    ASSERT_TRUE(requested(media, "/10/xs.gif")) << stashwell->log().toStdString();
    ASSERT_TRUE(clickTile(0));
    const QByteArray once = QByteArray("pasted 1 ") + QByteArray::number(kGIF.size());
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return editor.ask("pasted") == once; }, std::chrono::seconds(10)))
        << editor.ask("pasted").toStdString() << stashwell->log().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        const auto records = stashwell->history();
        return records && records->size() == 1;
    })) << "the pasted GIF was not kept in the history";
    // The reactions shortcut puts the panel away.
    ASSERT_TRUE(key(QStringLiteral("super+shift+r")));
    TestSupport::waitUntil([&] { return !desktop->windowFrame(QStringLiteral("Reactions")); });
    ASSERT_EQ(requestsOf(media, "/10/hd.gif"), 1);

    {
        SCOPED_TRACE("chosen from the history: downloaded again and pasted as a GIF");
        const int before = stashwell->lineCount();
        ASSERT_TRUE(chooseNewestClip()) << stashwell->log().toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return requestsOf(media, "/10/hd.gif") == 2; }))
            << "the stored GIF was not downloaded\n"
            << stashwell->log().toStdString();
        // The editor took a second paste, of a GIF of the downloaded size.
        const QByteArray twice = QByteArray("pasted 2 ") + QByteArray::number(kGIF.size());
        EXPECT_TRUE(
            TestSupport::waitUntil([&] { return editor.ask("pasted") == twice; }, std::chrono::seconds(10)))
            << editor.ask("pasted").toStdString() << stashwell->log().toStdString();
        EXPECT_TRUE(stashwell->waitForLine(QStringLiteral("Paste outcome: Paste"), before, 5000))
            << stashwell->log().toStdString();
        const QSet<QString> types = desktop->onThisDisplay([] { return Platform::X11Pasteboard().types(); });
        EXPECT_TRUE(types.contains(QStringLiteral("com.compuserve.gif")))
            << QStringList(types.values()).join(' ').toStdString();
        EXPECT_FALSE(types.contains(QStringLiteral("com.larkwen.stashwell.reaction-reference")));
        ASSERT_TRUE(key(QStringLiteral("Escape")));
    }
    {
        SCOPED_TRACE("the service refuses the download: nothing is pasted and the chooser says so");
        refuseAll = true;
        const QByteArray pastedBefore = editor.ask("pasted");
        const int before = stashwell->lineCount();
        ASSERT_TRUE(chooseNewestClip()) << stashwell->log().toStdString();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return requestsOf(media, "/10/hd.gif") == 3; }));
        EXPECT_TRUE(
            stashwell->waitForLine(QStringLiteral("The stored GIF could not be downloaded"), before, 10000))
            << stashwell->log().toStdString();
        EXPECT_FALSE(stashwell->waitForLine(QStringLiteral("Paste outcome:"), before, 1000));
        EXPECT_EQ(editor.ask("pasted"), pastedBefore);
        EXPECT_FALSE(desktop
                         ->settledShot(QStringLiteral("Stashwell"),
                             QStringLiteral(TOVREN_TEST_OUTPUT "/gif-from-history-refused.png"))
                         .isNull());
    }
}

} // namespace
