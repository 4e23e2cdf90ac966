#pragma once

#include "Platform/EventMonitor.h"

#include <vector>

namespace Platform {

// Records what the monitor asks of the system and lets a test play events through the
// handler as the session would.
class FakeEventMonitor final : public EventMonitor {
public:
    bool start(Handler handler) override;
    void stop() override;
    bool isRunning() const override { return static_cast<bool>(m_handler); }
    void reenable() override { ++reenableCount; }
    void repost(const InputEvent& event) override;

    // Plays one event through the installed handler; without one it passes, as it would
    // with no monitor installed.
    EventDisposition deliver(const InputEvent& event);

    // Convenience events in the numbering the handler sees.
    static InputEvent press(QPointF at, int button = 0, std::uint64_t flags = 0);
    static InputEvent release(QPointF at, int button = 0);
    static InputEvent drag(QPointF at, int button = 0);
    static InputEvent key(int keyCode);
    static InputEvent scroll(QPointF at);
    static InputEvent disabled();

    // Set to make start() fail, as a refused permission does.
    bool refuseStart = false;
    int startCount = 0;
    int stopCount = 0;
    int reenableCount = 0;
    // Every event handed back, already marked as a replay, in order.
    std::vector<InputEvent> reposted;

private:
    Handler m_handler;
};

} // namespace Platform
