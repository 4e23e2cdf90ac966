#pragma once

#include "StashwellApp/ClipPresentation.h"

#include <QAbstractListModel>
#include <QList>
#include <QPointer>

class ClipAppModel;

// The chooser's rows as a list the views read, following the model's `items`. When only the
// rows' contents change (a thumbnail arrived) the rows stay and tell what changed, so the list
// keeps its delegates and scroll position; a different set of rows replaces them all.
class ClipRowsModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        TextRole,
        SourceRole,
        DetailRole,
        ThumbnailRole,
        HasThumbnailRole,
        IsSavedRole,
        IsAvailableRole,
    };

    explicit ClipRowsModel(ClipAppModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_rows.size()); }
    // The row of `id`, or -1.
    Q_INVOKABLE int indexOf(const QString& id) const;

signals:
    void countChanged();

private:
    void follow();

    QPointer<ClipAppModel> m_model;
    QList<ClipPresentation> m_rows;
};
