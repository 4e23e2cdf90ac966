#pragma once

#include <QPointF>
#include <functional>
#include <optional>

namespace Platform {

// Follows the pointer over the whole desktop, whichever program's window is under it, from the
// input devices' own motion rather than by looking at it again and again. Watching costs the
// program a wakeup at every move, so it is on only while someone needs it, and nothing at all
// while it is off.
class PointerMotion {
public:
    virtual ~PointerMotion() = default;

    // Main thread. While on, the handler runs on the main thread with the pointer's location
    // (global top-left logical coordinates) soon after the pointer moved, and once soon after
    // watching starts, with where it is then. Moves that come faster than the program reads
    // them are reported as their latest location.
    virtual void setHandler(std::function<void(QPointF)> onMove) = 0;
    virtual void setWatching(bool on) = 0;
    virtual bool isWatching() const = 0;
    // The location last reported while watching; nothing before the first report since
    // watching started.
    virtual std::optional<QPointF> lastLocation() const = 0;
};

} // namespace Platform
