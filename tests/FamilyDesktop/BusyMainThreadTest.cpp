// The mouse-hold monitor while this program's main thread is blocked: another program's window
// still gets every click at once; without a press decision a press held down is given back within
// the decision limit, with one the monitor's thread decides it.
#include "EditorFixture.h"
#include "Family/MouseGestureMonitor.h"
#include "Family/SystemHoldExclusions.h"
#include "Platform/Fake/ManualClock.h"
#include "Platform/Linux/AtSpiAccessibility.h"
#include "Platform/Linux/SystemClock.h"
#include "Platform/Linux/X11Desktop.h"
#include "Platform/Linux/XInputEventMonitor.h"
#include "support/TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct ButtonCounts {
    int presses = 0;
    long long pressedAt = 0;
    int clicks = 0;
    long long clickedAt = 0;
};

ButtonCounts buttonCounts(EditorUnderTest& editor)
{
    const QList<QByteArray> fields = editor.ask("button").split(' ');
    if (fields.size() != 5 || fields[0] != "button")
        return {};
    return { fields[1].toInt(), fields[2].toLongLong(), fields[3].toInt(), fields[4].toLongLong() };
}

// Blocks the main thread for `duration` while another thread, after `after`, runs the xte
// command; answers when the command was started and when the main thread was free again.
std::pair<long long, long long> blockMainThreadWhile(
    const char* command, std::chrono::milliseconds after, std::chrono::milliseconds duration)
{
    long long startedAt = 0;
    std::thread user([&] {
        std::this_thread::sleep_for(after);
        startedAt = TestSupport::monotonicNanoseconds();
        (void)std::system(command);
    });
    std::this_thread::sleep_for(duration); // the main thread does nothing else
    const long long freeAt = TestSupport::monotonicNanoseconds();
    user.join();
    return { startedAt, freeAt };
}

} // namespace

TEST(BusyMainThread, ClicksAndHeldPressesReachAnotherProgramWhileTheMainThreadIsBlocked)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
    Platform::EwmhWorkspace workspace;
    EditorUnderTest editor;
    if (const auto problem = editor.start(workspace))
        GTEST_FAIL() << problem->toStdString();
    const QPointF button = editor.where("button");

    Platform::ManualClock clock;
    Platform::XInputEventMonitor events;
    MouseGestureMonitor monitor(events, clock);
    int presses = 0;
    monitor.onPress = [&](QPointF) { ++presses; };
    ASSERT_TRUE(monitor.start()) << events.lastError().toStdString();
    const QByteArray move = QStringLiteral("xte 'mousemove %1 %2'").arg(button.x()).arg(button.y()).toUtf8();
    ASSERT_EQ(std::system(move.constData()), 0);

    // A click made while the main thread is blocked for two seconds reaches the editor while it is
    // still blocked. (How soon is the benchmark's to tell.)
    const auto [clickedBy, freeAfterClick] = blockMainThreadWhile("xte 'mouseclick 1'", 300ms, 2000ms);
    TestSupport::drainEvents();
    ButtonCounts counts = buttonCounts(editor);
    EXPECT_EQ(counts.clicks, 1);
    EXPECT_LT(counts.clickedAt, freeAfterClick) << "the click waited for the main thread";
    EXPECT_GT(counts.clickedAt, clickedBy);
    // The monitor catches up afterwards: it saw the press, and it is over.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return presses == 1 && !monitor.isGestureActive(); }));

    // Without a decision of the owner's, a press held down meanwhile is given back within the
    // decision limit, not when the main thread is free again.
    const auto [pressedBy, freeAfterPress] = blockMainThreadWhile("xte 'mousedown 1'", 300ms, 2000ms);
    TestSupport::drainEvents();
    counts = buttonCounts(editor);
    EXPECT_EQ(counts.presses, 2);
    EXPECT_LT(counts.pressedAt, freeAfterPress) << "the press waited for the main thread";
    EXPECT_GT(counts.pressedAt, pressedBy);
    // Told so, the monitor never opens a wheel for it.
    clock.advanceSeconds(1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return presses == 2; }));
    ASSERT_EQ(std::system("xte 'mouseup 1'"), 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return buttonCounts(editor).clicks == 2; }));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !monitor.isGestureActive(); }));
    monitor.stop();
}

// With the exclusions handed to the monitor's own thread, the press is decided there: a hold on
// the editor's text stays a hold however long the main thread is blocked (the ring and the wheel
// follow once it is free), and the editor never sees the press. (Whether the accessibility walk
// finds a control within its few milliseconds depends on the machine's load: the desktop port
// tests try it several times.)
TEST(BusyMainThread, TheMonitorsThreadDecidesPressesByTheExclusions)
{
    TOVREN_REQUIRE(TestSupport::missingDisplay());
    TOVREN_REQUIRE(TestSupport::missingProgram(QStringLiteral("xte")));
    Platform::EwmhWorkspace workspace;
    Platform::AtSpiAccessibility accessibility;
    EditorUnderTest editor;
    if (const auto problem = editor.start(workspace))
        GTEST_FAIL() << problem->toStdString();

    Platform::ManualClock clock;
    // The walk's budget runs on the real clock, on the exclusions' own queue.
    Platform::SystemClock realClock;
    SystemHoldExclusions exclusions(workspace, accessibility, realClock);
    Platform::XInputEventMonitor events;
    MouseGestureMonitor monitor(events, clock);
    int begins = 0;
    monitor.onBegin = [&] { ++begins; };
    monitor.makePressCheck = [&] {
        SystemHoldExclusions::Facts facts;
        facts.screens = exclusions.currentScreens();
        return exclusions.pressCheck(facts);
    };
    ASSERT_TRUE(monitor.start()) << events.lastError().toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return accessibility.isTrusted(); }));
    monitor.refreshPressDecision();

    // A hold on the editor's plain area while the main thread is blocked: the editor never sees it.
    const auto areaPresses = [&] { return editor.ask("area").split(' ').value(1).toInt(); };
    const QPointF area = editor.where("area");
    const QByteArray toArea = QStringLiteral("xte 'mousemove %1 %2'").arg(area.x()).arg(area.y()).toUtf8();
    ASSERT_EQ(std::system(toArea.constData()), 0);
    blockMainThreadWhile("xte 'mousedown 1'", 100ms, 1000ms);
    EXPECT_EQ(areaPresses(), 0) << "the held press was given back while the main thread was blocked";
    TestSupport::drainEvents();
    clock.advanceSeconds(1);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return begins == 1; })) << "the hold was given back as a click";
    ASSERT_EQ(std::system("xte 'mouseup 1'"), 0);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !monitor.isGestureActive(); }));
    EXPECT_EQ(areaPresses(), 0) << "the editor saw the held press";

    monitor.stop();
}
