#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace Family {

// What the family's programs take as a global shortcut. A key without Ctrl, Alt or Super would
// be taken from the typing in every program, so it is refused, with the sentence a recorder
// shows; a left or right Alt alone is a shortcut of its own and stays allowed. Key codes and
// modifiers are the stored ones (Platform::KeyMap).
struct GlobalShortcutRule {
    // With `functionKeysAlone`, F1 to F20 are allowed without a modifier too: they type nothing.
    static std::optional<QString> refusal(
        std::uint32_t keyCode, std::uint32_t modifiers, bool functionKeysAlone = false);
    static bool isFunctionKey(std::uint32_t keyCode);
};

} // namespace Family
