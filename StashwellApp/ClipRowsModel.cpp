/*
 * Serves the clip rows to views from its own copy of the model's list. Each itemsChanged signal
 * leads to follow(), which compares the new list with the copy and announces either a reset or the
 * single rows that differ. The other methods read only the copy, so views never see a change
 * before it is announced.
 */
#include "StashwellApp/ClipRowsModel.h"

#include "StashwellApp/ClipAppModel.h"

namespace {

// Leaves out the id, which follow() has already matched. Thumbnails are compared by cache key, not
// by pixels: copies of one image count as equal, while the same picture decoded again counts as
// changed.
bool sameContent(const ClipPresentation& a, const ClipPresentation& b)
{
    const bool sameThumbnail = a.thumbnail.has_value() == b.thumbnail.has_value()
        && (!a.thumbnail || a.thumbnail->cacheKey() == b.thumbnail->cacheKey());
    return a.kind == b.kind && a.title == b.title && a.text == b.text && a.source == b.source
        && a.detail == b.detail && sameThumbnail && a.isSaved == b.isSaved && a.isAvailable == b.isAvailable;
}

} // namespace

ClipRowsModel::ClipRowsModel(ClipAppModel& model, QObject* parent)
    : QAbstractListModel(parent)
    , m_model(&model)
    , m_rows(model.items())
{
    connect(&model, &ClipAppModel::itemsChanged, this, &ClipRowsModel::follow);
}

void ClipRowsModel::follow()
{
    if (!m_model)
        return;
    const QList<ClipPresentation>& rows = m_model->items();
    // Order matters too: ids A, B turned into B, A lead to a reset. Comparing the sizes first
    // keeps the index inside both lists.
    bool sameRows = rows.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < rows.size(); ++i)
        sameRows = rows[i].id == m_rows[i].id;
    if (!sameRows) {
        // Taken before the assignment, after which both sizes would be equal.
        const bool countChanges = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = rows;
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (sameContent(rows[i], m_rows[i]))
            continue;
        // Stored before the signal, because a view may call data() while handling it.
        m_rows[i] = rows[i];
        emit dataChanged(index(int(i)), index(int(i)));
    }
}

int ClipRowsModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ClipRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const ClipPresentation& row = m_rows.at(index.row());
    switch (role) {
    case IdRole:
        return row.id;
    case KindRole:
        return toString(row.kind);
    case TitleRole:
        return row.title;
    case TextRole:
        return row.text;
    case SourceRole:
        return row.source;
    case DetailRole:
        return row.detail;
    case ThumbnailRole:
        return row.thumbnail ? QVariant(*row.thumbnail) : QVariant();
    case HasThumbnailRole:
        // A thumbnail can be present and still be a null image, which counts as none here.
        return row.thumbnail.has_value() && !row.thumbnail->isNull();
    case IsSavedRole:
        return row.isSaved;
    case IsAvailableRole:
        return row.isAvailable;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClipRowsModel::roleNames() const
{
    return {
        { IdRole, "rowId" },
        { KindRole, "kind" },
        { TitleRole, "title" },
        { TextRole, "text" },
        { SourceRole, "source" },
        { DetailRole, "detail" },
        { ThumbnailRole, "thumbnail" },
        { HasThumbnailRole, "hasThumbnail" },
        { IsSavedRole, "isSaved" },
        { IsAvailableRole, "isAvailable" },
    };
}

int ClipRowsModel::indexOf(const QString& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].id == id)
            return int(i);
    }
    return -1;
}
