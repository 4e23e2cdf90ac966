// Which keys the family's programs take as a global shortcut.
#include "Family/GlobalShortcutRule.h"

#include "Platform/KeyMap.h"

#include <gtest/gtest.h>

namespace {

// The names cross over: Ctrl is the key map's `kCommand` and Super is its `kControl`. Matching
// them by name would swap the two.
constexpr std::uint32_t kCtrl = Platform::KeyMap::kCommand;
constexpr std::uint32_t kAlt = Platform::KeyMap::kOption;
constexpr std::uint32_t kSuper = Platform::KeyMap::kControl;
constexpr std::uint32_t kShift = Platform::KeyMap::kShift;

TEST(GlobalShortcutRule, AGlobalShortcutNeedsCtrlAltOrSuperOrIsALoneAlt)
{
    struct Case {
        const char* name;
        std::uint32_t keyCode;
        std::uint32_t modifiers;
        bool refused;
    };
    // Key code 0 is a letter here, not a missing key. A lone Alt is recognised by its key code, 58
    // or 61, with no modifier set; Fn alone, 63, also has none and is refused.
    const Case cases[] = {
        { "a letter", 0, 0, true },
        { "a digit", 18, 0, true },
        { "Space", 49, 0, true },
        { "Shift with a letter", 0, kShift, true },
        { "a function key", 96, 0, true },
        { "Fn alone", 63, 0, true },
        { "Ctrl with a letter", 0, kCtrl, false },
        { "Alt with Space", 49, kAlt, false },
        { "Super and Shift with a digit", 21, kSuper | kShift, false },
        { "left Alt alone", 58, 0, false },
        { "right Alt alone", 61, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto refusal = Family::GlobalShortcutRule::refusal(c.keyCode, c.modifiers);
        EXPECT_EQ(refusal.has_value(), c.refused);
        // The expectation above does not end the test when it fails, so this guard keeps an empty
        // result from being read.
        if (refusal) {
            EXPECT_EQ(*refusal, QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough."));
        }
    }
}

} // namespace
