#include "Family/GlobalShortcutRule.h"

#include "Platform/KeyMap.h"

namespace Family {

std::optional<QString> GlobalShortcutRule::refusal(std::uint32_t keyCode, std::uint32_t modifiers)
{
    using Platform::KeyMap;
    constexpr std::uint32_t leftAlt = 58;
    constexpr std::uint32_t rightAlt = 61;
    if (modifiers & (KeyMap::kCommand | KeyMap::kOption | KeyMap::kControl))
        return std::nullopt;
    if (modifiers == 0 && (keyCode == leftAlt || keyCode == rightAlt))
        return std::nullopt;
    return QStringLiteral("Add Ctrl, Alt or Super. Shift alone is not enough.");
}

} // namespace Family
