/*
 * Keeps the number of active thoughts in the store and announces it only when it differs; a click
 * goes out through a replaceable callback.
 */
#include "Quillvox/Overlays/FlowRecallModel.h"

#include "Quillvox/Store/ThoughtStore.h"

namespace Quillvox {

FlowRecallModel::FlowRecallModel(ThoughtStore& store, QObject* parent)
    : QObject(parent)
    , m_store(&store)
{
    connect(&store, &ThoughtStore::thoughtsChanged, this, &FlowRecallModel::refresh);
    // The signal reports only later changes.
    refresh();
}

void FlowRecallModel::toggle()
{
    // A copy: the toggle may replace the callback.
    auto toggle = onToggle;
    toggle();
}

void FlowRecallModel::refresh()
{
    // A destroyed store counts as empty.
    const int count = m_store ? int(m_store->activeThoughts().size()) : 0;
    if (count == m_count)
        return;
    m_count = count;
    emit countChanged();
}

} // namespace Quillvox
