#include "StashwellApp/ReactionEmojiGrid.h"

#include <QSet>
#include <QUrl>
#include <optional>

void ReactionEmojiGrid::setItems(QList<ReactionEmoji> items, QStringList pinned)
{
    const bool countChanges = items.size() != m_items.size();
    if (pinned != m_pinned || !applyAsEdits(items)) {
        beginResetModel();
        m_items = std::move(items);
        m_pinned = std::move(pinned);
        endResetModel();
    }
    if (countChanges)
        emit countChanged();
}

namespace {

// The glyphs of a list, or nothing when one appears twice (rows are then not identified by it).
std::optional<QSet<QString>> glyphsOf(const QList<ReactionEmoji>& items)
{
    QSet<QString> glyphs;
    glyphs.reserve(items.size());
    for (const ReactionEmoji& emoji : items) {
        if (glyphs.contains(emoji.glyph))
            return std::nullopt;
        glyphs.insert(emoji.glyph);
    }
    return glyphs;
}

} // namespace

bool ReactionEmojiGrid::applyAsEdits(const QList<ReactionEmoji>& items)
{
    const std::optional<QSet<QString>> before = glyphsOf(m_items);
    const std::optional<QSet<QString>> after = glyphsOf(items);
    if (!before || !after)
        return false;
    // The cells both lists share must come in the same order in both.
    qsizetype next = 0;
    for (const ReactionEmoji& emoji : m_items) {
        if (!after->contains(emoji.glyph))
            continue;
        while (next < items.size() && !before->contains(items.at(next).glyph))
            ++next;
        if (next == items.size() || items.at(next).glyph != emoji.glyph)
            return false;
        ++next;
    }
    // Rows that go, in runs from the end so the earlier rows keep their numbers.
    for (qsizetype last = m_items.size() - 1; last >= 0;) {
        if (after->contains(m_items.at(last).glyph)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !after->contains(m_items.at(first - 1).glyph))
            --first;
        beginRemoveRows({}, int(first), int(last));
        m_items.remove(first, last - first + 1);
        endRemoveRows();
        last = first - 1;
    }
    // Rows that come, in runs, where the new list has them.
    for (qsizetype row = 0; row < items.size();) {
        if (before->contains(items.at(row).glyph)) {
            ++row;
            continue;
        }
        qsizetype end = row;
        while (end < items.size() && !before->contains(items.at(end).glyph))
            ++end;
        beginInsertRows({}, int(row), int(end - 1));
        for (qsizetype i = row; i < end; ++i)
            m_items.insert(i, items.at(i));
        endInsertRows();
        row = end;
    }
    // A glyph names one catalogue entry, so the rows that stayed hold what the new list holds.
    m_items = items;
    return true;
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
    case pictureRole:
        return QString(
            QStringLiteral("image://emoji/") + QString::fromLatin1(QUrl::toPercentEncoding(emoji.glyph)));
    default:
        return {};
    }
}

QHash<int, QByteArray> ReactionEmojiGrid::roleNames() const
{
    return { { glyphRole, "glyph" }, { nameRole, "name" }, { pinnedRole, "pinned" },
        { pinIndexRole, "pinIndex" }, { pictureRole, "picture" } };
}
