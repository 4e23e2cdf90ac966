#pragma once

#include "Platform/EventMonitor.h"

#include <optional>
#include <vector>

namespace Platform {

// Records what the monitor asks of the system and lets a test play events through the
// handler as the session would. The held press's fate is the handler's unless a test sets
// `pressDecided`, standing for the monitor's own thread having given the press back first.
class FakeEventMonitor final : public EventMonitor {
public:
    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return static_cast<bool>(m_handler); }
    void setHoldRules(const HoldRules& rules) override { holdRules = rules; }
    void setPressDecision(PressDecision decision) override { pressDecision = std::move(decision); }
    void reenable() override { ++reenableCount; }
    bool repost(const InputEvent& event) override;
    bool claimHeldPress() override;
    void showCrosshair() override { ++crosshairCount; }

    // Plays one event through the installed handler; without one it passes, as it would
    // with no monitor installed.
    EventDisposition deliver(const InputEvent& event);

    // Plays a press as the real monitor's thread decides it: by the press decision when one was
    // given (marking the event with the answer), as deliver() otherwise. The decision's
    // `yieldLater` gives the press back (pressDecided) and delivers a `yielded` event.
    EventDisposition deliverPress(InputEvent press);

    // Convenience events in the numbering the handler sees.
    static InputEvent press(QPointF at, int button = 0, std::uint64_t flags = 0);
    static InputEvent release(QPointF at, int button = 0);
    static InputEvent drag(QPointF at, int button = 0);
    static InputEvent key(int keyCode);
    static InputEvent scroll(QPointF at);
    static InputEvent modifiers(std::uint64_t flags);
    static InputEvent disabled();

    // Set to make start() fail, as a refused permission does.
    bool refuseStart = false;
    // The held press was already given back by the monitor itself: repost() and claimHeldPress()
    // of it find nothing to decide and answer false.
    bool pressDecided = false;
    HoldRules holdRules;
    std::optional<PressDecision> pressDecision;
    int startCount = 0;
    int stopCount = 0;
    int reenableCount = 0;
    int claimCount = 0;
    int crosshairCount = 0;
    // Every event handed back, already marked as a replay, in order (not those that found the
    // press already decided).
    std::vector<InputEvent> reposted;

private:
    Handler m_handler;
};

} // namespace Platform
