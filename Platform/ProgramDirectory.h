#pragma once

#include <QImage>
#include <QString>
#include <optional>

namespace Platform {

// What the desktop knows about installed programs and files, for showing them to the user:
// a program's display name from its installed description, and the icon the desktop draws
// for a file. Both answer from names alone and never open the file they describe. Safe to call
// from the main thread only (icons come from the GUI's icon theme).
class ProgramDirectory {
public:
    virtual ~ProgramDirectory() = default;
    // The display name of the program installed under `identifier` ("<identifier>.desktop"), or
    // nothing when no such program is installed or its entry names nothing.
    virtual std::optional<QString> programName(const QString& identifier) = 0;
    // The desktop's icon for the file at `path` (which may no longer exist), at most `size`
    // pixels square; a null image when the desktop has none.
    virtual QImage fileIcon(const QString& path, bool isDirectory, int size) = 0;
};

} // namespace Platform
