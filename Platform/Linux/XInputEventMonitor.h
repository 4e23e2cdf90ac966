#pragma once

#include "Platform/EventMonitor.h"

#include <QObject>
#include <chrono>
#include <memory>

namespace Platform {

// The session event monitor on X11, over XInput 2 on a connection of its own.
//
// A press of a mouse button (not the wheel) is caught by a synchronous passive grab on the
// root window: the pointer is frozen and the press is held by the X server while the
// handler decides. Giving it back replays it exactly (the server delivers the very same press
// to the window below, followed by whatever the user did meanwhile); claiming it lets the
// rest of the press come to the handler through the grab until the button goes up. While
// the press is held, the handler follows the pointer through the raw events of the physical
// devices, which the server keeps delivering.
//
// A frozen pointer is never left behind: if the press is still held after the watchdog
// limit (the main thread stalled, or nobody decided), a thread of its own replays it and the
// handler is told with a monitorDisabled event.
//
// Keys and scrolls are observed, not intercepted: X11 offers no way to hold a single key
// press back without grabbing that key for the whole session, so a swallowed key still
// reaches the focused window.
class XInputEventMonitor final : public QObject, public EventMonitor {
    Q_OBJECT
public:
    explicit XInputEventMonitor(
        std::chrono::milliseconds watchdogLimit = std::chrono::seconds(5), QObject* parent = nullptr);
    ~XInputEventMonitor() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override;
    void reenable() override;
    void repost(const InputEvent& event) override;
    void claimHeldPress() override;

    // Why the last start() failed, for the log and the user.
    QString lastError() const;

private:
    struct State;
    void readEvents();
    std::unique_ptr<State> d;
};

} // namespace Platform
