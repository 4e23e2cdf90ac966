/*
 * Converts wheel actions to their raw strings and back, with the switch as the single table of
 * spellings for both directions.
 */
#include "Family/FamilyWheelAction.h"

QString toString(FamilyWheelAction action)
{
    switch (action) {
    case FamilyWheelAction::voice:
        return QStringLiteral("voice");
    case FamilyWheelAction::stop:
        return QStringLiteral("stop");
    case FamilyWheelAction::recents:
        return QStringLiteral("recents");
    case FamilyWheelAction::clipboard:
        return QStringLiteral("clipboard");
    case FamilyWheelAction::screenshot:
        return QStringLiteral("screenshot");
    case FamilyWheelAction::settings:
        return QStringLiteral("settings");
    case FamilyWheelAction::reactions:
        return QStringLiteral("reactions");
    case FamilyWheelAction::cancel:
        return QStringLiteral("cancel");
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return QStringLiteral("cancel");
}

std::optional<FamilyWheelAction> familyWheelActionFromString(const QString& raw)
{
    // Matching is exact and case-sensitive, so "Voice" finds nothing.
    for (auto action : allFamilyWheelActions) {
        if (toString(action) == raw)
            return action;
    }
    return std::nullopt;
}
