#pragma once

#include <QtGlobal>
#include <cstdint>
#include <memory>
#include <optional>

namespace Platform {

// The process of the window manager's active window, kept current on a thread and a connection
// of its own from the X server's change announcements: the root window's _NET_ACTIVE_WINDOW,
// and the active window's _NET_WM_PID and its destruction. Asking costs no round trip to the X
// server and never waits on that thread; any thread may ask.
//
// An answer is only given when it cannot be stale: not before the first reading, not while a
// change is being read, not while announcements wait unread on the connection, and not while
// this process has been told of a later change of the active window elsewhere (see announced()).
// Then the asker reads the properties itself.
class X11ActiveProcessWatch {
public:
    // The watch of the display the program talks to ($DISPLAY), shared by everyone in the
    // process who asks for it while one is alive.
    static std::shared_ptr<X11ActiveProcessWatch> forThisDisplay();
    ~X11ActiveProcessWatch();
    X11ActiveProcessWatch(const X11ActiveProcessWatch&) = delete;
    X11ActiveProcessWatch& operator=(const X11ActiveProcessWatch&) = delete;

    // The active window's process (the inner nothing: no active window, or one that names no
    // process), or nothing when the watch cannot vouch for its answer now.
    std::optional<std::optional<qint64>> frontmostProcess() const;

    // Another connection of this process saw the active window change at `serverTime` (the
    // announcement's time): until this watch has read that change, it gives no answer.
    void announced(std::uint32_t serverTime);

    struct State;

private:
    X11ActiveProcessWatch();
    std::shared_ptr<State> m_state;
};

} // namespace Platform
