/*
 * Decides whether a recorded key and modifier combination may serve as a global shortcut: each
 * accepted case returns early with no value, and whatever is left gets the refusal sentence.
 */
#include "Family/GlobalShortcutRule.h"

#include "Platform/KeyMap.h"

#include <algorithm>
#include <array>

namespace Family {

bool GlobalShortcutRule::isFunctionKey(std::uint32_t keyCode)
{
    // F1 to F20 by their stored key codes.
    constexpr std::array<std::uint32_t, 20> functionKeys { 122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103,
        111, 105, 107, 113, 106, 64, 79, 80, 90 };
    return std::find(functionKeys.begin(), functionKeys.end(), keyCode) != functionKeys.end();
}

std::optional<QString> GlobalShortcutRule::refusal(
    std::uint32_t keyCode, std::uint32_t modifiers, bool functionKeysAlone)
{
    using Platform::KeyMap;
    constexpr std::uint32_t leftAlt = 58;
    constexpr std::uint32_t rightAlt = 61;
    // One of the three is enough, whatever else is held; Shift is not tested, so Shift+F5 passes
    // only through the function-key case below.
    if (modifiers & (KeyMap::kCommand | KeyMap::kOption | KeyMap::kControl))
        return std::nullopt;
    if (modifiers == 0 && (keyCode == leftAlt || keyCode == rightAlt))
        return std::nullopt;
    if (functionKeysAlone && isFunctionKey(keyCode))
        return std::nullopt;
    return QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough.");
}

} // namespace Family
