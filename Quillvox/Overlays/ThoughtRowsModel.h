#pragma once

#include "Quillvox/Models/Thought.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <QList>
#include <functional>

namespace Quillvox {

// The rows of the Thoughts panel's list, one per listed thought and keyed by its id, so that a
// changed list keeps the rows (and their hover and focus) of the thoughts that remain: removed and
// added thoughts arrive as removals and insertions, not as a new list. What a row shows beyond the
// thought (selected, disabled, fading) is asked of the panel when the row is drawn.
class ThoughtRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        AgeRole,
        TranscriptRole,
        SelectedRole,
        DisabledRole,
        FadingRole,
    };

    struct RowState {
        bool selected = false;
        bool disabled = false;
        bool fading = false;
        bool operator==(const RowState&) const = default;
    };

    explicit ThoughtRowsModel(QObject* parent = nullptr);

    // Answers the row flags of a thought; the default marks nothing.
    std::function<RowState(const QUuid&)> stateOf;
    // The time ages are measured from; the system clock by default.
    std::function<QDateTime()> now;

    // Takes the panel's current entries.
    void setEntries(const QList<Thought>& entries);
    // The flags and ages of every row may have changed: announces the rows that did change, so
    // that a check that changes nothing draws nothing.
    void refreshStates();

    const QList<Thought>& entries() const { return m_entries; }
    int rowOf(const QUuid& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    bool removeMissing(const QList<Thought>& entries);
    bool insertNew(const QList<Thought>& entries);
    // What a row shows beyond its thought, as last announced.
    struct Look {
        RowState state;
        QString age;
        bool operator==(const Look&) const = default;
    };
    Look lookOf(const Thought& thought) const;
    void rememberLooks();

    QList<Thought> m_entries;
    QList<Look> m_looks;
};

// The age line of a row or of the reader: the relative age, marked when archived.
QString thoughtAgeLine(const Thought& thought, const QDateTime& now);

} // namespace Quillvox
