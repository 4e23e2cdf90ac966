/*
 * Updates the badge so that a late outcome for one GIF cannot replace another's progress.
 */
#include "StashwellCore/ReactionDeliveryState.h"

bool ReactionDeliveryState::isInProgress(const QString& status)
{
    // Matches the exact text, single ellipsis character included; "Pasting..." with three dots
    // counts as an outcome.
    return status == QStringLiteral("Downloading\u2026") || status == QStringLiteral("Pasting\u2026");
}

bool ReactionDeliveryState::show(const QString& gifID, const QString& newStatus)
{
    if (isInProgress(newStatus)) {
        id = gifID;
        status = newStatus;
        return true;
    }
    if (id && *id == gifID) {
        status = newStatus;
        return true;
    }
    return false;
}
