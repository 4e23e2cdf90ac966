/*
 * Drives a RecordingShortcutService through an X11HotKeyCenter with key events that the xdotool
 * program sends to the real display. The service's callbacks append words to one shared log, and
 * the tests compare that whole string with the sequence they expect, so a repeated or misplaced
 * callback fails them. Key events arrive asynchronously and are waited for, while hold time passes
 * only when a test advances the manual clock. Each test configures its shortcut before it sends a
 * key.
 */
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/X11HotKeyCenter.h"
#include "Quillvox/Services/Recording/RecordingShortcutService.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <string>

using namespace std::chrono_literals;

namespace {

// False also when the program cannot be started or runs past ten seconds. The exit code means
// something only after a normal exit, so that is checked first.
bool xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The recording shortcut on a real display, with the hold time on a manual clock.
class RecordingShortcutOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TOVREN_REQUIRE(TestSupport::missingDisplay());
        TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xdotool")));
        hotKeys = std::make_unique<Platform::X11HotKeyCenter>();
        ASSERT_TRUE(hotKeys->isConnected());
        service = std::make_unique<RecordingShortcutService>(*hotKeys, clock);
        service->onPress = [this] { log += "press "; };
        service->onRelease = [this] { log += "release "; };
        service->onTap = [this] { log += "tap "; };
    }
    void TearDown() override
    {
        // A failed ASSERT can end a test between its keydown and its keyup, and the display would
        // then keep the key pressed for whatever runs next.
        xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl+shift+F8") });
        xdotool({ QStringLiteral("keyup"), QStringLiteral("Alt_R") });
        xdotool({ QStringLiteral("keyup"), QStringLiteral("Alt_L") });
    }

    Platform::ManualClock clock;
    std::unique_ptr<Platform::X11HotKeyCenter> hotKeys;
    // Declared after the clock and the center, so it is destroyed before both.
    std::unique_ptr<RecordingShortcutService> service;
    std::string log;
};

} // namespace

TEST_F(RecordingShortcutOnDisplayTest, AKeyCombinationTapsAndHolds)
{
    // Command-Shift-F8: Ctrl+Shift+F8 on this keyboard.
    ASSERT_EQ(service->configure(RecordingShortcut { 100, 0x300, QStringLiteral("F8") }), std::nullopt);

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+shift+F8") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log == "tap "; })) << log;

    log.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+shift+F8") }));
    // The press must have arrived before the clock moves; otherwise the 350 ms would pass before
    // the hold begins.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return service->held(); }));
    clock.advance(350ms);
    EXPECT_EQ(log, "press ");
    // Releasing F8 alone ends the hold; Ctrl and Shift stay down until TearDown.
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("F8") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log == "press release "; })) << log;
}

TEST_F(RecordingShortcutOnDisplayTest, LeftAltAloneTapsAndHolds)
{
    // Left Alt: for right Alt, xdotool also presses and releases left Alt around it, which (as
    // any other modifier would) cancels the press.
    ASSERT_EQ(service->configure(RecordingShortcut { 58, 0, QStringLiteral("Left \u2325") }), std::nullopt);
    TestSupport::drainEvents();

    ASSERT_TRUE(xdotool({ QStringLiteral("key"), QStringLiteral("Alt_L") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log == "tap "; })) << log;

    log.clear();
    ASSERT_TRUE(xdotool({ QStringLiteral("keydown"), QStringLiteral("Alt_L") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return service->held(); }));
    clock.advance(1s);
    EXPECT_EQ(log, "press ");
    // A click during the hold ends it there; the key's release then does nothing.
    ASSERT_TRUE(xdotool({ QStringLiteral("click"), QStringLiteral("1") }));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return log == "press release "; })) << log;
    ASSERT_TRUE(xdotool({ QStringLiteral("keyup"), QStringLiteral("Alt_L") }));
    TestSupport::drainEvents();
    // A callback that must not come cannot be waited for, so a late event gets 50 ms to arrive
    // before the log is compared.
    QTest::qWait(50);
    TestSupport::drainEvents();
    EXPECT_EQ(log, "press release ");
}
