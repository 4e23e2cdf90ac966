#pragma once

#include "Quillvox/Store/ThoughtStore.h"

#include <QPointer>
#include <QUuid>

namespace Quillvox {

// Keeps the thought of a row under the pointer from being archived: while the pointer is over
// the row, the row holds one outbox interaction on its thought in the store. One per row.
class OutboxHoverProtection {
public:
    OutboxHoverProtection(ThoughtStore* store, const QUuid& id);
    // A row that goes away while hovered gives its interaction back.
    ~OutboxHoverProtection();
    OutboxHoverProtection(const OutboxHoverProtection&) = delete;
    OutboxHoverProtection& operator=(const OutboxHoverProtection&) = delete;

    const QUuid& id() const { return m_id; }
    bool hovering() const { return m_hovering; }

    // The pointer entered (true) or left (false) the row.
    void hoverChanged(bool inside);
    // The row left the screen: it was removed, or the panel was hidden.
    void disappeared();

private:
    QPointer<ThoughtStore> m_store;
    QUuid m_id;
    bool m_hovering = false;
};

} // namespace Quillvox
