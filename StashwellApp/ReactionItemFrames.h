#pragma once

#include <QHash>
#include <QRectF>
#include <QString>

// The on-screen rectangles of the reactions picker's items, keyed "gif:<id>" or "emoji:<glyph>".
// Keys beginning "__" name the two scrolling regions ("__gifViewport", "__emojiViewport").
namespace ReactionItemFrames {

using FrameMap = QHash<QString, QRectF>;

// Merges reported frames in layout order: for a key reported twice, the later report wins.
void merge(FrameMap& into, const FrameMap& next);

// Only the visible part of each item: GIF tiles clipped by the GIF region, emoji buttons by the
// emoji region; items outside (or merely touching) their region, items whose region was not
// reported, and the regions themselves are left out.
FrameMap visibleItemFrames(const FrameMap& reported);

} // namespace ReactionItemFrames
