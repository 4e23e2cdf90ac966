// The clipboard program with an office document in front: LibreOffice Writer, a program whose
// window has a large accessible tree. A still hold on the document opens the wheel, decided in
// time, and the clip chosen from the history lands at the caret in the document's paragraph.
#include "DesktopFixture.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/X11Desktop.h"
#include "StashwellProcessFixture.h"
#include "support/FieldWindow.h"
#include "support/TestSupport.h"
#include "tests/PlatformLinux/EditorFixture.h"

#include <QProcess>
#include <QTest>

namespace {

using namespace std::chrono_literals;

TEST(ClipboardOffice, AHoldOnTheDocumentOpensTheWheelAndTheChosenClipLandsAtTheCaret)
{
    TOVREN_REQUIRE(FieldWindow::missingPython());
    TOVREN_REQUIRE(StashwellUnderTest::missingProgram());
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingAtSpi());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("soffice")));
    auto desktop = TestDesktop::shared();
    TOVREN_REQUIRE(desktop->missing());
    TestSupport::TempDir dir;
    auto workspace = desktop->onThisDisplay([] { return std::make_unique<Platform::EwmhWorkspace>(); });
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("mousemove"), QStringLiteral("1"), QStringLiteral("1") }));
    StashwellUnderTest stashwell(dir.file(QStringLiteral("user")), desktop->environment());
    stashwell.writeSettings();
    const auto started = stashwell.start();
    ASSERT_FALSE(started) << started->toStdString();

    // Two texts copied in the editor.
    EditorUnderTest editor;
    const auto failure = desktop->onThisDisplay([&] { return editor.start(*workspace); });
    ASSERT_FALSE(failure) << failure->toStdString();
    qsizetype count = 0;
    for (const char* text : { "copy An older line", "copy The newest line" }) {
        ASSERT_EQ(editor.ask(text), QByteArray("copied"));
        ASSERT_TRUE(TestSupport::waitUntil([&] { return stashwell.previews().size() == count + 1; }, 5s))
            << stashwell.log().toStdString();
        ++count;
    }

    // The document comes up in front, "Note: " typed into it.
    FieldWindow window(QStringLiteral(TOVREN_OFFICE_WINDOW), dir.file(QStringLiteral("document.txt")),
        { dir.file(QStringLiteral("office")) }, desktop->environment());
    ASSERT_EQ(window.waitUntilReady(120s), QByteArray("ready paragraph editable"));

    // Still holds on the document open the wheel, each decided in time.
    const QPoint spot(960, 600);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(desktop->xdotool(
            { QStringLiteral("mousemove"), QString::number(spot.x()), QString::number(spot.y()) }));
        const int from = stashwell.lineCount();
        QProcess::execute(QStringLiteral("xte"), { QStringLiteral("mousedown 1") });
        EXPECT_TRUE(stashwell.waitForLine(QStringLiteral("Wheel open at"), from, 5000))
            << "hold " << round << "\n"
            << stashwell.log().toStdString();
        desktop->xdotool({ QStringLiteral("key"), QStringLiteral("Escape") });
        QProcess::execute(QStringLiteral("xte"), { QStringLiteral("mouseup 1") });
        QTest::qWait(300);
    }

    // The shortcut, Down, Return: the newest clip at the caret.
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
        const int from = stashwell.lineCount();
        desktop->xdotool({ QStringLiteral("key"), QStringLiteral("super+shift+v") });
        open = stashwell.waitForLine(QStringLiteral("Showing the chooser latched"), from, 3000).has_value()
            && TestSupport::waitUntil(
                [&] { return desktop->activeWindowName() == QLatin1String("Stashwell"); });
    }
    ASSERT_TRUE(open) << stashwell.log().toStdString();
    const int before = stashwell.lineCount();
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("key"), QStringLiteral("Down") }));
    ASSERT_TRUE(desktop->xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
    ASSERT_TRUE(stashwell.waitForLine(QStringLiteral("Paste outcome:"), before, 15000))
        << stashwell.log().toStdString();
    EXPECT_TRUE(stashwell.waitForLine(QStringLiteral("Paste outcome: Pasted"), before, 100))
        << stashwell.log().toStdString();
    QString text;
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] {
            text = window.text();
            return text == QStringLiteral("Note: The newest line");
        },
        20s))
        << text.toStdString() << "\n"
        << stashwell.log().toStdString();
    EXPECT_FALSE(stashwell.log().contains(QStringLiteral("not decided in time")))
        << stashwell.log().toStdString();
    EXPECT_TRUE(window.end());
}

} // namespace
