#include "StashwellApp/ReactionEmojiGrid.h"

void ReactionEmojiGrid::setItems(QList<ReactionEmoji> items, QStringList pinned)
{
    const bool countChanges = items.size() != m_items.size();
    beginResetModel();
    m_items = std::move(items);
    m_pinned = std::move(pinned);
    endResetModel();
    if (countChanges)
        emit countChanged();
}

int ReactionEmojiGrid::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant ReactionEmojiGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_items.size())
        return {};
    const ReactionEmoji& emoji = m_items.at(index.row());
    switch (role) {
    case glyphRole:
        return emoji.glyph;
    case nameRole:
        return emoji.name;
    case pinnedRole:
        return m_pinned.contains(emoji.glyph);
    case pinIndexRole:
        return int(m_pinned.indexOf(emoji.glyph));
    default:
        return {};
    }
}

QHash<int, QByteArray> ReactionEmojiGrid::roleNames() const
{
    return { { glyphRole, "glyph" }, { nameRole, "name" }, { pinnedRole, "pinned" },
        { pinIndexRole, "pinIndex" } };
}
