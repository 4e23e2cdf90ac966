#pragma once

#include <QQuickImageProvider>

namespace StashwellUI {

// The emoji grid's glyphs as pictures, "image://emoji/<glyph>" at the size asked for. The colour
// emoji font keeps each glyph as a compressed bitmap that is unpacked at every drawing of the
// text; drawn once into a picture, which Qt Quick keeps in its picture cache, a glyph costs no
// more to redraw than any small image, so scrolling and searching the grid stay smooth.
class ReactionEmojiImages final : public QQuickImageProvider {
public:
    static constexpr const char* kName = "emoji";

    ReactionEmojiImages();
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

} // namespace StashwellUI
