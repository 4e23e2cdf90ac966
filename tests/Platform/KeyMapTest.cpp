#include "Platform/KeyMap.h"

#include <gtest/gtest.h>
#include <set>

using Platform::KeyMap;

TEST(KeyMap, EveryKeyCodeAndKeysymAppearsOnceAndRoundTrips)
{
    std::set<std::uint32_t> codes, syms;
    for (const KeyMap::Entry* e = KeyMap::begin(); e != KeyMap::end(); ++e) {
        SCOPED_TRACE(e->keyCode);
        EXPECT_TRUE(codes.insert(e->keyCode).second) << "key code listed twice";
        EXPECT_TRUE(syms.insert(e->keysym).second) << "keysym listed twice";
        EXPECT_EQ(KeyMap::keysymForKeyCode(e->keyCode), e->keysym);
        EXPECT_EQ(KeyMap::keyCodeForKeysym(e->keysym), e->keyCode);
    }
}

TEST(KeyMap, KnownKeysLandOnTheirLinuxKeys)
{
    struct Case {
        std::uint32_t keyCode;
        std::uint32_t keysym;
    };
    const Case cases[] = {
        { 9, 0x76 }, // V
        { 0, 0x61 }, // A
        { 49, 0x20 }, // Space
        { 36, 0xff0d }, // Return
        { 51, 0xff08 }, // the Mac delete key is BackSpace
        { 117, 0xffff }, // forward delete is Delete
        { 96, 0xffc2 }, // F5
        { 90, 0xffd1 }, // F20
        { 123, 0xff51 }, // Left
        { 58, 0xffe9 }, // left Option is Alt_L
        { 61, 0xffea }, // right Option is Alt_R
        { 55, 0xffe3 }, // Command is Control_L
        { 59, 0xffeb }, // Control is Super_L
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(KeyMap::keysymForKeyCode(c.keyCode), c.keysym);
    }
    EXPECT_FALSE(KeyMap::keysymForKeyCode(63).has_value()) << "Fn never reaches the X server";
    EXPECT_EQ(KeyMap::keyCodeForKeysym(0x56), 9u) << "upper-case V is the V key";
    EXPECT_EQ(KeyMap::keyCodeForKeysym(0xfe03), 61u) << "AltGr layouts send ISO_Level3_Shift";
    EXPECT_FALSE(KeyMap::keyCodeForKeysym(0x12345).has_value());
}

TEST(KeyMap, ModifiersSwapCommandForCtrlAndControlForSuper)
{
    EXPECT_EQ(KeyMap::linuxModifiers(KeyMap::kCommand), KeyMap::Ctrl);
    EXPECT_EQ(KeyMap::linuxModifiers(KeyMap::kControl), KeyMap::Super);
    EXPECT_EQ(KeyMap::linuxModifiers(KeyMap::kOption), KeyMap::Alt);
    EXPECT_EQ(KeyMap::linuxModifiers(KeyMap::kShift), KeyMap::Shift);
    // Bits outside the four modifiers (Caps Lock, for one) do not make a modifier.
    EXPECT_EQ(KeyMap::linuxModifiers(0x400), 0u);
    for (std::uint32_t mask = 0; mask <= KeyMap::kCarbonMask; mask += 0x100) {
        const std::uint32_t carbon = mask & KeyMap::kCarbonMask;
        EXPECT_EQ(KeyMap::carbonModifiers(KeyMap::linuxModifiers(carbon)), carbon) << carbon;
    }
}

TEST(KeyMap, LabelsReadTheLinuxWay)
{
    struct Case {
        std::uint32_t modifiers;
        const char* displayKey;
        const char* label;
    };
    const Case cases[] = {
        { KeyMap::kCommand | KeyMap::kShift, "V", "Ctrl+Shift+V" },
        { KeyMap::kControl | KeyMap::kShift, "V", "Super+Shift+V" },
        { KeyMap::kControl | KeyMap::kOption | KeyMap::kShift | KeyMap::kCommand, "K",
            "Ctrl+Alt+Super+Shift+K" },
        { KeyMap::kOption, "Space", "Alt+Space" },
        { 0, "F5", "F5" },
        { 0, "Right \u2325", "Right Alt" },
        { 0, "Left \u2325", "Left Alt" },
        { KeyMap::kCommand, "\u21A9", "Ctrl+Enter" },
        { KeyMap::kCommand, "\u232B", "Ctrl+Backspace" },
        { 0, "\u2190", "\u2190" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KeyMap::label(c.modifiers, QString::fromUtf8(c.displayKey)), QString::fromUtf8(c.label));
    }
}
