// The capture shortcut: a hot key reports one press per press, a lone Alt key reports a tap
// only when nothing else happened while it was down.
#include "Snaprill/RecordingShortcutService.h"

#include "Platform/Fake/FakeHotKeyCenter.h"

#include <gtest/gtest.h>

using Platform::HotKeyCenter;
using Snaprill::RecordingShortcutService;

namespace {

// The mask defaults to 0. The cases below never put Alt's own bit in it, even while Alt is down,
// so a nonzero mask here means some other modifier or lock is on.
HotKeyCenter::InputEvent modifier(std::uint32_t key, bool down, std::uint32_t modifiers = 0)
{
    return { HotKeyCenter::InputEvent::Kind::modifierChanged, key, down, modifiers };
}

TEST(CaptureShortcutService, AHotKeyReportsEachPressOnceAndEachRelease)
{
    // Declared before the service, which is built over it, so that it is also destroyed after it.
    Platform::FakeHotKeyCenter keys;
    RecordingShortcutService service(keys);
    int presses = 0, releases = 0;
    service.onPress = [&] { ++presses; };
    service.onRelease = [&] { ++releases; };
    const RecordingShortcut shortcut { 21, RecordingShortcut::kCommand | RecordingShortcut::kShift,
        QStringLiteral("4") };
    // configure() answers with a message only when it refuses a shortcut, so an empty answer means
    // it was accepted.
    EXPECT_FALSE(service.configure(shortcut));
    keys.press(RecordingShortcutService::kHotKeyId);
    keys.press(RecordingShortcutService::kHotKeyId); // a repeat while held
    EXPECT_EQ(presses, 1);
    keys.release(RecordingShortcutService::kHotKeyId);
    EXPECT_EQ(releases, 1);

    // Reconfigured while held: the old key never reports its release.
    keys.press(RecordingShortcutService::kHotKeyId);
    // Configuring drops the held state without calling onRelease, even for an equal shortcut. The
    // next press therefore counts as new: presses go 1, 2, 3 while releases stay at 1.
    EXPECT_FALSE(service.configure(shortcut));
    EXPECT_FALSE(service.held());
    keys.press(RecordingShortcutService::kHotKeyId);
    EXPECT_EQ(presses, 3);
    EXPECT_EQ(releases, 1);

    // No shortcut at all is a valid setting: it is accepted and takes the registered key away.
    EXPECT_FALSE(service.configure(std::nullopt));
    EXPECT_TRUE(keys.registered.empty());
}

TEST(CaptureShortcutService, ARefusedCombinationAnswersWhyAndLeavesNothingRegistered)
{
    Platform::FakeHotKeyCenter keys;
    // The fake refuses this exact pair of key and modifiers, so it has to be marked as taken
    // before configure() asks for it.
    keys.taken.insert({ 21, RecordingShortcut::kCommand });
    RecordingShortcutService service(keys);
    EXPECT_EQ(service.configure(RecordingShortcut { 21, RecordingShortcut::kCommand, QStringLiteral("4") }),
        QStringLiteral("That shortcut is unavailable. Try another key combination."));
    EXPECT_TRUE(keys.registered.empty());
}

TEST(CaptureShortcutService, ALoneAltKeyReportsATapAtItsReleaseWhenNothingElseHappened)
{
    constexpr std::uint32_t left = RecordingShortcutService::kLeftOption;
    constexpr std::uint32_t right = RecordingShortcutService::kRightOption;
    using Kind = HotKeyCenter::InputEvent::Kind;
    struct Case {
        const char* what;
        std::uint32_t configured;
        std::vector<HotKeyCenter::InputEvent> events;
        int taps;
    };
    // Each row plays its events in order and gives the taps expected at the end. In the row with
    // Shift held, no event reports Shift itself: the mask on Alt's own press is all that tells the
    // service the key is not alone.
    const std::vector<Case> cases = {
        { "left Alt tapped", left, { modifier(left, true), modifier(left, false) }, 1 },
        { "right Alt configured, left tapped", right, { modifier(left, true), modifier(left, false) }, 0 },
        { "Alt, then Shift, both released", left,
            { modifier(left, true), modifier(56, true, RecordingShortcut::kShift), modifier(56, false),
                modifier(left, false) },
            0 },
        { "Shift held, Alt tapped", left,
            { modifier(left, true, RecordingShortcut::kShift),
                modifier(left, false, RecordingShortcut::kShift) },
            0 },
        { "a click while Alt is down", left,
            { modifier(left, true), { Kind::mouseDown, 0, false, 0 }, modifier(left, false) }, 0 },
        { "a letter typed while Alt is down", left,
            { modifier(left, true), { Kind::keyDown, 0, false, RecordingShortcut::kOption },
                modifier(left, false) },
            0 },
        // Caps Lock (bit 0x400) does not spoil the tap.
        { "Alt tapped with Caps Lock on", left, { modifier(left, true, 0x400), modifier(left, false, 0x400) },
            1 },
    };
    for (const Case& c : cases) {
        // A new fake and service for each row, so that a spoiled or half-finished tap cannot carry
        // over into the next one.
        Platform::FakeHotKeyCenter keys;
        RecordingShortcutService service(keys);
        int taps = 0;
        // A tap has no callback of its own; it arrives through onPress, as a hot key's press does.
        service.onPress = [&] { ++taps; };
        // An Alt key code with no modifiers is what makes this a lone key, followed through
        // watched input events instead of a hot key's press and release.
        EXPECT_FALSE(service.configure(RecordingShortcut { c.configured, 0, QStringLiteral("Alt") }));
        EXPECT_TRUE(keys.watching) << c.what;
        for (const auto& event : c.events)
            keys.observe(event);
        EXPECT_EQ(taps, c.taps) << c.what;
    }
}

} // namespace
