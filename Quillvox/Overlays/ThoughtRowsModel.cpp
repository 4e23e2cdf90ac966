#include "Quillvox/Overlays/ThoughtRowsModel.h"

#include "Quillvox/Views/StudyAge.h"

#include <QSet>

namespace Quillvox {

QString thoughtAgeLine(const Thought& thought, const QDateTime& now)
{
    const QString age = studyAge(thought.createdAt, now);
    return thought.archived() ? age + QStringLiteral(" · Archived") : age;
}

ThoughtRowsModel::ThoughtRowsModel(QObject* parent)
    : QAbstractListModel(parent)
    , stateOf([](const QUuid&) { return RowState {}; })
    , now([] { return QDateTime::currentDateTimeUtc(); })
{
}

int ThoughtRowsModel::rowOf(const QUuid& id) const
{
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries[row].id == id)
            return row;
    }
    return -1;
}

void ThoughtRowsModel::setEntries(const QList<Thought>& entries)
{
    // The common changes come one kind at a time: thoughts leave (archived, deleted, filtered
    // out by a longer query) or arrive (a new dictation, a shorter query). Anything else starts
    // the list afresh.
    if (!removeMissing(entries) || !insertNew(entries)) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        rememberLooks();
        return;
    }
    // Same ids in the same order now: only the contents may differ.
    m_entries = entries;
    rememberLooks();
    if (!m_entries.isEmpty())
        emit dataChanged(index(0), index(int(m_entries.size()) - 1));
}

ThoughtRowsModel::Look ThoughtRowsModel::lookOf(const Thought& thought) const
{
    return Look { stateOf(thought.id), thoughtAgeLine(thought, now()) };
}

void ThoughtRowsModel::rememberLooks()
{
    m_looks.clear();
    m_looks.reserve(m_entries.size());
    for (const Thought& thought : m_entries)
        m_looks.append(lookOf(thought));
}

bool ThoughtRowsModel::removeMissing(const QList<Thought>& entries)
{
    QSet<QUuid> kept;
    kept.reserve(entries.size());
    for (const Thought& thought : entries)
        kept.insert(thought.id);
    // From the end, a run of leaving rows at a time: a search keystroke may take hundreds away.
    int row = int(m_entries.size()) - 1;
    while (row >= 0) {
        if (kept.contains(m_entries[row].id)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !kept.contains(m_entries[first - 1].id))
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        m_entries.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    // What is left must be the new list's order, or the rows cannot be kept.
    int next = 0;
    for (const Thought& thought : entries) {
        if (next < m_entries.size() && m_entries[next].id == thought.id)
            ++next;
    }
    return next == m_entries.size();
}

bool ThoughtRowsModel::insertNew(const QList<Thought>& entries)
{
    int row = 0;
    while (row < entries.size()) {
        if (row < m_entries.size() && m_entries[row].id == entries[row].id) {
            ++row;
            continue;
        }
        // The run of new thoughts up to the next row that stays.
        const QUuid staying = row < m_entries.size() ? m_entries[row].id : QUuid();
        int last = row;
        while (last + 1 < entries.size() && (staying.isNull() || entries[last + 1].id != staying))
            ++last;
        beginInsertRows(QModelIndex(), row, last);
        for (int i = row; i <= last; ++i)
            m_entries.insert(i, entries[i]);
        endInsertRows();
        row = last + 1;
    }
    return m_entries.size() == entries.size();
}

void ThoughtRowsModel::refreshStates()
{
    // A run of changed rows at a time: a new selection or a fade touches one or two.
    const QList<int> roles { SelectedRole, DisabledRole, FadingRole, AgeRole };
    if (m_looks.size() != m_entries.size()) {
        // Asked while the rows themselves change (a row's removal reports back): all of them.
        rememberLooks();
        if (!m_entries.isEmpty())
            emit dataChanged(index(0), index(int(m_entries.size()) - 1), roles);
        return;
    }
    int first = -1;
    for (int row = 0; row <= m_entries.size(); ++row) {
        bool changed = false;
        if (row < m_entries.size()) {
            Look look = lookOf(m_entries[row]);
            changed = look != m_looks[row];
            m_looks[row] = std::move(look);
        }
        if (changed && first < 0)
            first = row;
        if (!changed && first >= 0) {
            emit dataChanged(index(first), index(row - 1), roles);
            first = -1;
        }
    }
}

int ThoughtRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ThoughtRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Thought& thought = m_entries[index.row()];
    switch (role) {
    case IdRole:
        return thought.id.toString(QUuid::WithoutBraces);
    case AgeRole:
        return thoughtAgeLine(thought, now());
    case TranscriptRole:
        return thought.transcript;
    case SelectedRole:
        return stateOf(thought.id).selected;
    case DisabledRole:
        return stateOf(thought.id).disabled;
    case FadingRole:
        return stateOf(thought.id).fading;
    default:
        return {};
    }
}

QHash<int, QByteArray> ThoughtRowsModel::roleNames() const
{
    return {
        { IdRole, "thoughtID" },
        { AgeRole, "age" },
        { TranscriptRole, "transcript" },
        { SelectedRole, "selected" },
        { DisabledRole, "disabled" },
        { FadingRole, "fading" },
    };
}

} // namespace Quillvox
