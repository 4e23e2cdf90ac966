/*
 * Combines reported item rectangles and cuts each down to what its scrolling region shows. The
 * regions travel in the same map as the items, so a region's frame must be present before its
 * items can be kept.
 */
#include "StashwellApp/ReactionItemFrames.h"

namespace ReactionItemFrames {

void merge(FrameMap& into, const FrameMap& next)
{
    for (auto entry = next.cbegin(); entry != next.cend(); ++entry)
        into.insert(entry.key(), entry.value());
}

FrameMap visibleItemFrames(const FrameMap& reported)
{
    FrameMap visible;
    for (auto entry = reported.cbegin(); entry != reported.cend(); ++entry) {
        const QString& key = entry.key();
        if (key.startsWith(QLatin1String("__")))
            continue;
        const QString viewportKey = key.startsWith(QLatin1String("gif:")) ? QStringLiteral("__gifViewport")
                                                                          : QStringLiteral("__emojiViewport");
        const auto viewport = reported.constFind(viewportKey);
        if (viewport == reported.cend())
            continue;
        // With a region starting at x 0, a tile at x -20 that is 100 wide keeps x 0 and width 80.
        const QRectF part = entry.value().intersected(viewport.value());
        if (part.isNull() || part.width() <= 0 || part.height() <= 0)
            continue;
        visible.insert(key, part);
    }
    return visible;
}

} // namespace ReactionItemFrames
