/*
 * Converts a section to its text and back; both directions must spell the strings identically,
 * because the match is exact and case-sensitive, and any other text gives no section.
 */
#include "StashwellApp/ReactionGIFSection.h"

QString toString(ReactionGIFSection section)
{
    switch (section) {
    case ReactionGIFSection::recent:
        return QStringLiteral("Recent GIFs");
    case ReactionGIFSection::suggested:
        return QStringLiteral("Suggested GIFs");
    }
    return {};
}

std::optional<ReactionGIFSection> reactionGIFSectionFromString(const QString& text)
{
    if (text == QStringLiteral("Recent GIFs"))
        return ReactionGIFSection::recent;
    if (text == QStringLiteral("Suggested GIFs"))
        return ReactionGIFSection::suggested;
    return std::nullopt;
}
