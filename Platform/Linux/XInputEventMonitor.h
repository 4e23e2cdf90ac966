#pragma once

#include "Platform/EventMonitor.h"

#include <QObject>
#include <chrono>
#include <memory>

namespace Platform {

// The session event monitor on X11, over XInput 2 on a connection of its own, read by a thread
// of its own that never waits on the main thread.
//
// A press of a mouse button (not the wheel) is caught by a synchronous passive grab on the
// root window: the server freezes the pointer and holds the press while its fate is open.
// Giving it back replays it exactly (the server delivers the very same press to the window
// below, followed by whatever the user did meanwhile); claiming it lets the rest of the press
// come through the grab until the button goes up. While the press is held, the monitor's
// thread follows the pointer through the raw events of the physical devices, which the server
// keeps delivering, and decides the press's fate by the rules of Platform::EventMonitor, so a
// busy main thread delays nobody's click. Given a PressDecision, the thread decides each press by
// it, so a busy main thread turns no hold into a click either; without one, a press the handler
// has not answered for within `decisionLimit` is given back.
//
// Escape is grabbed on the root window for exactly as long as a press is held or claimed. Other
// buttons pressed while a press is claimed come to us through the grab; they are sent on to the
// window under the pointer as the core events every toolkit takes. Keys and scrolls are
// otherwise observed, not intercepted: X11 offers no way to hold a single key press back without
// grabbing that key for the whole session.
class XInputEventMonitor final : public QObject, public EventMonitor {
    Q_OBJECT
public:
    // Long enough for the handler's own bounded checks of a press (a few tens of milliseconds of
    // accessibility calls at most), short enough that nobody notices a click it had to give back.
    static constexpr std::chrono::milliseconds kDecisionLimit { 80 };

    explicit XInputEventMonitor(
        std::chrono::milliseconds decisionLimit = kDecisionLimit, QObject* parent = nullptr);
    ~XInputEventMonitor() override;

    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override;
    void setHoldRules(const HoldRules& rules) override;
    void setPressDecision(PressDecision decision) override;
    void reenable() override;
    bool repost(const InputEvent& event) override;
    bool claimHeldPress() override;
    void showCrosshair() override;

    // Why the last start() failed, for the log and the user.
    QString lastError() const;

private:
    struct State;
    struct Delivery;
    void readLoop();
    void post(std::vector<Delivery> deliveries);
    void deliver(const Delivery& delivery);
    std::shared_ptr<State> d;
};

} // namespace Platform
