/*
 * Turns hover changes into paired begin and end calls on the store. m_hovering records whether an
 * interaction is held, so repeated events are ignored. disappeared(), which the destructor also
 * runs, therefore gives it back at most once.
 */
#include "Quillvox/Views/OutboxHoverProtection.h"

namespace Quillvox {

OutboxHoverProtection::OutboxHoverProtection(ThoughtStore* store, const QUuid& id)
    : m_store(store)
    , m_id(id)
{
}

OutboxHoverProtection::~OutboxHoverProtection()
{
    disappeared();
}

void OutboxHoverProtection::hoverChanged(bool inside)
{
    if (inside == m_hovering)
        return;
    m_hovering = inside;
    if (!m_store)
        return;
    if (inside)
        m_store->beginOutboxInteraction(m_id);
    else
        m_store->endOutboxInteraction(m_id);
}

void OutboxHoverProtection::disappeared()
{
    if (!m_hovering)
        return;
    if (m_store)
        m_store->endOutboxInteraction(m_id);
    m_hovering = false;
}

} // namespace Quillvox
