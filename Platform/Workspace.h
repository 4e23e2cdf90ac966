#pragma once

#include <QString>

#include <optional>

namespace Platform {

// The desktop's programs: which one is in front, bringing one to the front, and whether one
// is still running.
class Workspace {
public:
    virtual ~Workspace() = default;
    // The process of the active window, or nothing when no window is active.
    virtual std::optional<qint64> frontmostProcess() = 0;
    virtual bool isRunning(qint64 pid) = 0;
    // Asks the window manager to activate the program's topmost window. False when the program
    // has no window to activate.
    virtual bool activate(qint64 pid) = 0;
    // The program's identifier (for the family's programs, their bundle identifier; otherwise
    // the name of its executable), or an empty string.
    virtual QString programIdentifier(qint64 pid) = 0;
    virtual qint64 currentProcess() = 0;
};

} // namespace Platform
