#pragma once

#include "StashwellCore/ReactionModels.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the emoji grid sorts and lists emoji: seven coarse groups, the ten tabs, and the list
// shown for a search text or a tab.
namespace ReactionEmojiPresentation {

// "Recents", "Pinned", "All", then the seven group names.
const QStringList& categories();

// "Faces", "People", "Nature", "Food", "Travel", "Objects" or "Symbols".
QString group(const ReactionEmoji& emoji);

// The emoji to show, in display order. A non-empty search covers the whole catalogue whatever
// the tab; otherwise the tab picks the recent list, the pinned list, the catalogue or a group.
QList<ReactionEmoji> items(const QList<ReactionEmoji>& catalog, const QList<ReactionEmoji>& pinned,
    const QList<ReactionEmoji>& recent, const QString& query, const QString& category);

} // namespace ReactionEmojiPresentation
