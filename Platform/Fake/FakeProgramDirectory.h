#pragma once

#include "Platform/ProgramDirectory.h"

#include <QHash>
#include <QStringList>

namespace Platform {

// Installed programs and file icons as a test sets them. Every file gets the same icon unless
// the test clears it; the paths asked for are recorded.
class FakeProgramDirectory final : public ProgramDirectory {
public:
    FakeProgramDirectory();

    std::optional<QString> programName(const QString& identifier) override;
    QImage fileIcon(const QString& path, bool isDirectory, int size) override;

    void installProgram(const QString& identifier, const QString& name)
    {
        m_programs.insert(identifier, name);
    }
    void setFileIcon(const QImage& icon) { m_icon = icon; }
    const QStringList& iconPaths() const { return m_iconPaths; }
    int nameLookups() const { return m_nameLookups; }

private:
    QHash<QString, QString> m_programs;
    QImage m_icon;
    QStringList m_iconPaths;
    int m_nameLookups = 0;
};

} // namespace Platform
