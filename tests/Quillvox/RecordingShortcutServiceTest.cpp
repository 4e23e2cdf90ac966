/*
 * Drives the shortcut service with a fake hot key center and a clock moved by hand, and reads the
 * outcome as words in a log. A key combination is registered as a hot key, while a lone Option key
 * is followed through observed input events. Both routes end in the same three callbacks: a short
 * press gives a tap on release, a long one gives a press while the key is still down and a release
 * afterwards. The service has to be configured before input is sent, and time passes only when a
 * test advances the clock.
 */
#include "Quillvox/Services/Recording/RecordingShortcutService.h"

#include "Platform/Fake/FakeHotKeyCenter.h"
#include "Platform/Fake/ManualClock.h"
#include "support/TestSupport.h"

#include <string>

using Platform::FakeHotKeyCenter;
using Platform::ManualClock;
using Input = Platform::HotKeyCenter::InputEvent;
using namespace std::chrono_literals;

namespace {

// 0x300 is Command and Shift together, the sum of 0x100 and 0x200.
const RecordingShortcut kCommandShiftSpace { 49, 0x300, QStringLiteral("Space") };
// Zero modifiers make this a lone modifier, which is watched. The same kind of key with modifier
// bits is registered as a hot key.
const RecordingShortcut kRightOption { 61, 0, QStringLiteral("Right \u2325") };
const RecordingShortcut kLeftOption { 58, 0, QStringLiteral("Left \u2325") };
const RecordingShortcut kFn { 63, 0, QStringLiteral("Fn") };

// The modifiers are those held after the change: pressing Option reports its own bit, and
// releasing it reports none unless the other Option key is still down.
Input modifier(std::uint32_t keyCode, bool down, std::uint32_t modifiers = 0)
{
    return Input { Input::Kind::modifierChanged, keyCode, down, modifiers };
}

class RecordingShortcutServiceTest : public ::testing::Test {
protected:
    RecordingShortcutServiceTest()
    {
        // Each callback adds its word and a space, so one string comparison checks which callbacks
        // ran, in what order and how often.
        service.onPress = [this] { log += "press "; };
        service.onRelease = [this] { log += "release "; };
        service.onTap = [this] { log += "tap "; };
    }
    void hotKeyDown() { hotKeys.press(RecordingShortcutService::kHotKeyId); }
    void hotKeyUp() { hotKeys.release(RecordingShortcutService::kHotKeyId); }

    FakeHotKeyCenter hotKeys;
    ManualClock clock;
    // Declared after the center and the clock it is built on, so it is destroyed before them. The
    // log below goes even earlier, so the service must not call back from its destructor.
    RecordingShortcutService service { hotKeys, clock };
    std::string log;
};

} // namespace

TEST_F(RecordingShortcutServiceTest, APressIsATapAHoldOrNothing)
{
    ASSERT_EQ(service.configure(kCommandShiftSpace), std::nullopt);
    EXPECT_EQ(hotKeys.registered.at(RecordingShortcutService::kHotKeyId), std::make_pair(49u, 0x300u));

    hotKeyDown();
    clock.advance(200ms);
    hotKeyUp();
    EXPECT_EQ(log, "tap ");

    log.clear();
    hotKeyDown();
    // The limit is 350 ms: at 349 ms nothing has been reported, and one millisecond more delivers
    // the press while the key is still down.
    clock.advance(349ms);
    EXPECT_EQ(log, "");
    clock.advance(1ms);
    EXPECT_EQ(log, "press ");
    hotKeyDown(); // a repeated press while held changes nothing
    clock.advance(2s);
    hotKeyUp();
    EXPECT_EQ(log, "press release ");

    log.clear();
    hotKeyUp(); // a release without a press changes nothing
    EXPECT_EQ(log, "");
    // Neither the tap nor the finished hold leaves a timer waiting.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(RecordingShortcutServiceTest, CancellingEndsAHoldWithAReleaseAndAShortPressWithNothing)
{
    ASSERT_EQ(service.configure(kCommandShiftSpace), std::nullopt);
    hotKeyDown();
    clock.advance(100ms);
    // Cancelled at 100 ms, before any press was reported. The timer must go too, or the second
    // that follows would deliver a press; the late key release then gives no tap.
    service.cancelHeldInput();
    clock.advance(1s);
    hotKeyUp();
    EXPECT_EQ(log, "");

    hotKeyDown();
    clock.advance(400ms);
    // At 400 ms the press has been delivered, so cancelling owes its release at once. The real key
    // release that follows must not add another.
    service.cancelHeldInput();
    EXPECT_EQ(log, "press release ");
    hotKeyUp();
    EXPECT_EQ(log, "press release ");

    // Reconfiguring during a hold delivers the release first; during a short press, nothing.
    log.clear();
    hotKeyDown();
    clock.advance(500ms);
    ASSERT_EQ(service.configure(kRightOption), std::nullopt);
    EXPECT_EQ(log, "press release ");
    // Changing from a combination to a lone modifier removes the hot key and turns on watching in
    // its place.
    EXPECT_TRUE(hotKeys.registered.empty());
    EXPECT_TRUE(hotKeys.watching);
}

TEST_F(RecordingShortcutServiceTest, ATakenCombinationIsReportedAndLeavesNothingRegistered)
{
    hotKeys.taken.insert({ 49u, 0x300u });
    // configure() returns the text to show on failure and nullopt on success.
    EXPECT_EQ(service.configure(kCommandShiftSpace), RecordingShortcutService::unavailableMessage());
    EXPECT_EQ(RecordingShortcutService::unavailableMessage(),
        QStringLiteral("That shortcut is unavailable. Try another key combination."));
    EXPECT_FALSE(service.isRegistered());
    EXPECT_TRUE(hotKeys.registered.empty());
    EXPECT_EQ(hotKeys.registerCalls, 1) << "never retried";

    // A lone-modifier key code that carries modifiers is a hot key like any other.
    ASSERT_EQ(
        service.configure(RecordingShortcut { 58, 0x200, QStringLiteral("Left \u2325") }), std::nullopt);
    EXPECT_EQ(hotKeys.registered.at(RecordingShortcutService::kHotKeyId), std::make_pair(58u, 0x200u));
    EXPECT_FALSE(hotKeys.watching);

    // Configuring no shortcut is a success, and it removes the registration.
    ASSERT_EQ(service.configure(std::nullopt), std::nullopt);
    EXPECT_FALSE(service.isRegistered());
    EXPECT_TRUE(hotKeys.registered.empty());
}

// Fn never reaches the X server: a shortcut on it is refused with a reason the settings show,
// alone or in a chord, and replaces whatever was registered before.
TEST_F(RecordingShortcutServiceTest, AnFnShortcutIsRefusedWithItsReason)
{
    ASSERT_EQ(service.configure(kCommandShiftSpace), std::nullopt);
    // Only the first round has a registration to remove; the second starts with none.
    for (const RecordingShortcut& fn : { kFn, RecordingShortcut { 63, 0x200, QStringLiteral("Fn") } }) {
        EXPECT_EQ(service.configure(fn), RecordingShortcutService::fnUnavailableMessage());
        EXPECT_FALSE(service.isRegistered());
        EXPECT_TRUE(hotKeys.registered.empty());
        EXPECT_FALSE(hotKeys.watching);
    }
    EXPECT_EQ(RecordingShortcutService::fnUnavailableMessage(),
        QStringLiteral(
            "The Fn key cannot be a shortcut here: the keyboard never reports it. Choose another key."));
}

TEST_F(RecordingShortcutServiceTest, ALoneOptionKeyTapsAndHolds)
{
    ASSERT_EQ(service.configure(kRightOption), std::nullopt);
    EXPECT_TRUE(hotKeys.watching);
    EXPECT_TRUE(hotKeys.registered.empty());

    // The event carries the Option bit of the very key that went down, and this must not be taken
    // for a second modifier.
    hotKeys.observe(modifier(61, true, RecordingShortcut::kOption));
    clock.advance(1s);
    hotKeys.observe(modifier(61, false));
    EXPECT_EQ(log, "press release ");

    log.clear();
    hotKeys.observe(modifier(61, true, RecordingShortcut::kOption));
    clock.advance(100ms);
    hotKeys.observe(modifier(61, false));
    EXPECT_EQ(log, "tap ");
}

TEST_F(RecordingShortcutServiceTest, ALoneModifierInAChordOrInterruptedIsNotOurs)
{
    struct Case {
        const char* name;
        RecordingShortcut shortcut;
        std::vector<std::pair<Input, std::chrono::milliseconds>> steps; // event, then time passes
        const char* expected;
    };
    const std::uint32_t opt = RecordingShortcut::kOption;
    // What is expected depends on whether the press was already reported when the interruption
    // came. Command held from the start suppresses everything, and a key struck at 50 ms cancels
    // the tap. A click after 1 s, or Shift after 500 ms, ends a reported hold with its release,
    // and the key going up later adds nothing. In the last case the Option bit is still set when
    // the right key goes up, so the end of the hold has to be told from the key code and not from
    // the bits.
    const Case cases[] = {
        { "right Option while Command is held", kRightOption,
            { { modifier(61, true, opt | RecordingShortcut::kCommand), 1s }, { modifier(61, false), 0ms } },
            "" },
        { "left Option held, then a left click", kLeftOption,
            { { modifier(58, true, opt), 1s }, { Input { Input::Kind::mouseDown, 0, false, opt }, 0ms },
                { modifier(58, false), 0ms } },
            "press release " },
        { "left Option tapped around a key press", kLeftOption,
            { { modifier(58, true, opt), 50ms }, { Input { Input::Kind::keyDown, 0, false, opt }, 0ms },
                { modifier(58, false), 0ms } },
            "" },
        { "another modifier goes down during the hold", kLeftOption,
            { { modifier(58, true, opt), 500ms },
                { modifier(56, true, opt | RecordingShortcut::kShift), 0ms } },
            "press release " },
        { "right Option while left Option is held", kRightOption,
            { { modifier(61, true, opt), 400ms }, { modifier(61, false, opt), 0ms } }, "press release " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(service.configure(c.shortcut), std::nullopt);
        log.clear();
        for (const auto& [event, wait] : c.steps) {
            hotKeys.observe(event);
            clock.advance(wait);
        }
        EXPECT_EQ(log, c.expected);
        // One case ends with its key still down, so whatever is held has to be dropped before the
        // next shortcut is configured.
        service.unregister();
    }
}

TEST_F(RecordingShortcutServiceTest, DestroyingTheServiceCallsNobodyAndRemovesTheRegistration)
{
    // A second service on the same center and clock. The fixture's own stays unconfigured and
    // registers nothing.
    auto owned = std::make_unique<RecordingShortcutService>(hotKeys, clock);
    owned->onRelease = [this] { log += "release "; };
    owned->onPress = [this] { log += "press "; };
    ASSERT_EQ(owned->configure(kCommandShiftSpace), std::nullopt);
    hotKeyDown();
    clock.advance(400ms);
    log.clear();
    // Destroyed in the middle of a hold, after the press was reported. Unlike cancelHeldInput(),
    // this delivers no release.
    owned.reset();
    EXPECT_TRUE(hotKeys.registered.empty());
    clock.advance(1s);
    hotKeyUp();
    EXPECT_EQ(log, "");

    // A service whose timer is pending when it goes leaves nothing behind to fire.
    auto other = std::make_unique<RecordingShortcutService>(hotKeys, clock);
    other->onPress = [this] { log += "press "; };
    ASSERT_EQ(other->configure(kCommandShiftSpace), std::nullopt);
    hotKeyDown();
    // No time has passed since the key went down, so the timer is still waiting; the following
    // second would run it well past 350 ms.
    other.reset();
    clock.advance(1s);
    EXPECT_EQ(log, "");
}
