#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace Platform {

// Stored shortcut records keep the Mac virtual key codes and Carbon modifier masks that the
// family's records have always used, so records written by any member stay valid. This one
// table translates them for a Linux desktop:
//
//   Command <-> Ctrl,  Control <-> Super,  Option <-> Alt,  Shift <-> Shift
//
// so that "Command-V" is Ctrl+V. Keys are X keysyms (plain numbers here: the table needs no X
// header; only the hot-key implementation turns them into X key codes).
class KeyMap {
public:
    // Carbon modifier bits, as stored.
    static constexpr std::uint32_t kCommand = 0x100;
    static constexpr std::uint32_t kShift = 0x200;
    static constexpr std::uint32_t kOption = 0x800;
    static constexpr std::uint32_t kControl = 0x1000;
    static constexpr std::uint32_t kCarbonMask = kCommand | kShift | kOption | kControl;

    // The Linux modifiers a shortcut needs, as our own bits.
    enum LinuxModifier : std::uint32_t {
        Ctrl = 1u << 0,
        Alt = 1u << 1,
        Super = 1u << 2,
        Shift = 1u << 3,
    };

    // The keysym of a Mac virtual key code, or nothing for a key that has none on Linux
    // (Fn, for one: the keyboard handles it before the X server sees anything).
    static std::optional<std::uint32_t> keysymForKeyCode(std::uint32_t keyCode);
    // The Mac virtual key code of a keysym; letters match in either case.
    static std::optional<std::uint32_t> keyCodeForKeysym(std::uint32_t keysym);

    static std::uint32_t linuxModifiers(std::uint32_t carbonModifiers);
    static std::uint32_t carbonModifiers(std::uint32_t linuxModifiers);

    // "Ctrl", "Alt", "Super", "Shift" for each bit set, in the order Linux desktops show them.
    static QStringList modifierNames(std::uint32_t carbonModifiers);
    // The key alone, named the Linux way: the stored names that only a Mac keyboard prints
    // ("↩", "⌫", "Left ⌥", ...) become the names on a PC keyboard; others stay as stored.
    static QString keyLabel(const QString& displayKey);
    // The key caps of a shortcut, one per key: the modifiers in modifierNames' order, then the
    // key's label. Everything that shows a shortcut (key caps, menus, messages) reads from here.
    static QStringList keyCaps(std::uint32_t carbonModifiers, const QString& displayKey);
    // The whole shortcut, e.g. "Ctrl+Shift+V" or "Right Alt": the key caps joined with "+".
    static QString label(std::uint32_t carbonModifiers, const QString& displayKey);

    // One row of the table, for code that needs to walk it (tests, the recorder).
    struct Entry {
        std::uint32_t keyCode;
        std::uint32_t keysym;
    };
    static const Entry* begin();
    static const Entry* end();
};

} // namespace Platform
