#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <memory>
#include <optional>

namespace Platform {

// A top-level window as the window manager stacks it.
struct WindowInfo {
    quint64 id = 0;
    qint64 pid = 0;       // 0 when the window does not say
    bool isPanel = false; // a panel or dock strip of the desktop
    QRectF frame; // the window's own area (without decorations), global top-left logical
};

struct RunningProgram {
    qint64 pid = 0;
    QString identifier;
};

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

    // The topmost window under a point (global top-left logical coordinates), if any, as the
    // window system stacks them: a window that takes no input there does not count, and a popup
    // or overlay that bypasses the window manager counts like any other. A press on a window's
    // decorations is on that window.
    virtual std::optional<WindowInfo> topWindowAt(QPointF point) = 0;
    // Every running program of this user that can be identified, in process order.
    virtual QList<RunningProgram> runningPrograms() = 0;
    // A value from the program's installed description (its desktop entry), for example
    // "X-Tovren-Family-Protocol"; nothing when the program or the entry cannot be read.
    virtual std::optional<QString> programInfoValue(qint64 pid, const QString& key) = 0;

    // A workspace that answers as this one does, for use on one other thread (the mouse
    // monitor's, which decides presses while the main thread is busy): it has connections of its
    // own and never waits on the main thread. Made on the main thread.
    virtual std::unique_ptr<Workspace> forAnotherThread() = 0;
};

} // namespace Platform
