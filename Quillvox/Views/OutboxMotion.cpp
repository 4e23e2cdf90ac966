/*
 * Holds the outbox's fading ids and shaded flag and signals when they are set. The flag is read
 * from the settings once, at construction. setShaded() does not write it back.
 */
#include "Quillvox/Views/OutboxMotion.h"

#include "Platform/TypedSettings.h"

namespace Quillvox {

OutboxMotion::OutboxMotion(const Platform::TypedSettings* defaults, QObject* parent)
    : QObject(parent)
    , m_isShaded(defaults ? defaults->boolValue(QStringLiteral("thoughts.shaded")).value_or(false) : false)
{
}

void OutboxMotion::setFadingIDs(const QSet<QUuid>& ids)
{
    m_fadingIDs = ids;
    emit fadingIDsChanged();
}

void OutboxMotion::setShaded(bool shaded)
{
    if (m_isShaded == shaded)
        return;
    m_isShaded = shaded;
    emit isShadedChanged();
}

} // namespace Quillvox
