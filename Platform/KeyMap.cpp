#include "Platform/KeyMap.h"

#include <array>

namespace Platform {

namespace {

// Mac virtual key code -> X keysym. Letters use the lower-case keysym, which is the one a
// keyboard map lists first.
constexpr std::array kTable {
    // Letters.
    KeyMap::Entry { 0, 0x61 }, KeyMap::Entry { 11, 0x62 }, KeyMap::Entry { 8, 0x63 },
    KeyMap::Entry { 2, 0x64 }, KeyMap::Entry { 14, 0x65 }, KeyMap::Entry { 3, 0x66 },
    KeyMap::Entry { 5, 0x67 }, KeyMap::Entry { 4, 0x68 }, KeyMap::Entry { 34, 0x69 },
    KeyMap::Entry { 38, 0x6a }, KeyMap::Entry { 40, 0x6b }, KeyMap::Entry { 37, 0x6c },
    KeyMap::Entry { 46, 0x6d }, KeyMap::Entry { 45, 0x6e }, KeyMap::Entry { 31, 0x6f },
    KeyMap::Entry { 35, 0x70 }, KeyMap::Entry { 12, 0x71 }, KeyMap::Entry { 15, 0x72 },
    KeyMap::Entry { 1, 0x73 }, KeyMap::Entry { 17, 0x74 }, KeyMap::Entry { 32, 0x75 },
    KeyMap::Entry { 9, 0x76 }, KeyMap::Entry { 13, 0x77 }, KeyMap::Entry { 7, 0x78 },
    KeyMap::Entry { 16, 0x79 }, KeyMap::Entry { 6, 0x7a },
    // Digits.
    KeyMap::Entry { 29, 0x30 }, KeyMap::Entry { 18, 0x31 }, KeyMap::Entry { 19, 0x32 },
    KeyMap::Entry { 20, 0x33 }, KeyMap::Entry { 21, 0x34 }, KeyMap::Entry { 23, 0x35 },
    KeyMap::Entry { 22, 0x36 }, KeyMap::Entry { 26, 0x37 }, KeyMap::Entry { 28, 0x38 },
    KeyMap::Entry { 25, 0x39 },
    // Punctuation (US layout positions).
    KeyMap::Entry { 27, 0x2d }, // minus
    KeyMap::Entry { 24, 0x3d }, // equal
    KeyMap::Entry { 33, 0x5b }, // bracketleft
    KeyMap::Entry { 30, 0x5d }, // bracketright
    KeyMap::Entry { 42, 0x5c }, // backslash
    KeyMap::Entry { 41, 0x3b }, // semicolon
    KeyMap::Entry { 39, 0x27 }, // apostrophe
    KeyMap::Entry { 43, 0x2c }, // comma
    KeyMap::Entry { 47, 0x2e }, // period
    KeyMap::Entry { 44, 0x2f }, // slash
    KeyMap::Entry { 50, 0x60 }, // grave
    KeyMap::Entry { 49, 0x20 }, // space
    // Editing and navigation.
    KeyMap::Entry { 36, 0xff0d }, // Return
    KeyMap::Entry { 48, 0xff09 }, // Tab
    KeyMap::Entry { 51, 0xff08 }, // BackSpace (the Mac "delete" key)
    KeyMap::Entry { 53, 0xff1b }, // Escape
    KeyMap::Entry { 117, 0xffff }, // Delete (forward delete)
    KeyMap::Entry { 114, 0xff63 }, // Insert (where a Mac keyboard has Help)
    KeyMap::Entry { 115, 0xff50 }, // Home
    KeyMap::Entry { 119, 0xff57 }, // End
    KeyMap::Entry { 116, 0xff55 }, // Prior (Page Up)
    KeyMap::Entry { 121, 0xff56 }, // Next (Page Down)
    KeyMap::Entry { 123, 0xff51 }, // Left
    KeyMap::Entry { 126, 0xff52 }, // Up
    KeyMap::Entry { 124, 0xff53 }, // Right
    KeyMap::Entry { 125, 0xff54 }, // Down
    // Function keys.
    KeyMap::Entry { 122, 0xffbe }, KeyMap::Entry { 120, 0xffbf }, KeyMap::Entry { 99, 0xffc0 },
    KeyMap::Entry { 118, 0xffc1 }, KeyMap::Entry { 96, 0xffc2 }, KeyMap::Entry { 97, 0xffc3 },
    KeyMap::Entry { 98, 0xffc4 }, KeyMap::Entry { 100, 0xffc5 }, KeyMap::Entry { 101, 0xffc6 },
    KeyMap::Entry { 109, 0xffc7 }, KeyMap::Entry { 103, 0xffc8 }, KeyMap::Entry { 111, 0xffc9 },
    KeyMap::Entry { 105, 0xffca }, KeyMap::Entry { 107, 0xffcb }, KeyMap::Entry { 113, 0xffcc },
    KeyMap::Entry { 106, 0xffcd }, KeyMap::Entry { 64, 0xffce }, KeyMap::Entry { 79, 0xffcf },
    KeyMap::Entry { 80, 0xffd0 }, KeyMap::Entry { 90, 0xffd1 },
    // Keypad.
    KeyMap::Entry { 82, 0xffb0 }, KeyMap::Entry { 83, 0xffb1 }, KeyMap::Entry { 84, 0xffb2 },
    KeyMap::Entry { 85, 0xffb3 }, KeyMap::Entry { 86, 0xffb4 }, KeyMap::Entry { 87, 0xffb5 },
    KeyMap::Entry { 88, 0xffb6 }, KeyMap::Entry { 89, 0xffb7 }, KeyMap::Entry { 91, 0xffb8 },
    KeyMap::Entry { 92, 0xffb9 }, KeyMap::Entry { 65, 0xffae }, // KP_Decimal
    KeyMap::Entry { 67, 0xffaa }, // KP_Multiply
    KeyMap::Entry { 69, 0xffab }, // KP_Add
    KeyMap::Entry { 75, 0xffaf }, // KP_Divide
    KeyMap::Entry { 78, 0xffad }, // KP_Subtract
    KeyMap::Entry { 81, 0xffbd }, // KP_Equal
    KeyMap::Entry { 76, 0xff8d }, // KP_Enter
    // Media keys.
    KeyMap::Entry { 72, 0x1008ff13 }, // XF86AudioRaiseVolume
    KeyMap::Entry { 73, 0x1008ff11 }, // XF86AudioLowerVolume
    KeyMap::Entry { 74, 0x1008ff12 }, // XF86AudioMute
    // Modifier keys, swapped as the modifiers are: Command is Ctrl, Control is Super.
    KeyMap::Entry { 55, 0xffe3 }, // Control_L
    KeyMap::Entry { 54, 0xffe4 }, // Control_R
    KeyMap::Entry { 59, 0xffeb }, // Super_L
    KeyMap::Entry { 62, 0xffec }, // Super_R
    KeyMap::Entry { 58, 0xffe9 }, // Alt_L
    KeyMap::Entry { 61, 0xffea }, // Alt_R
    KeyMap::Entry { 56, 0xffe1 }, // Shift_L
    KeyMap::Entry { 60, 0xffe2 }, // Shift_R
    KeyMap::Entry { 57, 0xffe5 }, // Caps_Lock
};

// Keysyms that a Linux keyboard sends for a key of the table under another name.
constexpr std::array kAliases {
    KeyMap::Entry { 61, 0xfe03 }, // ISO_Level3_Shift: right Alt on most European layouts
    KeyMap::Entry { 58, 0xffe7 }, // Meta_L: left Alt on some layouts
};

struct Modifier {
    std::uint32_t carbon;
    std::uint32_t linux;
    const char* name;
};

// In the order the Linux desktops print them.
constexpr std::array kModifiers {
    Modifier { KeyMap::kCommand, KeyMap::Ctrl, "Ctrl" },
    Modifier { KeyMap::kOption, KeyMap::Alt, "Alt" },
    Modifier { KeyMap::kControl, KeyMap::Super, "Super" },
    Modifier { KeyMap::kShift, KeyMap::Shift, "Shift" },
};

} // namespace

const KeyMap::Entry* KeyMap::begin()
{
    return kTable.data();
}
const KeyMap::Entry* KeyMap::end()
{
    return kTable.data() + kTable.size();
}

std::optional<std::uint32_t> KeyMap::keysymForKeyCode(std::uint32_t keyCode)
{
    for (const Entry& e : kTable) {
        if (e.keyCode == keyCode)
            return e.keysym;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> KeyMap::keyCodeForKeysym(std::uint32_t keysym)
{
    if (keysym >= 0x41 && keysym <= 0x5a)
        keysym += 0x20; // upper-case letters name the same key
    for (const Entry& e : kTable) {
        if (e.keysym == keysym)
            return e.keyCode;
    }
    for (const Entry& e : kAliases) {
        if (e.keysym == keysym)
            return e.keyCode;
    }
    return std::nullopt;
}

std::uint32_t KeyMap::linuxModifiers(std::uint32_t carbonModifiers)
{
    std::uint32_t out = 0;
    for (const Modifier& m : kModifiers) {
        if (carbonModifiers & m.carbon)
            out |= m.linux;
    }
    return out;
}

std::uint32_t KeyMap::carbonModifiers(std::uint32_t linuxModifiers)
{
    std::uint32_t out = 0;
    for (const Modifier& m : kModifiers) {
        if (linuxModifiers & m.linux)
            out |= m.carbon;
    }
    return out;
}

QStringList KeyMap::modifierNames(std::uint32_t carbonModifiers)
{
    QStringList names;
    for (const Modifier& m : kModifiers) {
        if (carbonModifiers & m.carbon)
            names.append(QString::fromLatin1(m.name));
    }
    return names;
}

QString KeyMap::keyLabel(const QString& displayKey)
{
    struct Rename {
        const char16_t* stored;
        const char* label;
    };
    static constexpr Rename kRenames[] = {
        { u"\u21A9", "Enter" },
        { u"\u21E5", "Tab" },
        { u"\u232B", "Backspace" },
        { u"\u2324", "Keypad Enter" },
        { u"\u2326", "Delete" },
        { u"Left \u2325", "Left Alt" },
        { u"Right \u2325", "Right Alt" },
    };
    for (const Rename& r : kRenames) {
        if (displayKey == QStringView(r.stored))
            return QString::fromLatin1(r.label);
    }
    return displayKey;
}

QStringList KeyMap::keyCaps(std::uint32_t carbonModifiers, const QString& displayKey)
{
    QStringList caps = modifierNames(carbonModifiers);
    caps.append(keyLabel(displayKey));
    return caps;
}

QString KeyMap::label(std::uint32_t carbonModifiers, const QString& displayKey)
{
    return keyCaps(carbonModifiers, displayKey).join(QLatin1Char('+'));
}

} // namespace Platform
