#pragma once

#include "StashwellCore/ReactionModels.h"

#include <QList>
#include <QStringView>
#include <cstddef>

// The compiled-in emoji: every fully-qualified emoji of Unicode Emoji 15.1, in Unicode's order.
namespace ReactionEmojiCatalog {

// Parsed on first use (thread-safe), then shared by every reader.
const QList<ReactionEmoji>& all();

// Parses catalogue text: one "glyph<TAB>name" per line; lines of any other shape are skipped.
QList<ReactionEmoji> parse(QStringView text);

} // namespace ReactionEmojiCatalog

// The generated catalogue text (ReactionEmojiCatalogText.cpp), UTF-8.
namespace ReactionEmojiCatalogText {
extern const char text[];
extern const std::size_t size;
} // namespace ReactionEmojiCatalogText
