#pragma once

#include "Platform/PressWatch.h"

#include <cstdint>

class QSocketNotifier;
struct xcb_connection_t;

namespace Platform {

// Mouse presses of the whole session as XInput 2 raw button events on the root window, on a
// connection of its own. Raw events reach every client that asks for them, even while another
// client grabs the pointer or holds a press back (from XInput 2.1 on), and asking takes nothing
// away from anybody. Read on the main thread: nothing here decides a press, so a busy main thread
// only tells it later.
class X11PressWatch final : public PressWatch {
    Q_OBJECT
public:
    explicit X11PressWatch(QObject* parent = nullptr);
    ~X11PressWatch() override;

    bool start() override;
    void stop() override;
    bool isWatching() const override { return m_watching; }

private:
    bool open();
    void select(bool presses);
    void readEvents();

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_xinputOpcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    bool m_watching = false;
};

} // namespace Platform
