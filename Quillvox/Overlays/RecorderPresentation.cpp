/*
 * Stores the shared flags and announces real changes only. Each setter here writes the field
 * before it emits, so a slot reads the new value, and one that sets the same value again stops at
 * the comparison.
 */
#include "Quillvox/Overlays/RecorderPresentation.h"

RecorderPresentation::RecorderPresentation(QObject* parent)
    : QObject(parent)
{
}

void RecorderPresentation::setExpanded(bool value)
{
    if (m_expanded == value)
        return;
    m_expanded = value;
    emit expandedChanged();
}

void RecorderPresentation::setOpensUp(bool value)
{
    if (m_opensUp == value)
        return;
    m_opensUp = value;
    emit opensUpChanged();
}

void RecorderPresentation::setLibraryExpanded(bool value)
{
    if (m_libraryExpanded == value)
        return;
    m_libraryExpanded = value;
    emit libraryExpandedChanged();
}

void RecorderPresentation::setThoughtsVisible(bool value)
{
    if (m_thoughtsVisible == value)
        return;
    m_thoughtsVisible = value;
    emit thoughtsVisibleChanged();
}
