#pragma once

#include "Platform/ActivationMonitor.h"

#include <cstdint>
#include <memory>

class QSocketNotifier;

namespace Platform {

class X11Connection;

// The window manager's _NET_ACTIVE_WINDOW on the root window, watched on a connection of its
// own; every change of it is told once. Without a display nothing is ever told.
class X11ActivationMonitor final : public ActivationMonitor {
    Q_OBJECT
public:
    explicit X11ActivationMonitor(QObject* parent = nullptr);
    ~X11ActivationMonitor() override;

    bool isWatching() const;

private:
    void readEvents();

    std::unique_ptr<X11Connection> m_x;
    std::uint32_t m_activeWindowAtom = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace Platform
