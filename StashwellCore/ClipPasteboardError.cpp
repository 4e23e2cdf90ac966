#include "StashwellCore/ClipPasteboardError.h"

QString message(ClipPasteboardError error)
{
    switch (error) {
    case ClipPasteboardError::changedDuringRead:
        return QStringLiteral("The clipboard changed before this copy could be saved.");
    case ClipPasteboardError::unavailableRepresentation:
        return QStringLiteral("The source app could not provide this copied item.");
    case ClipPasteboardError::oversized:
        return QStringLiteral("This copied item exceeds the capture size limit.");
    case ClipPasteboardError::invalidItems:
        return QStringLiteral("This copied item cannot be saved.");
    case ClipPasteboardError::accessDenied:
        return QStringLiteral("Clipboard access is disabled for Stashwell in Settings.");
    case ClipPasteboardError::accessNeedsApproval:
        return QStringLiteral("Allow clipboard access for Stashwell in Settings to record history.");
    }
    return {};
}
