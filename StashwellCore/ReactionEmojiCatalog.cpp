#include "StashwellCore/ReactionEmojiCatalog.h"

namespace ReactionEmojiCatalog {

QList<ReactionEmoji> parse(QStringView text)
{
    QList<ReactionEmoji> result;
    for (QStringView line : text.split(u'\n', Qt::SkipEmptyParts)) {
        // The first non-empty tab-separated piece is the glyph; the rest of the line after the
        // tab that ends it, tabs and all, is the name.
        qsizetype start = 0;
        while (start < line.size() && line.at(start) == u'\t')
            ++start;
        const qsizetype tab = line.indexOf(u'\t', start);
        if (start >= line.size() || tab < 0)
            continue;
        const QStringView glyph = line.sliced(start, tab - start);
        const QStringView name = line.sliced(tab + 1);
        if (name.isEmpty())
            continue;
        result.append(ReactionEmoji(glyph.toString(), name.toString()));
    }
    return result;
}

const QList<ReactionEmoji>& all()
{
    static const QList<ReactionEmoji> catalogue = parse(QString::fromUtf8(
        ReactionEmojiCatalogText::text, static_cast<qsizetype>(ReactionEmojiCatalogText::size)));
    return catalogue;
}

} // namespace ReactionEmojiCatalog
