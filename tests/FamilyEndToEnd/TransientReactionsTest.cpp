// The clipboard program's reactions panel left open by the wheel while the dictation program holds
// the family's mouse hold: a GIF chosen from the held panel fails to download, the panel stays
// with its error, and the user clicks back into the editor. The panel closes and the click
// reaches the editor, though the program whose panel it is does not watch the hold.
#include "Clipboard/DesktopFixture.h"
#include "Clipboard/StashwellProcessFixture.h"
#include "Dictation/QuillvoxProcessFixture.h"
#include "LocalHttpServerFixture.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/TypedSettings.h"
#include "SnaprillDesktop/SnaprillProcessFixture.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

using TestSupport::LocalHttpServer;

namespace {

const QString kProgram = QStringLiteral("stashwell_routed");
const QString kPanel = QStringLiteral("Reactions");
// A two-frame 2 × 2 GIF, red then blue, for the tile.
const QByteArray kGIF
    = QByteArray::fromHex("474946383961020002008000"
                          "00ff00000000ff"
                          "21f904000a0000002c000000000200020000020284510021f904000a0000002c0000"
                          "0000020002000002028c51003b");

// The service's trending page: one GIF, whose tile is small and whose pasted rendition is refused.
QByteArray trending()
{
    const auto rendition = [](const char* size, int width, int height) {
        return QJsonObject { { QStringLiteral("gif"),
            QJsonObject { { QStringLiteral("url"),
                              QStringLiteral("https://static.klipy.com/30/%1.gif").arg(QLatin1String(size)) },
                { QStringLiteral("width"), width }, { QStringLiteral("height"), height } } } };
    };
    const QJsonObject gif { { QStringLiteral("id"), 30 },
        { QStringLiteral("slug"), QStringLiteral("cat-30") },
        { QStringLiteral("title"), QStringLiteral("Cat 30") },
        { QStringLiteral("type"), QStringLiteral("gif") },
        { QStringLiteral("file"),
            QJsonObject { { QStringLiteral("hd"), rendition("hd", 498, 280) },
                { QStringLiteral("xs"), rendition("xs", 90, 50) } } } };
    return QJsonDocument(
        QJsonObject { { QStringLiteral("result"), true },
            { QStringLiteral("data"),
                QJsonObject { { QStringLiteral("data"), QJsonArray { gif } },
                    { QStringLiteral("current_page"), 1 }, { QStringLiteral("has_next"), false } } } })
        .toJson(QJsonDocument::Compact);
}

class TransientReactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingSessionBus());
        TOVREN_REQUIRE(TestSupport::missingAtSpi());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
        TOVREN_REQUIRE(QuillvoxUnderTest::missingProgram());
        TOVREN_REQUIRE(StashwellUnderTest::missingProgram(kProgram));
        desktop = TestDesktop::shared();
        TOVREN_REQUIRE(desktop->missing());

        api.respond = [](const LocalHttpServer::Request&) {
            LocalHttpServer::Reply reply;
            reply.body = trending();
            return reply;
        };
        media.respond = [](const LocalHttpServer::Request& request) {
            LocalHttpServer::Reply reply;
            if (request.target.endsWith("hd.gif")) {
                reply.status = 403;
                reply.body = "Forbidden";
                return reply;
            }
            reply.headers.append(std::make_pair(QByteArray("Content-Type"), QByteArray("image/gif")));
            reply.body = kGIF;
            return reply;
        };

        background = std::make_unique<PatternWindowUnderTest>(QRect());
        const auto shown = background->waitUntilShown();
        ASSERT_TRUE(shown) << "the pattern window did not come up";
        area = *shown;

        // The family admits only its own programs, by name, from the broker's folder: the
        // dictation program and the routed clipboard program are linked into a folder of their
        // own under those names.
        ASSERT_TRUE(programs.isValid());
        const QString folder = QFileInfo(programs.path()).fileName();
        for (const auto& [built, name] :
            { std::pair { QStringLiteral("quillvox"), QStringLiteral("quillvox") },
                std::pair { kProgram, QStringLiteral("stashwell") } })
            ASSERT_EQ(::link(QFile::encodeName(ProgramUnderTest::programPath(built)).constData(),
                          QFile::encodeName(programs.filePath(name)).constData()),
                0)
                << name.toStdString();

        // One user; the dictation program first, so that it is the broker and holds the hold.
        const QString root = dir.file(QStringLiteral("user"));
        quillvox = std::make_unique<QuillvoxUnderTest>(root, folder + QStringLiteral("/quillvox"));
        stashwell = std::make_unique<StashwellUnderTest>(
            root, desktop->environment(), folder + QStringLiteral("/stashwell"));
        quillvox->writeSettings(false, false);
        stashwell->writeSettings();
        {
            Platform::TypedSettings settings(QString::fromLatin1(StashwellUnderTest::kDBusName),
                stashwell->configHome() + QStringLiteral("/larkwen"));
            settings.setValue(QStringLiteral("reactionsEnabled"), true);
            settings.sync();
        }
        auto failure = quillvox->start();
        ASSERT_FALSE(failure) << failure->toStdString();
        ASSERT_TRUE(quillvox->waitForLine(QStringLiteral("took the mouse hold"), 0, 15000))
            << quillvox->log().toStdString();
        const int started = stashwell->lineCount();
        failure = stashwell->start(
            { QStringLiteral("--route"), QStringLiteral("api.klipy.com=") + api.origin().toString(),
                QStringLiteral("--route"), QStringLiteral("static.klipy.com=") + media.origin().toString(),
                QStringLiteral("--gif-key"), QStringLiteral("Test_key-1") });
        ASSERT_FALSE(failure) << failure->toStdString();
        ASSERT_TRUE(stashwell->waitForLine(QStringLiteral("Started"), started, 15000))
            << stashwell->log().toStdString();
        workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
        failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
        ASSERT_FALSE(failure) << failure->toStdString();
        const QRect editorFrame = desktop->windowFrame(QStringLiteral("Editor under test")).value_or(QRect());
        // Right of the middle, below the editor, with room for the panel left of the wheel.
        press = QPoint(area.left() + area.width() * 3 / 5, area.top() + area.height() * 3 / 5);
        if (editorFrame.adjusted(-130, -130, 130, 130).contains(press))
            press.setY(editorFrame.bottom() + 150);
    }

    void TearDown() override
    {
        if (quillvox)
            xte(QStringLiteral("mouseup 1"));
    }

    bool xte(const QString& command) { return QProcess::execute(QStringLiteral("xte"), { command }) == 0; }
    bool moveTo(QPoint to) { return xte(QStringLiteral("mousemove %1 %2").arg(to.x()).arg(to.y())); }

    // Holds the button still at `at` until the dictation program has opened its wheel; a press
    // that came too late on a loaded machine is given back, and the user holds again.
    bool holdUntilTheWheelOpens(QPoint at)
    {
        if (!moveTo(at))
            return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int from = quillvox->lineCount();
            if (!xte(QStringLiteral("mousedown 1")))
                return false;
            if (quillvox->waitForLine(QStringLiteral("Wheel open at"), from, 5000))
                return true;
            xte(QStringLiteral("mouseup 1"));
        }
        return false;
    }

    TestSupport::TempDir dir;
    QTemporaryDir programs { QCoreApplication::applicationDirPath() + QStringLiteral("/family-XXXXXX") };
    LocalHttpServer api;
    LocalHttpServer media;
    std::unique_ptr<TestDesktop> desktop;
    std::unique_ptr<PatternWindowUnderTest> background;
    QRect area;
    std::unique_ptr<QuillvoxUnderTest> quillvox;
    std::unique_ptr<StashwellUnderTest> stashwell;
    std::unique_ptr<Platform::EwmhWorkspace> workspace;
    EditorUnderTest editor;
    QPoint press;
};

TEST_F(TransientReactions, AClickIntoTheEditorClosesThePanelWhileAnotherProgramHoldsTheHold)
{
    // West of the dictation program's wheel: the clipboard program's panel, held. Until the
    // clipboard program has told the family its reactions are there, the wheel has no such petal:
    // the user lets go and holds again.
    const int from = stashwell->lineCount();
    bool held = false;
    for (int attempt = 0; attempt < 3 && !held; ++attempt) {
        ASSERT_TRUE(holdUntilTheWheelOpens(press)) << quillvox->log().toStdString();
        ASSERT_TRUE(moveTo(press + QPoint(-60, 0)));
        held = stashwell->waitForLine(QStringLiteral("Showing reactions held"), from, 5000).has_value();
        if (!held) {
            ASSERT_TRUE(moveTo(press));
            ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
        }
    }
    ASSERT_TRUE(held) << quillvox->log().toStdString() << "\n" << stashwell->log().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        for (const auto& request : media.requests)
            if (request.target.endsWith("xs.gif"))
                return true;
        return false;
    })) << "the panel never showed the GIF's tile";
    const std::optional<QRect> panel = desktop->windowFrame(kPanel);
    ASSERT_TRUE(panel) << stashwell->log().toStdString();

    // Over the tile (its row's middle 196 under the panel's top, the first tile 135 wide from 20
    // in), and let go: the GIF is chosen, its download refused, and the panel stays with the
    // error, no longer held.
    ASSERT_TRUE(moveTo(panel->topLeft() + QPoint(20 + 67, 196)));
    QTest::qWait(300);
    ASSERT_TRUE(moveTo(panel->topLeft() + QPoint(20 + 70, 196)));
    QTest::qWait(300);
    ASSERT_TRUE(xte(QStringLiteral("mouseup 1")));
    ASSERT_TRUE(stashwell->waitForLine(QStringLiteral("download-failed"), from, 10000))
        << stashwell->log().toStdString();
    ASSERT_TRUE(desktop->windowFrame(kPanel).has_value()) << "the panel closed with the failure";
    EXPECT_FALSE(
        desktop->settledShot(kPanel, testOutputFile(QStringLiteral("transient-reactions-failed.png")))
            .isNull());
    EXPECT_FALSE(stashwell->log().contains(QStringLiteral("Wheel open at")))
        << "the clipboard program held the hold itself";

    // A click back into the editor: the panel goes, and the click is the editor's.
    const QPointF button = editor.where("button");
    const QByteArray before = editor.ask("button");
    ASSERT_TRUE(moveTo(button.toPoint()));
    ASSERT_TRUE(xte(QStringLiteral("mouseclick 1")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !desktop->windowFrame(kPanel).has_value(); }))
        << "the panel stayed open\n"
        << stashwell->log().toStdString();
    EXPECT_TRUE(TestSupport::waitUntil([&] {
        return editor.ask("button").split(' ').value(3) != before.split(' ').value(3);
    })) << "the click never reached the editor's button";
}

} // namespace
