/*
 * Answers program names from a table the test fills, counting misses too, and returns one shared
 * icon, 16 by 16 until replaced, whatever size is asked.
 */
#include "Platform/Fake/FakeProgramDirectory.h"

namespace Platform {

FakeProgramDirectory::FakeProgramDirectory()
    : m_icon(16, 16, QImage::Format_ARGB32)
{
    m_icon.fill(Qt::darkCyan);
}

std::optional<QString> FakeProgramDirectory::programName(const QString& identifier)
{
    ++m_nameLookups;
    const auto found = m_programs.constFind(identifier);
    if (found == m_programs.constEnd())
        return std::nullopt;
    return *found;
}

QImage FakeProgramDirectory::fileIcon(const QString& path, bool, int)
{
    m_iconPaths.append(path);
    return m_icon;
}

} // namespace Platform
