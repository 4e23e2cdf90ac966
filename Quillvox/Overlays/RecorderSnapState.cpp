/*
 * Holds one highlight flag and signals after storing a changed value.
 */
#include "Quillvox/Overlays/RecorderSnapState.h"

RecorderSnapState::RecorderSnapState(QObject* parent)
    : QObject(parent)
{
}

void RecorderSnapState::setActive(bool value)
{
    if (m_active == value)
        return;
    m_active = value;
    emit activeChanged();
}
