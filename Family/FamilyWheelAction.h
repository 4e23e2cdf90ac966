#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

// Everything a wheel gesture can end in. The raw values travel between the family programs
// and into settings ("family.preferredAction"), so they never change.
enum class FamilyWheelAction : std::uint8_t {
    voice,
    stop,
    recents,
    clipboard,
    screenshot,
    settings,
    reactions,
    cancel,
};

// Every action in declaration order.
inline constexpr std::array<FamilyWheelAction, 8> allFamilyWheelActions {
    FamilyWheelAction::voice,
    FamilyWheelAction::stop,
    FamilyWheelAction::recents,
    FamilyWheelAction::clipboard,
    FamilyWheelAction::screenshot,
    FamilyWheelAction::settings,
    FamilyWheelAction::reactions,
    FamilyWheelAction::cancel,
};

QString toString(FamilyWheelAction action);
// Nothing for a string that is not exactly one of the raw values.
std::optional<FamilyWheelAction> familyWheelActionFromString(const QString& raw);

// The actions a program can perform at one moment: a bit per action, cheap to copy and compare
// on every pointer move.
class FamilyWheelActionSet {
public:
    constexpr FamilyWheelActionSet() = default;
    constexpr FamilyWheelActionSet(std::initializer_list<FamilyWheelAction> actions)
    {
        for (auto action : actions)
            insert(action);
    }

    constexpr bool contains(FamilyWheelAction action) const { return (m_bits & bit(action)) != 0; }
    constexpr void insert(FamilyWheelAction action) { m_bits |= bit(action); }
    constexpr void remove(FamilyWheelAction action) { m_bits &= ~bit(action); }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr bool operator==(const FamilyWheelActionSet&) const = default;

private:
    static constexpr std::uint16_t bit(FamilyWheelAction action)
    {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(action));
    }
    std::uint16_t m_bits = 0;
};
