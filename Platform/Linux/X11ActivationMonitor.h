#pragma once

#include "Platform/ActivationMonitor.h"

#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace Platform {

class X11Connection;
class X11ActiveProcessWatch;

// The window manager's _NET_ACTIVE_WINDOW on the root window, watched on a connection of its
// own; every change of it is told once. Without a display nothing is ever told. A listener who
// asks the workspace on being told is answered with the new frontmost process: the workspace's
// watch hears of every change told here.
class X11ActivationMonitor final : public ActivationMonitor {
    Q_OBJECT
public:
    explicit X11ActivationMonitor(QObject* parent = nullptr);
    ~X11ActivationMonitor() override;

    bool isWatching() const;

private:
    void readEvents();

    std::unique_ptr<X11Connection> m_x;
    std::shared_ptr<X11ActiveProcessWatch> m_watch;
    std::uint32_t m_activeWindowAtom = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace Platform
