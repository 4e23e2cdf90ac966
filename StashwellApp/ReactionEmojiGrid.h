#pragma once

#include "StashwellCore/ReactionModels.h"

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The emoji grid's cells: the emoji listed for the current search text or tab, each with its pin
// state. A list model rather than a list of maps, so that a keystroke in the search costs one
// pass over the catalogue and the grid builds only the cells it shows.
class ReactionEmojiGrid : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // `picture`: the glyph's picture in the panel's "emoji" image provider.
    enum Role { glyphRole = Qt::UserRole + 1, nameRole, pinnedRole, pinIndexRole, pictureRole };

    using QAbstractListModel::QAbstractListModel;

    // A new list that keeps the order of the cells both lists share (a search typed further or
    // taken back) arrives as removed and inserted rows, so the grid keeps the cells that stay;
    // anything else (another order, other pins) resets the model.
    void setItems(QList<ReactionEmoji> items, QStringList pinned);
    const QList<ReactionEmoji>& items() const { return m_items; }
    int count() const { return int(m_items.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    bool applyAsEdits(const QList<ReactionEmoji>& items);

    QList<ReactionEmoji> m_items;
    QStringList m_pinned;
};
