#pragma once

#include "Platform/InputState.h"
#include "Platform/KeySender.h"
#include "Platform/Workspace.h"

#include <memory>

namespace Platform {

class XlibConnection;
class X11ActiveProcessWatch;

// The window manager's view of programs, read from EWMH properties on the root window. The
// frontmost process is kept current from the server's announcements (X11ActiveProcessWatch),
// shared with the copies made for other threads; it is read here only when the watch cannot
// vouch for its answer.
class EwmhWorkspace final : public Workspace {
public:
    EwmhWorkspace();
    ~EwmhWorkspace() override;
    std::optional<qint64> frontmostProcess() override;
    bool isRunning(qint64 pid) override;
    bool activate(qint64 pid) override;
    QString programIdentifier(qint64 pid) override;
    qint64 currentProcess() override;
    std::optional<WindowInfo> topWindowAt(QPointF point) override;
    QList<RunningProgram> runningPrograms() override;
    std::optional<QString> programInfoValue(qint64 pid, const QString& key) override;
    std::unique_ptr<Workspace> forAnotherThread() override;

private:
    // The screen's pixel ratio, fixed for a copy used off the main thread (where Qt's screens
    // may not be read).
    std::optional<qreal> m_ratio;
    std::unique_ptr<XlibConnection> m_x;
    std::shared_ptr<X11ActiveProcessWatch> m_watch;
};

// The paste chord through the XTEST extension.
class XTestKeySender final : public KeySender {
public:
    XTestKeySender();
    ~XTestKeySender() override;
    bool postPaste(PasteChord chord = PasteChord::standard) override;
    bool canPostPaste() override;

private:
    std::unique_ptr<XlibConnection> m_x;
};

// Pointer buttons and held modifiers from XQueryPointer.
class X11InputState final : public InputState {
public:
    X11InputState();
    ~X11InputState() override;
    bool isLeftButtonDown() override;
    bool isModifierHeld() override;
    QPointF pointerLocation() override;

private:
    unsigned queryMask(QPointF* location);
    std::unique_ptr<XlibConnection> m_x;
};

} // namespace Platform
